/*
 * Plays one match: held movement bits and queued presses go into the rules model once a step, and
 * the model's state comes out as JSON text. Between steps, input() only records what a side sent;
 * step() turns that into key sets, runs the model, collects its sounds and then tests for an
 * outcome. snapshot() empties the collected sounds, so a sound appears in at most one snapshot.
 * Once decision_ is set, step() only advances its counter, and resultText() works from the scores
 * copied at that moment.
 */
#include "match/LiveMatch.hpp"

#include <algorithm>
#include <charconv>

namespace skyloftball::server
{

using rules::KeySet;
using rules::RuleKey;

// resultText() puts these words into its JSON without escaping, so they must hold no quotes or
// backslashes.
const char* toString(EndReason reason)
{
    switch (reason)
    {
    case EndReason::Score:
        return "score";
    case EndReason::Forfeit:
        return "forfeit";
    case EndReason::Disconnect:
        return "disconnect";
    case EndReason::NoContest:
        return "no contest";
    }
    return "unknown";
}

namespace
{

// The meaning of a letter (0 to 7) and the key each side gives it.
constexpr std::array<RuleKey, 8> LEFT_SET = {RuleKey::W, RuleKey::A, RuleKey::S, RuleKey::D,
                                             RuleKey::Q, RuleKey::E, RuleKey::Z, RuleKey::C};
// Index for index the same meanings as LEFT_SET. meaning() returns that index, so both tables and
// its switch must change together: 'A' and 'J' both give 1, which is key A on the left and key J
// on the right.
constexpr std::array<RuleKey, 8> RIGHT_SET = {RuleKey::I, RuleKey::J, RuleKey::K, RuleKey::L,
                                              RuleKey::U, RuleKey::O, RuleKey::N, RuleKey::PERIOD};

// Matches upper case only; any other letter gives -1, which must be ruled out before the result
// indexes a key set.
int meaning(char letter) noexcept
{
    switch (letter)
    {
    case 'W':
    case 'I':
        return 0;
    case 'A':
    case 'J':
        return 1;
    case 'S':
    case 'K':
        return 2;
    case 'D':
    case 'L':
        return 3;
    case 'Q':
    case 'U':
        return 4;
    case 'E':
    case 'O':
        return 5;
    case 'Z':
    case 'N':
        return 6;
    case 'C':
    case '.':
        return 7;
    default:
        return -1;
    }
}

// Movement bits (1 up, 2 down, 4 left, 8 right) on a side's letters.
KeySet heldOf(int bits, bool leftSide) noexcept
{
    const auto& set = leftSide ? LEFT_SET : RIGHT_SET;
    KeySet k;
    if (bits & 1)
    {
        k.add(set[0]);
    }
    if (bits & 2)
    {
        k.add(set[2]);
    }
    if (bits & 4)
    {
        k.add(set[1]);
    }
    if (bits & 8)
    {
        k.add(set[3]);
    }
    return k;
}

// Null marks a sound that clients are not told about. step() filters on it, which is why
// snapshot() can measure the name without a null test.
const char* eventName(rules::SoundEvent e) noexcept
{
    switch (e)
    {
    case rules::SoundEvent::Catch:
        return "catch";
    case rules::SoundEvent::Toss:
        return "toss";
    case rules::SoundEvent::Cheer:
        return "goal";
    case rules::SoundEvent::Success:
        return "success";
    case rules::SoundEvent::Fail:
        return "fail";
    case rules::SoundEvent::Pause:
        return nullptr;
    }
    return nullptr;
}

// The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of room.
// to_chars writes no terminator, hence the append by range.
void put(std::string& out, int64_t v)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    (void)ec;
    out.append(digits, end);
}

// Gives the shortest text that reads back as the same float, with a point as the decimal sign
// whatever the locale.
void put(std::string& out, float v)
{
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    (void)ec;
    out.append(digits, end);
}

// Nothing is escaped, so a word must not contain quotes or backslashes.
void putWord(std::string& out, std::u16string_view word)
{
    out += '"';
    // Direction words are ASCII.
    for (char16_t c : word)
    {
        out += static_cast<char>(c);
    }
    out += '"';
}

} // namespace

LiveMatch::LiveMatch(const LiveMatchSetup& setup, int64_t seed) : setup_(setup), seed_(seed)
{
    model_.seed(seed);
    model_.setGame(setup.teamSize);
    // Kick-off: the frisbee lies with the starting side's back member.
    const rules::MemberId kicker = setup.startingPlayer == 1 ? model_.team1.front() : model_.team2.front();
    rules::Member& frisbee = model_.member(model_.frisbeePossesed);
    frisbee.x = frisbee.origX = model_.member(kicker).x;
    frisbee.y = frisbee.origY = model_.member(kicker).y;

    // Turns a model member id into its place in the snapshot's positions; members on neither team
    // keep -1. With two a side, team 1 gets 0 and 1, team 2 gets 2 and 3.
    index_.assign(model_.members.size(), -1);
    const int n = static_cast<int>(model_.team1.size());
    for (size_t i = 0; i < model_.team1.size(); ++i)
    {
        index_[static_cast<size_t>(model_.team1[i])] = static_cast<int>(i);
    }
    for (size_t j = 0; j < model_.team2.size(); ++j)
    {
        index_[static_cast<size_t>(model_.team2[j])] = n + static_cast<int>(j);
    }

    // Set once for the whole match; step() itself rewrites only the held and pressed keys.
    in_.scene = 15;
    in_.scoreLimit = setup.scoreLimit;
    in_.onlineMatchScoreLimit = setup.scoreLimit;
    in_.perHumanKeys = true;
    for (Side& s : sides_)
    {
        s.pending.reserve(4 * MAX_PRESSES);
    }
    // This capacity also serves as the limit on sounds kept between two snapshots: step() compares
    // against it.
    events_.reserve(64);
    snapshot_.reserve(MAX_SNAPSHOT + 64);
}

std::optional<int> LiveMatch::sideOf(AccountId account) const noexcept
{
    if (account == setup_.host)
    {
        return 0;
    }
    if (account == setup_.guest)
    {
        return 1;
    }
    return std::nullopt;
}

// Ids that are negative, too large or on neither team all give -1, so callers need not test an id
// first.
int LiveMatch::indexOf(rules::MemberId m) const noexcept
{
    if (m < 0 || static_cast<size_t>(m) >= index_.size())
    {
        return -1;
    }
    return index_[static_cast<size_t>(m)];
}

// Any datagram restarts the side's silence count, even one whose presses are all repeats. `side`
// must be 0 or 1, as it indexes sides_ unchecked.
void LiveMatch::input(int side, int keys, std::span<const Press> presses)
{
    Side& s = sides_[static_cast<size_t>(side)];
    s.keys = keys;
    s.began = true;
    s.lastInput = steps_;
    for (const Press& p : presses)
    {
        // lastApplied starts at 0, so press numbers have to start at 1 to be taken.
        if (p.number <= s.lastApplied)
        {
            continue;
        }
        // Keeps the queue sorted without duplicates: with 3 and 5 waiting, a late 4 goes between
        // them and a repeated 5 is skipped.
        auto at = std::lower_bound(s.pending.begin(), s.pending.end(), p.number,
                                   [](const Press& a, int64_t n) { return a.number < n; });
        if (at != s.pending.end() && at->number == p.number)
        {
            continue;
        }
        // A client that sends far more than a step can apply loses its newest presses.
        if (s.pending.size() >= 4 * MAX_PRESSES)
        {
            // The number is not marked as applied, so a repeat can still enter once the queue has
            // drained, unless a higher number was applied meanwhile.
            continue;
        }
        s.pending.insert(at, p);
    }
}

// The other team wins. As decidedHere_ is not set here and the next step() returns early, a
// forfeit brings no closing snapshot.
void LiveMatch::forfeit(int side)
{
    if (!decision_)
    {
        decide(side == 0 ? 2 : 1, EndReason::Forfeit);
    }
}

// Takes the longest run of waiting presses without a repeated meaning. With W, A, W numbered 1 to
// 3, this step gets W and A, lastApplied becomes 2 and the last W waits; so does everything behind
// it, which keeps number order.
KeySet LiveMatch::takePresses(Side& side, bool leftSide)
{
    const auto& set = leftSide ? LEFT_SET : RIGHT_SET;
    KeySet pressed;
    size_t taken = 0;
    // In number order; a second press of one meaning waits for the next step.
    for (; taken < side.pending.size(); ++taken)
    {
        const int m = meaning(side.pending[taken].letter);
        if (m < 0)
        {
            // An unknown letter still counts as taken, so it is removed with the others instead of
            // blocking the queue.
            continue;
        }
        if (pressed.has(set[static_cast<size_t>(m)]))
        {
            break;
        }
        pressed.add(set[static_cast<size_t>(m)]);
    }
    if (taken > 0)
    {
        side.lastApplied = side.pending[taken - 1].number;
        side.pending.erase(side.pending.begin(), side.pending.begin() + static_cast<ptrdiff_t>(taken));
    }
    return pressed;
}

// A side whose last input came at step 100 turns silent at step 700; a side that never sent
// anything is measured from the start of the match.
bool LiveMatch::silent(const Side& side) const noexcept
{
    return side.began ? steps_ - side.lastInput >= SILENCE_STEPS : steps_ >= FIRST_INPUT_STEPS;
}

// Overwrites without a test, so callers must check that no decision stands yet.
void LiveMatch::decide(int winningTeam, EndReason reason)
{
    decision_ = MatchDecision{winningTeam, reason, {model_.team1Score, model_.team2Score}};
}

void LiveMatch::step()
{
    ++steps_;
    decidedHere_ = false;
    if (decision_)
    {
        return;
    }
    // Both key sets are chosen before the model runs, so a change of total in this step moves the
    // players' keys only from the next one. On an odd total side 0 gets the right set and side 1
    // the left.
    for (int side = 0; side < 2; ++side)
    {
        const bool first = side == 0;
        // Team 1's human plays the left end while the total is even.
        const bool leftSide = first == model_.evenTotal();
        Side& s = sides_[static_cast<size_t>(side)];
        in_.humanHeld[static_cast<size_t>(side)] = heldOf(s.keys, leftSide);
        in_.humanPressed[static_cast<size_t>(side)] = takePresses(s, leftSide);
    }
    model_.twoPlayerGame(in_);
    for (const rules::SoundEntry& e : model_.sounds())
    {
        if (eventName(e.event) != nullptr && events_.size() < events_.capacity())
        {
            events_.push_back(e.event);
        }
    }

    const bool hostSilent = silent(sides_[0]);
    const bool guestSilent = silent(sides_[1]);
    // The order sets priority: a win on score beats silence in the same step, and silence of both
    // is tested before silence of one, or the host would lose a match that neither plays.
    if (const int won = model_.winner(); won != 0)
    {
        decide(won, EndReason::Score);
    }
    else if (hostSilent && guestSilent)
    {
        decide(0, EndReason::NoContest);
    }
    else if (hostSilent)
    {
        decide(2, EndReason::Disconnect);
    }
    else if (guestSilent)
    {
        decide(1, EndReason::Disconnect);
    }
    // Reached only if the match was undecided at the start of the step, so this is true for the
    // deciding step alone.
    decidedHere_ = decision_.has_value();
}

// The returned text is overwritten by the next call, so it must be sent or copied before then.
const std::string& LiveMatch::snapshot()
{
    const rules::MatchModel& m = model_;
    std::string& out = snapshot_;
    out.clear();
    out += "{\"game\":\"skyloftball\",\"match_id\":";
    put(out, setup_.match);
    out += ",\"positions\":[";
    bool comma = false;
    for (const auto* team : {&m.team1, &m.team2})
    {
        for (rules::MemberId id : *team)
        {
            if (comma)
            {
                out += ',';
            }
            comma = true;
            put(out, m.member(id).x);
            out += ',';
            put(out, m.member(id).y);
        }
    }
    out += "],\"frisbee\":[";
    const rules::Member* frisbee =
        m.frisbeePossesed != rules::NO_MEMBER ? &m.member(m.frisbeePossesed) : nullptr;
    put(out, frisbee != nullptr ? frisbee->x : 0.0f);
    out += ',';
    put(out, frisbee != nullptr ? frisbee->y : 0.0f);
    out += "],\"humans\":[";
    // A missing human is written as index 0, whereas holder and chosen below keep -1 for none.
    put(out, int64_t{std::max(0, indexOf(m.player))});
    out += ',';
    put(out, int64_t{std::max(0, indexOf(m.player2))});
    out += "],\"holder\":";
    put(out, int64_t{indexOf(m.playerWithFrisbee)});
    out += ",\"chosen\":";
    put(out, int64_t{indexOf(m.chosenPlayer)});
    out += ",\"scores\":[";
    put(out, int64_t{m.team1Score});
    out += ',';
    put(out, int64_t{m.team2Score});
    out += "],\"stall\":";
    put(out, int64_t{m.stallPhase ? m.secs : 0});
    // An arrow of 0 to 7, or -1 while none is in view (between two arrows, and outside a duel).
    out += ",\"randDir\":";
    put(out, int64_t{m.randDir >= 0 && m.randDir <= 7 ? m.randDir : -1});
    out += ",\"direction\":";
    putWord(out, rules::directionName(m.direction));
    out += ",\"stallDirs\":[";
    putWord(out, m.player != rules::NO_MEMBER ? rules::directionName(m.member(m.player).directionWhenActive)
                                              : u"");
    out += ',';
    putWord(out, m.player2 != rules::NO_MEMBER ? rules::directionName(m.member(m.player2).directionWhenActive)
                                               : u"");
    out += "],\"successful\":[";
    for (size_t i = 0; i < m.successfulPlayers.size(); ++i)
    {
        if (i != 0)
        {
            out += ',';
        }
        out += m.successfulPlayers[i] == m.player ? '1' : '2';
    }
    out += "],\"humansCanMove\":";
    out += m.humansSteered() ? "true" : "false";
    out += ",\"events\":[";
    // Room for the closing "]}" and each event's quoted name.
    bool first = true;
    for (rules::SoundEvent e : events_)
    {
        const char* name = eventName(e);
        // The 3 covers two quotes and a comma, the 2 below the closing "]}". "goal" needs 7, so it
        // fits while the text is at most 1426 bytes long.
        const size_t need = std::char_traits<char>::length(name) + 3;
        if (out.size() + need + 2 > MAX_SNAPSHOT)
        {
            break;
        }
        if (!first)
        {
            out += ',';
        }
        first = false;
        out += '"';
        out += name;
        out += '"';
    }
    out += "]}";
    // Also discards events that did not fit; they are not carried into the next snapshot.
    events_.clear();
    return out;
}

std::string LiveMatch::resultText() const
{
    if (!decision_ || decision_->winningTeam == 0)
    {
        return {};
    }
    std::string out = "{\"game\":\"skyloftball\",\"match_id\":";
    put(out, setup_.match);
    out += ",\"winningTeam\":";
    put(out, int64_t{decision_->winningTeam});
    out += ",\"scores\":[";
    put(out, int64_t{decision_->scores[0]});
    out += ',';
    put(out, int64_t{decision_->scores[1]});
    out += "],\"reason\":\"";
    out += toString(decision_->reason);
    out += "\"}";
    return out;
}

} // namespace skyloftball::server
