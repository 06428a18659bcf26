/*
 * Decides which match and tournament notices are due, builds each as a line of JSON and stores it
 * through the caller's transaction. Two paths lead here: lobby signals and requests for a single
 * match, and a periodic sweep over the unplayed matches. On both, rule functions collect NewNotice
 * values, add() drops those whose recipient is unknown or has the flag off, and holdNotices()
 * stores the rest and lists the ones newly stored for pushing. Once keys make it harmless to meet
 * the same rule again. The sweep settles blocked matches first, then expired ones, and only then
 * looks at what is still unplayed.
 */
#include "match/NoticeRules.hpp"

#include "match/Announcements.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string_view>

namespace skyloftball::server
{

namespace
{

// Flags in NOTIFICATION_KINDS order.
constexpr size_t MATCH_FLAG = 1;              // "inapp_match"
constexpr size_t TOURNEY_FLAG = 3;            // "inapp_tourney"
constexpr size_t TOURNEY_WIN_FLAG = 9;        // "inapp_tourneywin"
constexpr size_t DEFAULT_WIN_MATCH_FLAG = 11; // "inapp_defaultwinmatch"
constexpr size_t DEFAULT_WIN_TOURNEY_FLAG = 13;

constexpr int64_t DAY = 24 * 3600;
// Stands where a winner's name would go in the "default_winner" value when nobody won.
constexpr std::string_view NO_CONTEST = "No Contest";
// The checked visits forgotten past this many (then each visitor costs one more write).
constexpr size_t VISITS_KEPT = 100'000;
// A member's lobby datagrams are looked at again after this many seconds: a new visit follows an
// absence at least this long.
constexpr int64_t RECHECK = 2;

// One notice datagram: a compact JSON object, keys in the order they are added.
class Text
{
public:
    // The object is opened with its first key already in place, so name() can put a comma before
    // every later key without checking whether it is the first.
    Text() : out_("{\"game\":\"skyloftball\"") {}

    Text& text(std::string_view key, std::string_view value)
    {
        name(key);
        appendQuoted(out_, value);
        return *this;
    }
    Text& number(std::string_view key, int64_t value)
    {
        name(key);
        out_ += std::to_string(value);
        return *this;
    }
    Text& flag(std::string_view key, bool value)
    {
        name(key);
        out_ += value ? "true" : "false";
        return *this;
    }
    Text& null(std::string_view key)
    {
        name(key);
        out_ += "null";
        return *this;
    }
    // Closes the object and moves the buffer out, so a Text yields its string once and must not be
    // added to afterwards.
    std::string done() { return std::move(out_) + "}"; }

private:
    void name(std::string_view key)
    {
        out_ += ',';
        appendQuoted(out_, key);
        out_ += ':';
    }
    std::string out_;
};

// Joins the parts with newlines: kind "warn_player", match 42 and rest "3 days" give
// "warn_player\n42\n3 days". An empty rest adds no trailing newline. Whatever goes into the key
// decides how often the notice can be made: a mark or round allows one for each, a timestamp
// allows a fresh one later.
std::string onceKey(std::string_view kind, int64_t a, std::string_view rest = {})
{
    std::string out(kind);
    out += '\n';
    out += std::to_string(a);
    if (!rest.empty())
    {
        out += '\n';
        out += rest;
    }
    return out;
}

// Blocking is directional in the store, so both directions are asked. An account is never blocked
// from itself, which lets a tournament's winner receive its own winner notice.
bool blockedEitherWay(Transaction& t, AccountId a, AccountId b)
{
    return a != b && (t.blocks(a, b) || t.blocks(b, a));
}

// An unknown account gives an empty name instead of failing, so a notice about it can still be
// written.
std::string nameOf(Transaction& t, AccountId account)
{
    return t.accountName(account).value_or(std::string());
}

// Adds a notice for `to` when its flag is on.
void add(Transaction& t, std::vector<NewNotice>& out, AccountId to, size_t flag, std::string once,
         std::string text, std::string answerKey, bool forMatch, int64_t now)
{
    // The name lookup serves as a check that the account exists, and it comes first so that flags
    // are read only for known accounts. `flag` is a position in the notification list, so the
    // constants above must move together with that list's order.
    if (!t.accountName(to) || !t.notifications(to)[flag])
    {
        return;
    }
    NewNotice n;
    n.recipient = to;
    n.onceKey = std::move(once);
    n.text = std::move(text);
    n.answerKey = std::move(answerKey);
    n.forMatch = forMatch;
    n.created = now;
    out.push_back(std::move(n));
}

bool independent(Transaction& t, MatchId match)
{
    return !t.tournamentMatch(match).has_value();
}

// The default-winner notice of `match` for both members.
void matchDefaultWinner(Transaction& t, std::vector<NewNotice>& out, MatchId match, AccountId host,
                        AccountId guest, std::optional<AccountId> winner, bool isIndependent, int64_t now)
{
    // The name is looked up once, outside the loop, because both members are told the same result;
    // only "user" and "match_order" differ between the two texts.
    const std::string winnerName = winner ? nameOf(t, *winner) : std::string(NO_CONTEST);
    for (AccountId to : {host, guest})
    {
        add(t, out, to, DEFAULT_WIN_MATCH_FLAG, onceKey("default_winner", match),
            Text()
                .text("user", nameOf(t, to))
                .number("match_id", match)
                .number("match_order", t.matchOrder(to, match))
                .flag("independent_match", isIndependent)
                .text("default_winner", winnerName)
                .done(),
            {}, true, now);
    }
}

// The blocked-match notice of `match` for both members; the match is decided already.
void blockedMatch(Transaction& t, std::vector<NewNotice>& out, MatchId match, AccountId host, AccountId guest,
                  MatchId tournament, bool tourneyEnded, int64_t now)
{
    // Runs once from each side, so `to` is always the one being told and byYou means the
    // recipient's own block. With host 7 blocking guest 9, the text for 7 has "blocked_by_you"
    // true and the text for 9 has it false.
    for (auto [to, other] : {std::pair{host, guest}, std::pair{guest, host}})
    {
        const bool byYou = t.blocks(to, other);
        const bool byThem = t.blocks(other, to);
        const char* outcome = byYou && byThem ? "no_contest" : byYou ? "lost" : "won";
        Text text;
        text.text("user", nameOf(t, to))
            .number("match_id", match)
            .text("blocked_match", outcome)
            .text("blocked_opponent", nameOf(t, other))
            .flag("blocked_by_you", byYou)
            .flag("blocked_each_other", byYou && byThem)
            .flag("independent_match", tournament == 0)
            .flag("tourney_ended", tourneyEnded);
        // A tournament id of 0 marks an independent match. Both keys are written either way, with
        // null for the one that does not apply, so the object has the same keys in both cases.
        if (tournament == 0)
        {
            text.number("match_order", t.matchOrder(to, match)).null("tourney_id");
        }
        else
        {
            text.null("match_order").number("tourney_id", tournament);
        }
        // Uses add() directly with no blocked-pair test, unlike the other notices between two
        // players: here the block is the very thing being reported.
        add(t, out, to, tournament == 0 ? MATCH_FLAG : TOURNEY_FLAG, onceKey("blocked_match", match),
            text.done(), {}, true, now);
    }
}

// The one who blocks forfeits: if only host 7 blocks guest 9, the winner is 9. Callers must have
// found at least one block first, since with neither flag set this would name the host.
std::optional<AccountId> blockWinner(bool hostBlocks, bool guestBlocks, AccountId host, AccountId guest)
{
    if (hostBlocks && guestBlocks)
    {
        return std::nullopt;
    }
    return hostBlocks ? guest : host;
}

// Decides the unplayed matches between a blocked pair, independent ones and those of the trees.
void blockedPass(Transaction& t, Tournaments& tournaments, int64_t now, std::vector<NewNotice>& out)
{
    for (const SeatedMatch& m : t.seatedMatches(now))
    {
        const bool hostBlocks = t.blocks(m.host, m.guest);
        const bool guestBlocks = t.blocks(m.guest, m.host);
        if (!hostBlocks && !guestBlocks)
        {
            continue;
        }
        // The notice depends on the result really being recorded, so a match the store declines to
        // decide here produces no message claiming that it was.
        if (t.recordMatchResult(m.id, blockWinner(hostBlocks, guestBlocks, m.host, m.guest)) == Outcome::Done)
        {
            blockedMatch(t, out, m.id, m.host, m.guest, 0, false, now);
        }
    }
    // A decision may pair the next round at once, perhaps between another blocked pair.
    for (bool decided = true; decided;)
    {
        decided = false;
        for (MatchId id : t.unplayedTournamentMatches(now))
        {
            const std::optional<TournamentMatch> m = t.tournamentMatch(id);
            // The listed id is looked up again, and a match that is gone, ended or already decided
            // is passed over, so no match is decided twice.
            if (!m || m->ended || m->decided)
            {
                continue;
            }
            const bool hostBlocks = t.blocks(m->host, m->guest);
            const bool guestBlocks = t.blocks(m->guest, m->host);
            if (!hostBlocks && !guestBlocks)
            {
                continue;
            }
            const std::optional<TournamentInfo> info = t.tournamentInfo(m->tournament);
            // The last round is the one whose number reaches the bracket count: with 3 brackets,
            // round 3 is the final and round 2 is not. Without tournament info the match is
            // treated as an ordinary round.
            const bool final = info && m->round >= info->brackets;
            // A final between a blocked pair crowns nobody: the tournament ends in no contest.
            const std::optional<AccountId> winner =
                final ? std::nullopt : blockWinner(hostBlocks, guestBlocks, m->host, m->guest);
            const TournamentEvents events = tournaments.matchDecided(t, id, winner, now);
            blockedMatch(t, out, id, m->host, m->guest, m->tournament, final, now);
            // Passing false for expiry keeps default wins and no-contests among these events from
            // making default-winner notices, as the blocked-match notice has just told both
            // members. Pairings, default advances and a tournament win still give theirs.
            std::vector<NewNotice> more = tournamentNotices(t, events, false, now);
            std::move(more.begin(), more.end(), std::back_inserter(out));
            // Leaves the inner loop after a single decision and fetches the list again, because
            // the decision may have changed which matches are unplayed. The outer loop ends on the
            // first full pass that finds no blocked pair, so each decision has to take its match
            // out of the undecided ones.
            decided = true;
            break;
        }
    }
}

void independentExpiry(Transaction& t, int64_t now, std::vector<NewNotice>& out)
{
    for (const SeatedMatch& m : t.seatedMatches(now))
    {
        if (now - m.seatedAt < Tournaments::EXPIRY)
        {
            continue;
        }
        // Exactly one visitor wins by having turned up. With none or with both there is no basis
        // for choosing, so the result is recorded without a winner.
        const std::vector<AccountId> came = t.lobbyVisitors(m.id);
        const std::optional<AccountId> winner =
            came.size() == 1 ? std::optional<AccountId>(came[0]) : std::nullopt;
        if (t.recordMatchResult(m.id, winner) == Outcome::Done)
        {
            matchDefaultWinner(t, out, m.id, m.host, m.guest, winner, true, now);
        }
    }
}

void warn(Transaction& t, std::vector<NewNotice>& out, MatchId match, AccountId host, AccountId guest,
          int64_t expires, bool isIndependent, int64_t now)
{
    // Seconds until expiry choose the mark: 200000 left lies between one and three days and gives
    // "3 days", 80000 gives "1 day". At zero or less there is nothing to warn of, and beyond
    // 259200 it is too early.
    const int64_t left = expires - now;
    if (left <= 0 || left > 3 * DAY)
    {
        return;
    }
    // A sweep that missed the 3-day mark (the server was down) sends only the nearer one.
    const std::string_view days = left <= DAY ? "1 day" : "3 days";
    const std::vector<AccountId> came = t.lobbyVisitors(match);
    for (AccountId to : {host, guest})
    {
        if (std::find(came.begin(), came.end(), to) != came.end())
        {
            continue;
        }
        // The mark is part of the once key, so sweeps a minute apart give a member one warning per
        // mark, while the 1-day warning still goes out after the 3-day one.
        add(t, out, to, MATCH_FLAG, onceKey("warn_player", match, days),
            Text()
                .text("user", nameOf(t, to))
                .number("match_id", match)
                .number("match_order", t.matchOrder(to, match))
                .text("days_left", days)
                .flag("independent_match", isIndependent)
                .flag("warn_player", true)
                .done(),
            {}, true, now);
    }
}

void opponent(Transaction& t, std::vector<NewNotice>& out, MatchId tournament, MatchId match, AccountId to,
              AccountId other, int64_t now)
{
    if (blockedEitherWay(t, to, other))
    {
        return;
    }
    // Keyed by the match alone, so a pairing reported by an event and found again by a later sweep
    // is held once for each player.
    add(t, out, to, TOURNEY_FLAG, onceKey("opponent", match),
        Text()
            .text("user", nameOf(t, to))
            .number("tourney_id", tournament)
            .text("opponent", nameOf(t, other))
            .done(),
        {}, false, now);
}

// Warnings for every unplayed match, and opponent notices for every pairing (those whose
// pairing went by without events, such as the web's last entry, are found here).
void unplayedPass(Transaction& t, int64_t now, std::vector<NewNotice>& out)
{
    // Independent matches count their time from being seated, tournament matches from being
    // paired; both then go through the same warning rule.
    for (const SeatedMatch& m : t.seatedMatches(now))
    {
        warn(t, out, m.id, m.host, m.guest, m.seatedAt + Tournaments::EXPIRY, true, now);
    }
    for (MatchId id : t.unplayedTournamentMatches(now))
    {
        const std::optional<TournamentMatch> m = t.tournamentMatch(id);
        if (!m || m->ended || m->decided)
        {
            continue;
        }
        opponent(t, out, m->tournament, id, m->host, m->guest, now);
        opponent(t, out, m->tournament, id, m->guest, m->host, now);
        warn(t, out, id, m->host, m->guest, m->pairedAt + Tournaments::EXPIRY, false, now);
    }
}

// Finishes the held match requests of `match` for `to`; gives their ids.
std::vector<int64_t> withdrawRequests(Transaction& t, AccountId to, MatchId match, int64_t now)
{
    std::vector<int64_t> ids;
    const std::string key = stopNotificationsAnswerKey(match);
    for (const HeldNotice& n : t.heldNotices(to, now))
    {
        // The key test comes first so that only this match's requests are finished, and an id is
        // returned only if finishNotice reports success. The caller therefore lists as withdrawn
        // just what was really taken back.
        if (n.answerKey == key && t.finishNotice(to, n.id))
        {
            ids.push_back(n.id);
        }
    }
    return ids;
}

int64_t systemNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::vector<NewNotice> matchRequestNotices(Transaction& t, AccountId requester, AccountId to, MatchId match,
                                           int64_t now)
{
    std::vector<NewNotice> out;
    if (requester == to || blockedEitherWay(t, requester, to))
    {
        return out;
    }
    // One request at a time: the requester's client repeats it until told to stop.
    const std::string answer = stopNotificationsAnswerKey(match);
    for (const HeldNotice& n : t.heldNotices(to, now))
    {
        if (n.answerKey == answer)
        {
            return out;
        }
    }
    // The time in the once key lets the requester ask again after an earlier request has been
    // finished; a key without it would allow a single request per match for good. Repeats while
    // one is held are stopped by the loop above.
    add(t, out, to, MATCH_FLAG,
        onceKey("match_request", match, std::to_string(requester) + "\n" + std::to_string(now)),
        Text()
            .text("user", nameOf(t, requester))
            .flag("add_notification", true)
            .number("match_id", match)
            .number("match_order", t.matchOrder(to, match))
            .flag("independent_match", independent(t, match))
            .done(),
        answer, true, now);
    return out;
}

std::vector<NewNotice> busyNotices(Transaction& t, AccountId answerer, AccountId requester, MatchId match,
                                   int64_t now)
{
    std::vector<NewNotice> out;
    if (answerer == requester || blockedEitherWay(t, answerer, requester))
    {
        return out;
    }
    // One at a time: the answer is repeated until the server's "okay" reaches its sender.
    const std::string answer = okayAnswerKey(match);
    for (const HeldNotice& n : t.heldNotices(requester, now))
    {
        // A "coming": true notice for the same match carries the same answer key, so the text has
        // to tell them apart; a held "coming": true must not hide a busy answer. The search relies
        // on Text writing no space after the colon.
        if (n.answerKey == answer && n.text.find("\"coming\":false") != std::string::npos)
        {
            return out;
        }
    }
    // As with requests, the time in the key allows a new busy answer once the earlier one is
    // finished. The word "false" keeps the key apart from that of the "coming": true notice, which
    // has no time and so is made once per visitor and match.
    add(t, out, requester, MATCH_FLAG,
        onceKey("coming", match, std::to_string(answerer) + "\nfalse\n" + std::to_string(now)),
        Text().text("user", nameOf(t, answerer)).flag("coming", false).number("match_id", match).done(),
        answer, true, now);
    return out;
}

std::vector<NewNotice> tournamentNotices(Transaction& t, const TournamentEvents& events, bool expiry,
                                         int64_t now)
{
    std::vector<NewNotice> out;
    for (const TournamentEvent& e : events)
    {
        switch (e.kind)
        {
        case TournamentEventKind::Paired:
            opponent(t, out, e.tournament, e.match, e.player, e.opponent, now);
            break;
        case TournamentEventKind::Advanced:
            // Only a player who moved on without playing is told. The round is in the once key, so
            // advancing by default in rounds 1 and 2 of one tournament gives two notices.
            if (e.byDefault)
            {
                add(t, out, e.player, TOURNEY_FLAG,
                    onceKey("bracket_advance", e.tournament, std::to_string(e.round)),
                    Text()
                        .text("user", nameOf(t, e.player))
                        .number("tourney_id", e.tournament)
                        .flag("tourney_match_bracket_advance", true)
                        .done(),
                    {}, false, now);
            }
            break;
        case TournamentEventKind::DefaultWin:
        case TournamentEventKind::NoContest:
        {
            // Outside expiry these events come from decisions that are announced elsewhere, such
            // as a blocked match, so they make nothing here.
            if (!expiry)
            {
                break;
            }
            const std::optional<TournamentMatch> m = t.tournamentMatch(e.match);
            if (!m)
            {
                break;
            }
            const std::optional<AccountId> winner =
                e.kind == TournamentEventKind::DefaultWin ? std::optional<AccountId>(e.player) : std::nullopt;
            matchDefaultWinner(t, out, e.match, m->host, m->guest, winner, false, now);
            const std::optional<TournamentInfo> info = t.tournamentInfo(e.tournament);
            // Both members have been told about the match by now; the tournament-wide notice
            // follows only when that match was the final, for example round 3 of 3.
            if (!info || m->round < info->brackets)
            {
                break;
            }
            const std::string winnerName = winner ? nameOf(t, *winner) : std::string(NO_CONTEST);
            for (AccountId to : {m->host, m->guest})
            {
                add(t, out, to, DEFAULT_WIN_TOURNEY_FLAG, onceKey("default_winner", e.tournament),
                    Text()
                        .text("user", nameOf(t, to))
                        .number("tourney_id", e.tournament)
                        .text("default_winner", winnerName)
                        .done(),
                    {}, false, now);
            }
            break;
        }
        case TournamentEventKind::Won:
        {
            const std::string winnerName = nameOf(t, e.player);
            for (const TournamentPlace& p : t.tournamentPlaces(e.tournament))
            {
                // Entrants who block the winner, or are blocked by the winner, are left out. The
                // winner passes this test and is told as well.
                if (blockedEitherWay(t, p.account, e.player))
                {
                    continue;
                }
                add(t, out, p.account, TOURNEY_WIN_FLAG, onceKey("winner", e.tournament),
                    Text()
                        .text("user", nameOf(t, p.account))
                        .number("tourney_id", e.tournament)
                        .text("winner", winnerName)
                        .done(),
                    {}, false, now);
            }
            break;
        }
        case TournamentEventKind::EndedWithoutWinner:
            break;
        }
    }
    return out;
}

void holdNotices(Transaction& t, std::vector<NewNotice> notices, std::vector<QueuedNotice>& queued)
{
    for (NewNotice& n : notices)
    {
        // No id means that nothing new was stored, and such a notice is not pushed. The strings
        // are moved out only after addNotice has had the whole notice.
        if (std::optional<int64_t> id = t.addNotice(n))
        {
            queued.push_back(QueuedNotice{
                n.recipient, HeldNotice{*id, std::move(n.text), std::move(n.answerKey), n.forMatch, false}});
        }
    }
}

// --- the lobby ------------------------------------------------------------------------------

LobbyNotices::LobbyNotices(Store& store, Present present, Clock clock)
    : store_(store), present_(std::move(present)), clock_(std::move(clock))
{
}

int64_t LobbyNotices::now() const
{
    return clock_ ? clock_() : systemNow();
}

void LobbyNotices::arrived(MatchId match, AccountId sender, LobbySignal::What what, DatagramResult& into)
{
    if (what == LobbySignal::What::Connected)
    {
        const int64_t at = now();
        {
            std::lock_guard<std::mutex> held(lock_);
            auto last = checked_.find({match, sender});
            // A visit checked at second 100 makes a datagram at 101 return here, while one at 102
            // goes on to the store. The lock is released before the write, so a slow store does
            // not hold up other members' signals.
            if (last != checked_.end() && at - last->second < RECHECK)
            {
                return;
            }
        }
        std::vector<QueuedNotice> queued;
        try
        {
            store_.write(
                [&](Transaction& t)
                {
                    // The lobby may have noted the visit already; the notice's once key keeps it
                    // to the first visit that finds the request open.
                    const Outcome visit = t.noteLobbyVisit(match, sender, at);
                    if (visit != Outcome::Done && visit != Outcome::Unchanged)
                    {
                        return;
                    }
                    const std::optional<AccountId> requester = t.matchRequester(match, sender, false);
                    // Nothing is sent when there is no request to answer, when the sender made it,
                    // when the requester is already in the lobby to see the arrival, or when the
                    // two are blocked. Without a present_ function the requester counts as absent.
                    if (!requester || *requester == sender || (present_ && present_(match, *requester)) ||
                        blockedEitherWay(t, sender, *requester))
                    {
                        return;
                    }
                    std::vector<NewNotice> out;
                    add(t, out, *requester, MATCH_FLAG,
                        onceKey("coming", match, std::to_string(sender) + "\ntrue"),
                        Text()
                            .text("user", nameOf(t, sender))
                            .flag("coming", true)
                            .number("match_id", match)
                            .done(),
                        okayAnswerKey(match), true, at);
                    holdNotices(t, std::move(out), queued);
                });
        }
        catch (const std::exception&)
        {
            // Returning here skips both the hand-over of `queued` and the checked_ entry. Nothing
            // is pushed for a write that failed, and the member's next datagram is not held back
            // by the recheck interval.
            return;
        }
        std::move(queued.begin(), queued.end(), std::back_inserter(into.queued));
        std::lock_guard<std::mutex> held(lock_);
        // Dropping the whole map keeps its size bounded without tracking ages. Entries only save
        // writes, so losing them cannot cause a second notice.
        if (checked_.size() >= VISITS_KEPT)
        {
            checked_.clear();
        }
        checked_[{match, sender}] = at;
    }
    else if (what == LobbySignal::What::Left)
    {
        const int64_t at = now();
        try
        {
            store_.write(
                [&](Transaction& t)
                {
                    // The leaving member is the requester, so its request is held for the other
                    // member. That member is known only by name here and has to be resolved to an
                    // account id first.
                    const NameResult other = t.otherMember(sender, match);
                    if (other.outcome != Outcome::Done)
                    {
                        return;
                    }
                    const std::optional<Account> to = t.accountByName(other.name);
                    if (!to)
                    {
                        return;
                    }
                    for (int64_t id : withdrawRequests(t, to->id, match, at))
                    {
                        into.withdrawn.emplace_back(to->id, id);
                    }
                });
        }
        catch (const std::exception&)
        {
            // Ids may have been listed before the write failed; they are dropped so that no notice
            // is reported as withdrawn while it is still held.
            into.withdrawn.clear();
        }
    }
}

// --- the sweep ------------------------------------------------------------------------------

NoticeSweep::NoticeSweep(Store& store, Tournaments& tournaments, Clock clock, Deliver deliver, Log log)
    : store_(store), tournaments_(tournaments), clock_(std::move(clock)), deliver_(std::move(deliver)),
      log_(std::move(log))
{
}

NoticeSweep::~NoticeSweep()
{
    // Joins the thread before the members it uses are destroyed; destroying a joinable std::thread
    // would end the process.
    stop();
}

std::vector<QueuedNotice> NoticeSweep::run()
{
    return run(clock_ ? clock_() : systemNow());
}

std::vector<QueuedNotice> NoticeSweep::run(int64_t now)
{
    std::vector<QueuedNotice> queued;
    store_.write(
        [&](Transaction& t)
        {
            queued.clear();
            std::vector<NewNotice> out;
            // The order matters. Blocked pairs are settled before expiry can hand them a default
            // winner, and warnings come last so that they cover only matches still open, including
            // pairings the earlier steps created. One `now` for all the steps keeps their time
            // limits consistent.
            blockedPass(t, tournaments_, now, out);
            independentExpiry(t, now, out);
            std::vector<NewNotice> more = tournamentNotices(t, tournaments_.expire(t, now), true, now);
            std::move(more.begin(), more.end(), std::back_inserter(out));
            unplayedPass(t, now, out);
            holdNotices(t, std::move(out), queued);
        });
    // Delivery waits until the write has returned, so only notices that are really held get
    // pushed, and the store's transaction is not kept open meanwhile.
    if (deliver_ && !queued.empty())
    {
        deliver_(queued);
    }
    return queued;
}

void NoticeSweep::start()
{
    std::lock_guard<std::mutex> held(lock_);
    // A thread not yet joined means the sweep was already started, so a second call does nothing.
    // After stop() has joined it, start() can begin again, which is why stopping_ is reset.
    if (thread_.joinable())
    {
        return;
    }
    stopping_ = false;
    thread_ = std::thread(
        [this]
        {
            std::unique_lock<std::mutex> waiting(lock_);
            while (!stopping_)
            {
                // The lock is given up during the pass so that stop() can set the flag at once,
                // though it still waits for that pass to finish.
                waiting.unlock();
                try
                {
                    run();
                }
                catch (const std::exception& e)
                {
                    if (log_)
                    {
                        log_(std::string("The notice sweep failed: ") + e.what());
                    }
                }
                waiting.lock();
                // The predicate is tested under the lock before sleeping, so a stop requested
                // during the pass is noticed right away instead of after a full PERIOD.
                wake_.wait_for(waiting, PERIOD, [this] { return stopping_; });
            }
        });
}

void NoticeSweep::stop()
{
    {
        // The lock covers only the flag. Holding it across join() would deadlock, since the thread
        // has to take it again before it can see the flag and leave its loop. For the same reason
        // of waiting on itself, the deliver and log callbacks must not call stop() from the
        // sweep's thread.
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
    {
        thread_.join();
    }
}

} // namespace skyloftball::server
