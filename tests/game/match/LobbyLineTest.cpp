// The lobby's line of words for each state the lobby can show: host or guest, waiting, the
// counts around each change of the shown second, deleted by either flag, ended, and a match link
// without a session.

#include "game/Skyloftball.hpp"
#include "game/match/SessionMatchLink.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

struct Word
{
    std::u16string text;
    float x;
    int32_t colour;

    bool operator==(const Word&) const = default;
};

void PrintTo(const Word& w, std::ostream* os)
{
    *os << std::string(w.text.begin(), w.text.end()) << "@" << w.x << "/col" << w.colour;
}

enum class Deleted
{
    No,
    ByDatagram,
    ByWeb,
};

struct Row
{
    const char* name;
    bool host;
    bool connected;
    int32_t count;
    Deleted deleted;
    bool ended;
    bool linked;
    std::vector<Word> words;
    bool mainMenu;
    bool asksName;
};

std::vector<Word> starting(std::u16string count)
{
    return {{u"STARTING", 58, 1}, {u"IN", 253, 2}, {std::move(count), 303, 3}};
}

const std::vector<Word> WAITING_HOST = {
    {u"WAITING", 58, 1}, {u"FOR", 213, 2}, {u"AN", 303, 3}, {u"OPPONENT...", 368, 4}};
const std::vector<Word> WAITING_GUEST = {{u"WAITING", 58, 1}, {u"FOR", 213, 2}, {u"HOST...", 303, 3}};
const std::vector<Word> DELETED = {{u"HOST", 58, 1}, {u"DELETED", 169, 2}, {u"MATCH", 353, 3}};
const std::vector<Word> ENDED = {{u"MATCH", 58, 1}, {u"ENDED", 173, 2}};
const std::vector<Word> NO_SESSION = {
    {u"NO", 58, 1}, {u"CONNECTION", 109, 2}, {u"TO", 296, 3}, {u"SERVER...", 347, 4}};

class LobbyLineTest : public ::testing::TestWithParam<Row>
{
protected:
    void TearDown() override
    {
        Skyloftball::matchHost = false;
        Skyloftball::otherPlayerConnected = false;
        Skyloftball::timeTillMatchStart = 220;
        Skyloftball::deletedMatch = false;
        Skyloftball::matchEnded = false;
    }
};

TEST_P(LobbyLineTest, showsTheWordsOfTheState)
{
    const Row& row = GetParam();
    Skyloftball::matchHost = row.host;
    Skyloftball::otherPlayerConnected = row.connected;
    Skyloftball::timeTillMatchStart = row.count;
    Skyloftball::deletedMatch = false;
    Skyloftball::deletedMatch.byDatagram = row.deleted == Deleted::ByDatagram;
    Skyloftball::deletedMatch.byWeb = row.deleted == Deleted::ByWeb;
    Skyloftball::matchEnded = row.ended;

    const SessionMatchLink::LobbyLine line = SessionMatchLink::lobbyLine(row.linked);
    std::vector<Word> words;
    for (size_t i = 0; i < line.count; ++i)
    {
        words.push_back({std::u16string(line.word(i)), line.words[i].x, line.words[i].colour});
    }
    EXPECT_EQ(words, row.words);
    EXPECT_EQ(line.mainMenu, row.mainMenu);
    EXPECT_EQ(line.countIsZero, row.asksName);
}

INSTANTIATE_TEST_SUITE_P(
    States, LobbyLineTest,
    ::testing::Values(
        Row{"hostWaiting", true, false, 220, Deleted::No, false, true, WAITING_HOST, false, false},
        Row{"guestWaiting", false, false, 220, Deleted::No, false, true, WAITING_GUEST, false, false},
        // A count the server sent before the other left says nothing while it is gone.
        Row{"waitingWithAStaleCount", true, false, 0, Deleted::No, false, true, WAITING_HOST, false, false},
        Row{"count220", true, true, 220, Deleted::No, false, true, starting(u"4..."), false, false},
        Row{"count219", false, true, 219, Deleted::No, false, true, starting(u"3..."), false, false},
        Row{"count165", true, true, 165, Deleted::No, false, true, starting(u"3..."), false, false},
        Row{"count164", true, true, 164, Deleted::No, false, true, starting(u"2..."), false, false},
        Row{"count55", true, true, 55, Deleted::No, false, true, starting(u"1..."), false, false},
        Row{"count54", true, true, 54, Deleted::No, false, true, starting(u"0..."), false, true},
        Row{"count0", false, true, 0, Deleted::No, false, true, starting(u"0..."), false, true},
        Row{"deletedByDatagram", true, true, 100, Deleted::ByDatagram, false, true, DELETED, true, false},
        Row{"deletedByWeb", false, false, 220, Deleted::ByWeb, false, true, DELETED, true, false},
        // Deleted wins over ended.
        Row{"deletedAndEnded", true, true, 0, Deleted::ByWeb, true, true, DELETED, true, false},
        Row{"ended", true, true, 0, Deleted::No, true, true, ENDED, true, false},
        // Without a session nothing the server said last holds: no count, no name request; the
        // leave button stays as it is.
        Row{"hostWithoutSession", true, false, 220, Deleted::No, false, false, NO_SESSION, false, false},
        Row{"guestWithoutSession", false, false, 220, Deleted::No, false, false, NO_SESSION, false, false},
        Row{"countAtZeroWithoutSession", true, true, 0, Deleted::No, false, false, NO_SESSION, false, false},
        // What the web service said stays true without a session.
        Row{"deletedWithoutSession", true, false, 220, Deleted::ByWeb, false, false, DELETED, true, false},
        Row{"endedWithoutSession", false, true, 0, Deleted::No, true, false, ENDED, true, false}),
    [](const ::testing::TestParamInfo<Row>& param) { return std::string(param.param.name); });

// The two flags: a lobby datagram without "deleted" clears only its own, never the web's
// verdict; entering a new match clears both.
TEST(DeletedMatchFlags, theWebsVerdictOutlivesTheNextDatagram)
{
    link::LinkShared::Receiver state{Skyloftball::linkShared, [] {}};
    Skyloftball::deletedMatch = true;
    state.setDeletedMatch(false);
    EXPECT_TRUE(Skyloftball::deletedMatch);
    Skyloftball::deletedMatch = false;
    state.setDeletedMatch(true);
    EXPECT_TRUE(Skyloftball::deletedMatch);
    state.setDeletedMatch(false);
    EXPECT_FALSE(Skyloftball::deletedMatch);
    state.setDeletedMatch(true);
    Skyloftball::deletedMatch = false;
    EXPECT_FALSE(Skyloftball::deletedMatch);
}

} // namespace
} // namespace skyloftball
