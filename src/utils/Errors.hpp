#pragma once

// The engine's error family. Every error derives from std::runtime_error, so one catch takes them
// all. Messages are part of the interface: callers and tests compare them as exact strings.
//
// Error is the base of the family; it carries an optional cause (any exception, held as an
// exception_ptr). what() is the message; printTrace writes the type, the message and every nested
// cause.

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zid
{

class Error : public std::runtime_error
{
public:
    explicit Error(std::string_view message);
    explicit Error(std::u16string_view message);
    Error(std::string_view message, std::exception_ptr cause);
    Error(std::u16string_view message, std::exception_ptr cause);
    // A cause alone: the message is the cause's "Type: message" text.
    explicit Error(std::exception_ptr cause);

    // The error that led to this one, or null.
    const std::exception_ptr& cause() const noexcept { return cause_; }

    // The short type name printed in traces ("ZidRuntimeException", "ArgumentError").
    virtual const char* typeName() const noexcept { return "Error"; }

private:
    std::exception_ptr cause_;
};

#define ZID_DECLARE_ERROR(Name, Base)                                                                        \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* typeName() const noexcept override                                                       \
        {                                                                                                    \
            return #Name;                                                                                    \
        }                                                                                                    \
    }

// The engine's general unchecked error.
ZID_DECLARE_ERROR(ZidRuntimeException, Error);
// An argument outside what an operation accepts.
ZID_DECLARE_ERROR(ArgumentError, Error);
// An operation called in a state that does not allow it.
ZID_DECLARE_ERROR(StateError, Error);
// An index outside a list, text or array.
ZID_DECLARE_ERROR(IndexError, Error);
// An iterator or lookup asked for an element that does not exist.
ZID_DECLARE_ERROR(NoSuchElementError, Error);
// A size or capacity below zero.
ZID_DECLARE_ERROR(NegativeSizeError, Error);
// An operation that a type refuses.
ZID_DECLARE_ERROR(UnsupportedOperationError, Error);
// A read or write of a stream or file failed.
ZID_DECLARE_ERROR(IoError, Error);

#undef ZID_DECLARE_ERROR

// "Type: message" for any exception: engine errors by their type name, others by "std::exception"
// or their standard type where it is one of the common ones.
std::string describeError(const std::exception& e);
std::string describeError(const std::exception_ptr& e);

// Writes the error's type and message, then "Caused by: " and the same for each nested cause.
void printTrace(const std::exception& e, std::ostream& out);
void printTrace(const std::exception_ptr& e, std::ostream& out);

} // namespace zid
