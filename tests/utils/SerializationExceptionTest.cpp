/*
 * Checks the text a serialization error gives as getMessage() in UTF-16 and as what() in UTF-8. A
 * message comes first, then a heading and the trace lines in the order they were added; an
 * optional cause is carried beside the text and adds nothing to it. The tests build errors
 * directly, then throw one through nested handlers that add lines, and last compare a copy with
 * its original.
 */
#include "utils/SerializationException.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace
{

using zid::SerializationException;

TEST(SerializationException, messageWithoutTraceIsTheMessage)
{
    const SerializationException e("Field not found: size");
    EXPECT_EQ(e.getMessage(), u"Field not found: size");
    EXPECT_STREQ(e.what(), "Field not found: size");
    EXPECT_FALSE(e.cause());
    EXPECT_STREQ(e.typeName(), "SerializationException");
}

// A trace line added where the failure arose comes first, each enclosing level's line after it.
TEST(SerializationException, traceLinesFollowTheMessageInnermostFirst)
{
    // The accented letter is one UTF-16 unit but two UTF-8 bytes, so the comparison with what()
    // below also covers the conversion between the two texts.
    SerializationException e(u"Unexpected value: \u00E9");
    e.addTrace(u"size (Style)");
    EXPECT_EQ(e.getMessage(), u"Unexpected value: \u00E9\nSerialization trace:\nsize (Style)");
    e.addTrace(u"styles[2]");
    const std::u16string expected =
        u"Unexpected value: \u00E9\nSerialization trace:\nsize (Style)\nstyles[2]";
    EXPECT_EQ(e.getMessage(), expected);
    // what() is the same text, kept current by each addTrace.
    EXPECT_EQ(std::string(e.what()), zid::toUtf8(expected));
}

TEST(SerializationException, causeAloneHasEmptyMessageAndTraceComesFirst)
{
    // Two exception_ptr values are equal when they refer to the same exception object, so the
    // check on cause() proves that the very object was kept.
    const auto cause = std::make_exception_ptr(std::invalid_argument("bad number"));
    SerializationException e(cause);
    EXPECT_EQ(e.getMessage(), u"");
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.cause(), cause);
    e.addTrace(u"width");
    e.addTrace(u"root");
    // With an empty message the heading starts the text, without the newline that otherwise
    // separates the two.
    EXPECT_EQ(e.getMessage(), u"Serialization trace:\nwidth\nroot");
    EXPECT_STREQ(e.what(), "Serialization trace:\nwidth\nroot");
}

TEST(SerializationException, messageAndCause)
{
    const auto cause = std::make_exception_ptr(zid::IoError("Error reading file: skin.json"));
    const SerializationException narrow("Error reading", cause);
    const SerializationException wide(u"Error reading", cause);
    for (const SerializationException* e : {&narrow, &wide})
    {
        EXPECT_EQ(e->getMessage(), u"Error reading");
        EXPECT_EQ(e->cause(), cause);
    }
}

// The usual path: an inner level throws, each enclosing level adds its line and rethrows the
// same error, and a handler of the engine's error family sees the full text.
TEST(SerializationException, rethrownErrorKeepsTracesAndReachesFamilyHandlers)
{
    const auto readField = [] { throw SerializationException("Cannot parse"); };
    const auto readObject = [&]
    {
        try
        {
            readField();
        }
        catch (SerializationException& e)
        {
            e.addTrace(u"x");
            // A bare throw passes on the object just changed through the reference, so the next
            // level adds to the same trace.
            throw;
        }
    };
    try
    {
        try
        {
            readObject();
        }
        catch (SerializationException& e)
        {
            e.addTrace(u"position");
            throw;
        }
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Cannot parse\nSerialization trace:\nx\nposition");
        std::ostringstream out;
        zid::printTrace(e, out);
        EXPECT_EQ(out.str(), "SerializationException: Cannot parse\nSerialization trace:\nx\nposition\n");
        // Leaving here keeps the passing path away from the FAIL below, which is reached when
        // nothing was caught.
        return;
    }
    FAIL() << "not caught";
}

TEST(SerializationException, copiesCarryTheirOwnTrace)
{
    SerializationException original("m");
    original.addTrace(u"a");
    SerializationException copy = original;
    copy.addTrace(u"b");
    EXPECT_EQ(original.getMessage(), u"m\nSerialization trace:\na");
    EXPECT_EQ(copy.getMessage(), u"m\nSerialization trace:\na\nb");
    EXPECT_STREQ(original.what(), "m\nSerialization trace:\na");
}

} // namespace
