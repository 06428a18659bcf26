/*
 * Checks the text that goes into the game's datagrams. CodeDigest turns a code into a hex digest
 * and keeps the result for repeated requests; DatagramBuilder places such a digest, a user name
 * and further fields in an indented JSON object. The expected texts are compared character by
 * character, so spaces, field order and line ends all count. Both classes keep state between
 * calls, which is why several tests call one object repeatedly with changed input.
 */
#include "game/base/Datagrams.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// The digest of "abc", known from the hash's published test vector.
constexpr std::string_view ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The code comes in as UTF-16 but is hashed as UTF-8, so hashing its 16-bit units directly would
// give other digests even for abc.
TEST(CodeDigest, isTheHashOfTheUtf8BytesInLowerCaseHex)
{
    EXPECT_EQ(CodeDigest::compute(u"abc"), ABC);
    // "é" is hashed as its two UTF-8 bytes C3 A9 (sha256sum of those bytes).
    EXPECT_EQ(CodeDigest::compute(u"\u00e9"),
              "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
}

TEST(CodeDigest, cachesPerCode)
{
    CodeDigest digest;
    const std::string_view first = digest.of(u"abc");
    EXPECT_EQ(first, ABC);
    // Same code: the very same cached characters.
    EXPECT_EQ(digest.of(u"abc").data(), first.data());
    // A new code may replace the cached characters, so the view in first is not read again from
    // here on.
    EXPECT_EQ(digest.of(u"abd"), CodeDigest::compute(u"abd"));
    // Going back to the earlier code must give its own digest again and not the one computed last.
    EXPECT_EQ(digest.of(u"abc"), ABC);
}

// One builder serves all three calls, so text kept from one call must not leak into the next when
// the code or the user changes.
TEST(DatagramBuilder, presenceIsLaidOutLineByLine)
{
    DatagramBuilder builder;
    const std::u16string user = u"Ann";
    EXPECT_EQ(builder.presence(ABC, &user), "    {\n"
                                            "        \"lumcode\": \"" +
                                                std::string(ABC) +
                                                "\",\n"
                                                "        \"user\": \"Ann\",\n"
                                                "        \"game\": \"skyloftball\",\n"
                                                "        \"online\": true\n"
                                                "    }\n");
    // A null user gives the bare JSON word null, without quotes. The code also changes here, so
    // the lines kept for ABC must be rebuilt.
    EXPECT_EQ(builder.presence("d", nullptr), "    {\n"
                                              "        \"lumcode\": \"d\",\n"
                                              "        \"user\": null,\n"
                                              "        \"game\": \"skyloftball\",\n"
                                              "        \"online\": true\n"
                                              "    }\n");
    // The kept first lines follow a new name under the same code.
    const std::u16string other = u"Bea";
    EXPECT_EQ(builder.presence("d", &other), "    {\n"
                                             "        \"lumcode\": \"d\",\n"
                                             "        \"user\": \"Bea\",\n"
                                             "        \"game\": \"skyloftball\",\n"
                                             "        \"online\": true\n"
                                             "    }\n");
}

TEST(DatagramBuilder, answersCarryIdAndAnswerWithAnEscapedName)
{
    DatagramBuilder builder;
    // A quote, a backslash, a line feed, a control character, an accented letter, a character
    // beyond the 16-bit range and a lone surrogate.
    const std::u16string user = u"\"Bo\\b\"\n\x01\u00e9\U0001F600\xD800";
    const std::string name = "\"\\\"Bo\\\\b\\\"\\n\\u0001\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\"";
    struct Case
    {
        int64_t id;
        bool coming;
        std::string tail;
    };
    // INT64_MAX has more digits than a double can hold exactly, so the id must be written as an
    // integer throughout.
    const Case cases[] = {
        {7, true, "        \"match_id\": 7,\n        \"coming\": true\n    }\n"},
        {-1, false, "        \"match_id\": -1,\n        \"coming\": false\n    }\n"},
        {INT64_MAX, true, "        \"match_id\": 9223372036854775807,\n        \"coming\": true\n    }\n"}};
    // Code and user stay the same across the cases, so only the last lines may change from call to
    // call.
    for (const Case& c : cases)
    {
        EXPECT_EQ(builder.answer("h", &user, c.id, c.coming), "    {\n"
                                                              "        \"lumcode\": \"h\",\n"
                                                              "        \"user\": " +
                                                                  name +
                                                                  ",\n"
                                                                  "        \"game\": \"skyloftball\",\n" +
                                                                  c.tail)
            << c.id;
    }
}

} // namespace
} // namespace skyloftball
