/*
 * Requests an online board, draws it frame by frame, and draws the tournament confirmation and
 * overview. setLeaderboard empties the table and sends the request that fits the board's kind;
 * leaderboard then draws whatever table is held, with the page index, colours and join question
 * read from Skyloftball's static state. Both turn an unknown mode word into the Level kind, so the
 * fetch and the display agree. Composed texts share one buffer, so each must be drawn before the
 * next is begun.
 */
#include "game/boards/GameOnlineScreens.hpp"

#include "game/Skyloftball.hpp"
#include "game/boards/BoardControls.hpp"
#include "game/online/BoardReplies.hpp"
#include "game/online/OnlineClient.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/utils/TiledDrawable.hpp"

#include <array>
#include <charconv>

namespace skyloftball
{

namespace
{

constexpr std::u16string_view FRIENDS_PREFIX = u"friendsleaderboard_";
constexpr std::u16string_view PLAIN_PREFIX = u"leaderboard_";
constexpr std::u16string_view LABEL_SUFFIX = u" in setLeaderboard";

// A field the row lacks reads as empty text, so a short row still draws. The view points into the
// row and lasts only as long as that string is unchanged.
std::u16string_view fieldOf(const std::vector<std::u16string>& row, size_t i)
{
    return i < row.size() ? std::u16string_view(row[i]) : std::u16string_view();
}

// Kinds with an own row count as leaderboards; the others get the Available or Queued heading and
// no row texts from drawBody.
bool isLeaderboard(BoardKind kind)
{
    return hasOwnRow(kind);
}

// The texture of the "Okay" button for one visit of a confirmation: the scene owner destroys it
// at the start of the first frame after the scene is left (or when the game releases its
// resources), with the context current.
struct VisitTexture
{
    VisitTexture() : texture(u"Button.bmp") {}
    ~VisitTexture() { texture.dispose(); }
    // The destructor disposes the texture, so one object alone may hold it.
    VisitTexture(const VisitTexture&) = delete;
    VisitTexture& operator=(const VisitTexture&) = delete;
    zid::Texture texture;
};

} // namespace

// Leftover frames are dropped and minutes do not roll over into hours: 3900 frames give 65
// seconds, shown as 1:05, and 216000 give 60:00.
std::u16string GameOnlineScreens::timeText(int64_t frames)
{
    const int64_t seconds = (frames / 60) % 60;
    const int64_t minutes = frames / 3600;
    std::u16string text;
    for (const char c : std::to_string(minutes))
    {
        text.push_back(static_cast<char16_t>(c));
    }
    text += seconds > 9 ? u":" : u":0";
    for (const char c : std::to_string(seconds))
    {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

std::u16string GameOnlineScreens::columnOf(std::u16string_view mode)
{
    const bool own = mode == u"yourmatches" || mode == u"yourtournaments";
    // The player's own lists ignore justFriends: yourmatches becomes leaderboard_yourmatches
    // whether it is set or not.
    std::u16string column(Skyloftball::justFriends && !own ? FRIENDS_PREFIX : PLAIN_PREFIX);
    column += mode;
    return column;
}

GameOnlineScreens::GameOnlineScreens()
{
    BoardScreen::current = this;
}

GameOnlineScreens::~GameOnlineScreens()
{
    // A screen built later may have registered in the meantime; clearing without this check would
    // unhook it.
    if (BoardScreen::current == this)
    {
        BoardScreen::current = nullptr;
    }
}

void GameOnlineScreens::setLeaderboard(std::u16string_view mode)
{
    Skyloftball::leaderboardPage = 0;
    Skyloftball::confirmJoin = false;
    // An empty table, not an absent one: drawBody shows "No Data" only for the absent one, so a
    // pending fetch does not look like a failed one.
    showBoard(Rows{});
    const BoardKind kind = boardKindOf(mode).value_or(BoardKind::Level);
    const std::u16string column = columnOf(mode);
    const std::u16string label = column + std::u16string(LABEL_SUFFIX);
    auto* client = dynamic_cast<OnlineClient*>(&Skyloftball::onlineService());
    if (client == nullptr)
    {
        // No service to ask: the board shows without a table, so its buttons lead on.
        showBoard(std::nullopt);
        Skyloftball::changeScene(boards::showSceneOf(kind));
        // The switch below uses client without a further check, so the offline path has to end
        // here.
        return;
    }
    switch (kind)
    {
    case BoardKind::Time:
    {
        // Sixteen characters hold any 32-bit number with its sign, so the conversion cannot run
        // out of room and its error code is not looked at.
        std::array<char, 16> digits{};
        char* end =
            std::to_chars(digits.data(), digits.data() + digits.size(), Skyloftball::leaderboardLevel).ptr;
        const std::u16string level(digits.data(), end);
        client->getLevelTime(column, level, std::make_unique<TimeBoardReplyListener>(*client, label));
        break;
    }
    case BoardKind::Matches:
    case BoardKind::Tournaments:
    case BoardKind::YourTournaments:
        client->getMatchesOrTournaments(column, std::make_unique<MatchBoardReplyListener>(label, kind));
        break;
    case BoardKind::YourMatches:
        // The column and label go unused here, as this request takes neither.
        client->getYourMatches();
        break;
    case BoardKind::Online:
        client->getMatchStats(column);
        break;
    case BoardKind::Level:
        client->getData(column, std::make_unique<LevelBoardReplyListener>(label));
        break;
    }
}

void GameOnlineScreens::drawText(std::u16string_view text, const std::optional<zid::Color>& colour, float x,
                                 float y, float scale)
{
    // The font is shared and keeps its last colour, so the colour is set for each text, white
    // included.
    Skyloftball::text->setColor(colour.value_or(zid::Color::WHITE));
    Skyloftball::outputText(*Skyloftball::text, text, x, y, scale);
}

// Each call empties the same member string, so a reference or view from an earlier call then shows
// the new text.
std::u16string& GameOnlineScreens::compose()
{
    line.clear();
    return line;
}

// Adds to what the buffer already holds; call compose first for a number on its own. An int64_t
// needs at most 20 characters, so 24 suffice.
std::u16string& GameOnlineScreens::append(int64_t number)
{
    std::array<char, 24> digits{};
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    for (const char* c = digits.data(); c != end; ++c)
    {
        line.push_back(static_cast<char16_t>(*c));
    }
    return line;
}

void GameOnlineScreens::leaderboard(std::u16string_view mode)
{
    const BoardKind kind = boardKindOf(mode).value_or(BoardKind::Level);
    Skyloftball::clearScreen(Skyloftball::screenCol);
    // The flag keeps the buttons from being added again each frame; they are rebuilt only after it
    // has been reset elsewhere.
    if (!Skyloftball::buttonsRegulated)
    {
        boards::buildButtons(kind, mode);
        Skyloftball::buttonsRegulated = true;
    }
    drawBody(kind);
    if (isLeaderboard(kind))
    {
        drawText(u"Leaderboard", Skyloftball::col, 206, 450, 1);
    }
    else
    {
        const bool open = kind == BoardKind::Matches || kind == BoardKind::Tournaments;
        const bool matches = kind == BoardKind::Matches || kind == BoardKind::YourMatches;
        drawText(open ? u"Available" : u"Queued", Skyloftball::col, 156, 450, 1);
        drawText(matches ? u"Matches" : u"Tournaments", Skyloftball::col2, 336, 450, 1);
    }
    drawLabels(kind);
    // Run after the texts, so the buttons are drawn over them.
    Skyloftball::activateActors();
}

void GameOnlineScreens::drawBody(BoardKind kind)
{
    using S = Skyloftball;
    if (!boardRows())
    {
        const float y = kind == BoardKind::Tournaments ? 260.0f : 300.0f;
        drawText(u"No", S::col, 86, y, 1);
        drawText(u"Data", S::col2, 386, y, 1);
        return;
    }
    // The question takes the place of the rows only; leaderboard still draws the heading and
    // labels around it.
    if (S::confirmJoin)
    {
        drawText(u"Join", S::col, 146, 250, 1);
        drawText(u"this", S::col2, 231, 250, 1);
        drawText(u"tournament", S::col3, 311, 250, 1);
        drawText(u"?", S::col4, 516, 250, 1);
        return;
    }
    if (!isLeaderboard(kind))
    {
        return;
    }
    const Rows& rows = *boardRows();
    const size_t size = rows.size();
    // A negative index becomes the table's size, so the loops below draw no rows, just as for an
    // index past the end.
    size_t from = S::leaderboardInd < 0 ? size : static_cast<size_t>(S::leaderboardInd);
    if (boards::ownRowShown(kind))
    {
        // front needs at least one row, so ownRowShown must be false for an empty table.
        drawRowTexts(rows.front(), kind, 300, 196, 431, true);
        const bool online = kind == BoardKind::Online;
        // Online rows carry three lines of statistics and stand 90 apart, at 210 and 120; other
        // rows stand 40 apart, at 260, 220, 180 and 140. A change of count or spacing has to suit
        // pageSize, the step of the page buttons.
        const size_t most = online ? 2 : 4;
        float y = online ? 210.0f : 260.0f;
        for (size_t i = from; i < size && i < from + most; ++i)
        {
            drawRowTexts(rows[i], kind, y, 196, 431, false);
            y -= online ? 90.0f : 40.0f;
        }
        return;
    }
    float y = 300;
    // Up to five rows, at 300 down to 140. Being 40 apart, they leave no room for the statistics,
    // which reach 60 above their row.
    for (size_t i = from; i < size && i < from + 5; ++i)
    {
        // The online board shows rank and name only here.
        drawRowTexts(rows[i], kind == BoardKind::Online ? BoardKind::Time : kind, y, 156, 471, false);
        y -= 40;
    }
}

// Field 0 is the rank, 1 the name and 2 onwards the values; kind decides which values follow. The
// Time kind gets none, only rank and name. A rank of 7 reads "You: 7." in the own row and "7."
// elsewhere.
void GameOnlineScreens::drawRowTexts(const std::vector<std::u16string>& row, BoardKind kind, float y,
                                     float nameX, float valueX, bool own)
{
    using S = Skyloftball;
    std::u16string& rank = compose();
    if (own)
    {
        rank += u"You: ";
    }
    rank += fieldOf(row, 0);
    rank += u".";
    // Drawn before any statistic is composed, since rank and stat refer to the same buffer.
    drawText(rank, S::frisbeeCol, 36, y, 0.8f);
    drawText(fieldOf(row, 1), S::col, nameX, y, 0.8f);
    if (kind == BoardKind::Level)
    {
        drawText(fieldOf(row, 2), S::col2, valueX, y, 0.8f);
    }
    else if (kind == BoardKind::Online)
    {
        static constexpr struct
        {
            std::u16string_view word;
            size_t field;
            float above;
        } STATS[] = {{u"Won: ", 2, 60}, {u"Lost: ", 3, 30}, {u"Tourneys: ", 4, 0}};
        // Pointers, because an array cannot hold references; the colours are thus read as they are
        // in this frame.
        const std::optional<zid::Color>* colours[] = {&S::col2, &S::col4, &S::col3};
        for (size_t i = 0; i < 3; ++i)
        {
            std::u16string& stat = compose();
            stat += STATS[i].word;
            stat += fieldOf(row, STATS[i].field);
            drawText(stat, *colours[i], 431, y + STATS[i].above, 0.8f);
        }
    }
}

void GameOnlineScreens::drawLabels(BoardKind kind)
{
    using S = Skyloftball;
    if (kind == BoardKind::Time)
    {
        drawText(u"Level", S::col3, 206, 400, 1);
        compose();
        drawText(append(S::leaderboardLevel), S::col4, 346, 400, 1);
        return;
    }
    if (kind != BoardKind::Matches && kind != BoardKind::Tournaments)
    {
        return;
    }
    // Built anew on each call because it copies the current values; a static table would freeze
    // the first ones.
    const struct
    {
        std::u16string_view word;
        int32_t value;
        const std::optional<zid::Color>& colour;
        float x;
        float valueX;
        float y;
    } LABELS[] = {{u"Max Team Size", S::maxTeamSize, S::col2, 20, 225, 400},
                  {u"Max Score Limit", S::maxScoreLimit, S::col4, 299, 536, 400},
                  {u"Min Team Size", S::minTeamSize, S::col2, 20, 225, 370},
                  {u"Min Score Limit", S::minScoreLimit, S::col4, 299, 536, 370},
                  {u"Brackets", S::brackets, S::col3, 216, 396, 340}};
    // Brackets must stay last: a count of 4 is what leaves it out for matches.
    const size_t count = kind == BoardKind::Tournaments ? 5 : 4;
    for (size_t i = 0; i < count; ++i)
    {
        drawText(LABELS[i].word, LABELS[i].colour, LABELS[i].x, LABELS[i].y, 0.5f);
        compose();
        drawText(append(LABELS[i].value), LABELS[i].colour, LABELS[i].valueX, LABELS[i].y, 0.5f);
    }
}

void GameOnlineScreens::confirmTournament(bool created)
{
    using S = Skyloftball;
    // Builds the button once per visit; the flag is cleared at the end of the block, or each frame
    // would add another.
    if (S::sceneChanged)
    {
        SceneOwner& owner = S::sceneOwner;
        zid::Texture& texture = owner.keep(std::make_unique<VisitTexture>())->texture;
        // The region, drawable and style refer to one another by raw pointer, so the scene owner
        // keeps them all for as long as the button may use them.
        auto* region = owner.keep(std::make_unique<zid::TextureRegion>(&texture, 0, 0, 190, 55));
        auto* up = owner.keep(std::make_unique<zid::TiledDrawable>(region));
        auto* style = owner.keep(std::make_unique<zid::ImageButtonStyle>());
        style->imageUp = up;
        // Without a colour set, the button looks the same under the pointer.
        style->imageOver = S::col.has_value() ? owner.keep(up->tint(*S::col)) : up;
        auto button = std::make_unique<zid::ImageButton>(style);
        button->setSize(button->getPrefWidth(), button->getPrefHeight());
        S::addButton(std::move(button), 220, 170, S::sceneChanger(1));
        S::sceneChanged = false;
    }
    S::clearScreen(S::screenCol);
    drawText(created ? u"Tournament Created" : u"Joined Tournament", S::col, 123, 340, 1.2f);
    drawText(u"Check email for scheduled matches", S::col2, 93, 270, 0.8f);
    S::activateActors();
    // Drawn after the stages so that it lies on the button; it is no widget and takes no press.
    S::mainMenuButtonText->setColor(zid::Color::BLACK);
    S::outputText(*S::mainMenuButtonText, u"Okay", 270, 210, 2.5f);
}

void GameOnlineScreens::tournamentOverview()
{
    using S = Skyloftball;
    S::clearScreen(S::screenCol);
    drawText(u"Tournament", S::col, 186, 450, 1);
    compose();
    drawText(append(S::tourneyId), S::col2, 406, 450, 1);
    if (S::opponent)
    {
        // Reuses the buffer that held the tournament number, which has been drawn by now.
        std::u16string& against = compose();
        against += u"You are up against ";
        against += *S::opponent;
        against += u".";
        drawText(against, S::col3, 83, 310, 0.8f);
    }
    else
    {
        drawText(u"You are yet to be up against an\nopponent.", S::col3, 83, 310, 0.8f);
    }
    S::activateActors();
}

} // namespace skyloftball
