#pragma once

// The status of an HTTP reply: the three-digit status code the server sent, or -1 when no status
// line could be read. A plain value; copy it freely on any thread.

#include <cstdint>

namespace zid
{

class HttpStatus
{
public:
    explicit constexpr HttpStatus(int32_t statusCode_) noexcept : statusCode(statusCode_) {}

    constexpr int32_t getStatusCode() const noexcept { return statusCode; }

private:
    int32_t statusCode;
};

} // namespace zid
