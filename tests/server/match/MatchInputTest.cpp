// The match input datagram: the press list split off and read strictly, and the handler's view of
// inputs and forfeits in the client's own layout.

#include "match/MatchInput.hpp"

#include "match/DatagramHandler.hpp"
#include "store/Credential.hpp"
#include "store/MemoryStore.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// One row for splitPresses: the datagram text, whether its press list can be read, the presses
// expected from it and the text expected to remain. Where readable is false, presses and rest are
// never compared, because the test returns once the missing result is confirmed.
struct SplitCase
{
    // Becomes the test's name suffix through the lambda at the end of the table, so it must be
    // unique there and hold only characters GoogleTest accepts in a name.
    const char* name;
    const char* text;
    bool readable;
    std::vector<Press> presses;
    const char* rest; // nullptr: the text itself
};

class SplitPressesTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitPressesTest, takesThePressListOutAndLeavesAFlatObject)
{
    const SplitCase& c = GetParam();
    const std::optional<SplitPresses> split = splitPresses(c.text);
    // Fatal on purpose: a list that should be readable but gives no result ends the test here,
    // before split is dereferenced.
    ASSERT_EQ(split.has_value(), c.readable);
    if (!split)
    {
        return;
    }
    EXPECT_EQ(split->presses, c.presses);
    // The comparison is byte for byte, so a text without a press list must come back with its
    // spacing and escapes unchanged.
    EXPECT_EQ(split->rest, c.rest != nullptr ? std::string(c.rest) : std::string(c.text));
}

// Cutting the list out must also take exactly one comma: the one after it in inTheMiddle, the one
// before it in last, none in only. Press numbers run from 1 to 2147483647; 0 and 2147483648 make
// the whole text unreadable. A presses value that is no list, or a text that is no object, is not
// an error at this stage: nothing is taken out and the text passes on unchanged. Eleven presses
// are refused although each pair is well formed by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitPressesTest,
    ::testing::Values(
        SplitCase{"inTheMiddle",
                  R"({"keys": 3, "presses": [[7, "D"], [8, "."]], "a": 1})",
                  true,
                  {{7, 'D'}, {8, '.'}},
                  R"({"keys": 3, "a": 1})"},
        SplitCase{"last", R"({"keys": 3, "presses": [[1, "W"]]})", true, {{1, 'W'}}, R"({"keys": 3})"},
        SplitCase{"only", R"({"presses": []})", true, {}, "{}"},
        SplitCase{"clientLayout",
                  "    {\n        \"keys\": 0,\n        \"presses\": [[2147483647, \"N\"]]\n    }\n",
                  true,
                  {{2147483647, 'N'}},
                  "    {\n        \"keys\": 0\n    }\n"},
        SplitCase{"none", R"({"keys": 3})", true, {}, nullptr},
        SplitCase{
            "aKeyInsideAString", R"({"user": "\"presses\": [[1, \"W\"]]", "keys": 1})", true, {}, nullptr},
        SplitCase{"notAList", R"({"presses": 5})", true, {}, nullptr},
        SplitCase{"notAnObject", "[1, 2]", true, {}, nullptr},
        SplitCase{"numberZero", R"({"presses": [[0, "W"]]})", false, {}, nullptr},
        SplitCase{"leadingZero", R"({"presses": [[01, "W"]]})", false, {}, nullptr},
        SplitCase{"negative", R"({"presses": [[-1, "W"]]})", false, {}, nullptr},
        SplitCase{"over32Bits", R"({"presses": [[2147483648, "W"]]})", false, {}, nullptr},
        SplitCase{"fraction", R"({"presses": [[1.5, "W"]]})", false, {}, nullptr},
        SplitCase{"unknownLetter", R"({"presses": [[1, "P"]]})", false, {}, nullptr},
        SplitCase{"lowerCase", R"({"presses": [[1, "w"]]})", false, {}, nullptr},
        SplitCase{"twoLetters", R"({"presses": [[1, "WA"]]})", false, {}, nullptr},
        SplitCase{"threeItems", R"({"presses": [[1, "W", 2]]})", false, {}, nullptr},
        SplitCase{"unclosed", R"({"presses": [[1, "W"])", false, {}, nullptr},
        // The second is left for the flat reader, which refuses a list.
        SplitCase{"twice", R"({"presses": [], "presses": []})", true, {}, R"({"presses": []})"},
        SplitCase{
            "elevenPresses",
            R"({"presses": [[1, "W"], [2, "W"], [3, "W"], [4, "W"], [5, "W"], [6, "W"], [7, "W"], [8, "W"], [9, "W"], [10, "W"], [11, "W"]]})",
            false,
            {},
            nullptr}),
    [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

// The handler over a store with Ada, host of a match.
class MatchInputHandling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = openMemoryStore();
        store->write(
            [&](Transaction& t)
            {
                // The account is stored under a key made from the code's digest and the fixture's
                // secret key. handle() gives the handler that same secret key, which is how the
                // digest written by input() leads back to Ada.
                ada = *t.addAccount("Ada", key.accountKey(codeDigest("ada-code")));
                // The id is kept outside the transaction because input() writes it into each
                // datagram and the tests compare it with the result.
                match = t.newMatch(ada, 3, 5, true).id;
            });
    }

    // The client's layout A with `rest` after the common keys.
    std::string input(const std::string& rest) const
    {
        // The match id ends without a comma, so a non-empty rest has to bring its own: with match
        // 7, a rest starting with a comma and "keys" follows directly after the 7.
        return "    {\n        \"lumcode\": \"" + codeDigest("ada-code") +
               "\",\n        \"user\": \"Ada\",\n        \"game\": \"skyloftball\",\n        \"match_id\": " +
               std::to_string(match) + rest + "\n    }\n";
    }

    // Builds a new handler for each datagram, so only the store can carry anything from one call
    // to the next.
    DatagramResult handle(const std::string& text) const { return DatagramHandler(*store, key).handle(text); }

    SecretKey key{std::array<uint8_t, SecretKey::SIZE>{4, 5, 6}};
    std::unique_ptr<Store> store;
    AccountId ada = 0;
    MatchId match = 0;
};

TEST_F(MatchInputHandling, anInputCarriesItsKeysAndPresses)
{
    const DatagramResult r =
        handle(input(",\n        \"keys\": 9,\n        \"presses\": [[12, \"W\"], [13, \"A\"]]"));
    ASSERT_EQ(r.dropped, DropReason::None);
    EXPECT_EQ(r.kind, DatagramKind::MatchPlay);
    EXPECT_EQ(r.sender, ada);
    EXPECT_EQ(r.match, match);
    EXPECT_TRUE(r.input);
    EXPECT_FALSE(r.forfeit);
    EXPECT_EQ(r.keys, 9);
    EXPECT_EQ(r.presses, (std::vector<Press>{{12, 'W'}, {13, 'A'}}));
    // The handler itself prepares no reply to match play; the result only carries what was read.
    EXPECT_TRUE(r.answer.empty());
}

TEST_F(MatchInputHandling, aForfeitIsNoInput)
{
    // No keys are sent, yet the datagram is accepted: keys are required only of an input, as the
    // row with presses alone in the next test shows.
    const DatagramResult r = handle(input(",\n        \"forfeit\": true"));
    ASSERT_EQ(r.dropped, DropReason::None);
    EXPECT_TRUE(r.forfeit);
    EXPECT_FALSE(r.input);
    EXPECT_EQ(r.match, match);
}

TEST_F(MatchInputHandling, inputsWithBadKeysOrPressesAreDropped)
{
    // Each text breaks one rule: keys above the range, below it, given as a string, or missing; a
    // press numbered 0; keys given twice; presses given twice. In the last, splitting removes the
    // first list and leaves the second in the flat text, which is then refused.
    for (const char* rest :
         {",\n        \"keys\": 16,\n        \"presses\": []", ",\n        \"keys\": -1",
          ",\n        \"keys\": \"3\"", ",\n        \"presses\": []",
          ",\n        \"keys\": 1,\n        \"presses\": [[0, \"W\"]]",
          ",\n        \"keys\": 1,\n        \"presses\": [[1, \"W\"]],\n        \"keys\": 2",
          ",\n        \"keys\": 1,\n        \"presses\": [],\n        \"presses\": []"})
    {
        const DatagramResult r = handle(input(rest));
        EXPECT_EQ(r.dropped, DropReason::Malformed) << rest;
        // A dropped datagram must not be marked as input either, even when its keys or presses
        // were readable by themselves.
        EXPECT_FALSE(r.input) << rest;
    }
}

// The loop reads the match play of a sender the store checked already without the store: it
// must read each datagram as the handler does, and hand back everything else.
TEST_F(MatchInputHandling, aKnownSendersPlayReadsAsTheHandlerReadsIt)
{
    const DatagramHandler handler(*store, key);
    // Built from the digest and the name alone. It must equal the identity that handle() reports,
    // since that is what ties a later datagram to a sender already checked.
    const std::string identity = DatagramHandler::identityOf(codeDigest("ada-code"), "Ada");
    for (const char* rest :
         {",\n        \"keys\": 9,\n        \"presses\": [[12, \"W\"], [13, \"A\"]]",
          ",\n        \"forfeit\": true", ",\n        \"keys\": 0,\n        \"presses\": []"})
    {
        const std::string text = input(rest);
        const DatagramResult stored = handle(text);
        // Stops at a dropped datagram, because two results that agree only in being refused would
        // prove nothing about reading play.
        ASSERT_EQ(stored.dropped, DropReason::None) << rest;
        EXPECT_EQ(stored.identity, identity) << rest;
        // The account id is handed in by the caller; the sender check below compares it with the
        // one handle() found through the store.
        const std::optional<DatagramResult> known = handler.knownPlay(text, identity, ada);
        ASSERT_TRUE(known) << rest;
        EXPECT_EQ(known->dropped, DropReason::None) << rest;
        EXPECT_EQ(known->kind, stored.kind) << rest;
        EXPECT_EQ(known->sender, stored.sender) << rest;
        EXPECT_EQ(known->match, stored.match) << rest;
        EXPECT_EQ(known->input, stored.input) << rest;
        EXPECT_EQ(known->forfeit, stored.forfeit) << rest;
        EXPECT_EQ(known->keys, stored.keys) << rest;
        EXPECT_EQ(known->presses, stored.presses) << rest;
        EXPECT_EQ(known->lobby, stored.lobby) << rest;
        EXPECT_EQ(known->identity, identity) << rest;
    }
}

// An empty optional is the sign to fall back to the full handler. Malformed play gives it too,
// rather than a result with a drop reason, so the decision to drop stays with handle().
TEST_F(MatchInputHandling, aKnownSenderAnythingElseIsLeftToTheHandler)
{
    const DatagramHandler handler(*store, key);
    const std::string identity = DatagramHandler::identityOf(codeDigest("ada-code"), "Ada");
    const std::string keys = ",\n        \"keys\": 1,\n        \"presses\": []";
    struct Case
    {
        const char* name;
        std::string text;
        // The identity the caller claims to know, which in the first three rows differs from the
        // one the text itself carries.
        std::string identity;
    };
    // The first three rows are valid play by Ada under an identity that does not match. Adam and
    // Ad differ from her name by one letter at the end, so a comparison that stops at the shorter
    // name would wrongly accept one of them. The other rows have the right identity but a text
    // that is not well-formed match play.
    const std::vector<Case> cases = {
        {"anotherName", input(keys), DatagramHandler::identityOf(codeDigest("ada-code"), "Adam")},
        {"anotherDigest", input(keys), DatagramHandler::identityOf(codeDigest("ben-code"), "Ada")},
        {"aPrefixOfTheName", input(keys), DatagramHandler::identityOf(codeDigest("ada-code"), "Ad")},
        {"badKeys", input(",\n        \"keys\": 16,\n        \"presses\": []"), identity},
        {"aLobbyKeyOfTheWrongType", input(keys + ",\n        \"connected\": 1"), identity},
        {"notMatchPlay",
         "{\"lumcode\": \"" + codeDigest("ada-code") +
             "\", \"user\": \"Ada\", \"game\": \"skyloftball\", "
             "\"online\": true}",
         identity},
        {"notJson", "{\"keys\": ", identity},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(handler.knownPlay(c.text, c.identity, ada)) << c.name;
    }
}

} // namespace
} // namespace skyloftball::server::test
