/*
 * Implements the RuntimeException family and the functions that write an exception and its causes
 * as text. Messages are held as UTF-8 in the std::runtime_error base and converted back to UTF-16
 * on request. For a RuntimeException both the type name and the message come from virtual calls,
 * so a subclass can change either. The exception_ptr overloads rethrow to recover the object, then
 * use the reference overloads.
 */
#include "utils/Exceptions.hpp"

#include "utils/Text.hpp"

#include <new>
#include <typeinfo>

namespace zid
{

RuntimeException::RuntimeException(std::string_view message) : std::runtime_error(std::string(message)) {}

RuntimeException::RuntimeException(std::u16string_view message) : std::runtime_error(toUtf8(message)) {}

RuntimeException::RuntimeException(std::string_view message, std::exception_ptr cause)
    : std::runtime_error(std::string(message)), cause_(std::move(cause))
{
}

RuntimeException::RuntimeException(std::u16string_view message, std::exception_ptr cause)
    : std::runtime_error(toUtf8(message)), cause_(std::move(cause))
{
}

// Members are initialised after the base, so the cause is described before it is moved from. With
// an IOException "disk full" as cause the message becomes "IOException: disk full"; a null cause
// leaves it empty.
RuntimeException::RuntimeException(std::exception_ptr cause)
    : std::runtime_error(cause ? describeException(cause) : std::string()), cause_(std::move(cause))
{
}

std::u16string RuntimeException::getMessage() const { return fromUtf8(what()); }

namespace
{

const char* standardTypeName(const std::exception& e)
{
    // Must come first: the class derives from std::runtime_error, so the later test would match it
    // and lose its own type name.
    if (const auto* engine = dynamic_cast<const RuntimeException*>(&e))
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

// Goes through getMessage instead of what(), so a subclass that overrides getMessage is printed
// with its own text.
std::string messageOf(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const RuntimeException*>(&e))
    {
        return toUtf8(engine->getMessage());
    }
    return e.what();
}

} // namespace

std::string describeException(const std::exception& e)
{
    std::string out = standardTypeName(e);
    const std::string message = messageOf(e);
    if (!message.empty())
    {
        out += ": ";
        out += message;
    }
    return out;
}

std::string describeException(const std::exception_ptr& e)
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
        return describeException(ex);
    }
    catch (...)
    {
        return "unknown exception";
    }
}

void printStackTrace(const std::exception& e, std::ostream& out)
{
    out << describeException(e) << '\n';
    const auto* engine = dynamic_cast<const RuntimeException*>(&e);
    // Causes are followed iteratively, with a bound, so a cycle of causes cannot loop forever.
    std::exception_ptr cause = engine ? engine->getCause() : nullptr;
    for (int depth = 0; cause && depth < 64; ++depth)
    {
        out << "Caused by: " << describeException(cause) << '\n';
        std::exception_ptr next;
        try
        {
            std::rethrow_exception(cause);
        }
        catch (const RuntimeException& ex)
        {
            // Reached only for a RuntimeException; a cause of another type has been printed above,
            // but next stays null and the walk stops there.
            next = ex.getCause();
        }
        catch (...)
        {
        }
        cause = next;
    }
    out.flush();
}

void printStackTrace(const std::exception_ptr& e, std::ostream& out)
{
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
        printStackTrace(ex, out);
    }
    catch (...)
    {
        out << "unknown exception\n";
        out.flush();
    }
}

} // namespace zid
