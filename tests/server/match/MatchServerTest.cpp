/*
 * Runs a match server on loopback and checks it from the outside: what DTLS clients receive, which
 * sessions are refused, closed or replaced, and how stored notices are pushed until they end. A
 * test sets the `options` it needs before start(), because start() builds the server from them,
 * then connects clients and compares their replies with the server's counters. Counters and
 * session counts change while the server works on its own threads, so many checks poll with
 * eventually(). The notice tests also use the store directly: befriend() writes what an
 * announcement needs, and held() shows what still waits for a player. One plain test covers the
 * parsing of the session cap settings and needs no server.
 */
#include "MatchServerFixture.hpp"
#include "match/DtlsListener.hpp"
#include "utils/Errors.hpp"

#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

// Ada (signed in with "ada-code"), Ben and locked Cy, and a match server on a free loopback port.
class MatchServerTest : public MatchServerFixture
{
protected:
    void SetUp() override
    {
        // Opens the store and adds Ada and Ben, so it has to run before the write below.
        MatchServerFixture::SetUp();
        // Cy's account exists and his code is right, so a datagram from him can fail on the lock
        // alone.
        store->write([&](Transaction& t) { t.setLocked(addPlayer(t, "Cy"), true); });
    }

    // Ada and Ben are friends; Ada's time on level 1 (0:10) beats Ben's (0:15).
    void befriend()
    {
        store->write(
            [&](Transaction& t)
            {
                t.addFriend(ada, ben);
                // Level times count 60 to the second: 600 is 0:10 and 900 is 0:15. The gap of 300
                // is the "0:05" that BEATEN_NOTICE carries.
                t.recordLevelTime(ada, 1, 600);
                t.recordLevelTime(ben, 1, 900);
            });
    }

    // Reads the store rather than the server, so the end of a notice shows here only once the
    // server has written it. Checks that expect a notice to end therefore poll this.
    std::vector<HeldNotice> held(AccountId who)
    {
        return store->read([&](Transaction& t) { return t.heldNotices(who, std::time(nullptr)); });
    }
};

// The tail for from(), which puts it straight after the common keys; hence the leading comma and
// the missing braces. BEATEN is what Ada sends to announce her time.
const std::string BEATEN = R"(,"level":1,"check_beaten":true)";
// What the announcer gets back. It tells her that the server has taken the announcement, not that
// the beaten friend has seen it.
const std::string BEATEN_ANSWER = R"({"game":"skyloftball","level":1,"stop_beaten":true})";
// The text pushed to the beaten friend. Its time is the lead, not Ada's own time: (900 - 600) / 60
// = 5 seconds.
const std::string BEATEN_NOTICE =
    R"({"game":"skyloftball","user":"Ada","time":"0:05","level":1,"check_beaten":true})";
// Ben's answer to the notice. It names the announcer and the level but no time, so two notices for
// the same level share one answer.
const std::string STOP_BEATEN = R"(,"beater":"Ada","level":1,"stop_beaten":true)";

TEST_F(MatchServerTest, answersPresenceOverTheSecuredLink)
{
    start();
    DtlsTestClient client(credentials());
    // `options.port` is 0, so the real port is known only from the running server.
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.send(presence("Ada", "ada-code")));
    EXPECT_EQ(client.receive(3s), PRESENCE_ANSWER);
    // The count follows the send, so it may trail the datagram a little.
    EXPECT_TRUE(eventually([&] { return server->counters().answered == 1; }));
}

TEST_F(MatchServerTest, dropsStrangersButKeepsTheirSession)
{
    start();
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    // Four datagrams, each with a different fault: a code no account has, a locked account, Ada's
    // code under Cy's name, and text that is not JSON. Each should raise its own drop counter by
    // one.
    client.send(presence("Nobody", "no-code"));
    client.send(presence("Cy", "cy-code"));
    client.send(presence("Cy", "ada-code"));
    client.send("not json");
    // The good one after the bad ones still gets through: the session lives on.
    client.send(presence("Ada", "ada-code"));
    EXPECT_TRUE(client.receiveExactly(PRESENCE_ANSWER, 3s));
    // The one expected answer has been read by now, so anything that still arrives would belong to
    // one of the four bad datagrams.
    EXPECT_FALSE(client.receive(200ms).has_value()) << "a dropped datagram was answered";
    // Several workers read the store, so the drops may be counted after the answer went out.
    auto dropped = [&](DropReason r) { return server->counters().dropped[static_cast<size_t>(r)]; };
    EXPECT_TRUE(eventually([&] { return dropped(DropReason::Malformed) == 1; }));
    MatchCounters c = server->counters();
    EXPECT_EQ(c.dropped[static_cast<size_t>(DropReason::UnknownSender)], 1u);
    EXPECT_EQ(c.dropped[static_cast<size_t>(DropReason::LockedSender)], 1u);
    EXPECT_EQ(c.dropped[static_cast<size_t>(DropReason::NameMismatch)], 1u);
    EXPECT_EQ(c.dropped[static_cast<size_t>(DropReason::Malformed)], 1u);
}

TEST_F(MatchServerTest, refusesAClientWithoutCertificate)
{
    start();
    // No key store, but the right authority: the client can accept the server, which leaves its
    // own missing certificate as the reason for the failure.
    DtlsTestClient client(ClientCredentials{{}, "", data->pki().caCertificate});
    EXPECT_FALSE(client.connect(server->port(), 3s));
    EXPECT_TRUE(eventually([&] { return server->counters().handshakesFailed == 1; }));
    EXPECT_EQ(server->openSessions(), 0u);
}

TEST_F(MatchServerTest, refusesAClientOfAnotherDeployment)
{
    InitOptions init;
    init.keyStorePassword = "test-password";
    // A second init makes a PKI of its own. The password is the same, so the other key store opens
    // and the handshake gets as far as the server's check of the certificate.
    DataFolder other = DataFolder::init(temp.path() / "other", init);
    start();
    // The other deployment's client certificate, while trusting this server's authority.
    DtlsTestClient client(
        ClientCredentials{other.pki().keyStore, "test-password", data->pki().caCertificate});
    EXPECT_FALSE(client.connect(server->port(), 3s));
    EXPECT_TRUE(eventually([&] { return server->counters().handshakesFailed == 1; }));
    EXPECT_EQ(server->counters().sessionsOpened, 0u);
}

TEST_F(MatchServerTest, dropsAHandshakeThatStopsHalfway)
{
    // Shortened so that the abandoned handshake runs out well within the ten seconds eventually()
    // waits.
    options.handshakeDeadline = 300ms;
    start();
    DtlsTestClient vanishing(credentials());
    ASSERT_TRUE(vanishing.startAndVanish(server->port())) << "no cookie request";
    // The message prints the other outcomes a handshake can have, so a failure shows where this
    // one ended instead.
    EXPECT_TRUE(eventually([&] { return server->counters().handshakesTimedOut == 1; }))
        << "failed " << server->counters().handshakesFailed << ", refused "
        << server->counters().sessionsRefused << ", opened " << server->counters().sessionsOpened;
    // The listener still takes new clients.
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    client.send(presence("Ada", "ada-code"));
    EXPECT_EQ(client.receive(3s), PRESENCE_ANSWER);
}

TEST_F(MatchServerTest, oversizedAndFloodingDatagramsAreDroppedWithoutHarmingOthers)
{
    // The 300 presences below are six times what one second allows.
    options.datagramsPerSecond = 50;
    start();
    DtlsTestClient flooder(credentials());
    DtlsTestClient other(credentials());
    ASSERT_TRUE(flooder.connect(server->port()));
    ASSERT_TRUE(other.connect(server->port()));
    std::string big = presence("Ada", "ada-code");
    // A presence ends in a line break, four spaces, a brace and a line break, 7 characters in all.
    // The padding goes in before them, right after `true`, where JSON allows blanks, so the text
    // stays well-formed and only its length is wrong. The presence must not be longer than
    // MAX_TEXT + 1 to begin with, as the subtraction would wrap.
    big.insert(big.size() - 7, std::string(MatchServer::MAX_TEXT + 1 - big.size(), ' '));
    ASSERT_EQ(big.size(), MatchServer::MAX_TEXT + 1);
    flooder.send(big);
    for (int i = 0; i < 300; ++i)
    {
        flooder.send(presence("Ada", "ada-code"));
    }
    // Sent after the flood and on its own session, so an answer shows that the flooder's excess
    // did not use up the other client's allowance.
    other.send(presence("Ada", "ada-code"));
    EXPECT_TRUE(other.receiveExactly(PRESENCE_ANSWER, 3s));
    EXPECT_TRUE(eventually([&] { return server->counters().flooded > 0; }));
    // One snapshot serves both checks. `answered` counts both clients, so the bound below is 50
    // for the flooder's rate, 1 for the other client and 50 more as slack, 101 in all.
    MatchCounters c = server->counters();
    EXPECT_EQ(c.oversized, 1u);
    // Within one second the flooder got at most its rate's worth through.
    EXPECT_LE(c.answered, 50u + 1u + 50u);
}

TEST_F(MatchServerTest, refusesSessionsBeyondTheLimit)
{
    options.maxSessions = 1;
    start();
    DtlsTestClient first(credentials());
    ASSERT_TRUE(first.connect(server->port()));
    DtlsTestClient second(credentials());
    EXPECT_FALSE(second.connect(server->port(), 1500ms));
    // At least one, not exactly one: a DTLS client may repeat a hello that got no reply, and each
    // try can be refused.
    EXPECT_GE(server->counters().sessionsRefused, 1u);
    first.send(presence("Ada", "ada-code"));
    EXPECT_EQ(first.receive(3s), PRESENCE_ANSWER);
}

TEST_F(MatchServerTest, aSessionThatShowsNoAccountInTimeIsClosed)
{
    // Runs from 300 ms here. Three sessions are open, and only the one that signs in with a known
    // account should outlive it.
    options.accountDeadline = 300ms;
    start();
    DtlsTestClient silent(credentials());
    DtlsTestClient stranger(credentials());
    DtlsTestClient player(credentials());
    ASSERT_TRUE(silent.connect(server->port()));
    ASSERT_TRUE(stranger.connect(server->port()));
    ASSERT_TRUE(player.connect(server->port()));
    // A datagram of no known account does not sign a session in.
    stranger.send(presence("Nobody", "no-code"));
    player.send(presence("Ada", "ada-code"));
    ASSERT_TRUE(player.receiveExactly(PRESENCE_ANSWER, 3s));
    // The result is not used. Receiving gives the client the chance to take in the server's close,
    // which closedByPeer then reports.
    silent.receive(2s);
    stranger.receive(2s);
    EXPECT_TRUE(silent.closedByPeer);
    EXPECT_TRUE(stranger.closedByPeer);
    // The count follows the close_notify, so it may trail it a little.
    EXPECT_TRUE(eventually([&] { return server->counters().sessionsUnproven == 2; }));
    // The signed-in one is kept past the deadline.
    std::this_thread::sleep_for(400ms);
    player.send(presence("Ada", "ada-code"));
    EXPECT_TRUE(player.receiveExactly(PRESENCE_ANSWER, 3s));
    EXPECT_FALSE(player.closedByPeer);
}

TEST_F(MatchServerTest, handshakesUnderWayAreCappedPerAddress)
{
    options.pendingPerAddress = 2;
    start();
    DtlsTestClient first(credentials(), "127.0.0.2");
    DtlsTestClient second(credentials(), "127.0.0.2");
    // Each one under way only once its cookie hello is sent: a slow server may answer the first
    // hello late, and a client that gave up before its cookie left the server nothing.
    ASSERT_TRUE(first.startAndVanish(server->port())) << "no cookie request";
    ASSERT_TRUE(second.startAndVanish(server->port())) << "no cookie request";
    DtlsTestClient third(credentials(), "127.0.0.2");
    EXPECT_FALSE(third.connect(server->port(), 1000ms));
    EXPECT_GE(server->counters().sessionsRefused, 1u);
    // Another address is not held up.
    DtlsTestClient elsewhere(credentials(), "127.0.0.3");
    EXPECT_TRUE(elsewhere.connect(server->port()));
    // Once the two half-open ones pass their deadline, the address may start again.
    ASSERT_TRUE(eventually([&] { return server->counters().handshakesTimedOut == 2; }));
    // Both abandoned handshakes have been counted as timed out by now, so the address is back
    // below its cap of two.
    DtlsTestClient fourth(credentials(), "127.0.0.2");
    EXPECT_TRUE(fourth.connect(server->port()));
}

TEST_F(MatchServerTest, sessionsWithoutAnAccountAreCappedPerAddress)
{
    // Unlike the cap on handshakes, this one counts sessions whose handshake is complete but which
    // have shown no account. The clients therefore connect fully and send nothing.
    options.unauthenticatedPerAddress = 2;
    start();
    DtlsTestClient first(credentials(), "127.0.0.2");
    DtlsTestClient second(credentials(), "127.0.0.2");
    ASSERT_TRUE(first.connect(server->port()));
    ASSERT_TRUE(second.connect(server->port()));
    DtlsTestClient third(credentials(), "127.0.0.2");
    EXPECT_FALSE(third.connect(server->port(), 1500ms));
    // Another address is not held up.
    DtlsTestClient elsewhere(credentials(), "127.0.0.3");
    EXPECT_TRUE(elsewhere.connect(server->port()));
    // Once one of the two signs in, the address may start another.
    first.send(presence("Ada", "ada-code"));
    // The answer proves that the server has signed the session in. Connecting the fourth client
    // before that could still meet the full cap.
    ASSERT_TRUE(first.receiveExactly(PRESENCE_ANSWER, 3s));
    DtlsTestClient fourth(credentials(), "127.0.0.2");
    EXPECT_TRUE(fourth.connect(server->port()));
}

TEST_F(MatchServerTest, aNewcomerTakesTheIdlestSignedInPlaceOnlyOnceItSignsIn)
{
    options.maxSessions = 2;
    start();
    // Added while the server runs: the account has to be found in the store when Dee signs in, not
    // at start-up.
    store->write([&](Transaction& t) { addPlayer(t, "Dee"); });
    // The order matters: Ada signs in before Ben and then stays quiet, which makes hers the idlest
    // session when a place is needed.
    auto adaLink = online("Ada");
    ASSERT_NE(adaLink, nullptr);
    auto benLink = online("Ben");
    ASSERT_NE(benLink, nullptr);
    DtlsTestClient newcomer(credentials());
    // Ada and Ben already fill both places, yet the connection succeeds, because a session without
    // an account does not take one of them.
    ASSERT_TRUE(newcomer.connect(server->port()));
    // Without an account yet, it waits in the unauthenticated share and closes no one.
    EXPECT_FALSE(adaLink->receive(300ms).has_value());
    EXPECT_FALSE(adaLink->closedByPeer);
    EXPECT_EQ(server->counters().sessionsEvicted, 0u);
    newcomer.send(presence("Dee", "dee-code"));
    ASSERT_TRUE(newcomer.receiveExactly(PRESENCE_ANSWER, 3s));
    adaLink->receive(2s);
    EXPECT_TRUE(adaLink->closedByPeer) << "the idlest session gets an alert";
    EXPECT_TRUE(eventually([&] { return server->counters().sessionsEvicted == 1; }));
    // Ben was active after Ada, so his session has to survive and still be answered.
    benLink->send(from("Ben", ",\"online\":true"));
    EXPECT_TRUE(benLink->receiveExactly(PRESENCE_ANSWER, 3s));
    EXPECT_FALSE(benLink->closedByPeer);
}

TEST_F(MatchServerTest, aFullUnauthenticatedShareRefusesNewcomersAndClosesNoSignedInSession)
{
    // Two signed-in places plus two without an account: Ada, Ben and the two newcomers can all be
    // open at once, and the fifth client is the one refused.
    options.maxSessions = 2;
    options.maxUnauthenticated = 2;
    start();
    store->write([&](Transaction& t) { addPlayer(t, "Dee"); });
    auto adaLink = online("Ada");
    ASSERT_NE(adaLink, nullptr);
    auto benLink = online("Ben");
    ASSERT_NE(benLink, nullptr);
    // Each newcomer has its own address, so the cap per address cannot be what refuses the last
    // one; only the shared limit is reached.
    DtlsTestClient first(credentials(), "127.0.0.2");
    DtlsTestClient second(credentials(), "127.0.0.3");
    ASSERT_TRUE(first.connect(server->port()));
    ASSERT_TRUE(second.connect(server->port()));
    DtlsTestClient refused(credentials(), "127.0.0.4");
    EXPECT_FALSE(refused.connect(server->port(), 1000ms));
    EXPECT_GE(server->counters().sessionsRefused, 1u);
    // Ada is served before Ben, so after the loop hers is still the session idle longest. The
    // eviction further down relies on that order.
    for (auto [link, name] : {std::pair{adaLink.get(), "Ada"}, std::pair{benLink.get(), "Ben"}})
    {
        link->send(from(name, ",\"online\":true"));
        EXPECT_TRUE(link->receiveExactly(PRESENCE_ANSWER, 3s)) << name;
        EXPECT_FALSE(link->closedByPeer) << name;
    }
    EXPECT_EQ(server->counters().sessionsEvicted, 0u);
    // One of them signs in: it leaves the share (taking Ada's place, idle longest), which then
    // has room again.
    first.send(presence("Dee", "dee-code"));
    ASSERT_TRUE(first.receiveExactly(PRESENCE_ANSWER, 3s));
    adaLink->receive(2s);
    EXPECT_TRUE(adaLink->closedByPeer);
    DtlsTestClient later(credentials(), "127.0.0.4");
    EXPECT_TRUE(later.connect(server->port()));
}

TEST(MatchServerSetting, sessionCapsTakeOnlyAWholeNumberInRange)
{
    struct Case
    {
        const char* text;
        size_t value;
    };
    // Both ends of the accepted range, 1 and 1000000, and a value between them.
    for (const Case& c : {Case{"1", 1}, Case{"64", 64}, Case{"1000000", 1000000}})
    {
        EXPECT_EQ(sessionCapSetting(PENDING_PER_ADDRESS_VARIABLE, c.text), c.value) << c.text;
    }
    // Among the rejected texts are the neighbours of the range, 0 and 1000001, a number with
    // trailing letters, blanks on either side, and 23 digits, which no 64-bit integer can hold.
    for (const char* bad : {"", "0", "-1", "1000001", "12x", " 5", "5 ", "99999999999999999999999"})
    {
        try
        {
            sessionCapSetting(UNAUTHENTICATED_PER_ADDRESS_VARIABLE, bad);
            // Reached only when the call did not throw. It records the failure without ending the
            // loop, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        }
        catch (const zid::ArgumentError& e)
        {
            // The message must name the variable that was passed in and quote the text unchanged;
            // for 12x it ends in: not "12x".
            EXPECT_EQ(std::string(e.what()),
                      std::string("SKYLOFTBALL_MATCH_UNAUTHENTICATED_PER_ADDRESS must be a whole number "
                                  "from 1 to 1000000, not \"") +
                          bad + "\"");
        }
    }
}

TEST_F(MatchServerTest, anAccountsNewestSessionReplacesItsLeastRecentlyActiveBeyondTheLimit)
{
    // With two sessions allowed, Ada's third sign-in has to push one out. By last activity the
    // order is then middle, oldest, so the middle one goes although it was opened later.
    options.sessionsPerAccount = 2;
    start();
    auto oldest = online("Ada");
    ASSERT_NE(oldest, nullptr);
    auto middle = online("Ada");
    ASSERT_NE(middle, nullptr);
    // The oldest is used again, so the middle one is now the least recently active.
    oldest->send(from("Ada", ",\"online\":true"));
    ASSERT_TRUE(oldest->receiveExactly(PRESENCE_ANSWER, 3s));
    auto newest = online("Ada");
    ASSERT_NE(newest, nullptr);
    middle->receive(2s);
    EXPECT_TRUE(middle->closedByPeer);
    EXPECT_TRUE(eventually([&] { return server->counters().sessionsReplaced == 1; }));
    // Three were opened and one was replaced, so the closed session must also have left the
    // server's count.
    EXPECT_TRUE(eventually([&] { return server->openSessions() == 2; }));
    // Another account's session does not count against Ada's.
    auto benLink = online("Ben");
    // This is the third open session on the server, which shows that the limit of two is kept per
    // account.
    ASSERT_NE(benLink, nullptr);
    EXPECT_FALSE(oldest->receive(300ms).has_value());
    EXPECT_FALSE(oldest->closedByPeer);
}

TEST_F(MatchServerTest, aGameThatClosesItsSessionFreesItAtOnce)
{
    start();
    auto adaLink = online("Ada");
    ASSERT_NE(adaLink, nullptr);
    ASSERT_EQ(server->openSessions(), 1u);
    adaLink->close();
    EXPECT_TRUE(eventually([&] { return server->openSessions() == 0; }));
}

TEST_F(MatchServerTest, refusesAPortAnotherServerHolds)
{
    start();
    MatchServerOptions second = options;
    // The copied options still say port 0, which would give the second server a free port of its
    // own and let it start. It needs the port the first one really got.
    second.port = server->port();
    MatchServer other(*store, *key, second);
    EXPECT_THROW(other.start(), zid::IoError);
    // The first one is unharmed.
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    client.send(presence("Ada", "ada-code"));
    EXPECT_EQ(client.receive(3s), PRESENCE_ANSWER);
}

TEST_F(MatchServerTest, stopSendsCloseNotifyToEachPeer)
{
    start();
    DtlsTestClient a(credentials());
    DtlsTestClient b(credentials());
    ASSERT_TRUE(a.connect(server->port()));
    ASSERT_TRUE(b.connect(server->port()));
    // connect() may return on the client before the server has counted the session, so both have
    // to be open there before stop() is called.
    ASSERT_TRUE(eventually([&] { return server->openSessions() == 2; }));
    server->stop();
    a.receive(2s);
    b.receive(2s);
    EXPECT_TRUE(a.closedByPeer);
    EXPECT_TRUE(b.closedByPeer);
    // TearDown() calls it once more, so a test may stop the server itself.
    server->stop(); // twice is harmless
}

TEST_F(MatchServerTest, aFailingStoreAnswersNothingAndLogsOnce)
{
    std::vector<std::string> lines;
    std::mutex linesLock;
    // The lock is there because the server may log from its own threads while the test reads
    // `lines`.
    options.log = [&](const std::string& line)
    {
        std::lock_guard<std::mutex> held(linesLock);
        lines.push_back(line);
    };
    // Opened read-only, the store refuses the write a match answer needs.
    StoreOptions so;
    so.kind = StoreKind::Sqlite;
    so.dataFolder = data->root();
    so.readOnly = true;
    // The store has to be replaced before start(), which hands *store to the new server.
    store = openStore(so);
    start();
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    const std::string answer =
        "{\"lumcode\":\"" + codeDigest("ada-code") +
        "\",\"user\":\"Ada\",\"game\":\"skyloftball\",\"match_id\":4294967297,\"coming\":false}";
    // Three failures, so that one log line can be told from one line per failure.
    for (int i = 0; i < 3; ++i)
    {
        client.send(answer);
    }
    // A failed write is not reported to the player; the datagram just goes unanswered.
    EXPECT_FALSE(client.receive(500ms).has_value());
    EXPECT_TRUE(eventually(
        [&] { return server->counters().dropped[static_cast<size_t>(DropReason::StoreFailed)] == 3; }));
    std::lock_guard<std::mutex> held(linesLock);
    EXPECT_EQ(lines.size(), 1u);
}

// --- the notice push ---------------------------------------------------------------------------

TEST_F(MatchServerTest, aNoticeIsPushedEveryHalfSecondUntilItsRecipientAnswers)
{
    befriend();
    start();
    // Ben is online before the announcement, so his notice can go out straight away.
    auto benClient = online("Ben");
    auto adaClient = online("Ada");
    ASSERT_TRUE(benClient && adaClient);
    adaClient->send(from("Ada", BEATEN));
    EXPECT_TRUE(adaClient->receiveExactly(BEATEN_ANSWER, 3s));
    ASSERT_TRUE(benClient->receiveExactly(BEATEN_NOTICE, 3s));
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(benClient->receiveExactly(BEATEN_NOTICE, 3s));
    // The gap is measured on arrival, so a late first copy shortens it: read 60 ms late, a 500 ms
    // interval looks like 440 ms. The bound of 400 ms leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - first, 400ms) << "repeated every 500 ms, not faster";
    benClient->send(from("Ben", STOP_BEATEN));
    // One copy may cross the answer.
    copiesOf(*benClient, BEATEN_NOTICE, 300ms);
    // Long enough for two more copies at 500 ms apart, had the push gone on.
    EXPECT_EQ(copiesOf(*benClient, BEATEN_NOTICE, 1200ms), 0) << "the answer ends the push";
    EXPECT_TRUE(eventually([&] { return held(ben).empty(); }));

    // A better time is news: its notice shares the answer of the one answered, and still goes.
    store->write([&](Transaction& t) { t.recordLevelTime(ada, 1, 540); });
    // The new time is 540, so the lead grows to (900 - 540) / 60 = 6 seconds and the notice reads
    // "0:06".
    adaClient->send(from("Ada", BEATEN));
    EXPECT_TRUE(benClient->receiveExactly(
        R"({"game":"skyloftball","user":"Ada","time":"0:06","level":1,"check_beaten":true})", 3s));
}

TEST_F(MatchServerTest, anOfflineRecipientsNoticeWaitsForItsPresenceAndStopsAtItsCopies)
{
    // Five copies 20 ms apart take about a tenth of a second. The 1500 ms spent counting therefore
    // sees all of them and also that no sixth follows.
    options.answerableRepeat = 20ms;
    options.answerableCopies = 5;
    befriend();
    start();
    auto adaClient = online("Ada");
    ASSERT_TRUE(adaClient);
    adaClient->send(from("Ada", BEATEN));
    ASSERT_TRUE(adaClient->receiveExactly(BEATEN_ANSWER, 3s)) << "acknowledged while Ben is offline";
    ASSERT_EQ(held(ben).size(), 1u);

    auto benClient = online("Ben");
    ASSERT_TRUE(benClient);
    EXPECT_EQ(copiesOf(*benClient, BEATEN_NOTICE, 1500ms), 5) << "at most five copies in this session";
    // Running out of copies ends the push for this session only. A notice that expects an answer
    // stays in the store until the answer comes.
    EXPECT_EQ(held(ben).size(), 1u) << "unanswered, it stays held";
    // The next presence pushes it again.
    benClient->send(from("Ben", R"(,"online":true)"));
    EXPECT_EQ(copiesOf(*benClient, BEATEN_NOTICE, 1500ms), 5);
    // So does a new session after the old one ended.
    benClient.reset();
    auto again = online("Ben");
    ASSERT_TRUE(again);
    EXPECT_GE(copiesOf(*again, BEATEN_NOTICE, 1500ms), 1);
}

TEST_F(MatchServerTest, aNoticeWithoutMatchWaitsWhileItsRecipientPlays)
{
    // How long Ben counts as playing after his last match datagram. The loop sends one at least
    // every 100 ms or so, which keeps renewing it.
    options.playWindow = 600ms;
    befriend();
    const MatchId match = store->write([&](Transaction& t) { return t.newMatch(ada, 3, 5, true).id; });
    start();
    auto benClient = online("Ben");
    auto adaClient = online("Ada");
    ASSERT_TRUE(benClient && adaClient);
    const std::string lobby = from("Ben", ",\"match_id\":" + std::to_string(match) + ",\"connected\":true");
    benClient->send(lobby);
    // The two clients use separate sessions, with no order between them. The pause lets Ben's
    // lobby datagram be handled before Ada's announcement.
    std::this_thread::sleep_for(100ms);
    adaClient->send(from("Ada", BEATEN));
    // Up to 1.5 seconds of frames, well past the 600 ms window, so a window counted from the first
    // lobby datagram alone would show up here.
    for (int frame = 0; frame < 15; ++frame)
    {
        benClient->send(lobby);
        // The receive also paces the loop. When nothing arrives it returns no text, which is
        // unequal to the notice and passes.
        EXPECT_NE(benClient->receive(100ms), BEATEN_NOTICE) << "pushed into a lobby";
    }
    EXPECT_TRUE(adaClient->receiveExactly(BEATEN_ANSWER, 1s));
    EXPECT_TRUE(benClient->receiveExactly(BEATEN_NOTICE, 3s)) << "pushed once the lobby is left";
}

// An answer names the announcer and the level, not the time: Ben's answer to the first notice,
// sent while a newer one waits for his lobby to end, leaves the newer one to come.
TEST_F(MatchServerTest, anAnswerLeavesANewerNoticeThatHasNotGoneOut)
{
    options.playWindow = 600ms;
    befriend();
    const MatchId match = store->write([&](Transaction& t) { return t.newMatch(ada, 3, 5, true).id; });
    start();
    auto benClient = online("Ben");
    auto adaClient = online("Ada");
    ASSERT_TRUE(benClient && adaClient);
    adaClient->send(from("Ada", BEATEN));
    // This notice has to reach Ben before he enters the lobby, as it is the one his answer below
    // refers to.
    ASSERT_TRUE(benClient->receiveExactly(BEATEN_NOTICE, 3s));

    const std::string lobby = from("Ben", ",\"match_id\":" + std::to_string(match) + ",\"connected\":true");
    benClient->send(lobby);
    std::this_thread::sleep_for(100ms);
    // Recorded before the second announcement, so that one makes a newer notice with a lead of 6
    // seconds while the lobby holds it back.
    store->write([&](Transaction& t) { t.recordLevelTime(ada, 1, 540); });
    adaClient->send(from("Ada", BEATEN));
    const std::string newer =
        R"({"game":"skyloftball","user":"Ada","time":"0:06","level":1,"check_beaten":true})";
    for (int frame = 0; frame < 8; ++frame)
    {
        benClient->send(lobby);
        // Halfway through the lobby: the older notice has gone out and the newer one is still
        // waiting, so the answer may end only the older.
        if (frame == 3)
        {
            benClient->send(from("Ben", STOP_BEATEN));
        }
        EXPECT_NE(benClient->receive(100ms), newer) << "pushed into a lobby";
    }
    EXPECT_TRUE(benClient->receiveExactly(newer, 3s)) << "the answer to the older notice ended the newer one";
    // The store keeps it too: a later session brings it again, and its own answer ends it.
    const auto heldIsNewer = [&]
    {
        auto h = held(ben);
        // Exactly one means that the older notice has ended while the newer one stayed. The size
        // is tested first, so h[0] is not read from an empty list.
        return h.size() == 1 && h[0].text == newer;
    };
    EXPECT_TRUE(eventually(heldIsNewer)) << "the answer to the older notice ended the newer one in the store";
    benClient.reset();
    auto again = online("Ben");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->receiveExactly(newer, 3s));
    // The same answer text as before, but now the newer notice has gone out, so this time it is
    // the one that ends.
    again->send(from("Ben", STOP_BEATEN));
    EXPECT_TRUE(eventually([&] { return held(ben).empty(); }));
}

TEST_F(MatchServerTest, aNoticeWithoutAnAnswerGoesThreeTimesAndIsFinished)
{
    start();
    const std::string text = R"({"game":"skyloftball","user":"Ben","tourney_id":4294967298,"winner":"Ada"})";
    store->write(
        [&](Transaction& t)
        {
            // No answer is set on this notice. That is what makes it finish after its copies,
            // where an answerable one would stay held.
            NewNotice n;
            n.recipient = ben;
            n.onceKey = "winner";
            n.text = text;
            n.created = std::time(nullptr);
            t.addNotice(n);
        });
    auto benClient = online("Ben");
    ASSERT_TRUE(benClient);
    EXPECT_EQ(copiesOf(*benClient, text, 1500ms), 3);
    // Nothing was sent back by Ben; the third copy alone finishes the notice in the store.
    EXPECT_TRUE(eventually([&] { return held(ben).empty(); }));
}

// A store that cannot keep the notices an announcement fans out acknowledges nothing: the client
// repeats, and the failure is logged once a minute at most.
TEST_F(MatchServerTest, aStoreThatCannotHoldTheNoticesLeavesTheAnnouncementUnanswered)
{
    // Needs a store that can be written, so it comes before the rounds that reopen it read-only or
    // limited in size.
    befriend();
    for (const bool full : {false, true})
    {
        SCOPED_TRACE(full ? "full" : "read-only");
        std::vector<std::string> lines;
        std::mutex linesLock;
        options.log = [&](const std::string& line)
        {
            std::lock_guard<std::mutex> held(linesLock);
            lines.push_back(line);
        };
        StoreOptions so;
        so.kind = StoreKind::Sqlite;
        so.dataFolder = data->root();
        so.readOnly = !full;
        // The two rounds fail in different ways: the first store refuses any write, the second
        // accepts writes until its 200 pages are used up.
        so.maxPageCount = full ? 200 : 0;
        store.reset();
        store = openStore(so);
        if (full)
        {
            // Fills the pages with ever smaller notices for Cy, so no row of any size fits.
            int n = 0;
            // When 4000 characters no longer fit, there may still be room for 400, and after that
            // for 40. Stopping at the first size could leave space for the short notice the test
            // needs to fail.
            for (size_t size : {4000u, 400u, 40u})
            {
                try
                {
                    // Ends only through the StoreError of a full store, which is then caught so
                    // that the next size can be tried.
                    for (;;)
                    {
                        store->write(
                            [&](Transaction& t)
                            {
                                NewNotice filler;
                                filler.recipient = ada + 1000;
                                // `n` runs on across all sizes, so no key repeats. A filler passed
                                // over as a duplicate would take no room, and the loop would not
                                // end.
                                filler.onceKey = "filler " + std::to_string(n++);
                                filler.text = std::string(size, 'x');
                                t.addNotice(filler);
                            });
                    }
                }
                catch (const StoreError&)
                {
                }
            }
        }
        start();
        auto adaClient = online("Ada");
        ASSERT_TRUE(adaClient) << "a presence needs no write";
        for (int i = 0; i < 3; ++i)
        {
            adaClient->send(from("Ada", BEATEN));
        }
        // No acknowledgement may come, as it would stop the game from repeating an announcement
        // whose notices were not kept.
        EXPECT_EQ(copiesOf(*adaClient, BEATEN_ANSWER, 500ms), 0);
        EXPECT_TRUE(eventually(
            [&] { return server->counters().dropped[static_cast<size_t>(DropReason::StoreFailed)] == 3; }));
        server->stop();
        // The server was made on *store and logs into this round's `lines`, so it has to be gone
        // before the next round replaces both.
        server.reset();
        std::lock_guard<std::mutex> held(linesLock);
        // Each round has a new server and an empty `lines`, so the three failures of either round
        // must leave one line.
        EXPECT_EQ(lines.size(), 1u);
    }
}

} // namespace
} // namespace skyloftball::server::test
