/*
 * Builds error objects and turns an exception, with its chain of causes, into text. Wide messages
 * are stored as UTF-8, since std::runtime_error holds narrow text. The exception_ptr overloads
 * rethrow to reach the object and then hand over to the reference overloads, so both forms give
 * the same wording.
 */
#include "utils/Errors.hpp"

#include "utils/Text.hpp"

#include <new>
#include <typeinfo>

namespace zid
{

Error::Error(std::string_view message) : std::runtime_error(std::string(message))
{
}

Error::Error(std::u16string_view message) : std::runtime_error(toUtf8(message))
{
}

Error::Error(std::string_view message, std::exception_ptr cause)
    : std::runtime_error(std::string(message)), cause_(std::move(cause))
{
}

Error::Error(std::u16string_view message, std::exception_ptr cause)
    : std::runtime_error(toUtf8(message)), cause_(std::move(cause))
{
}

// The base is initialised before cause_, so describeError sees the pointer before it is moved
// from. A null cause gives an empty message, not "null".
Error::Error(std::exception_ptr cause)
    : std::runtime_error(cause ? describeError(cause) : std::string()), cause_(std::move(cause))
{
}

namespace
{

// Derived types are tested before their bases, because dynamic_cast also matches a base: Error is
// a std::runtime_error, and std::out_of_range is a std::logic_error. Unlisted types fall to the
// nearest listed base, so std::length_error gives "std::logic_error".
const char* standardTypeName(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const Error*>(&e))
    {
        return engine->typeName();
    }
    if (dynamic_cast<const std::bad_alloc*>(&e))
    {
        return "std::bad_alloc";
    }
    if (dynamic_cast<const std::out_of_range*>(&e))
    {
        return "std::out_of_range";
    }
    if (dynamic_cast<const std::invalid_argument*>(&e))
    {
        return "std::invalid_argument";
    }
    if (dynamic_cast<const std::logic_error*>(&e))
    {
        return "std::logic_error";
    }
    if (dynamic_cast<const std::runtime_error*>(&e))
    {
        return "std::runtime_error";
    }
    return "std::exception";
}

} // namespace

std::string describeError(const std::exception& e)
{
    std::string out = standardTypeName(e);
    const std::string message = e.what();
    if (!message.empty())
    {
        out += ": ";
        out += message;
    }
    return out;
}

std::string describeError(const std::exception_ptr& e)
{
    if (!e)
    {
        return "null";
    }
    try
    {
        std::rethrow_exception(e);
    }
    catch (const std::exception& ex)
    {
        return describeError(ex);
    }
    catch (...)
    {
        return "unknown exception";
    }
}

void printTrace(const std::exception& e, std::ostream& out)
{
    out << describeError(e) << '\n';
    const auto* engine = dynamic_cast<const Error*>(&e);
    // Causes are followed iteratively, with a bound, so a cycle of causes cannot loop forever.
    std::exception_ptr cause = engine ? engine->cause() : nullptr;
    for (int depth = 0; cause && depth < 64; ++depth)
    {
        out << "Caused by: " << describeError(cause) << '\n';
        std::exception_ptr next;
        try
        {
            std::rethrow_exception(cause);
        }
        catch (const Error& ex)
        {
            // Only an Error hands on a cause here; for other types next stays null and the loop
            // ends.
            next = ex.cause();
        }
        catch (...)
        {
        }
        cause = next;
    }
    out.flush();
}

void printTrace(const std::exception_ptr& e, std::ostream& out)
{
    // Null writes nothing here, whereas describeError gives "null" for it.
    if (!e)
    {
        return;
    }
    try
    {
        std::rethrow_exception(e);
    }
    catch (const std::exception& ex)
    {
        printTrace(ex, out);
    }
    catch (...)
    {
        out << "unknown exception\n";
        out.flush();
    }
}

} // namespace zid
