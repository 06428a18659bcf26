/*
 * Turns lobby signals and passing time into presences, countdowns and outgoing texts, with the
 * store deciding who belongs to a match. arrived() and tick() work alike: they look at the maps
 * under lock_, release it for store reads, take it again and look everything up afresh, then send
 * and call hooks after the final release. Store data enters a lobby through apply(), time through
 * advance(), and datagrams() writes what is due; these three change a Lobby in place and need
 * lock_ held.
 */
#include "match/Lobbies.hpp"

#include "utils/JsonStrict.hpp"

#include <charconv>
#include <exception>
#include <utility>

namespace skyloftball::server
{

namespace
{

using TimePoint = std::chrono::steady_clock::time_point;

void appendInteger(std::string& out, int64_t value)
{
    // The longest int64_t, -9223372036854775808, has 20 characters, so to_chars always has room
    // and its error code can be ignored. It writes no terminating zero, hence the append by range.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    out.append(digits, end);
}

// A JSON string: the picture identifiers are ours, but a stored one is never trusted to be plain.
void appendString(std::string& out, std::string_view text)
{
    zid::appendJsonQuoted(out, text, zid::JsonControlEscapes::numeric);
}

} // namespace

Lobbies::Lobbies(Store& store, Send send, StartHook start, Clock clock, VisitClock visitClock)
    : store_(store), send_(std::move(send)), start_(std::move(start)), clock_(std::move(clock)),
      visitClock_(std::move(visitClock))
{
}

Lobbies::~Lobbies() = default;

// Called with lock_ held in closeStarted(), refresh() and tick(), so a supplied clock must not
// call back into a method here that takes the lock.
TimePoint Lobbies::now() const
{
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

size_t Lobbies::open() const
{
    std::lock_guard<std::mutex> held(lock_);
    return lobbies_.size();
}

bool Lobbies::started(MatchId match) const
{
    std::lock_guard<std::mutex> held(lock_);
    return started_.contains(match);
}

bool Lobbies::touchStarted(MatchId match)
{
    const TimePoint at = now();
    std::lock_guard<std::mutex> held(lock_);
    auto s = started_.find(match);
    if (s == started_.end())
    {
        return false;
    }
    s->second = at;
    return true;
}

void Lobbies::closeStarted(MatchId match)
{
    // Erased and marked in one hold of the lock: in a gap between the two, arrived() would find
    // neither lobby nor mark and could open the lobby again.
    std::lock_guard<std::mutex> held(lock_);
    lobbies_.erase(match);
    started_[match] = now();
}

// Must run without lock_, which it takes itself after a failed write. arrived() has already set
// visitNoted, so success needs nothing more; a failure clears the flag and the member's next
// Connected or Input signal tries again.
void Lobbies::noteVisit(MatchId match, AccountId member)
{
    const int64_t at = visitClock_ ? visitClock_()
                                   : std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
    try
    {
        store_.write([&](Transaction& t) { t.noteLobbyVisit(match, member, at); });
        return;
    }
    catch (const std::exception&)
    {
    }
    std::lock_guard<std::mutex> held(lock_);
    auto it = lobbies_.find(match);
    if (it == lobbies_.end())
    {
        return;
    }
    for (Seat* seat : {&it->second.host, &it->second.guest})
    {
        if (seat->player.id == member)
        {
            seat->visitNoted = false;
        }
    }
}

bool Lobbies::present(MatchId match, AccountId account) const
{
    std::lock_guard<std::mutex> held(lock_);
    auto it = lobbies_.find(match);
    if (it == lobbies_.end() || account == 0)
    {
        return false;
    }
    const Lobby& lobby = it->second;
    return (lobby.host.player.id == account && lobby.host.present) ||
           (lobby.guest.player.id == account && lobby.guest.present);
}

Lobbies::Record Lobbies::read(MatchId match, AccountId asker)
{
    return store_.read(
        [&](Transaction& t)
        {
            Record r;
            // The answer depends on the asker: NotFound sets `deleted` for a stranger too, so it
            // means a deletion only when the host asks. `found` stays false, by which arrived()
            // turns a stranger away.
            const MatchInfoResult info = t.matchInfo(asker, match);
            if (info.outcome == Outcome::NotFound)
            {
                // The host is a member of its match for good: only a deletion (or no such match)
                // hides the match from it.
                r.deleted = true;
                return r;
            }
            if (info.outcome == Outcome::Ended)
            {
                // Ended before it started (its host left it on the web): the store tells no more.
                r.ended = true;
                return r;
            }
            const std::optional<Account> host = t.accountByName(info.info.host);
            if (!host)
            {
                return r;
            }
            r.found = true;
            r.host = LobbyPlayer{host->id, host->name};
            r.teamSize = info.info.teamSize;
            r.scoreLimit = info.info.scoreLimit;
            r.player1Starts = info.info.player1Starts;
            r.hostPicture = t.value(host->id, "picture").value_or(std::string(DEFAULT_PICTURE));
            // Asked from the host's side, so the answer is the guest even when the guest is the
            // asker. Without one, r.guest keeps id 0, an empty seat to apply().
            const NameResult other = t.otherMember(host->id, match);
            if (other.outcome == Outcome::Done)
            {
                if (std::optional<Account> guest = t.accountByName(other.name))
                {
                    r.guest = LobbyPlayer{guest->id, guest->name};
                    r.guestPicture = t.value(guest->id, "picture").value_or(std::string(DEFAULT_PICTURE));
                }
            }
            return r;
        });
}

// Sets `deleted` and `ended` but never clears them, so a later good record cannot make a stopped
// lobby count again. A record that found nothing changes lastRead alone.
void Lobbies::apply(Lobby& lobby, const Record& record, TimePoint at)
{
    lobby.lastRead = at;
    if (record.deleted)
    {
        lobby.deleted = true;
        lobby.countingSince.reset();
        return;
    }
    if (record.ended)
    {
        // An ended match names no guest any more; the lobby keeps what it knew.
        lobby.ended = true;
        lobby.countingSince.reset();
        return;
    }
    if (!record.found)
    {
        return;
    }
    lobby.host.player = record.host;
    lobby.host.picture = record.hostPicture;
    lobby.teamSize = record.teamSize;
    lobby.scoreLimit = record.scoreLimit;
    lobby.player1Starts = record.player1Starts;
    // Replacing the whole seat also drops the old guest's session, last text and visit flag. With
    // 55 frames left, a new guest brings the count back to 220.
    if (lobby.guest.player.id != record.guest.id)
    {
        // A guest who freed its seat on the web is no longer in this lobby; a new one starts absent.
        lobby.guest = Seat{};
        lobby.guest.player = record.guest;
        lobby.countingSince.reset();
    }
    lobby.guest.picture = record.guestPicture;
}

// Must be called without lock_. Each store read runs unlocked, so arrived() can go on meanwhile;
// the lobby may be gone afterwards, so it is looked up again and the record dropped if it is.
void Lobbies::refresh(const std::vector<std::pair<MatchId, AccountId>>& due)
{
    for (const auto& [match, host] : due)
    {
        Record record;
        try
        {
            record = read(match, host);
        }
        catch (const std::exception&)
        {
            // The store failed: the lobby goes on as it was and is read again at the next gap.
            continue;
        }
        std::lock_guard<std::mutex> held(lock_);
        auto it = lobbies_.find(match);
        if (it != lobbies_.end())
        {
            apply(it->second, record, now());
        }
    }
}

// Presences expire before the count is looked at, so a seat silent for too long stops the
// countdown in the same call instead of letting a match start without its player.
bool Lobbies::advance(Lobby& lobby, TimePoint at)
{
    for (Seat* seat : {&lobby.host, &lobby.guest})
    {
        if (seat->present && at - seat->lastSeen >= PRESENCE_LIMIT)
        {
            seat->present = false;
        }
    }
    const bool both = lobby.host.present && lobby.guest.present && lobby.guest.player.id != 0 &&
                      !lobby.deleted && !lobby.ended;
    if (!both)
    {
        lobby.countingSince.reset();
        return false;
    }
    if (!lobby.countingSince)
    {
        lobby.countingSince = at;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(at - *lobby.countingSince).count();
    // Derived from elapsed time, not counted per call, so uneven ticks cause no drift. After 1000
    // ms, 55 frames are gone and 165 left; at 3999 ms the division gives 219 and one is left; at
    // 4000 ms it gives 220 and the lobby is at zero.
    return COUNTDOWN_FRAMES - elapsed * FRAMES_PER_SECOND / 1000 <= 0;
}

void Lobbies::datagrams(Lobby& lobby, TimePoint at, std::vector<std::pair<uint64_t, std::string>>& out)
{
    std::optional<int> count;
    if (lobby.countingSince)
    {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(at - *lobby.countingSince).count();
        const int64_t left = COUNTDOWN_FRAMES - elapsed * FRAMES_PER_SECOND / 1000;
        // A late tick can pass zero: at 4100 ms, 4100 * 55 / 1000 gives 225 and `left` is -5, sent
        // as 0.
        count = static_cast<int>(left < 0 ? 0 : left);
    }
    for (int side = 0; side < 2; ++side)
    {
        Seat& seat = side == 0 ? lobby.host : lobby.guest;
        const Seat& other = side == 0 ? lobby.guest : lobby.host;
        if (!seat.present || seat.session == 0)
        {
            continue;
        }
        std::string told;
        // A key for comparison only. The countdown enters as a flag, not a value; otherwise every
        // falling frame would look like a change and get past SEND_GAP.
        told += other.present ? 'c' : '-';
        told += lobby.deleted ? 'd' : '-';
        told += count ? 'n' : '-';
        told += other.player.id != 0 ? other.picture : std::string();
        if (told == seat.told && at - seat.lastSent < SEND_GAP)
        {
            continue;
        }
        seat.told = told;
        seat.lastSent = at;
        std::string text = "{\"game\":\"skyloftball\",\"match_id\":";
        appendInteger(text, lobby.id);
        text += ",\"connected\":";
        text += other.present ? "true" : "false";
        if (other.player.id != 0)
        {
            text += ",\"profile_pic\":";
            appendString(text, other.picture);
        }
        if (count)
        {
            text += ",\"countdown\":";
            appendInteger(text, *count);
        }
        if (lobby.deleted)
        {
            text += ",\"deleted\":true";
        }
        text += '}';
        out.emplace_back(seat.session, std::move(text));
    }
}

void Lobbies::flush(std::vector<std::pair<uint64_t, std::string>>& out)
{
    if (send_)
    {
        for (const auto& [session, text] : out)
        {
            send_(session, text);
        }
    }
    out.clear();
}

// Two holds of the lock with a store read between them where needed. The first decides whether to
// read, the second acts; the first one's findings may be out of date by then.
void Lobbies::arrived(const LobbySignal& signal)
{
    const TimePoint at = now();
    bool known = false;
    AccountId host = 0;
    {
        std::lock_guard<std::mutex> held(lock_);
        if (auto s = started_.find(signal.match); s != started_.end())
        {
            // A live match's inputs keep its id remembered for as long as it plays.
            s->second = at;
            return;
        }
        auto it = lobbies_.find(signal.match);
        if (it != lobbies_.end())
        {
            const Lobby& lobby = it->second;
            host = lobby.host.player.id;
            known = signal.sender == host ||
                    (lobby.guest.player.id != 0 && signal.sender == lobby.guest.player.id);
        }
        if (!known)
        {
            // Refused at 0 ms, a sender is dropped without a store read at 999 ms and asked about
            // again at 1000 ms.
            auto refused = refused_.find({signal.match, signal.sender});
            if (refused != refused_.end() && at - refused->second < STORE_GAP)
            {
                return;
            }
        }
    }
    // An unknown lobby, or a sender the lobby does not know yet (a guest seated since): the store
    // says who the members are. The host's deletion word is checked there as well.
    const bool deletion = signal.what == LobbySignal::What::Deleted && known && signal.sender == host;
    std::optional<Record> record;
    if (!known || deletion)
    {
        try
        {
            record = read(signal.match, known ? host : signal.sender);
        }
        catch (const std::exception&)
        {
            return;
        }
        if (!known && !record->found)
        {
            // Not a member, or a match this sender can no longer see: nothing to do.
            std::lock_guard<std::mutex> held(lock_);
            refused_[{signal.match, signal.sender}] = at;
            return;
        }
    }

    std::vector<std::pair<uint64_t, std::string>> out;
    AccountId visitor = 0;
    {
        std::lock_guard<std::mutex> held(lock_);
        // tick() on another thread may have started the match during the store read; a lobby
        // opened now could start it a second time.
        if (started_.contains(signal.match))
        {
            return;
        }
        auto [it, added] = lobbies_.try_emplace(signal.match);
        Lobby& lobby = it->second;
        if (added)
        {
            lobby.id = signal.match;
        }
        if (record)
        {
            apply(lobby, *record, at);
        }
        lobby.lastHeard = at;
        Seat* seat = nullptr;
        if (signal.sender == lobby.host.player.id)
        {
            seat = &lobby.host;
        }
        else if (lobby.guest.player.id != 0 && signal.sender == lobby.guest.player.id)
        {
            seat = &lobby.guest;
        }
        // Happens, for instance, when tick() forgot the lobby between the two holds and
        // try_emplace made a blank one. What this call added is erased again, so no lobby without
        // a host stays behind.
        if (seat == nullptr)
        {
            refused_[{signal.match, signal.sender}] = at;
            if (added)
            {
                lobbies_.erase(it);
            }
            return;
        }
        refused_.erase({signal.match, signal.sender});
        switch (signal.what)
        {
        case LobbySignal::What::Connected:
        case LobbySignal::What::Input:
            seat->present = true;
            seat->lastSeen = at;
            seat->session = signal.session;
            // Set under the lock before the write, so two signals handled at the same time lead to
            // one store write, which follows after the lock is released.
            if (!seat->visitNoted)
            {
                seat->visitNoted = true;
                visitor = seat->player.id;
            }
            break;
        case LobbySignal::What::Left:
            seat->present = false;
            break;
        case LobbySignal::What::Deleted:
            break;
        }
        // The result can be ignored: countingSince stays set at zero, so the next tick() finds the
        // same zero and makes the start.
        advance(lobby, at);
        datagrams(lobby, at, out);
    }
    flush(out);
    if (visitor != 0)
    {
        noteVisit(signal.match, visitor);
    }
}

// Three stages: prune and pick the lobbies to read, advance them all, then confirm those at zero.
// The lock is released between stages because refresh() takes it, and lock_ is not recursive.
void Lobbies::tick()
{
    TimePoint at = now();
    std::vector<std::pair<MatchId, AccountId>> due;
    {
        std::lock_guard<std::mutex> held(lock_);
        std::erase_if(started_, [&](const auto& entry) { return at - entry.second >= STARTED_KEPT; });
        std::erase_if(refused_, [&](const auto& entry) { return at - entry.second >= STORE_GAP; });
        std::erase_if(lobbies_,
                      [&](const auto& entry) { return at - entry.second.lastHeard >= FORGET_AFTER; });
        for (auto& [id, lobby] : lobbies_)
        {
            if ((lobby.host.present || lobby.guest.present) && lobby.host.player.id != 0 &&
                at - lobby.lastRead >= STORE_GAP)
            {
                due.emplace_back(id, lobby.host.player.id);
            }
        }
    }
    refresh(due);

    std::vector<std::pair<MatchId, AccountId>> zero;
    std::vector<std::pair<uint64_t, std::string>> out;
    {
        std::lock_guard<std::mutex> held(lock_);
        at = now();
        for (auto& [id, lobby] : lobbies_)
        {
            if (advance(lobby, at))
            {
                zero.emplace_back(id, lobby.host.player.id);
            }
            else
            {
                datagrams(lobby, at, out);
            }
        }
    }
    flush(out);
    if (zero.empty())
    {
        return;
    }

    // A deletion or a drop on the web that came in the last moment still stops the start.
    refresh(zero);
    std::vector<LobbyStart> starts;
    {
        std::lock_guard<std::mutex> held(lock_);
        at = now();
        for (const auto& [id, host] : zero)
        {
            auto it = lobbies_.find(id);
            // Closed meanwhile by closeStarted() or by a tick() on another thread. Skipping it
            // keeps one countdown from calling the hook twice.
            if (it == lobbies_.end())
            {
                continue;
            }
            Lobby& lobby = it->second;
            // The second reading, a Left signal or plain silence may have ended the count since
            // the first pass; the lobby then stays open.
            if (!advance(lobby, at))
            {
                datagrams(lobby, at, out);
                continue;
            }
            // The last count reaches both, so a client that lost the earlier ones asks for the
            // name as well.
            for (Seat* seat : {&lobby.host, &lobby.guest})
            {
                // An empty `told` never equals the new key, which has at least three characters,
                // so datagrams() sends even within SEND_GAP.
                seat->told.clear();
                seat->lastSent = {};
            }
            datagrams(lobby, at, out);
            LobbyStart start;
            start.matchId = id;
            start.host = lobby.host.player;
            start.guest = lobby.guest.player;
            start.teamSize = lobby.teamSize;
            start.scoreLimit = lobby.scoreLimit;
            start.startingPlayer = lobby.player1Starts ? 1 : 2;
            starts.push_back(std::move(start));
            // The mark and the erase share one hold with the check above. `lobby` refers into the
            // map, so erasing comes after `start` is filled.
            started_[id] = at;
            lobbies_.erase(it);
        }
    }
    flush(out);
    if (start_)
    {
        for (const LobbyStart& start : starts)
        {
            start_(start);
        }
    }
}

} // namespace skyloftball::server
