#pragma once

// The engine's error family. Every error derives from std::runtime_error, so one catch takes them
// all. Messages are part of the interface: callers and tests compare them as exact strings.
//
// RuntimeException carries an optional cause (any exception, held as an exception_ptr).
// printStackTrace writes the type, the message and every nested cause.

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zid
{

class RuntimeException : public std::runtime_error
{
public:
    explicit RuntimeException(std::string_view message);
    explicit RuntimeException(std::u16string_view message);
    RuntimeException(std::string_view message, std::exception_ptr cause);
    RuntimeException(std::u16string_view message, std::exception_ptr cause);
    // A cause alone: the message is the cause's "Type: message" text.
    explicit RuntimeException(std::exception_ptr cause);

    // The error that led to this one, or null.
    const std::exception_ptr& getCause() const noexcept { return cause_; }

    // The message as engine text.
    virtual std::u16string getMessage() const;

    // The short type name printed in stack traces ("ZidRuntimeException").
    virtual const char* typeName() const noexcept { return "RuntimeException"; }

private:
    std::exception_ptr cause_;
};

#define ZID_DECLARE_ERROR(Name, Base)                                                                        \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* typeName() const noexcept override { return #Name; }                                     \
    }

// The engine's general unchecked error.
ZID_DECLARE_ERROR(ZidRuntimeException, RuntimeException);
// An argument outside what an operation accepts.
ZID_DECLARE_ERROR(IllegalArgumentException, RuntimeException);
// An operation called in a state that does not allow it.
ZID_DECLARE_ERROR(IllegalStateException, RuntimeException);
// An index outside a list, text or array.
ZID_DECLARE_ERROR(IndexOutOfBoundsException, RuntimeException);
// An iterator or lookup asked for an element that does not exist.
ZID_DECLARE_ERROR(NoSuchElementException, RuntimeException);
// A size or capacity below zero.
ZID_DECLARE_ERROR(NegativeArraySizeException, RuntimeException);
// A required value that is absent.
ZID_DECLARE_ERROR(NullPointerException, RuntimeException);
// An operation that a type refuses.
ZID_DECLARE_ERROR(UnsupportedOperationException, RuntimeException);
// A read or write of a stream or file failed.
ZID_DECLARE_ERROR(IOException, RuntimeException);

#undef ZID_DECLARE_ERROR

// "Type: message" for any exception: engine errors by their type name, others by "std::exception"
// or their standard type where it is one of the common ones.
std::string describeException(const std::exception& e);
std::string describeException(const std::exception_ptr& e);

// Writes the error's type and message, then "Caused by: " and the same for each nested cause.
void printStackTrace(const std::exception& e, std::ostream& out);
void printStackTrace(const std::exception_ptr& e, std::ostream& out);

} // namespace zid
