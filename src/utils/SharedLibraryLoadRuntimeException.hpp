#pragma once

#include "utils/Exceptions.hpp"

namespace zid
{

// The native-library loader's error: a message, a cause, or both. Built from a cause alone, its
// message is the cause's "Type: message" description.
class SharedLibraryLoadRuntimeException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
    const char* typeName() const noexcept override { return "SharedLibraryLoadRuntimeException"; }
};

} // namespace zid
