// The lobby of an online match (scene 23): two demonstration players pass the frisbee while the
// lobby tells the match server every frame that the player is here, shows what the server says of
// the other player and its countdown, and at a shown count of 0 asks the web service for the
// other player's name, whose reply opens the match.
//
// The name request: one in flight at a time, per lobby entry. A reply changes anything only while
// the lobby it was asked from (the same entry, hence the same match) is still shown: a late reply
// cannot open a match twice or mark another match as deleted.

#include "Application.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/base/ReplyListener.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/link/MatchLinkSession.hpp"
#include "game/match/OnlineMatch.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/OnlineClient.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/TextButton.hpp"

#include <array>
#include <charconv>
#include <string_view>

namespace skyloftball
{

namespace
{

// Which lobby is shown: raised by every setLobby, so that a reply knows whether its own lobby
// still is.
uint64_t lobbyEntry = 0;
// The entry whose name request is in flight; 0: none.
uint64_t nameRequestEntry = 0;
// Whether the leave button of the lobby shown reads "Main Menu" already (relabelled once, not
// every frame).
bool exitRelabelled = false;

constexpr float DELETE_X = -70;
constexpr float DELETE_Y = -130;
constexpr float EXIT_X = -70;
constexpr float EXIT_Y = -180;
// "Delete Match" stands at 190; a first press moves it this far right to ask for confirmation.
constexpr float CONFIRM_SHIFT = 30;
constexpr float CONFIRM_X = Skyloftball::ANCHOR_X + DELETE_X + CONFIRM_SHIFT;
constexpr float TEXT_Y = 435;
constexpr int32_t FULL_COUNT = 220;
constexpr int32_t FRAMES_PER_SECOND = 55;

// One word of the lobby's line in one of the four colours.
void word(std::u16string_view text, float x, const std::optional<zid::Color>& colour)
{
    Skyloftball::text2->setColor(colour.value_or(zid::Color::WHITE));
    Skyloftball::outputText(*Skyloftball::text2, text, x, TEXT_Y, 1);
}

// The reply to the name request: parsed on the worker, applied on the main thread in one task.
class NameReplyListener : public ReplyListener
{
public:
    NameReplyListener(std::u16string_view label_, uint64_t entry_, int64_t matchId_)
        : ReplyListener(std::u16string(label_)), entry(entry_), matchId(matchId_)
    {
    }

    void replied(int32_t status, std::u16string_view body) override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), entry_ = entry, match = matchId, status,
             text = std::u16string(body)]() mutable
            {
                removeLabel(label_);
                SessionMatchLink::nameReplied(entry_, match, status, std::move(text));
            });
    }

    void failed() override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), entry_ = entry, match = matchId]
            {
                removeLabel(label_);
                SessionMatchLink::nameReplied(entry_, match, std::nullopt, {});
            });
    }

private:
    uint64_t entry;
    int64_t matchId;
};

} // namespace

void SessionMatchLink::LobbyStepper::step(const KeyLatch&)
{
    rules::StepInput in;
    in.scene = Skyloftball::scene;
    in.online = Skyloftball::online;
    in.matchHost = Skyloftball::matchHost;
    Skyloftball::matchModel.step(in);
}

// Two presses: the first asks for confirmation by moving the button right; a press where it
// stands confirmed deletes the match on the web service.
class SessionMatchLink::DeleteMatchListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor* actor) override
    {
        auto* button = dynamic_cast<zid::TextButton*>(actor);
        if (button == nullptr)
        {
            return;
        }
        if (button->getX() < CONFIRM_X)
        {
            button->setText(u"Confirm Delete Match");
            button->moveBy(CONFIRM_SHIFT, 0);
            return;
        }
        if (auto* client = dynamic_cast<OnlineClient*>(&Skyloftball::onlineService()))
        {
            client->deleteMatch();
        }
    }
};

// Leaves the lobby for now: one "connected": false datagram, nothing to the web service.
class SessionMatchLink::ComeBackLaterListener : public zid::ChangeListener
{
public:
    explicit ComeBackLaterListener(SessionMatchLink& link_) : link(link_) {}

    void changed(ChangeEvent&, zid::Actor*) override
    {
        Skyloftball::online = false;
        link.sendUdpPacket(link.builder->lobbyLeave(link.lobbySender(), Skyloftball::currentMatchId));
        Skyloftball::changeScene(1);
    }

private:
    SessionMatchLink& link;
};

void SessionMatchLink::LobbyLine::setCount(int32_t shown)
{
    // A count from the server is a 32-bit number: at most 11 characters, then "...".
    std::array<char, 12> ascii{};
    const auto written = std::to_chars(ascii.data(), ascii.data() + ascii.size(), shown);
    countLength = 0;
    for (const char* p = ascii.data(); p != written.ptr; ++p)
    {
        countText[countLength++] = static_cast<char16_t>(*p);
    }
    for (int i = 0; i < 3; ++i)
    {
        countText[countLength++] = u'.';
    }
}

SessionMatchLink::LobbyLine SessionMatchLink::lobbyLine(bool linked)
{
    LobbyLine line;
    const auto put = [&line](std::u16string_view text, float x, int32_t colour) {
        line.words[line.count++] = LobbyLine::Word{text, x, colour};
    };
    if (Skyloftball::deletedMatch)
    {
        put(u"HOST", 58, 1);
        put(u"DELETED", 169, 2);
        put(u"MATCH", 353, 3);
        line.mainMenu = true;
    }
    else if (Skyloftball::matchEnded)
    {
        put(u"MATCH", 58, 1);
        put(u"ENDED", 173, 2);
        line.mainMenu = true;
    }
    else if (!linked)
    {
        put(u"NO", 58, 1);
        put(u"CONNECTION", 109, 2);
        put(u"TO", 296, 3);
        put(u"SERVER...", 347, 4);
    }
    else if (!Skyloftball::otherPlayerConnected)
    {
        put(u"WAITING", 58, 1);
        put(u"FOR", 213, 2);
        if (Skyloftball::matchHost)
        {
            put(u"AN", 303, 3);
            put(u"OPPONENT...", 368, 4);
        }
        else
        {
            put(u"HOST...", 303, 3);
        }
    }
    else
    {
        const int32_t shown = Skyloftball::timeTillMatchStart / FRAMES_PER_SECOND;
        put(u"STARTING", 58, 1);
        put(u"IN", 253, 2);
        put({}, 303, 3);
        line.setCount(shown);
        line.countIsZero = shown == 0;
    }
    return line;
}

link::Sender SessionMatchLink::lobbySender()
{
    const auto code = Skyloftball::lumcode.load();
    const std::string_view digest =
        Skyloftball::codeDigest().of(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
    const auto user = Skyloftball::name.load();
    return link::Sender{digest, user == nullptr ? std::u16string_view() : std::u16string_view(*user)};
}

void SessionMatchLink::releaseLobbyViews()
{
    for (auto& view : lobbyViews)
    {
        view->remove();
        view->dispose();
    }
    lobbyViews.clear();
}

bool SessionMatchLink::nameRequestInFlight() noexcept
{
    return nameRequestEntry != 0 && nameRequestEntry == lobbyEntry;
}

void SessionMatchLink::nameReplied(uint64_t entry, int64_t matchId, std::optional<int32_t> status,
                                   std::u16string body)
{
    if (nameRequestEntry == entry)
    {
        nameRequestEntry = 0;
    }
    const bool shown =
        entry == lobbyEntry && Skyloftball::scene == 23 && Skyloftball::currentMatchId == matchId;
    // A status that no web service sends (the HTTP client's mark of a connection cut before any
    // reply) is a failure without a reply, not the service's verdict on the match.
    if (!status || *status < 100 || *status > 599 || !shown)
    {
        // A failed request is asked again by the next frame that shows 0.
        return;
    }
    switch (*status)
    {
    case 200:
        Skyloftball::opponent = std::move(body);
        Skyloftball::changeScene(15);
        break;
    case 403:
        Skyloftball::matchEnded = true;
        break;
    default:
        Skyloftball::deletedMatch.byWeb = true;
        break;
    }
}

void SessionMatchLink::watchLobbySilence()
{
    // Only a player shown present can be missed; a deleted or ended match waits for nobody.
    if (!Skyloftball::otherPlayerConnected || Skyloftball::deletedMatch || Skyloftball::matchEnded)
    {
        lobbySilence.stop();
        return;
    }
    const uint64_t heard = Skyloftball::linkShared.lobbyDatagrams.load(std::memory_order_relaxed);
    const int64_t now = clock();
    if (!lobbySilence.isRunning())
    {
        lobbySilence.start(now, heard);
        return;
    }
    if (!lobbySilence.silent(now, heard))
    {
        return;
    }
    Skyloftball::otherPlayerConnected = false;
    Skyloftball::timeTillMatchStart = link::DatagramDispatcher::COUNTDOWN_RESET;
    zid::Zid::app->log(u"Warning", u"No word from the match server for 10 seconds: the other player is gone");
    OnlineMatch::reportOtherPlayerDropped();
}

void SessionMatchLink::setLobby()
{
    // A server that lost the session while the game stood in the menus is found now, not seconds
    // into the lobby.
    if (session != nullptr)
    {
        session->checkSession();
    }
    ++lobbyEntry;
    lobbySilence.stop();
    exitRelabelled = false;
    Skyloftball::online = true;
    Skyloftball::pause_ = false;
    Skyloftball::secs = 0;
    Skyloftball::millisecs = 0;
    Skyloftball::img = nullptr;
    Skyloftball::img2 = nullptr;
    Skyloftball::profilePic2.store(std::u16string());
    // What an earlier lobby left must not start this one.
    Skyloftball::otherPlayerConnected = false;
    Skyloftball::timeTillMatchStart = FULL_COUNT;

    releaseLobbyViews();
    rules::MatchModel& model = Skyloftball::matchModel;
    // A draw list left by an earlier scene names members that are gone: empty it first.
    model.beginStep({});
    model.clearMembers();
    model.stallPhase = false;
    model.hasFrisbeeRain = false;
    model.direction = rules::Direction::Empty;
    const rules::MemberId first = model.addMember(143, 300);
    const rules::MemberId second = model.addMember(497, 300);
    model.team1 = {first};
    model.team2 = {second};
    const bool onFirst = Skyloftball::random() < 0.5;
    const rules::Member& holder = model.member(onFirst ? first : second);
    // Nobody holds it yet: the member it lies on picks it up by the catch rule.
    model.frisbeePossesed = model.addMember(holder.x, holder.y);
    model.player = first;
    model.player2 = second;
    for (rules::MemberId id : model.stageOrder)
    {
        lobbyViews.push_back(std::make_unique<Skyloftball::TeamMember>(id));
        Skyloftball::screen2->addActor(lobbyViews.back().get());
    }

    Skyloftball::deleteMatchButton = nullptr;
    if (Skyloftball::matchHost && !Skyloftball::isTourney)
    {
        Skyloftball::deleteMatchButton =
            Skyloftball::addButton(u"Delete Match", DELETE_X, DELETE_Y, Skyloftball::col3, Skyloftball::col,
                                   1, std::make_unique<DeleteMatchListener>());
    }
    Skyloftball::exitButton =
        Skyloftball::addButton(u"Come Back Later", EXIT_X, EXIT_Y, Skyloftball::col4, Skyloftball::col2, 1,
                               std::make_unique<ComeBackLaterListener>(*this));
    Skyloftball::otherPlayerAcceptsMatchNotifications = true;
}

void SessionMatchLink::lobby()
{
    Skyloftball::clearScreen(Skyloftball::screenCol);
    Skyloftball::setStepHook(&lobbyStepper);

    // The demonstration's timer: a throw every third count; the count runs while nothing flies.
    rules::MatchModel& model = Skyloftball::matchModel;
    if (Skyloftball::millisecs % 60 == 0)
    {
        ++Skyloftball::secs;
    }
    if (Skyloftball::secs >= 3)
    {
        if (model.playerWithFrisbee != rules::NO_MEMBER)
        {
            model.throwFrisbee(model.playerWithFrisbee, rules::Thrower::Lobby);
        }
        Skyloftball::secs = 0;
        Skyloftball::millisecs = 0;
    }
    if (model.direction == rules::Direction::Empty)
    {
        ++Skyloftball::millisecs;
    }

    const int64_t matchId = Skyloftball::currentMatchId;
    const link::Sender from = lobbySender();
    if (Skyloftball::otherPlayerAcceptsMatchNotifications)
    {
        sendUdpPacket(builder->lobbyNoticeRequest(from, matchId));
    }
    sendUdpPacket(builder->lobbyPresence(from, matchId));
    const std::u16string_view picture =
        Skyloftball::profilePic ? std::u16string_view(*Skyloftball::profilePic) : std::u16string_view();
    sendUdpPacket(builder->lobbyPicture(from, matchId, picture));
    watchLobbySilence();

    const LobbyLine line = lobbyLine(session == nullptr || session->hasSession());
    const std::optional<zid::Color>* colours[4] = {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3,
                                                   &Skyloftball::col4};
    for (size_t i = 0; i < line.count; ++i)
    {
        word(line.word(i), line.words[i].x, *colours[line.words[i].colour - 1]);
    }
    if (line.mainMenu && !exitRelabelled)
    {
        Skyloftball::exitButton->setText(u"Main Menu");
        exitRelabelled = true;
    }
    if (line.countIsZero && matchId != 0 && !nameRequestInFlight())
    {
        if (auto* client = dynamic_cast<OnlineClient*>(&Skyloftball::onlineService()))
        {
            const bool host = Skyloftball::matchHost;
            nameRequestEntry = lobbyEntry;
            client->getMatch(
                host ? u"opponent" : u"host",
                std::make_unique<NameReplyListener>(host ? OPPONENT_LABEL : HOST_LABEL, lobbyEntry, matchId));
        }
    }
    Skyloftball::activateActors();
}

} // namespace skyloftball
