/*
 * Pins down the text the online client sends and logs: JSON request bodies built by chained calls,
 * the POST request that carries them, the test of a site address, the lists of pending labels, and
 * the log lines for refused and failed requests. Bodies are compared as exact text, and the
 * escaped ones are also read back through the JSON reader, so both the layout and the meaning are
 * held. No server is needed, and each test builds its own values. The parameterised suites run one
 * test for each row of a table and take the row's name as the test's name.
 */
#include "game/online/WebProtocol.hpp"

#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// What begin writes as the lumcode for an empty code. The body holds this 64-digit form in place
// of the code.
constexpr std::u16string_view EMPTY_DIGEST =
    u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(RequestBody, isLaidOutLineByLineWithAFinalLineFeed)
{
    RequestBody body;
    // The id 5000000000 does not fit in 32 bits, so it comes out unchanged only if it stays 64
    // bits wide all the way.
    const std::u16string got(
        body.begin(u"").number(u"match_id", 5000000000).text(u"column", u"deletematch").finish());
    // begin supplies the brace, the digest and the game; the other members follow in the order of
    // the calls. The last one has no comma.
    EXPECT_EQ(got, u"    {\n"
                   u"        \"lumcode\": \"" +
                       std::u16string(EMPTY_DIGEST) +
                       u"\",\n"
                       u"        \"game\": \"skyloftball\",\n"
                       u"        \"match_id\": 5000000000,\n"
                       u"        \"column\": \"deletematch\"\n"
                       u"    }\n");
    EXPECT_EQ(got.find(u'\r'), std::u16string::npos);
}

TEST(RequestBody, reusedForTheNextRequestStartsAfresh)
{
    RequestBody body;
    // This result is dropped: the test is about what it might leave behind in the builder.
    body.begin(u"a").text(u"column", u"first").boolean(u"x", true).finish();
    const std::u16string second(
        body.begin(u"a").boolean(u"send_notifications", false).number(u"level", -3).finish());
    EXPECT_EQ(second.find(u"first"), std::u16string::npos);
    EXPECT_NE(second.find(u"        \"send_notifications\": false,\n        \"level\": -3\n    }\n"),
              std::u16string::npos);
}

TEST(RequestBody, nonAsciiCodeIsHashedAsUtf8)
{
    RequestBody body;
    // One UTF-16 unit, but the two bytes C3 A9 in UTF-8. Hashing any other encoding of it gives a
    // different digest.
    const std::u16string got(body.begin(u"\u00e9").finish());
    EXPECT_NE(got.find(u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"),
              std::u16string::npos);
}

struct TextCase
{
    // `value` is the text before escaping and after reading back; `written` is the whole JSON
    // literal, quotes included.
    const char* name;
    std::u16string_view value;
    std::u16string_view written;
};

class JsonTextForm : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(JsonTextForm, isEscapedAndReadsBack)
{
    const TextCase& c = GetParam();
    RequestBody body;
    const std::u16string got(body.begin(u"k").text(u"value", c.value).finish());
    // The value is the last member, so the line feed must follow its closing quote directly.
    EXPECT_NE(got.find(u"\"value\": " + std::u16string(c.written) + u"\n"), std::u16string::npos) << c.name;

    zid::JsonReader reader;
    const auto tree = reader.parse(got);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getString(u"value", std::nullopt), std::u16string(c.value)) << c.name;
    // This member stands before the escaped one; it is still found, so the escaped text did not
    // break the object.
    EXPECT_EQ(tree->getString(u"game", std::nullopt), u"skyloftball");
}

// U+0001 has no short escape and takes the form with four hex digits, while the non-ASCII
// characters pass through unescaped.
INSTANTIATE_TEST_SUITE_P(Texts, JsonTextForm,
                         ::testing::Values(TextCase{"plain", u"red", u"\"red\""},
                                           TextCase{"quote", u"a\"b", u"\"a\\\"b\""},
                                           TextCase{"backslash", u"a\\b", u"\"a\\\\b\""},
                                           TextCase{"lineFeed", u"a\nb", u"\"a\\nb\""},
                                           TextCase{"control", u"a\u0001b", u"\"a\\u0001b\""},
                                           TextCase{"tabAndReturn", u"\t\r", u"\"\\t\\r\""},
                                           TextCase{"nonAscii", u"\u00e9\u4e2d", u"\"\u00e9\u4e2d\""},
                                           TextCase{"empty", u"", u"\"\""}),
                         [](const ::testing::TestParamInfo<TextCase>& p)
                         { return std::string(p.param.name); });

TEST(GetHttpRequest, isAPostOfJsonWithTimeOutAndNoRedirects)
{
    const auto request = getHttpRequest(u"https://127.0.0.1:11443", UPDATEINFO_PATH, u"{}\n", 10000);
    EXPECT_EQ(request->getMethod(), u"POST");
    // Site and path are joined as they are: the path brings the slash.
    EXPECT_EQ(request->getUrl(), u"https://127.0.0.1:11443/updateinfo");
    EXPECT_EQ(request->getContent(), u"{}\n");
    ASSERT_EQ(request->getHeaders().size, 1);
    EXPECT_EQ(request->getHeaders().get(u"Content-Type"), std::u16string(u"application/json"));
    EXPECT_EQ(request->getTimeOut(), 10000);
    EXPECT_FALSE(request->getFollowRedirects());
}

TEST(IsSecureSite, acceptsOnlyHttpsWithAHost)
{
    // The scheme matches in either case and a port may follow. The two host-less rows have the
    // right scheme, but nothing stands before the next slash or the end.
    EXPECT_TRUE(isSecureSite(u"https://127.0.0.1:11443"));
    EXPECT_TRUE(isSecureSite(u"HTTPS://example.invalid"));
    EXPECT_FALSE(isSecureSite(u"http://127.0.0.1:11443"));
    EXPECT_FALSE(isSecureSite(u"https://"));
    EXPECT_FALSE(isSecureSite(u"https:///getinfo"));
    EXPECT_FALSE(isSecureSite(u""));
    EXPECT_FALSE(isSecureSite(u"ftp://host"));
}

TEST(PendingList, keepsEqualLabelsAndRemovesTheFirstOnly)
{
    // Two requests under way may share a label. Removing both entries at the first reply would
    // hide the one still pending.
    std::vector<std::u16string> pending;
    list(pending, u"hspl");
    list(pending, u"set color1");
    list(pending, u"hspl");
    unlist(pending, u"hspl");
    EXPECT_EQ(pending, (std::vector<std::u16string>{u"set color1", u"hspl"}));
    // Removing a label that is not listed changes nothing.
    unlist(pending, u"absent");
    EXPECT_EQ(pending.size(), 2u);
    unlist(pending, u"hspl");
    unlist(pending, u"set color1");
    EXPECT_TRUE(pending.empty());
}

struct LineCase
{
    const char* name;
    std::u16string_view body;
    std::u16string_view readLine;
    std::u16string_view writeLine;
};

class RefusalLines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(RefusalLines, areWrittenAsTheGameLogsThem)
{
    const LineCase& c = GetParam();
    // The read line names what was asked for, here hspl; the write line has no label.
    EXPECT_EQ(readRefusalLine(c.body, u"hspl"), c.readLine);
    EXPECT_EQ(writeRefusalLine(c.body), c.writeLine);
}

// The read line drops each "Nice try, hacker." but keeps the blanks around it, so two of them
// around " a " leave " a ". Without the full stop the read line keeps the text and the write line
// is replaced. A line feed is written as two characters, so a body cannot begin a log line of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusalLines,
    ::testing::Values(
        LineCase{"notFound", u"Couldn't find that", u"Notice: Data was not found when getting hspl",
                 u"Error: Couldn't find that"},
        LineCase{"hackerWithReason", u"Nice try, hacker. why", u"Error:  why when getting hspl",
                 u"Error: Nice try, hacker. why"},
        LineCase{"hackerAlone", u"Nice try, hacker", u"Error: Nice try, hacker when getting hspl",
                 u"Error: Something doesn't seem right"},
        LineCase{"twoHackers", u"Nice try, hacker. a Nice try, hacker.", u"Error:  a  when getting hspl",
                 u"Error: Nice try, hacker. a Nice try, hacker."},
        LineCase{"empty", u"", u"Error:  when getting hspl", u"Error: "},
        LineCase{"forgedLine", u"x\nGame: signed in", u"Error: x\\nGame: signed in when getting hspl",
                 u"Error: x\\nGame: signed in"}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(LoggableBody, isCutToTwoHundredCharacters)
{
    const std::u16string longBody(5000, u'x');
    EXPECT_EQ(loggableBody(longBody), std::u16string(MAX_LOGGED_BODY, u'x'));
    // Each control character grows to six when escaped, 1800 in all. The limit has to hold for the
    // escaped text; cutting only the input would let the line grow past it.
    const std::u16string controls(300, u'\u0002');
    const std::u16string got = loggableBody(controls);
    EXPECT_EQ(got.size(), MAX_LOGGED_BODY);
    EXPECT_EQ(got.substr(0, 12), u"\\u0002\\u0002");
}

TEST(FailureLine, namesTheMessageOrNull)
{
    EXPECT_EQ(failureLine(u"Connection refused", true), u"Failed: Connection refused");
    // The flag says whether the failure has a message; without one the line says null instead of
    // ending in a blank.
    EXPECT_EQ(failureLine(u"", false), u"Failed: null");
}

} // namespace
} // namespace skyloftball
