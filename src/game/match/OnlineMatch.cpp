// The online match: set-up, snapshot application, inputs and forfeit, and the match screen's three
// listeners.

#include "game/match/OnlineMatch.hpp"

#include "Application.hpp"
#include "Input.hpp"
#include "Zid.hpp"
#include "game/MatchScreen.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/link/SteadyClock.hpp"
#include "game/match/ProfilePictures.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/rules/Direction.hpp"
#include "game/rules/MatchModel.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/ui/TextButton.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace skyloftball
{

namespace
{

using rules::RuleKey;
using Snapshot = link::SnapshotCheck::Snapshot;

bool anyHeld(std::initializer_list<RuleKey> keys)
{
    zid::Input& input = *zid::Zid::input;
    return std::any_of(keys.begin(), keys.end(),
                       [&input](RuleKey k) { return input.isKeyPressed(rules::inputKey(k)); });
}

// The action keys in the order of OnlineMatch::PRESS_LETTERS.
constexpr std::array<RuleKey, 16> PRESS_KEYS = {
    RuleKey::W, RuleKey::A, RuleKey::S, RuleKey::D, RuleKey::Q, RuleKey::E, RuleKey::C, RuleKey::Z,
    RuleKey::I, RuleKey::J, RuleKey::K, RuleKey::L, RuleKey::U, RuleKey::O, RuleKey::N, RuleKey::PERIOD};

// The sound of a snapshot's event text; false for a text that names none.
bool eventSound(std::u16string_view event, rules::SoundEvent& sound)
{
    struct Row
    {
        std::u16string_view text;
        rules::SoundEvent sound;
    };
    static constexpr Row ROWS[] = {{u"catch", rules::SoundEvent::Catch},
                                   {u"toss", rules::SoundEvent::Toss},
                                   {u"goal", rules::SoundEvent::Cheer},
                                   {u"success", rules::SoundEvent::Success},
                                   {u"fail", rules::SoundEvent::Fail}};
    for (const Row& row : ROWS)
    {
        if (row.text == event)
        {
            sound = row.sound;
            return true;
        }
    }
    return false;
}

OnlineClient* onlineClient()
{
    return dynamic_cast<OnlineClient*>(&Skyloftball::onlineService());
}

} // namespace

OnlineMatch::OnlineMatch(Send send_, Clock clock_) : send(std::move(send_)), clock(std::move(clock_))
{
    if (!clock)
    {
        clock = link::steadyNanos;
    }
    Skyloftball::recentKeyPresses.reserve(MAX_RECENT_PRESSES + 1);
}

void OnlineMatch::setClock(Clock clock_)
{
    clock = clock_ ? std::move(clock_) : Clock(link::steadyNanos);
}

bool OnlineMatch::clearStaleSnapshot()
{
    const std::shared_ptr<const link::CheckedSnapshot> held = Skyloftball::latestSnapshot.load();
    if (held == nullptr || held->values.matchId == Skyloftball::currentMatchId)
    {
        return false;
    }
    // Only the object read goes: one of the new match stored meanwhile stays.
    return Skyloftball::latestSnapshot.compareExchange(held, nullptr);
}

int32_t OnlineMatch::memberOf(int32_t index) noexcept
{
    const rules::MatchModel& model = Skyloftball::matchModel;
    if (index < 0)
    {
        return rules::NO_MEMBER;
    }
    const auto n = static_cast<int32_t>(model.team1.size());
    return index < n ? model.team1[static_cast<size_t>(index)] : model.team2[static_cast<size_t>(index - n)];
}

link::Sender OnlineMatch::sender(const std::shared_ptr<const std::u16string>& user)
{
    const auto code = Skyloftball::lumcode.load();
    const std::string_view digest =
        Skyloftball::codeDigest().of(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
    return link::Sender{digest, user == nullptr ? std::u16string_view() : std::u16string_view(*user)};
}

void OnlineMatch::setOnlineGame()
{
    rules::MatchModel& model = Skyloftball::matchModel;
    const int32_t n = Skyloftball::onlineMatchTeamSize;
    if (n < link::SnapshotCheck::MIN_TEAM_SIZE || n > link::SnapshotCheck::MAX_TEAM_SIZE)
    {
        zid::Zid::app->error(u"Error", u"The online match's team size must be 2 to 7: " +
                                           zid::fromUtf8(std::to_string(n)));
        Skyloftball::online = false;
        Skyloftball::changeScene(1);
        return;
    }

    // The earlier match's snapshot state; one of this match that came in the lobby stays.
    clearStaleSnapshot();
    Skyloftball::matchResult.reset();
    Skyloftball::previousSnapshot.reset();
    Skyloftball::appliedSnapshot.reset();
    Skyloftball::predictedPlayer = rules::NO_MEMBER;
    Skyloftball::recentKeyPresses.clear();
    Skyloftball::matchEvents.clear();
    refused.reset();
    // A snapshot of this match that came in the lobby is the last word heard so far.
    heardSnapshot = Skyloftball::latestSnapshot.load();
    silence.start(clock(), reinterpret_cast<uintptr_t>(heardSnapshot.get()));

    Skyloftball::askedConfirmation = false;
    Skyloftball::opponentForfeited = false;
    Skyloftball::connectionLost = false;
    Skyloftball::pastFileChooser = false;
    Skyloftball::pause_ = false;
    Skyloftball::millisecs = 60;

    ProfilePictures::loadMatchPictures();

    // The formation, the kick-off and the match flags (stall, scores, beginning, holder, thrower,
    // direction, the duel) in the model; its draw list of the earlier match names members that
    // are gone, so it is emptied before anything draws.
    model.setOnlineGame(n, Skyloftball::startingPlayer);
    model.beginStep({});
    Skyloftball::line1 = model.line1;
    Skyloftball::line2 = model.line2;

    auto* screen = dynamic_cast<MatchScreen*>(&Skyloftball::matches());
    if (screen != nullptr)
    {
        screen->setOnlineViews();
    }

    // The match screen takes the first two widgets of the button stage for the pause buttons.
    Skyloftball::addButton(u"Resume", 0, 0, Skyloftball::col3, Skyloftball::col, 1,
                           std::make_unique<OnlineResumeListener>());
    Skyloftball::forfeitButton =
        Skyloftball::addButton(u"Main Menu", 0, -55, Skyloftball::col4, Skyloftball::col2, 1,
                               std::make_unique<ForfeitListener>(*this));
    if (screen != nullptr)
    {
        Skyloftball::mainMenuButton =
            screen->addResultButton(Skyloftball::col, std::make_unique<OnlineMatchEndListener>());
        Skyloftball::mainMenuButton2 =
            screen->addResultButton(Skyloftball::col2, std::make_unique<OnlineMatchEndListener>());
    }

    // The line renderers are made once and serve every later match.
    if (Skyloftball::lineShape1 == nullptr)
    {
        Skyloftball::lineShape1 = std::make_unique<zid::ShapeRenderer>();
    }
    if (Skyloftball::lineShape2 == nullptr)
    {
        Skyloftball::lineShape2 = std::make_unique<zid::ShapeRenderer>();
    }
}

void OnlineMatch::reportOtherPlayerDropped()
{
    if (OnlineClient* client = onlineClient())
    {
        client->updateMembership(!Skyloftball::matchHost, true);
    }
}

void OnlineMatch::endOnSilence()
{
    if (!silence.isRunning())
    {
        return;
    }
    if (Skyloftball::matchResult.isSet() || Skyloftball::connectionLost || Skyloftball::opponentForfeited ||
        Skyloftball::matchModel.winner() != 0)
    {
        silence.stop();
        heardSnapshot.reset();
        return;
    }
    std::shared_ptr<const link::CheckedSnapshot> latest = Skyloftball::latestSnapshot.load();
    const auto token = reinterpret_cast<uintptr_t>(latest.get());
    if (latest != heardSnapshot)
    {
        heardSnapshot = std::move(latest);
    }
    if (!silence.silent(clock(), token))
    {
        return;
    }
    heardSnapshot.reset();
    Skyloftball::connectionLost = true;
    if (zid::Zid::app != nullptr)
    {
        zid::Zid::app->log(u"Warning",
                           u"No snapshot from the match server for 10 seconds: the connection is lost");
    }
    reportOtherPlayerDropped();
}

void OnlineMatch::applySnapshot()
{
    endOnSilence();
    const std::shared_ptr<const link::CheckedSnapshot> latest = Skyloftball::latestSnapshot.load();
    if (latest == nullptr)
    {
        return;
    }
    rules::MatchModel& model = Skyloftball::matchModel;
    const int32_t n = Skyloftball::onlineMatchTeamSize;
    // The teams the set-up built must be the ones the snapshots count.
    if (n < link::SnapshotCheck::MIN_TEAM_SIZE || n > link::SnapshotCheck::MAX_TEAM_SIZE ||
        model.team1.size() != static_cast<size_t>(n) || model.team2.size() != static_cast<size_t>(n) ||
        model.frisbeePossesed == rules::NO_MEMBER)
    {
        return;
    }

    const int64_t now = clock();
    if (latest != Skyloftball::appliedSnapshot && latest != refused)
    {
        // The receive thread checked it against the team size of its moment; one checked for
        // other teams is not shown.
        if (latest->values.teamSize != n)
        {
            refused = latest;
        }
        else
        {
            if (Skyloftball::appliedSnapshot != nullptr)
            {
                Skyloftball::previousSnapshot = std::move(Skyloftball::appliedSnapshot);
                Skyloftball::previousSnapshotTime = Skyloftball::appliedSnapshotTime;
            }
            else
            {
                Skyloftball::previousSnapshot = latest;
                Skyloftball::previousSnapshotTime = now;
            }
            Skyloftball::appliedSnapshot = latest;
            Skyloftball::appliedSnapshotTime = now;
        }
    }
    if (Skyloftball::appliedSnapshot == nullptr || Skyloftball::previousSnapshot == nullptr)
    {
        return;
    }
    const Snapshot& applied = Skyloftball::appliedSnapshot->values;
    const Snapshot& previous = Skyloftball::previousSnapshot->values;

    // One interval behind the server: from the previous snapshot to the newest over the time
    // between their arrivals.
    const int64_t span =
        std::max<int64_t>(1, Skyloftball::appliedSnapshotTime - Skyloftball::previousSnapshotTime);
    const float alpha = std::clamp(
        static_cast<float>(now - Skyloftball::appliedSnapshotTime) / static_cast<float>(span), 0.0f, 1.0f);
    const auto lerp = [alpha](float from, float to) { return from + (to - from) * alpha; };
    for (int32_t i = 0; i < 2 * n; ++i)
    {
        rules::Member& m = model.member(memberOf(i));
        const auto x = static_cast<size_t>(2 * i);
        m.x = lerp(previous.positions[x], applied.positions[x]);
        m.y = lerp(previous.positions[x + 1], applied.positions[x + 1]);
    }
    rules::Member& frisbee = model.member(model.frisbeePossesed);
    frisbee.x = lerp(previous.frisbee[0], applied.frisbee[0]);
    frisbee.y = lerp(previous.frisbee[1], applied.frisbee[1]);

    model.player = memberOf(applied.humans[0]);
    model.player2 = memberOf(applied.humans[1]);
    model.playerWithFrisbee = memberOf(applied.holder);
    model.chosenPlayer = memberOf(applied.chosen);
    model.team1Score = applied.scores[0];
    model.team2Score = applied.scores[1];
    model.secs = applied.stall;
    model.stallPhase = applied.stall > 0;
    model.randDir = applied.randDir;
    model.direction = rules::directionFromName(applied.direction);
    model.member(model.player).directionWhenActive = rules::directionFromName(applied.stallDirs[0]);
    model.member(model.player2).directionWhenActive = rules::directionFromName(applied.stallDirs[1]);
    model.successfulPlayers.clear();
    for (const zid::JsonValue* entry = applied.successful->child; entry != nullptr; entry = entry->next)
    {
        model.successfulPlayers.push_back(entry->asLong() == 1 ? model.player : model.player2);
    }

    const std::shared_ptr<const zid::JsonValue> result = Skyloftball::matchResult.load();
    predictOwnPlayer(applied, result != nullptr);
    playEvents();
    // The server stores the record before it sends the result: read once more, the main menu
    // shows the record with this match in it (the client reads once for all the result's copies).
    if (result != nullptr && applyResult(*result) && result != recordReadFor)
    {
        recordReadFor = result;
        if (Skyloftball::hasInstance())
        {
            Skyloftball::onlineService().readOnlineRecord(Skyloftball::currentMatchId);
        }
    }
}

void OnlineMatch::predictOwnPlayer(const Snapshot& applied, bool resultHeld)
{
    rules::MatchModel& model = Skyloftball::matchModel;
    const bool host = Skyloftball::matchHost;
    const int32_t own = host ? model.player : model.player2;
    if (!applied.humansCanMove || own == model.playerWithFrisbee || resultHeld)
    {
        Skyloftball::predictedPlayer = rules::NO_MEMBER;
        return;
    }
    const auto index = static_cast<size_t>(2 * (host ? applied.humans[0] : applied.humans[1]));
    const float sx = applied.positions[index];
    const float sy = applied.positions[index + 1];
    float& x = Skyloftball::predictedX;
    float& y = Skyloftball::predictedY;
    if (Skyloftball::predictedPlayer != own || std::fabs(x - sx) > PREDICTION_SLACK ||
        std::fabs(y - sy) > PREDICTION_SLACK)
    {
        Skyloftball::predictedPlayer = own;
        x = sx;
        y = sy;
    }
    // The field's bounds and the human's 2-unit step; opposite keys cancel.
    if (anyHeld({RuleKey::D, RuleKey::RIGHT, RuleKey::L}) && x < Skyloftball::outOfBoundWidthHigh)
    {
        x += PREDICTION_STEP;
    }
    if (anyHeld({RuleKey::W, RuleKey::UP, RuleKey::I}) && y < Skyloftball::outOfBoundHeightHigh)
    {
        y += PREDICTION_STEP;
    }
    if (anyHeld({RuleKey::A, RuleKey::LEFT, RuleKey::J}) && x > Skyloftball::outOfBoundWidthLow)
    {
        x -= PREDICTION_STEP;
    }
    if (anyHeld({RuleKey::S, RuleKey::DOWN, RuleKey::K}) && y > Skyloftball::outOfBoundHeightLow)
    {
        y -= PREDICTION_STEP;
    }
    rules::Member& m = model.member(own);
    m.x = x;
    m.y = y;
}

void OnlineMatch::playEvents()
{
    // Muted, the events are taken out all the same, so unmuting later replays none.
    while (const std::optional<std::u16string> event = Skyloftball::matchEvents.tryPop())
    {
        rules::SoundEvent sound = rules::SoundEvent::Catch;
        if (!Skyloftball::muted && eventSound(*event, sound))
        {
            Skyloftball::TeamMember::playSound(sound);
        }
    }
}

bool OnlineMatch::applyResult(const zid::JsonValue& json)
{
    link::SnapshotCheck::Result result;
    // The receive thread stored only checked results; a slot filled otherwise changes nothing.
    if (!link::SnapshotCheck::readResult(json, result).empty())
    {
        return false;
    }
    rules::MatchModel& model = Skyloftball::matchModel;
    model.team1Score = result.scores[0];
    model.team2Score = result.scores[1];
    if (result.reason != u"score")
    {
        const bool ownSideWon = result.winningTeam == (Skyloftball::matchHost ? 1 : 2);
        if (ownSideWon)
        {
            Skyloftball::opponentForfeited = true;
        }
        else
        {
            Skyloftball::connectionLost = true;
        }
    }
    return true;
}

void OnlineMatch::sendMatchInput()
{
    // The match was given up to a silent server: nobody is left to read inputs.
    if (Skyloftball::connectionLost && !Skyloftball::matchResult.isSet())
    {
        return;
    }
    int32_t keys = 0;
    keys |= anyHeld({RuleKey::W, RuleKey::UP, RuleKey::I}) ? 1 : 0;
    keys |= anyHeld({RuleKey::S, RuleKey::DOWN, RuleKey::K}) ? 2 : 0;
    keys |= anyHeld({RuleKey::A, RuleKey::LEFT, RuleKey::J}) ? 4 : 0;
    keys |= anyHeld({RuleKey::D, RuleKey::RIGHT, RuleKey::L}) ? 8 : 0;

    auto& presses = Skyloftball::recentKeyPresses;
    zid::Input& input = *zid::Zid::input;
    for (size_t k = 0; k < PRESS_KEYS.size(); ++k)
    {
        if (input.isKeyJustPressed(rules::inputKey(PRESS_KEYS[k])))
        {
            // The numbers run on over the whole run, across matches; they wrap as the server's do.
            Skyloftball::keyPressNumber =
                static_cast<int32_t>(static_cast<uint32_t>(Skyloftball::keyPressNumber) + 1u);
            presses.push_back(link::KeyPress{Skyloftball::keyPressNumber, PRESS_LETTERS.substr(k, 1)});
            if (presses.size() > MAX_RECENT_PRESSES)
            {
                presses.erase(presses.begin());
            }
        }
    }
    const auto user = Skyloftball::name.load();
    send(builder.matchInput(sender(user), Skyloftball::currentMatchId, keys, presses));
}

void OnlineMatch::sendForfeit()
{
    const auto user = Skyloftball::name.load();
    const std::string_view text = builder.forfeit(sender(user), Skyloftball::currentMatchId);
    for (int32_t i = 0; i < FORFEIT_DATAGRAMS; ++i)
    {
        send(text);
    }
}

void OnlineResumeListener::changed(ChangeEvent&, zid::Actor*)
{
    Skyloftball::pause_ = false;
    Skyloftball::askedConfirmation = false;
    if (Skyloftball::forfeitButton != nullptr)
    {
        Skyloftball::forfeitButton->setText(u"Main Menu");
    }
}

void ForfeitListener::changed(ChangeEvent&, zid::Actor*)
{
    if (!Skyloftball::askedConfirmation)
    {
        Skyloftball::askedConfirmation = true;
        if (Skyloftball::forfeitButton != nullptr)
        {
            Skyloftball::forfeitButton->setText(u"Confirm Forfeit (loss)");
        }
        return;
    }
    Skyloftball::online = false;
    match.sendForfeit();
    if (OnlineClient* client = onlineClient())
    {
        client->updateMembership(Skyloftball::matchHost, true);
    }
    Skyloftball::changeScene(1);
}

void OnlineMatchEndListener::changed(ChangeEvent&, zid::Actor*)
{
    if (OnlineClient* client = onlineClient())
    {
        // A match that ended by a forfeit or by silence is decided already, or is settled by the
        // players' reports: the own seat given up now would make this player its loser.
        if (!Skyloftball::connectionLost && !Skyloftball::opponentForfeited)
        {
            client->updateMembership(Skyloftball::matchHost, true);
        }
        // After a silent server, the own report of the other player has to be stored first.
        client->readOnlineRecordAfterWrites(Skyloftball::currentMatchId);
        client->seeWinner();
    }
}

} // namespace skyloftball
