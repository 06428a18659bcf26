#pragma once

// The type registry's error. Every caller of the registry handles it at the call: the object
// mapper turns it into its own errors, the pools into theirs. It always carries the underlying
// failure as its cause.

#include "utils/Errors.hpp"

namespace zid
{

class ReflectionException : public Error
{
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "ReflectionException"; }
};

} // namespace zid
