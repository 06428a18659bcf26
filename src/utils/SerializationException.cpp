/*
 * Keeps the message of a serialization failure in UTF-16 and adds trace lines to it while the
 * exception travels outwards. The base class Error holds the plain description, and what()
 * switches to a combined text once addTrace has run.
 */
#include "utils/SerializationException.hpp"

#include "utils/Text.hpp"

#include <utility>

namespace zid
{

SerializationException::SerializationException(std::string_view message_)
    : Error(message_), message(fromUtf8(message_))
{
}

SerializationException::SerializationException(std::u16string_view message_)
    : Error(message_), message(message_)
{
}

SerializationException::SerializationException(std::string_view message_, std::exception_ptr cause)
    : Error(message_, std::move(cause)), message(fromUtf8(message_))
{
}

SerializationException::SerializationException(std::u16string_view message_, std::exception_ptr cause)
    : Error(message_, std::move(cause)), message(message_)
{
}

SerializationException::SerializationException(std::exception_ptr cause)
    : Error(std::string_view(), std::move(cause))
{
}

void SerializationException::addTrace(std::u16string_view info)
{
    if (!trace)
    {
        trace.emplace(512);
    }
    trace->append(u'\n');
    trace->append(info);
    // Built here because what() is noexcept and returns a bare pointer, so it needs stored text. A
    // pointer taken from what() earlier may dangle after this.
    whatText = toUtf8(getMessage());
}

std::u16string SerializationException::getMessage() const
{
    if (!trace)
    {
        return message;
    }
    StringBuilder out(512);
    out.append(std::u16string_view(message));
    if (out.length > 0)
    {
        out.append(u'\n');
    }
    out.append(u"Serialization trace:");
    // The trace already starts with a line feed, so none is added after the heading.
    out.append(*trace);
    return out.toString();
}

const char* SerializationException::what() const noexcept
{
    return trace ? whatText.c_str() : Error::what();
}

} // namespace zid
