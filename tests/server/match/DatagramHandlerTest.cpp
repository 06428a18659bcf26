/*
 * Feeds client datagrams as JSON text to the handler and checks the result: the kind, the sender,
 * the answer to send back, the reason for a drop and the notices queued or held. The sender is
 * found by the digest of a code, and the name in the datagram must belong to that account.
 * Requests, match answers and announcements change the store, and the later tests read those
 * changes back through further datagrams or transactions. The typed tests run on the memory store
 * and on SQLite; the last one needs a data folder that can be reopened read-only.
 */
#include "match/DatagramHandler.hpp"

#include "server/store/StoreKinds.hpp"
#include "store/Credential.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// Accounts are stored under a key made from this and the code's digest, and the handler is given
// the same value. Both sides must use one key, or the handler could not match a digest to its
// account.
const SecretKey KEY{std::array<uint8_t, SecretKey::SIZE>{7, 1, 2, 3}};

// Ada hosts a match that Ben has joined; Cy is locked. Each signs in with "<name>-code".
template <class K> class DatagramHandlerTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        if (this->IsSkipped())
        {
            // The base set-up may have skipped the test, in which case no accounts or match are to
            // be made.
            return;
        }
        ada = add("Ada");
        ben = add("Ben");
        cy = add("Cy \"q\"");
        this->store->write(
            [&](Transaction& t)
            {
                t.setLocked(cy, true);
                match = t.newMatch(ada, 3, 5, true).id;
                t.takeSeat(ben, match, 2);
                // The time has to be recorded before the raise, which then makes 1 Ada's highest
                // level. The new-level tests rely on that level and on the 600 frames.
                t.recordLevelTime(ada, 1, 600);
                t.raiseHspl(ada);
            });
    }

    // Stores the account under the key of the digest that digest() gives for the same name, so
    // datagrams built by from() are recognised.
    AccountId add(const std::string& name)
    {
        return *this->store->write(
            [&](Transaction& t) { return t.addAccount(name, KEY.accountKey(codeDigest(name + "-code"))); });
    }

    static std::string digest(const std::string& name) { return codeDigest(name + "-code"); }

    // A client datagram of `name` with its own code; `rest` is inserted after the common keys.
    static std::string from(const std::string& name, const std::string& rest)
    {
        // The name goes into JSON, where a bare quote would end the string early: Cy "q" has to be
        // sent as Cy \"q\". Quotes and backslashes are the only characters escaped, which is
        // enough for the names used here.
        std::string escaped;
        for (char c : name)
        {
            if (c == '"' || c == '\\')
            {
                escaped += '\\';
            }
            escaped += c;
        }
        // `rest` follows the last value directly, so it must bring its own leading comma; an empty
        // one still leaves a complete object that names no kind.
        return "    {\n        \"lumcode\": \"" + digest(name) + "\",\n        \"user\": \"" + escaped +
               "\",\n        \"game\": \"skyloftball\"" + rest + "\n    }\n";
    }

    // Makes a new handler for each datagram, so whatever one call leaves for the next has to be in
    // the store.
    DatagramResult handle(const std::string& text) { return DatagramHandler(*this->store, KEY).handle(text); }

    AccountId ada = 0, ben = 0, cy = 0;
    MatchId match = 0;
};

using Kinds = ::testing::Types<MemoryKind, SqliteKind>;
TYPED_TEST_SUITE(DatagramHandlerTest, Kinds);

TYPED_TEST(DatagramHandlerTest, answersEachKindItAcknowledges)
{
    const std::string m = std::to_string(this->match);
    struct Case
    {
        const char* name;
        std::string rest;
        DatagramKind kind;
        std::string answer;
    };
    // The keys present decide the kind. Both match answers get "okay":true, which confirms receipt
    // and not that the player is coming. Level 12 is acknowledged although Ada has no time there.
    // Match play and a client's stop are accepted too, but with an empty answer, so an empty
    // answer alone does not mean a drop.
    const Case cases[] = {
        {"presence", ",\n        \"online\": true", DatagramKind::Presence,
         R"({"game":"skyloftball","online":true})"},
        {"match answer yes", ",\n        \"match_id\": " + m + ",\n        \"coming\": true",
         DatagramKind::MatchAnswer, R"({"game":"skyloftball","match_id":)" + m + R"(,"okay":true})"},
        {"match answer no", ",\n        \"match_id\": " + m + ",\n        \"coming\": false",
         DatagramKind::MatchAnswer, R"({"game":"skyloftball","match_id":)" + m + R"(,"okay":true})"},
        {"notice request", ",\n        \"match_id\": " + m + ",\n        \"add_notification\": true",
         DatagramKind::NoticeRequest,
         R"({"game":"skyloftball","match_id":)" + m + R"(,"stop_notifications":true})"},
        {"beaten", ",\n        \"level\": 12,\n        \"check_beaten\": true",
         DatagramKind::BeatenAnnouncement, R"({"game":"skyloftball","level":12,"stop_beaten":true})"},
        // The new-level announcement names no level: the answer carries the sender's highest one.
        {"new level", ",\n        \"new_hspl\": true", DatagramKind::NewLevelAnnouncement,
         R"({"game":"skyloftball","level":1,"stop_hspl":true})"},
        {"lobby presence", ",\n        \"match_id\": " + m + ",\n        \"connected\": true",
         DatagramKind::MatchPlay, ""},
        {"input", ",\n        \"match_id\": " + m + ",\n        \"keys\": 5", DatagramKind::MatchPlay, ""},
        {"client's stop",
         ",\n        \"beater\": \"Ben\",\n        \"level\": 3,\n        \"stop_beaten\": true",
         DatagramKind::Answer, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DatagramResult r = this->handle(this->from("Ada", c.rest));
        EXPECT_EQ(r.dropped, DropReason::None) << toString(r.dropped);
        EXPECT_EQ(r.kind, c.kind) << toString(r.kind);
        EXPECT_EQ(r.sender, this->ada);
        EXPECT_EQ(r.answer, c.answer);
    }
}

// Each text has one thing wrong, and the reason must name it. The answer stays empty for every
// drop, so the sender is not told why.
TYPED_TEST(DatagramHandlerTest, dropsWhatItCannotTrustOrRead)
{
    const std::string presence = ",\n        \"online\": true";
    const std::string adaDigest = this->digest("Ada");
    struct Case
    {
        const char* name;
        std::string text;
        DropReason reason;
    };
    // The digest selects the account and the name is then checked against it, so Ada's digest with
    // Ben's name is a mismatch and not an unknown sender. A wrong game differs from a missing or
    // repeated one, which is malformed. 2147483648 is 2^31, one past the largest signed 32-bit
    // value. Only "online":true makes a presence, so false leaves the datagram without a kind.
    // Cutting the text at 60 characters ends it before the object closes, and the byte ff never
    // occurs in UTF-8.
    const Case cases[] = {
        {"unknown code", this->from("Nobody", presence), DropReason::UnknownSender},
        {"locked account", this->from("Cy \"q\"", presence), DropReason::LockedSender},
        {"another's name",
         R"({"lumcode":")" + adaDigest + R"(","user":"Ben","game":"skyloftball","online":true})",
         DropReason::NameMismatch},
        {"upper-case digest", R"({"lumcode":"ABC","user":"Ada","game":"skyloftball","online":true})",
         DropReason::UnknownSender},
        {"other game", R"({"lumcode":")" + adaDigest + R"(","user":"Ada","game":"other","online":true})",
         DropReason::WrongGame},
        {"no game", R"({"lumcode":")" + adaDigest + R"(","user":"Ada","online":true})",
         DropReason::Malformed},
        {"game twice",
         R"({"lumcode":")" + adaDigest + R"(","user":"Ada","game":"x","game":"skyloftball","online":true})",
         DropReason::Malformed},
        {"user a number", R"({"lumcode":")" + adaDigest + R"(","user":5,"game":"skyloftball","online":true})",
         DropReason::Malformed},
        {"match id a text", this->from("Ada", ",\"match_id\":\"1\",\"coming\":true"), DropReason::Malformed},
        {"match answer without match", this->from("Ada", ",\"coming\":true"), DropReason::Malformed},
        {"beaten without level", this->from("Ada", ",\"check_beaten\":true"), DropReason::Malformed},
        {"beaten at level 0", this->from("Ada", ",\"level\":0,\"check_beaten\":true"), DropReason::Malformed},
        {"level past 32 bits", this->from("Ada", ",\"level\":2147483648,\"check_beaten\":true"),
         DropReason::Malformed},
        {"fraction", this->from("Ada", ",\"match_id\":1.5,\"coming\":true"), DropReason::Malformed},
        {"beater a number", this->from("Ada", ",\"beater\":5,\"level\":1,\"stop_beaten\":true"),
         DropReason::Malformed},
        {"no kind", this->from("Ada", ""), DropReason::Unrecognised},
        {"presence false", this->from("Ada", ",\"online\":false"), DropReason::Unrecognised},
        {"not an object", "[1,2]", DropReason::Malformed},
        {"truncated", this->from("Ada", presence).substr(0, 60), DropReason::Malformed},
        {"empty", "", DropReason::Malformed},
        {"bad UTF-8", "{\"lumcode\":\"\xff\",\"user\":\"Ada\",\"game\":\"skyloftball\",\"online\":true}",
         DropReason::Malformed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DatagramResult r = this->handle(c.text);
        EXPECT_EQ(r.dropped, c.reason) << toString(r.dropped);
        EXPECT_EQ(r.answer, "");
    }
}

TYPED_TEST(DatagramHandlerTest, keepsWhatItAcknowledges)
{
    const std::string m = std::to_string(this->match);
    // Ada in her lobby asks for Ben to be told: the request is Ben's to decline.
    ASSERT_EQ(this->handle(this->from("Ada", ",\"match_id\":" + m + ",\"add_notification\":true")).dropped,
              DropReason::None);
    // Ben's "I'm busy" is kept: afterwards there is no pending request left to decline.
    ASSERT_EQ(this->handle(this->from("Ben", ",\"match_id\":" + m + ",\"coming\":false")).dropped,
              DropReason::None);
    // NotFound shows that Ben's answer used up the request; the next test gets Done from the same
    // call when he has not answered.
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.declineMatchRequest(this->ben, this->match); }),
        Outcome::NotFound);
    // A repeat of the answer is acknowledged again (the first "okay" may have been lost).
    EXPECT_NE(this->handle(this->from("Ben", ",\"match_id\":" + m + ",\"coming\":false")).answer, "");
}

TYPED_TEST(DatagramHandlerTest, requestIsPendingForTheOtherMember)
{
    // Ada asks and Ben can decline, so the request is filed for the other member of the match and
    // not for its sender.
    const std::string m = std::to_string(this->match);
    this->handle(this->from("Ada", ",\"match_id\":" + m + ",\"add_notification\":true"));
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.declineMatchRequest(this->ben, this->match); }),
        Outcome::Done);
}

// Ada beats Ben's time on level 1 (Ben is her friend): her announcements hold notices for Ben,
// his presence brings them, his answers end them.
TYPED_TEST(DatagramHandlerTest, announcementsHoldNoticesThatPresenceBringsAndAnswersEnd)
{
    this->store->write(
        [&](Transaction& t)
        {
            // Ben's 900 frames against Ada's 600 make him a slower friend, with a margin of 300
            // frames.
            t.addFriend(this->ada, this->ben);
            t.recordLevelTime(this->ben, 1, 900);
        });
    const std::string beaten = this->from("Ada", ",\"level\":1,\"check_beaten\":true");
    const std::string newLevel = this->from("Ada", ",\"new_hspl\":true");
    const std::string benPresence = this->from("Ben", ",\"online\":true");
    // The beaten text carries the margin, 300 / 60 = 5 s, while the new-level text below carries
    // Ada's own time, 600 / 60 = 10 s.
    const std::string beatenNotice =
        R"({"game":"skyloftball","user":"Ada","time":"0:05","level":1,"check_beaten":true})";
    const std::string levelNotice =
        R"({"game":"skyloftball","user":"Ada","time":"0:10","level":1,"new_hspl":true})";

    DatagramResult first = this->handle(beaten);
    ASSERT_EQ(first.queued.size(), 1u);
    EXPECT_EQ(first.queued[0].recipient, this->ben);
    EXPECT_EQ(first.queued[0].notice.text, beatenNotice);
    EXPECT_FALSE(first.queued[0].notice.forMatch);
    // The same announcement may arrive more than once, as a client repeats it until it is
    // acknowledged. The copy has to be answered like the first but must not queue a second notice
    // for Ben.
    DatagramResult again = this->handle(beaten);
    EXPECT_EQ(again.answer, first.answer) << "every copy is acknowledged";
    EXPECT_TRUE(again.queued.empty()) << "but held once";
    DatagramResult level = this->handle(newLevel);
    ASSERT_EQ(level.queued.size(), 1u);
    EXPECT_EQ(level.queued[0].notice.text, levelNotice);

    // Reads Ben's notices as his client would, through a presence. A presence does not use them
    // up, so this can be called after each step to see what is still held.
    auto heldTexts = [&]
    {
        std::vector<std::string> out;
        for (const HeldNotice& n : this->handle(benPresence).held)
        {
            out.push_back(n.text);
        }
        return out;
    };
    // The notices come in the order they were announced, the beaten one first.
    EXPECT_EQ(heldTexts(), (std::vector<std::string>{beatenNotice, levelNotice}));
    EXPECT_TRUE(this->handle(this->from("Ada", ",\"online\":true")).held.empty());
    // Pushed to Ben, so that his answers end them.
    std::vector<int64_t> pushed;
    for (const HeldNotice& n : this->handle(benPresence).held)
    {
        pushed.push_back(n.id);
    }
    this->store->write([&](Transaction& t) { t.markNoticesSent(this->ben, pushed); });

    struct Case
    {
        const char* name;
        std::string answer;
        // The texts Ben's presence should still bring once this answer has been handled.
        std::vector<std::string> left;
    };
    // The order matters, as the cases share one store and each starts from what the one before
    // left. An answer ends a notice only if both the name and the level fit: the first two miss on
    // one of them and leave both notices, the third ends the beaten one and the last ends the
    // other.
    const Case cases[] = {
        {"another beater",
         ",\"beater\":\"Cy\",\"level\":1,\"stop_beaten\":true",
         {beatenNotice, levelNotice}},
        {"another level",
         ",\"beater\":\"Ada\",\"level\":2,\"stop_beaten\":true",
         {beatenNotice, levelNotice}},
        {"stop beaten", ",\"beater\":\"Ada\",\"level\":1,\"stop_beaten\":true", {levelNotice}},
        {"stop new level", ",\"achiever\":\"Ada\",\"level\":1,\"stop_hspl\":true", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DatagramResult r = this->handle(this->from("Ben", c.answer));
        EXPECT_EQ(r.dropped, DropReason::None);
        EXPECT_EQ(r.answer, "") << "answers get no answer";
        // The key is set even when no held notice fits, as in the first two cases, so it says what
        // the answer refers to and not that something was ended.
        EXPECT_FALSE(r.endedKey.empty());
        EXPECT_EQ(heldTexts(), c.left);
    }

    // With sending turned off, an announcement is acknowledged and reaches nobody.
    this->store->write(
        [&](Transaction& t)
        {
            // Sending is still on here, since the announcements above reached Ben, so one flip
            // turns it off.
            t.flipNotification(this->ada, "send_notifications");
            // The better time would count as a new notice, 600 frames ahead of Ben. Without it the
            // empty queue below could also come from the announcement being a repeat, and would
            // prove nothing about the switch.
            t.recordLevelTime(this->ada, 1, 300);
        });
    DatagramResult quiet = this->handle(beaten);
    EXPECT_EQ(quiet.answer, R"({"game":"skyloftball","level":1,"stop_beaten":true})");
    EXPECT_TRUE(quiet.queued.empty());
    EXPECT_TRUE(heldTexts().empty());
}

// A store that cannot write acknowledges nothing that needs a write, so the client repeats.
TEST(DatagramHandlerSqlite, readOnlyStoreAnswersNothingItWouldHaveToKeep)
{
    // The folder outlives both stores, so the second one opens the data that the first one wrote.
    TempFolder folder;
    StoreOptions o;
    o.kind = StoreKind::Sqlite;
    o.dataFolder = folder.path();
    MatchId match = 0;
    {
        // The inner scope closes the writable store before the same folder is opened read-only;
        // the accounts and the match have to exist by then, since they cannot be added later.
        auto store = openStore(o);
        store->write(
            [&](Transaction& t)
            {
                AccountId a = *t.addAccount("Ada", KEY.accountKey(codeDigest("Ada-code")));
                AccountId b = *t.addAccount("Ben", KEY.accountKey(codeDigest("Ben-code")));
                match = t.newMatch(a, 3, 5, true).id;
                t.takeSeat(b, match, 2);
            });
    }
    o.readOnly = true;
    auto store = openStore(o);
    DatagramHandler handler(*store, KEY);
    // Left without its closing brace, so that each datagram below can add its own keys and then
    // close the object.
    const std::string head =
        "{\"lumcode\":\"" + codeDigest("Ada-code") + "\",\"user\":\"Ada\",\"game\":\"skyloftball\"";
    DatagramResult answer =
        handler.handle(head + ",\"match_id\":" + std::to_string(match) + ",\"coming\":false}");
    // Ada is known and the datagram is well formed, so the failed write is the only reason left
    // for the drop. An "okay" here would make the client stop repeating an answer that was never
    // kept.
    EXPECT_EQ(answer.dropped, DropReason::StoreFailed);
    EXPECT_EQ(answer.answer, "");
    DatagramResult request =
        handler.handle(head + ",\"match_id\":" + std::to_string(match) + ",\"add_notification\":true}");
    EXPECT_EQ(request.dropped, DropReason::StoreFailed);
    EXPECT_EQ(request.answer, "");
    // A presence needs only a read.
    EXPECT_EQ(handler.handle(head + ",\"online\":true}").answer, R"({"game":"skyloftball","online":true})");
}

} // namespace
} // namespace skyloftball::server::test
