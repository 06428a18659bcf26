/*
 * Checks that errors can be caught as std::runtime_error, that a trace lists the whole chain of
 * causes, and that UTF-16 messages come back as UTF-8.
 */
#include "utils/Errors.hpp"

#include "utils/Text.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace
{

TEST(Exceptions, everyErrorIsARuntimeError)
{
    try
    {
        throw zid::IndexError("index can't be >= size: 3 >= 3");
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "index can't be >= size: 3 >= 3");
    }
}

TEST(Exceptions, stackTracePrintsTypesMessagesAndCauses)
{
    std::exception_ptr inner;
    try
    {
        throw std::runtime_error("disk gone");
    }
    catch (...)
    {
        inner = std::current_exception();
    }
    const zid::ZidRuntimeException middle("Error reading file: a.txt", inner);
    // Built from a cause alone, the outer error uses the cause's type name and message as its own
    // text. That is why the middle error shows up twice in the trace, on the first line and again
    // after "Caused by".
    const zid::StateError outer(std::make_exception_ptr(middle));
    std::ostringstream out;
    zid::printTrace(outer, out);
    EXPECT_EQ(out.str(), "StateError: ZidRuntimeException: Error reading file: a.txt\n"
                         "Caused by: ZidRuntimeException: Error reading file: a.txt\n"
                         "Caused by: std::runtime_error: disk gone\n");
}

TEST(Exceptions, messagesConvertBetweenTextForms)
{
    const zid::ZidRuntimeException e(u"caf\u00E9");
    EXPECT_STREQ(e.what(), "caf\xC3\xA9");
    EXPECT_EQ(zid::fromUtf8(e.what()), u"caf\u00E9");
    EXPECT_STREQ(e.typeName(), "ZidRuntimeException");
    EXPECT_EQ(e.cause(), nullptr);
}

} // namespace
