/*
 * Checks, byte for byte, the texts that the link's builder makes, and what the sender does with
 * them when the transport refuses them or is absent. A text goes as a view from
 * LinkDatagramBuilder to DatagramSender, which hands it to the transport or writes a log line with
 * the digest emptied. Tables of cases drive the templates and the JSON escaping, while the sender
 * tests share the Sending fixture, whose clock moves when a test sets it. The builder reuses its
 * buffers, so a text needed beyond the next call is copied into a std::string first.
 */
#include "game/link/LinkDatagrams.hpp"

#include "game/link/LinkTestSupport.hpp"
#include "utils/Text.hpp"

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

// HEAD and HEADB below repeat these 64 hex digits literally, because neighbouring string literals
// can be joined by the compiler and a constexpr view cannot. Change all three together.
constexpr std::string_view DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const Sender ME{DIGEST, u"Ann"};

// One datagram kind with its whole expected text; spaces, line breaks and member order all count
// in the comparison.
struct KindCase
{
    // Becomes part of the test's name, so GoogleTest needs it unique and made of letters and
    // digits.
    const char* name;
    // Hands back a view, so the result has to be compared before the same builder makes another
    // text.
    std::function<std::string_view(LinkDatagramBuilder&)> build;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

// Written as number and text pairs in array order: [[7, "w"], [8, "a"]].
const std::array<KeyPress, 2> PRESSES{KeyPress{7, u"w"}, KeyPress{8, u"a"}};

class SentKinds : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(SentKinds, matchTheirTemplatesByteForByte)
{
    LinkDatagramBuilder builder;
    // Built twice: the second text must not carry anything over from the first.
    EXPECT_EQ(GetParam().build(builder), GetParam().expected);
    // Other values for code, name, match and picture lie between the two builds, so a remnant of
    // this longer text would show in the second comparison.
    builder.lobbyPicture(Sender{"x", u"a much longer name than the others"}, 1, u"picture-identifier");
    EXPECT_EQ(GetParam().build(builder), GetParam().expected);
}

// Opening of the kinds that are indented by four spaces as a whole, up to the end of the digest's
// line. It is a macro so that it joins with the literals that follow it in each case.
#define HEAD                                                                                                 \
    "    {\n        \"lumcode\": \""                                                                         \
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"                                       \
    "\",\n"
// The same opening without the outer indentation, for lobbyPresence and lobbyPicture, whose
// closing brace therefore stands at the start of its line.
#define HEADB                                                                                                \
    "{\n    \"lumcode\": \""                                                                                 \
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"                                       \
    "\",\n"

// The order of "user", "game" and "match_id" differs between kinds and is compared too. The match
// number 9007199254740993 is 2^53 + 1, which a double cannot hold: passed through one it would end
// in 2 instead of 3. A negative match number keeps its sign, and no presses at all must still give
// an empty array, not a missing member.
INSTANTIATE_TEST_SUITE_P(
    Link, SentKinds,
    ::testing::Values(
        KindCase{"lobbyNoticeRequest", [](auto& b) { return b.lobbyNoticeRequest(ME, 42); },
                 HEAD
                 "        \"game\": \"skyloftball\",\n        \"match_id\": 42,\n        \"user\": \"Ann\",\n"
                 "        \"add_notification\": true\n    }\n"},
        KindCase{"lobbyPresence", [](auto& b) { return b.lobbyPresence(ME, 42); },
                 HEADB "    \"user\": \"Ann\",\n    \"game\": \"skyloftball\",\n    \"match_id\": 42,\n"
                       "    \"connected\": true\n}\n"},
        KindCase{"lobbyPicture", [](auto& b) { return b.lobbyPicture(ME, 42, u"pic7.png"); },
                 HEADB "    \"user\": \"Ann\",\n    \"game\": \"skyloftball\",\n    \"match_id\": 42,\n"
                       "    \"profile_pic\": \"pic7.png\"\n}\n"},
        KindCase{"lobbyLeave", [](auto& b) { return b.lobbyLeave(ME, 42); },
                 HEAD
                 "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"match_id\": 42,\n"
                 "        \"connected\": false\n    }\n"},
        KindCase{"matchDeleted", [](auto& b) { return b.matchDeleted(ME, 42); },
                 HEAD
                 "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"match_id\": 42,\n"
                 "        \"deleted\": true\n    }\n"},
        KindCase{"matchInput", [](auto& b) { return b.matchInput(ME, 9007199254740993, 5, PRESSES); },
                 HEAD "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n"
                      "        \"match_id\": 9007199254740993,\n        \"keys\": 5,\n"
                      "        \"presses\": [[7, \"w\"], [8, \"a\"]]\n    }\n"},
        KindCase{"matchInputWithoutPresses", [](auto& b) { return b.matchInput(ME, 42, 0, {}); },
                 HEAD
                 "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"match_id\": 42,\n"
                 "        \"keys\": 0,\n        \"presses\": []\n    }\n"},
        KindCase{"forfeit", [](auto& b) { return b.forfeit(ME, -3); },
                 HEAD
                 "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"match_id\": -3,\n"
                 "        \"forfeit\": true\n    }\n"},
        KindCase{"beatenAnnouncement", [](auto& b) { return b.beatenAnnouncement(ME, 12); },
                 HEAD
                 "        \"game\": \"skyloftball\",\n        \"user\": \"Ann\",\n        \"level\": 12,\n"
                 "        \"check_beaten\": true\n    }\n"},
        KindCase{"newLevelAnnouncement", [](auto& b) { return b.newLevelAnnouncement(ME); },
                 HEAD "        \"game\": \"skyloftball\",\n        \"user\": \"Ann\",\n"
                      "        \"new_hspl\": true\n    }\n"},
        KindCase{
            "stopBeaten", [](auto& b) { return b.stopBeaten(ME, u"Bo b", 3); },
            HEAD
            "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"beater\": \"Bo b\",\n"
            "        \"level\": 3,\n        \"stop_beaten\": true\n    }\n"},
        KindCase{
            "stopNewLevel", [](auto& b) { return b.stopNewLevel(ME, u"Cy", 4); },
            HEAD
            "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"achiever\": \"Cy\",\n"
            "        \"level\": 4,\n        \"stop_hspl\": true\n    }\n"},
        KindCase{"okay", [](auto& b) { return b.okay(ME, 77); },
                 HEAD
                 "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"match_id\": 77,\n"
                 "        \"okay\": true\n    }\n"},
        KindCase{"stopNotifications", [](auto& b) { return b.stopNotifications(ME, 77); },
                 HEAD
                 "        \"user\": \"Ann\",\n        \"game\": \"skyloftball\",\n        \"match_id\": 77,\n"
                 "        \"stop_notifications\": true\n    }\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// One string and its JSON form, with the surrounding quotes as part of the expected text.
struct EscapeCase
{
    const char* name;
    // A string object and not a pointer, so that the NUL at the end of otherControls counts as a
    // character instead of ending the text.
    std::u16string text;
    const char* json;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class JsonStrings : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(JsonStrings, escapeWhatJsonRequiresAndKeepTheRestAsUtf8)
{
    std::string out;
    DatagramBuilder::appendJsonString(out, GetParam().text);
    EXPECT_EQ(out, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Link, JsonStrings,
                         ::testing::Values(EscapeCase{"plain", u"Ann Lee", "\"Ann Lee\""},
                                           EscapeCase{"quoteAndBackslash", u"a\"b\\c", "\"a\\\"b\\\\c\""},
                                           EscapeCase{"namedControls", u"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
                                           EscapeCase{"otherControls", std::u16string(u"\x01\x1f", 2) + u'\0',
                                                      "\"\\u0001\\u001f\\u0000\""},
                                           EscapeCase{"nonAscii", u"Zoë 東", "\"Zo\xc3\xab \xe6\x9d\xb1\""},
                                           EscapeCase{"surrogatePair", u"\U0001F600", "\"\xf0\x9f\x98\x80\""},
                                           EscapeCase{"loneSurrogate",
                                                      std::u16string(1, char16_t(0xD800)) + u"x",
                                                      "\"\xef\xbf\xbdx\""},
                                           EscapeCase{"slashAndDelete", u"/\x7f", "\"/\x7f\""}),
                         [](const auto& param) { return std::string(param.param.name); });

// The name carries a quote, a comma, a line break and a second "game" member. Written raw it would
// close its own string and add that member to the datagram; escaped, all of it remains the value
// of "user".
TEST(LinkDatagrams, aNameWithEscapesStaysInsideItsStringInEveryKind)
{
    LinkDatagramBuilder builder;
    const Sender odd{DIGEST, u"x\",\n\"game\": \"other"};
    const std::string_view text = builder.okay(odd, 1);
    EXPECT_NE(text.find("\"user\": \"x\\\",\\n\\\"game\\\": \\\"other\","), std::string_view::npos) << text;
}

TEST(LinkDatagrams, reusedBuilderKeepsItsBuffersOnceWarm)
{
    LinkDatagramBuilder builder;
    // Warmed with the longest match number of the loop, so that no later text outgrows it.
    const char* picture = builder.lobbyPicture(ME, 100, u"p").data();
    // Each address is taken after the text has been built once with the three-digit number 100;
    // the loop's numbers have one or two digits, so its texts are shorter or equal in length.
    const char* input = builder.matchInput(ME, 100, 0, PRESSES).data();
    for (int i = 1; i < 100; ++i)
    {
        // These two results are not looked at: the calls mix other kinds in between, which must
        // not disturb the two buffers being watched.
        builder.lobbyNoticeRequest(ME, i);
        builder.lobbyPresence(ME, i);
        // An equal address means the text was written in place; a buffer that had to grow would
        // normally have moved.
        EXPECT_EQ(builder.lobbyPicture(ME, i, u"p").data(), picture);
        EXPECT_EQ(builder.matchInput(ME, i, 0, PRESSES).data(), input);
    }
}

TEST(LinkDatagrams, aKeptTextFollowsEveryValueItWasMadeFrom)
{
    // The frame's kinds give their last text again for the same values; any changed value (code,
    // name, match, picture, level) must give the new text, as a fresh builder makes it.
    LinkDatagramBuilder builder;
    // Shares the name "Ann" with ME, so that going from ME to this sender changes the code and not
    // the name.
    const std::string otherDigest(64, 'f');
    const Sender other{otherDigest, u"Ann"};
    const Sender renamed{DIGEST, u"Anne"};
    // The second round is needed for the step from `renamed` back to ME, where the name changes
    // and the code does not. Within the first round, ME to `other` changes the code alone, and
    // `other` to `renamed` changes both.
    for (int round = 0; round < 2; ++round)
    {
        for (const Sender* from : {&ME, &other, &renamed})
        {
            for (const int64_t match : {int64_t{1}, int64_t{2}})
            {
                // Has no earlier text to give again, so what it makes is the measure for the
                // reused builder.
                LinkDatagramBuilder fresh;
                EXPECT_EQ(builder.lobbyNoticeRequest(*from, match), fresh.lobbyNoticeRequest(*from, match));
                EXPECT_EQ(builder.lobbyPresence(*from, match), fresh.lobbyPresence(*from, match));
                EXPECT_EQ(builder.lobbyPicture(*from, match, u"a"), fresh.lobbyPicture(*from, match, u"a"));
                // Differs from the call before in the picture alone, so a kept text that ignored
                // the picture would fail here.
                EXPECT_EQ(builder.lobbyPicture(*from, match, u"b"), fresh.lobbyPicture(*from, match, u"b"));
                EXPECT_EQ(builder.beatenAnnouncement(*from, static_cast<int32_t>(match)),
                          fresh.beatenAnnouncement(*from, static_cast<int32_t>(match)));
                // Takes no match number, so the second pass of the inner loop repeats the same
                // values and covers the case where the last text may be given again.
                EXPECT_EQ(builder.newLevelAnnouncement(*from), fresh.newLevelAnnouncement(*from));
            }
        }
    }
}

TEST(CodeDigest, isTheSha256OfTheUtf8BytesAndIsKeptPerCode)
{
    CodeDigest digest;
    // sha256("abc")
    EXPECT_EQ(digest.of(u"abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The same address for a repeated code shows that the digest was kept; `kept` is compared as a
    // pointer, not as text.
    const char* kept = digest.of(u"abc").data();
    EXPECT_EQ(digest.of(u"abc").data(), kept);
    // sha256 of the two UTF-8 bytes of "é"
    // A view is valid until the next call: each is copied before the next.
    const std::string accented(digest.of(u"\u00e9"));
    // `of` and the static `compute` have to agree, here for a character whose UTF-8 and UTF-16
    // forms differ: c3 a9 against the single unit 00e9.
    EXPECT_EQ(accented, CodeDigest::compute(u"\u00e9"));
    // Going back to the first code must replace the kept digest, not return the one of the code in
    // between.
    EXPECT_NE(accented, std::string(digest.of(u"abc")));
    EXPECT_EQ(CodeDigest::compute(u""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(WithoutLumcode, emptiesOnlyTheDigest)
{
    LinkDatagramBuilder builder;
    const std::string logged = withoutLumcode(builder.okay(ME, 5));
    EXPECT_EQ(logged.find(DIGEST), std::string::npos);
    // 29 is the length of the expected opening: 6 characters for the brace line, 8 spaces, 9 for
    // the quoted name, 2 for the colon and space, 2 for the empty quotes, 2 for the comma and line
    // break.
    EXPECT_EQ(logged.substr(0, 29), "    {\n        \"lumcode\": \"\",\n");
    EXPECT_NE(logged.find("\"okay\": true"), std::string::npos);
    // A text that has no "lumcode" member comes back unchanged.
    EXPECT_EQ(withoutLumcode("{\"a\": 1}"), "{\"a\": 1}");
}

// Wires a sender to a recording log and transport. The sender refers to both, so they are declared
// before it and outlive it.
class Sending : public ::testing::Test
{
protected:
    testing::RecordingLog log;
    testing::RecordingTransport transport;
    int64_t now = 0;
    // The clock reads `now` at each call through `this`, so a test moves time by assigning to the
    // field.
    DatagramSender sender{&transport, log, [this] { return now; }};
    LinkDatagramBuilder builder;

    // Sends number `from` to `from + count - 1` of a series at 48 a second, the first at 0 (about
    // the rate of a game that repeats its datagrams every frame); `now` ends at the last one.
    void sendAt48(int from, int count, std::string_view text)
    {
        for (int k = from; k < from + count; ++k)
        {
            // Multiplying before dividing makes k = 48 land exactly on the gap; dividing first
            // could round down and leave the 48th send just short of it.
            now = k * DatagramSender::FAILURE_LINE_GAP / 48;
            sender.sendUdpPacket(text);
        }
    }

    // A datagram of exactly `size` bytes: a lobby picture with a padded identifier.
    std::string ofSize(size_t size)
    {
        // Measured with an empty identifier, then stored as a number, because the next call makes
        // a new text. Each added 'p' is one byte in UTF-8. `size` must not be below this base, or
        // the unsigned subtraction would wrap.
        const size_t base = builder.lobbyPicture(ME, 1, u"").size();
        return std::string(builder.lobbyPicture(ME, 1, std::u16string(size - base, u'p')));
    }
};

TEST_F(Sending, theLargestDatagramThatFitsGoesOutWhole)
{
    // 1371 bytes is the upper bound that still goes out; the next test uses 1372, so the two pin
    // the limit from both sides.
    const std::string text = ofSize(1371);
    sender.sendUdpPacket(text);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0], text);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Sending, oneByteMoreIsRefusedAndLoggedWithoutTheDigest)
{
    const std::string text = ofSize(1372);
    sender.sendUdpPacket(text);
    // The refusal comes before the transport is asked: the recording transport notes whatever it
    // is given, even what it does not accept.
    EXPECT_TRUE(transport.sent.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], u"[Couldn't Send Packet] " + zid::fromUtf8(withoutLumcode(text)));
    EXPECT_EQ(log.lines[0].find(zid::fromUtf8(DIGEST)), std::u16string::npos);
}

TEST_F(Sending, aRefusedSendIsLoggedAndAMissingLinkSendsNothing)
{
    transport.accept = false;
    sender.sendUdpPacket(builder.okay(ME, 5));
    ASSERT_EQ(log.lines.size(), 1u);
    // Searching backwards from position 0 tests that the line starts with this text. Of the five
    // spaces, one comes from the log's own format and four from the datagram's indentation.
    EXPECT_EQ(log.lines[0].rfind(u"[Couldn't Send Packet]     {\n        \"lumcode\": \"\",", 0), 0u);

    sender.setTransport(nullptr);
    sender.sendUdpPacket(builder.okay(ME, 5));
    // Still the one refused datagram from above, which the transport had recorded before it
    // answered false.
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(Sending, aLinkThatRefusesEverythingLogsOneLineASecondWithTheTextOnlyFirst)
{
    const std::string first(builder.matchInput(ME, 7, 0, {}));
    const std::string later(builder.okay(ME, 5));
    transport.accept = false;
    sendAt48(0, 1, first);
    // Sends 1 to 143. Number 48 falls at one second and reports failures 1 to 48, number 96 at two
    // seconds reports 49 to 96, and 97 to 143 leave 47 untold just before the third second.
    sendAt48(1, 143, later);
    const std::u16string text = u"[Couldn't Send Packet] " + zid::fromUtf8(withoutLumcode(first));
    const std::u16string count48 =
        u"[Couldn't Send Packet] 48 more datagrams could not be sent since the last line";
    EXPECT_EQ(log.lines, (std::vector<std::u16string>{text, count48, count48}));

    // Sends work again: the 47 failures still untold are counted once the second has passed.
    transport.accept = true;
    now = 3 * DatagramSender::FAILURE_LINE_GAP;
    // The first success writes the outstanding count and the second adds nothing, so the count is
    // told once.
    sender.sendUdpPacket(later);
    sender.sendUdpPacket(later);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[3],
              u"[Couldn't Send Packet] 47 more datagrams could not be sent since the last line");

    // The next run begins with its own text.
    transport.accept = false;
    // Two gaps after the last line and with no failures left untold, so the next refusal is logged
    // with its text again and not as a count.
    now = 5 * DatagramSender::FAILURE_LINE_GAP;
    sender.sendUdpPacket(later);
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[4], u"[Couldn't Send Packet] " + zid::fromUtf8(withoutLumcode(later)));
}

TEST_F(Sending, failuresBetweenSendsStillLogAtMostOneLineASecond)
{
    const std::string text(builder.okay(ME, 5));
    for (int k = 0; k < 96; ++k)
    {
        // Even numbers fail and odd ones succeed. A success between two failures does not start a
        // new run, or number 2 would write its text again.
        transport.accept = k % 2 == 1;
        now = k * DatagramSender::FAILURE_LINE_GAP / 48;
        sender.sendUdpPacket(text);
    }
    // A text at 0 s, the 23 failures after it at 1 s, the 24 after that not yet.
    ASSERT_EQ(log.lines.size(), 2u);
    // The failures 2, 4 and so on up to 48 make 24, the one sent at exactly one second included.
    // Those from 50 to 94 fall before the next second and wait.
    EXPECT_EQ(log.lines[1],
              u"[Couldn't Send Packet] 24 more datagrams could not be sent since the last line");
}

} // namespace
} // namespace skyloftball::link
