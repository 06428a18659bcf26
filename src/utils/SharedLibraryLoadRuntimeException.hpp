#pragma once

#include "utils/Errors.hpp"

namespace zid
{

// The native-library loader's error: a message, a cause, or both. Built from a cause alone, its
// message is the cause's "Type: message" description.
class SharedLibraryLoadRuntimeException : public Error
{
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "SharedLibraryLoadRuntimeException"; }
};

} // namespace zid
