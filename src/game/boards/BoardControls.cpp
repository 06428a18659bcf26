/*
 * Builds the buttons of the board screens and carries out their presses. buildButtons lays out one
 * board from the main class's static state and the table of the current BoardScreen; each button
 * owns a listener that changes that state and then changes the scene or calls the online client.
 * Listeners keep a board kind, a key or a row index rather than row data, so a press reads the
 * table as it is at that moment. State has to be set before changeScene or the client call.
 * Paging, row layout and the offer of "Next" all depend on pageSize and must agree.
 */
#include "game/boards/BoardControls.hpp"

#include "game/Skyloftball.hpp"
#include "game/boards/GameOnlineScreens.hpp"
#include "game/online/OnlineClient.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/ChangeListener.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace skyloftball
{

namespace boards
{

namespace
{

using S = Skyloftball;

// Gives null when the service in place is not an OnlineClient, such as an offline form; callers
// test the result and then skip the web call.
OnlineClient* client()
{
    return dynamic_cast<OnlineClient*>(&S::onlineService());
}

// A row shorter than expected gives an empty text instead of a read past its end. The view points
// into the row, so it must not outlive the table.
std::u16string_view fieldOf(const std::vector<std::u16string>& row, size_t i)
{
    return i < row.size() ? std::u16string_view(row[i]) : std::u16string_view();
}

// The table of the board screen, or none.
const std::optional<Rows>& table()
{
    // Lives for the whole program, so a reference can be returned even when no board screen
    // exists.
    static const std::optional<Rows> none;
    return BoardScreen::current != nullptr ? BoardScreen::current->boardRows() : none;
}

// The row of the table at `index`, or none when the table no longer holds it.
const std::vector<std::u16string>* rowAt(size_t index)
{
    if (!table() || index >= table()->size())
    {
        return nullptr;
    }
    return &(*table())[index];
}

// Counts decimal digits without the sign: 0 and 7 give 1, 12 gives 2. The value is widened before
// it is negated because the smallest int32_t has no positive counterpart in 32 bits.
int32_t digitsOf(int32_t value) noexcept
{
    int32_t digits = 1;
    for (int64_t v = value < 0 ? -static_cast<int64_t>(value) : value; v >= 10; v /= 10)
    {
        ++digits;
    }
    return digits;
}

// The scene of the menu that a board leads back to.
int32_t menuSceneOf(BoardKind kind) noexcept
{
    switch (kind)
    {
    case BoardKind::Time:
    case BoardKind::Level:
        return 12;
    case BoardKind::Online:
        return 18;
    default:
        return 19;
    }
}

// Goes to the fetch scene, not the show scene, after flipping the flag, as a change of what the
// board lists does; paging stays on the show scene.
class BoardFriendsToggleListener : public zid::ChangeListener
{
public:
    explicit BoardFriendsToggleListener(BoardKind kind_) : kind(kind_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        S::justFriends = !S::justFriends;
        S::changeScene(fetchSceneOf(kind));
    }

private:
    BoardKind kind;
};

// Takes the type to switch to, chosen when the button was built. Scene 26 is the fetch scene of
// YourMatches, the one board that gets this button.
class BoardMatchTypeListener : public zid::ChangeListener
{
public:
    explicit BoardMatchTypeListener(std::u16string type_) : type(std::move(type_)) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        S::matchType = type;
        S::changeScene(26);
    }

private:
    std::u16string type;
};

class BoardPriorityListener : public zid::ChangeListener
{
public:
    BoardPriorityListener(BoardKind kind_, std::u16string key_) : kind(kind_), key(std::move(key_)) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        S::priority = key;
        S::changeScene(fetchSceneOf(kind));
    }

private:
    BoardKind kind;
    std::u16string key;
};

// Sets priority2, which is separate from the priority that BoardPriorityListener sets for the
// match and tournament boards. Scene 20 is the fetch scene of the Online board.
class BoardStatsPriorityListener : public zid::ChangeListener
{
public:
    explicit BoardStatsPriorityListener(std::u16string key_) : key(std::move(key_)) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        S::priority2 = key;
        S::changeScene(20);
    }

private:
    std::u16string key;
};

class BoardLevelStepListener : public zid::ChangeListener
{
public:
    explicit BoardLevelStepListener(bool up_) : up(up_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // The sum is made in 64 bits so that it cannot overflow before it is limited. Going up
        // stops at one above the highest level, going down stops at 1: from level 8 with a shifter
        // of 5 and a highest level of 10, up gives min(13, 11) = 11 and down gives 3.
        const int64_t level =
            static_cast<int64_t>(S::leaderboardLevel) + (up ? S::levelShifter : -S::levelShifter);
        const int64_t highest = static_cast<int64_t>(S::highestLevel) + 1;
        S::leaderboardLevel =
            static_cast<int32_t>(up ? std::min(level, highest) : std::max<int64_t>(level, 1));
        S::changeScene(13);
    }

private:
    bool up;
};

enum class Filter : uint8_t
{
    MaxTeamSize,
    MaxScoreLimit,
    MinTeamSize,
    MinScoreLimit,
    Brackets,
};

// Returns a reference into the main class's state, so the filter listener changes the shared value
// itself by assigning through it.
int32_t& valueOf(Filter filter) noexcept
{
    switch (filter)
    {
    case Filter::MaxTeamSize:
        return S::maxTeamSize;
    case Filter::MaxScoreLimit:
        return S::maxScoreLimit;
    case Filter::MinTeamSize:
        return S::minTeamSize;
    case Filter::MinScoreLimit:
        return S::minScoreLimit;
    case Filter::Brackets:
        return S::brackets;
    }
    return S::brackets;
}

std::u16string_view saveKeyOf(Filter filter) noexcept
{
    switch (filter)
    {
    case Filter::MaxTeamSize:
        return u"maxteamsize";
    case Filter::MaxScoreLimit:
        return u"maxscorelimit";
    case Filter::MinTeamSize:
        return u"minteamsize";
    case Filter::MinScoreLimit:
        return u"minscorelimit";
    case Filter::Brackets:
        return u"brackets";
    }
    return u"brackets";
}

// The limits of a filter's value as the other values stand: team sizes 2 to 7 and score limits 1
// to 15 with min <= max, brackets 2 to 7.
std::pair<int32_t, int32_t> limitsOf(Filter filter) noexcept
{
    switch (filter)
    {
    case Filter::MaxTeamSize:
        return {std::max(2, S::minTeamSize), 7};
    case Filter::MinTeamSize:
        return {2, std::min(7, S::maxTeamSize)};
    case Filter::MaxScoreLimit:
        return {std::max(1, S::minScoreLimit), 15};
    case Filter::MinScoreLimit:
        return {1, std::min(15, S::maxScoreLimit)};
    case Filter::Brackets:
        return {2, 7};
    }
    return {2, 7};
}

// A press of a filter's "-" or "+". The buttons were built for the values of the last rebuild, so
// a second press before the rebuild could step past a limit: the new value is clamped first, and
// a step that changes nothing stores and saves nothing.
class BoardFilterStepListener : public zid::ChangeListener
{
public:
    BoardFilterStepListener(BoardKind kind_, Filter filter_, bool up_) : kind(kind_), filter(filter_), up(up_)
    {
    }
    void changed(ChangeEvent&, zid::Actor*) override
    {
        int32_t& value = valueOf(filter);
        const auto [low, high] = limitsOf(filter);
        // std::clamp requires its lower bound not to exceed the upper one. If the stored values
        // cross, for example a minimum team size of 9, the limits of the maximum are 9 and 7;
        // raising the upper bound to 9 keeps the call defined and gives 9.
        const int32_t stepped = std::clamp(value + (up ? 1 : -1), low, std::max(low, high));
        if (stepped == value)
        {
            return;
        }
        value = stepped;
        if (OnlineClient* web = client())
        {
            // These are fetch scenes: 30 for Tournaments and 24 for Matches. buildFilters makes
            // bracket buttons on the Tournaments board alone, so both conditions lead to the same
            // board.
            const int32_t next = filter == Filter::Brackets || kind == BoardKind::Tournaments ? 30 : 24;
            web->updateData(saveKeyOf(filter), value, next);
        }
    }

private:
    BoardKind kind;
    Filter filter;
    bool up;
};

// On page 0 "Back" leaves for the menu; on later pages it goes one page back. Page number and
// start index move together, the index by pageSize: with five rows a page, index 10 on page 2
// becomes index 5 on page 1.
class BoardPreviousPageListener : public zid::ChangeListener
{
public:
    explicit BoardPreviousPageListener(BoardKind kind_) : kind(kind_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        if (S::leaderboardPage > 0)
        {
            S::leaderboardPage -= 1;
            S::leaderboardInd -= pageSize(kind);
            S::changeScene(showSceneOf(kind));
            return;
        }
        S::changeScene(menuSceneOf(kind));
    }

private:
    BoardKind kind;
};

// Must step by the same pageSize that nextDue tested when the button was built. It goes to the
// show scene, since the rows of the next page are already in the table.
class BoardNextPageListener : public zid::ChangeListener
{
public:
    explicit BoardNextPageListener(BoardKind kind_) : kind(kind_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        S::leaderboardPage += 1;
        S::leaderboardInd += pageSize(kind);
        S::changeScene(showSceneOf(kind));
    }

private:
    BoardKind kind;
};

// The time in field 2 is itself the number of the scene to open, so the row's level is stored
// first. A row that is gone or whose time cannot be read does nothing.
class BoardTimeRowListener : public zid::ChangeListener
{
public:
    explicit BoardTimeRowListener(size_t index_) : index(index_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        const auto* row = rowAt(index);
        const std::optional<int32_t> frames = row == nullptr ? std::nullopt : readNumber32(fieldOf(*row, 2));
        if (!frames)
        {
            return;
        }
        S::singlePlayerLevel = S::leaderboardLevel;
        S::changeScene(*frames);
    }

private:
    size_t index;
};

// The meaning of a column depends on the board: the id is field 0 for YourTournaments and field 3
// for the others. Numbers that cannot be read become 0. The match boards store the whole match
// state before updateMembership is called.
class BoardMatchRowListener : public zid::ChangeListener
{
public:
    BoardMatchRowListener(BoardKind kind_, size_t index_) : kind(kind_), index(index_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        const auto* row = rowAt(index);
        if (row == nullptr)
        {
            return;
        }
        if (kind == BoardKind::YourTournaments)
        {
            S::tourneyId = readNumber64(fieldOf(*row, 0)).value_or(0);
            if (OnlineClient* web = client())
            {
                web->getNextOpponent();
            }
            return;
        }
        if (kind == BoardKind::Tournaments)
        {
            // Scene 31 is the show scene of Tournaments; with confirmJoin set, buildButtons puts
            // "Yes" and "No" there in place of the paging and the rows.
            S::confirmJoin = true;
            S::tourneyId = readNumber64(fieldOf(*row, 3)).value_or(0);
            S::changeScene(31);
            return;
        }
        S::deletedMatch = false;
        S::matchEnded = false;
        S::isTourney = kind == BoardKind::Matches || S::matchType == u"Tournaments";
        S::currentMatchId = readNumber64(fieldOf(*row, 3)).value_or(0);
        S::onlineMatchTeamSize = readNumber32(fieldOf(*row, 0)).value_or(0);
        S::onlineMatchScoreLimit = readNumber32(fieldOf(*row, 1)).value_or(0);
        S::startingPlayer = readFlag(fieldOf(*row, 4)) ? 1 : 2;
        // Loaded once, so the null test and the comparison see the same name. Only a YourMatches
        // row whose field 6 equals that name makes the player the host.
        const auto name = S::name.load();
        const bool host = kind == BoardKind::YourMatches && name != nullptr &&
                          fieldOf(*row, 6) == std::u16string_view(*name);
        S::matchHost = host;
        if (OnlineClient* web = client())
        {
            web->updateMembership(host, false);
        }
    }

private:
    BoardKind kind;
    size_t index;
};

class TournamentJoinYesListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // The cast drops the fraction, so the result splits at one half: 0.7 gives 1.4, then 1,
        // and true; 0.3 gives 0.6, then 0, and false.
        const bool player1Starts = static_cast<int32_t>(S::random() * 2) == 1;
        // The confirmation (35) comes with the join's acceptance.
        if (OnlineClient* web = client())
        {
            web->joinTournament(player1Starts);
        }
    }
};

// Clears the flag before showing scene 31 again; otherwise the same question would be built
// instead of the rows.
class TournamentJoinNoListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        S::confirmJoin = false;
        S::changeScene(31);
    }
};

// The page row's height (yP) of a board.
float pageRowOf(BoardKind kind) noexcept
{
    switch (kind)
    {
    case BoardKind::Matches:
    case BoardKind::Tournaments:
        return -225;
    case BoardKind::Online:
        return -230;
    default:
        return -250;
    }
}

void buildFilters(BoardKind kind)
{
    struct Step
    {
        Filter filter;
        float minusX;
        float plusX;
        float y;
        // The "+" moves right by 10 for every digit of the value after the first.
        bool plusFollowsDigits;
    };
    // Brackets must stay last: boards other than Tournaments leave it out by reading just the
    // first four entries.
    static constexpr Step STEPS[] = {{Filter::MaxTeamSize, -57, -12, 90, false},
                                     {Filter::MaxScoreLimit, 253, 298, 90, true},
                                     {Filter::MinTeamSize, -57, -12, 60, false},
                                     {Filter::MinScoreLimit, 253, 298, 60, true},
                                     {Filter::Brackets, 114, 159, 30, false}};
    const size_t count = kind == BoardKind::Tournaments ? 5 : 4;
    for (size_t i = 0; i < count; ++i)
    {
        const Step& step = STEPS[i];
        const int32_t value = valueOf(step.filter);
        const auto [low, high] = limitsOf(step.filter);
        // A button is left out when its step would cross a limit. With minimum and maximum team
        // size both 5, the maximum has no "-" and the minimum no "+", while the other two buttons
        // remain.
        if (value > low)
        {
            S::addButton(u"-", step.minusX, step.y, S::col, S::col3, 0.8f,
                         std::make_unique<BoardFilterStepListener>(kind, step.filter, false));
        }
        if (value < high)
        {
            auto* plus = S::addButton(u"+", step.plusX, step.y, S::col2, S::col4, 0.8f,
                                      std::make_unique<BoardFilterStepListener>(kind, step.filter, true));
            if (step.plusFollowsDigits)
            {
                // Overrides the x given to addButton to make room for the value: 9 leaves the "+"
                // in place, 12 moves it right by 10.
                plus->setX(S::calculateCoord(step.plusX, true) +
                           10.0f * static_cast<float>(digitsOf(value) - 1));
            }
        }
    }
}

void buildBack(BoardKind kind)
{
    struct Back
    {
        std::u16string_view caption;
        float x;
        float y;
    };
    // The starting value serves Matches and YourMatches as it is; the two tournament boards change
    // just the height, and the remaining boards replace it whole.
    Back back{u"Back to Online Multiplayer Menu", -202, 20};
    switch (kind)
    {
    case BoardKind::Time:
        back = {u"Back to Level Select", -52, 30};
        break;
    case BoardKind::Level:
        back = {u"Back to Level Select", -52, 80};
        break;
    case BoardKind::Online:
        back = {u"Back to Multiplayer Menu", -102, 80};
        break;
    case BoardKind::Tournaments:
        back.y = -21;
        break;
    case BoardKind::YourTournaments:
        back.y = 71;
        break;
    default:
        break;
    }
    S::addButton(back.caption, back.x, back.y, S::frisbeeCol, S::col3, 1, S::sceneChanger(menuSceneOf(kind)));
}

// Needs a table, which buildButtons checks first. When the player's own row leads the table it is
// pinned at the top of each page and takes one of the five places, so four others follow. These
// counts have to match pageSize for Time, or paging would skip or repeat rows.
void buildTimeRows()
{
    const Rows& rows = *table();
    float y = -21;
    size_t most = 5;
    if (ownRowShown(BoardKind::Time))
    {
        auto* own = S::addButton(GameOnlineScreens::timeText(readNumber64(fieldOf(rows[0], 2)).value_or(0)),
                                 192, y, S::col2, S::col4, 1, std::make_unique<BoardTimeRowListener>(0));
        // The player's own time is never blocked, but a time that names a screen is no level.
        own->setDisabled(timeRowBlocked(rows[0], true));
        y -= 40;
        most = 4;
    }
    // A negative index would turn into a huge unsigned number, so it is raised to 0 first.
    const size_t from = static_cast<size_t>(std::max(0, S::leaderboardInd));
    for (size_t i = from; i < rows.size() && i < from + most; ++i)
    {
        const bool blocked = timeRowBlocked(rows[i], false);
        // A blocked row still shows its time but gets the same colour twice and is disabled. A
        // time that cannot be read is shown as 0, and timeRowBlocked blocks it as well.
        auto* button =
            S::addButton(GameOnlineScreens::timeText(readNumber64(fieldOf(rows[i], 2)).value_or(0)), 192, y,
                         S::col2, blocked ? S::col2 : S::col4, 1, std::make_unique<BoardTimeRowListener>(i));
        button->setDisabled(blocked);
        y -= 40;
    }
}

std::u16string matchCaption(BoardKind kind, const std::vector<std::u16string>& row)
{
    const bool yourTournaments = kind == BoardKind::YourTournaments;
    std::u16string caption;
    if (kind == BoardKind::YourMatches)
    {
        caption += fieldOf(row, 7);
        caption += u".  ";
    }
    else if (yourTournaments)
    {
        caption += u"Tour.: ";
        caption += fieldOf(row, 0);
        caption += u"  ";
    }
    // YourTournaments rows carry the tournament id in front, which moves the shared columns by
    // one. A row of 12, 3, 5, 4 gives "Tour.: 12  Team Size: 3  Score Limit: 5  Brackets: 4".
    const size_t first = yourTournaments ? 1 : 0;
    caption += u"Team Size: ";
    caption += fieldOf(row, first);
    caption += u"  Score Limit: ";
    caption += fieldOf(row, first + 1);
    caption += kind == BoardKind::Tournaments || yourTournaments ? u"  Brackets: " : u"  ";
    caption += fieldOf(row, first + 2);
    if (kind == BoardKind::Tournaments)
    {
        caption += S::justFriends ? u"  Includes: " : u"  Creator: ";
        caption += fieldOf(row, 4);
    }
    return caption;
}

// Needs a table, as buildTimeRows does. The listener gets the index in the whole table, not the
// place on the page, because rowAt looks it up there.
void buildMatchRows(BoardKind kind)
{
    const Rows& rows = *table();
    float y = kind == BoardKind::Tournaments ? -61.0f : kind == BoardKind::YourTournaments ? 34.0f : -21.0f;
    const size_t most = static_cast<size_t>(pageSize(kind));
    const float scale = kind == BoardKind::Matches ? 0.7f : 0.6f;
    const size_t from = static_cast<size_t>(std::max(0, S::leaderboardInd));
    for (size_t i = from; i < rows.size() && i < from + most; ++i)
    {
        S::addButton(matchCaption(kind, rows[i]), -252, y, S::col2, S::col4, scale,
                     std::make_unique<BoardMatchRowListener>(kind, i));
        y -= 40;
    }
}

} // namespace

// The listeners above also write some of these scenes as plain numbers (13, 20, 24, 26, 30, and 31
// for a show scene), so a renumbering has to change both places. The return after the switch
// covers a value outside the enumeration.
int32_t fetchSceneOf(BoardKind kind) noexcept
{
    switch (kind)
    {
    case BoardKind::Time:
        return 13;
    case BoardKind::Level:
        return 16;
    case BoardKind::Online:
        return 20;
    case BoardKind::Matches:
        return 24;
    case BoardKind::YourMatches:
        return 26;
    case BoardKind::Tournaments:
        return 30;
    case BoardKind::YourTournaments:
        return 40;
    }
    return 16;
}

// Relies on each board's show scene directly following its fetch scene: Time is fetched in 13 and
// shown in 14.
int32_t showSceneOf(BoardKind kind) noexcept
{
    return fetchSceneOf(kind) + 1;
}

// The own row is recognised by its place and its name: the first row counts when its field 1
// equals the player's name. Without a table, rows or a name the answer is false, and pageSize then
// gives the full page.
bool ownRowShown(BoardKind kind)
{
    if (!hasOwnRow(kind) || !table() || table()->empty())
    {
        return false;
    }
    const auto name = S::name.load();
    return name != nullptr && fieldOf(table()->front(), 1) == std::u16string_view(*name);
}

// The number of table rows by which a page advances, not counting a pinned own row. It depends on
// the current table, so callers must ask while that table is still the one shown.
int32_t pageSize(BoardKind kind)
{
    switch (kind)
    {
    case BoardKind::Time:
    case BoardKind::Level:
        return ownRowShown(kind) ? 4 : 5;
    case BoardKind::Online:
        return ownRowShown(kind) ? 2 : 5;
    case BoardKind::Matches:
    case BoardKind::YourMatches:
        return 5;
    case BoardKind::Tournaments:
        return 4;
    case BoardKind::YourTournaments:
        return 7;
    }
    return 5;
}

bool nextDue(BoardKind kind)
{
    if (!table())
    {
        return false;
    }
    // Next is offered when the next page would show a row: by the step it pages by.
    return static_cast<int64_t>(S::leaderboardInd) + pageSize(kind) < static_cast<int64_t>(table()->size());
}

// For other players' rows the level must also be within reach: with hspl at 6, level 7 can be
// opened and level 8 is blocked. The player's own row skips that test and the name test, but a
// time that is unreadable or names a screen blocks it too.
bool timeRowBlocked(const std::vector<std::u16string>& row, bool own)
{
    const std::optional<int32_t> frames = readNumber32(fieldOf(row, 2));
    // A scene number from 0 to 44 is one of the game's screens; 2 and 38 are timed levels.
    const bool screen = !frames || (*frames < 45 && *frames != 2 && *frames != 38);
    if (own)
    {
        return screen;
    }
    return screen || S::leaderboardLevel > S::hspl + 1 || fieldOf(row, 1) == u"Blocked Player";
}

// The options and the way back to the menu are built in either state; confirmJoin decides between
// paging with rows and the join question. The second argument is not used.
void buildButtons(BoardKind kind, std::u16string_view)
{
    if (kind != BoardKind::YourMatches && kind != BoardKind::YourTournaments)
    {
        S::addButton(S::justFriends ? u"Just Friends: On" : u"Just Friends: Off", -20, -280, S::frisbeeCol,
                     S::col, 0.6f, std::make_unique<BoardFriendsToggleListener>(kind));
    }
    if (kind == BoardKind::YourMatches)
    {
        // The caption names the type now in force, while the listener receives the other one. The
        // priority buttons below work the same way.
        S::addButton(u"Match Type: " + S::matchType, -80, 75, S::col3, S::frisbeeCol, 0.8f,
                     std::make_unique<BoardMatchTypeListener>(
                         std::u16string(S::matchType == u"Tournaments" ? u"Independent" : u"Tournaments")));
    }
    if (kind == BoardKind::Matches || kind == BoardKind::Tournaments)
    {
        // Any priority other than "teamsize" is shown as the score limit, and a press then sets
        // "teamsize".
        const bool teamSize = S::priority == u"teamsize";
        S::addButton(teamSize ? u"Prioritize: Team Size" : u"Prioritize: Score Limit", -20, -255, S::col2,
                     S::col3, 0.6f,
                     std::make_unique<BoardPriorityListener>(kind, teamSize ? u"scorelimit" : u"teamsize"));
    }
    if (kind == BoardKind::Online)
    {
        const bool wld = S::priority2 == u"wld";
        S::addButton(wld ? u"Prioritize: Win-Loss Difference" : u"Prioritize: Tourneys Won", -20, -255,
                     S::col2, S::col3, 0.6f,
                     std::make_unique<BoardStatsPriorityListener>(wld ? u"tourneyswon" : u"wld"));
    }
    if (kind == BoardKind::Time)
    {
        if (S::leaderboardLevel > 1)
        {
            S::addButton(u"-", 60, 70, S::col, S::col3, 1.5f,
                         std::make_unique<BoardLevelStepListener>(false));
        }
        // One level above the highest is still offered, the same limit that BoardLevelStepListener
        // applies. Widening first keeps the + 1 from overflowing.
        if (static_cast<int64_t>(S::leaderboardLevel) < static_cast<int64_t>(S::highestLevel) + 1)
        {
            auto* plus = S::addButton(u"+", 110, 70, S::col2, S::col4, 1.5f,
                                      std::make_unique<BoardLevelStepListener>(true));
            // Makes room for the level number: level 7 leaves the "+" in place, level 123 moves it
            // right by 40.
            plus->setX(S::calculateCoord(110, true) +
                       20.0f * static_cast<float>(digitsOf(S::leaderboardLevel) - 1));
        }
    }
    if (kind == BoardKind::Matches || kind == BoardKind::Tournaments)
    {
        buildFilters(kind);
    }
    buildBack(kind);
    if (!S::confirmJoin)
    {
        const float yP = pageRowOf(kind);
        S::addButton(u"Back", -50, yP, S::col3, S::col, 1, std::make_unique<BoardPreviousPageListener>(kind));
        if (nextDue(kind))
        {
            S::addButton(u"Next", 90, yP, S::col4, S::col2, 1, std::make_unique<BoardNextPageListener>(kind));
        }
        if (table())
        {
            if (kind == BoardKind::Time)
            {
                buildTimeRows();
            }
            else if (!hasOwnRow(kind))
            {
                buildMatchRows(kind);
            }
        }
    }
    else
    {
        S::addButton(u"Yes", -32, -161, S::col, S::col3, 1, std::make_unique<TournamentJoinYesListener>());
        S::addButton(u"No", 68, -161, S::col2, S::col4, 1, std::make_unique<TournamentJoinNoListener>());
    }
}

} // namespace boards

} // namespace skyloftball
