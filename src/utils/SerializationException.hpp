#pragma once

// The error of the JSON reader and writer, the object mapper and the skin reader. Besides a
// message and an optional cause it collects a trace: each level of a nested read or write that
// the failure passes through adds one line (a field, a member, an array position), innermost
// first, and getMessage lists them under "Serialization trace:".
//
// Typical use: catch (SerializationException& ex) { ex.addTrace(where); throw; }.
// The trace buffer is made on the first addTrace only.

#include "utils/Errors.hpp"
#include "utils/StringBuilder.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class SerializationException : public Error
{
public:
    explicit SerializationException(std::string_view message);
    explicit SerializationException(std::u16string_view message);
    SerializationException(std::string_view message, std::exception_ptr cause);
    SerializationException(std::u16string_view message, std::exception_ptr cause);
    // A cause alone: the message is the empty text (not the cause's description).
    explicit SerializationException(std::exception_ptr cause);

    // Appends one trace line: a line feed, then the info.
    void addTrace(std::u16string_view info);

    // The message; with a trace, the message, a line feed (unless the message is empty),
    // "Serialization trace:" and the trace lines, each on a line of its own.
    std::u16string getMessage() const;
    // getMessage() as UTF-8.
    const char* what() const noexcept override;
    const char* typeName() const noexcept override { return "SerializationException"; }

private:
    std::u16string message;
    // Made on the first addTrace.
    std::optional<StringBuilder> trace;
    // getMessage() in UTF-8 once a trace exists, rebuilt by each addTrace.
    std::string whatText;
};

} // namespace zid
