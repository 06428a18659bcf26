#include "match/DatagramHandler.hpp"

#include "match/Announcements.hpp"
#include "match/NoticeRules.hpp"
#include "web/RequestBody.hpp"

#include <charconv>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>

namespace skyloftball::server
{

const char* toString(DatagramKind kind)
{
    switch (kind)
    {
    case DatagramKind::Presence:
        return "presence";
    case DatagramKind::MatchAnswer:
        return "match answer";
    case DatagramKind::NoticeRequest:
        return "notice request";
    case DatagramKind::BeatenAnnouncement:
        return "beaten announcement";
    case DatagramKind::NewLevelAnnouncement:
        return "new level announcement";
    case DatagramKind::MatchPlay:
        return "match play";
    case DatagramKind::Answer:
        return "answer";
    }
    return "unknown";
}

const char* toString(DropReason reason)
{
    switch (reason)
    {
    case DropReason::None:
        return "none";
    case DropReason::Malformed:
        return "malformed";
    case DropReason::WrongGame:
        return "wrong game";
    case DropReason::UnknownSender:
        return "unknown sender";
    case DropReason::LockedSender:
        return "locked sender";
    case DropReason::NameMismatch:
        return "name mismatch";
    case DropReason::Unrecognised:
        return "unrecognised";
    case DropReason::StoreFailed:
        return "store failed";
    }
    return "unknown";
}

namespace
{

constexpr std::string_view GAME = "skyloftball";

const BodyField* field(const RequestBody& body, std::string_view key, FieldForm form, bool& bad)
{
    const BodyField* f = body.find(key);
    if (f != nullptr && (f->form != form || f->unusable))
    {
        bad = true;
        return nullptr;
    }
    return f;
}

bool hasDuplicateKey(const RequestBody& body)
{
    const auto& fields = body.fields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        for (size_t j = i + 1; j < fields.size(); ++j)
        {
            if (fields[i].key == fields[j].key)
            {
                return true;
            }
        }
    }
    return false;
}

void appendInteger(std::string& out, int64_t value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    out.append(digits, end);
}

// {"game":"skyloftball",<key>:<number>,"<flag>":true} or without the number.
std::string answer(std::string_view flag, std::string_view numberKey = {}, int64_t number = 0)
{
    std::string out = "{\"game\":\"skyloftball\"";
    if (!numberKey.empty())
    {
        out += ",\"";
        out += numberKey;
        out += "\":";
        appendInteger(out, number);
    }
    out += ",\"";
    out += flag;
    out += "\":true}";
    return out;
}

// The sender's account when "lumcode" and "user" name one unlocked account; else the reason.
DropReason identify(Transaction& t, const SecretKey& key, const BodyField& lumcode, const BodyField& user,
                    AccountId& id)
{
    if (!isDigestHex(lumcode.text))
    {
        return DropReason::UnknownSender;
    }
    std::optional<Account> account = t.accountByKey(key.accountKey(lumcode.text));
    if (!account)
    {
        return DropReason::UnknownSender;
    }
    if (account->locked)
    {
        return DropReason::LockedSender;
    }
    if (account->name != user.text)
    {
        return DropReason::NameMismatch;
    }
    id = account->id;
    return DropReason::None;
}

bool isTrue(const BodyField* f)
{
    return f != nullptr && f->boolean;
}

// The answer key of a client's answer: the notices of the sender that it ends. Empty when the
// answer lacks the keys that name them.
std::string answerKeyOf(const RequestBody& body, const BodyField* level, const BodyField* matchId, bool& bad)
{
    const BodyField* beater = field(body, "beater", FieldForm::text, bad);
    const BodyField* achiever = field(body, "achiever", FieldForm::text, bad);
    if (bad)
    {
        return {};
    }
    if (isTrue(body.find("stop_beaten")))
    {
        return beater != nullptr && level != nullptr ? beatenAnswerKey(beater->text, level->integer)
                                                     : std::string();
    }
    if (isTrue(body.find("stop_hspl")))
    {
        return achiever != nullptr && level != nullptr ? newLevelAnswerKey(achiever->text, level->integer)
                                                       : std::string();
    }
    if (isTrue(body.find("okay")))
    {
        return matchId != nullptr ? okayAnswerKey(matchId->integer) : std::string();
    }
    if (isTrue(body.find("stop_notifications")))
    {
        return matchId != nullptr ? stopNotificationsAnswerKey(matchId->integer) : std::string();
    }
    return {};
}

// What a match-play datagram says of its sender's place in the lobby: "connected" (true or
// false), "deleted": true, or inputs ("keys"); none for anything else. A lobby key of the wrong
// type sets `bad`.
std::optional<LobbySignal::What> lobbySignalOf(const RequestBody& body, bool& bad)
{
    const BodyField* connected = field(body, "connected", FieldForm::boolean, bad);
    const BodyField* deleted = field(body, "deleted", FieldForm::boolean, bad);
    const BodyField* keys = field(body, "keys", FieldForm::integer, bad);
    if (bad)
    {
        return std::nullopt;
    }
    if (connected != nullptr)
    {
        return connected->boolean ? LobbySignal::What::Connected : LobbySignal::What::Left;
    }
    if (isTrue(deleted))
    {
        return LobbySignal::What::Deleted;
    }
    if (keys != nullptr)
    {
        return LobbySignal::What::Input;
    }
    return std::nullopt;
}

} // namespace

namespace
{

// A datagram read as far as it can be without the store: its fields, kind and answer key.
struct Reading
{
    DatagramResult result;
    std::optional<SplitPresses> split;
    std::optional<RequestBody> body;
    const BodyField* game = nullptr;
    const BodyField* lumcode = nullptr;
    const BodyField* user = nullptr;
    const BodyField* online = nullptr;
    const BodyField* coming = nullptr;
    const BodyField* addNotification = nullptr;
    const BodyField* checkBeaten = nullptr;
    const BodyField* newHspl = nullptr;
    const BodyField* matchId = nullptr;
    const BodyField* level = nullptr;
    const BodyField* keys = nullptr;
    const BodyField* forfeit = nullptr;
    std::string answerKey;
};

// Reads `text` into `r`; false when it is dropped already (the reason in r.result).
bool readDatagram(std::string_view text, Reading& r)
{
    DatagramResult& result = r.result;
    // An input's press list is the one member that is not flat.
    r.split = splitPresses(text);
    if (r.split)
    {
        r.body = RequestBody::parse(r.split->rest);
    }
    const std::optional<SplitPresses>& split = r.split;
    const std::optional<RequestBody>& body = r.body;
    if (!body || hasDuplicateKey(*body))
    {
        result.dropped = DropReason::Malformed;
        return false;
    }
    bool bad = false;
    r.game = field(*body, "game", FieldForm::text, bad);
    r.lumcode = field(*body, "lumcode", FieldForm::text, bad);
    r.user = field(*body, "user", FieldForm::text, bad);
    r.online = field(*body, "online", FieldForm::boolean, bad);
    r.coming = field(*body, "coming", FieldForm::boolean, bad);
    r.addNotification = field(*body, "add_notification", FieldForm::boolean, bad);
    r.checkBeaten = field(*body, "check_beaten", FieldForm::boolean, bad);
    r.newHspl = field(*body, "new_hspl", FieldForm::boolean, bad);
    r.matchId = field(*body, "match_id", FieldForm::integer, bad);
    r.level = field(*body, "level", FieldForm::integer, bad);
    r.keys = field(*body, "keys", FieldForm::integer, bad);
    r.forfeit = field(*body, "forfeit", FieldForm::boolean, bad);
    if (bad || r.game == nullptr || r.lumcode == nullptr || r.user == nullptr ||
        (r.keys != nullptr && (r.keys->integer < 0 || r.keys->integer > 15)) ||
        (split->present && r.keys == nullptr))
    {
        result.dropped = DropReason::Malformed;
        return false;
    }
    if (r.game->text != GAME)
    {
        result.dropped = DropReason::WrongGame;
        return false;
    }

    // The kind, by the key that only it carries; the client's own answers carry a stop or okay
    // flag next to keys that other kinds use, so they are told apart first.
    if (body->find("stop_beaten") || body->find("stop_hspl") || body->find("okay") ||
        body->find("stop_notifications"))
    {
        result.kind = DatagramKind::Answer;
    }
    else if (isTrue(r.online))
    {
        result.kind = DatagramKind::Presence;
    }
    else if (r.coming != nullptr)
    {
        result.kind = DatagramKind::MatchAnswer;
    }
    else if (isTrue(r.addNotification))
    {
        result.kind = DatagramKind::NoticeRequest;
    }
    else if (isTrue(r.checkBeaten))
    {
        result.kind = DatagramKind::BeatenAnnouncement;
    }
    else if (isTrue(r.newHspl))
    {
        result.kind = DatagramKind::NewLevelAnnouncement;
    }
    else if (r.matchId != nullptr)
    {
        result.kind = DatagramKind::MatchPlay;
    }
    else
    {
        result.dropped = DropReason::Unrecognised;
        return false;
    }

    if (result.kind == DatagramKind::Answer)
    {
        r.answerKey = answerKeyOf(*body, r.level, r.matchId, bad);
        if (bad)
        {
            result.dropped = DropReason::Malformed;
            return false;
        }
    }

    const bool needsMatch =
        result.kind == DatagramKind::MatchAnswer || result.kind == DatagramKind::NoticeRequest;
    if ((needsMatch && r.matchId == nullptr) || (result.kind == DatagramKind::BeatenAnnouncement &&
                                                 (r.level == nullptr || r.level->integer < 1 ||
                                                  r.level->integer > std::numeric_limits<int32_t>::max())))
    {
        result.dropped = DropReason::Malformed;
        return false;
    }
    return true;
}

// The match-play part of an identified datagram; false when a lobby key is of the wrong type.
bool readPlay(Reading& r)
{
    DatagramResult& result = r.result;
    result.match = r.matchId->integer;
    result.forfeit = isTrue(r.forfeit);
    if (r.keys != nullptr && !result.forfeit)
    {
        result.input = true;
        result.keys = static_cast<int>(r.keys->integer);
        result.presses = std::move(r.split->presses);
    }
    bool bad = false;
    result.lobby = lobbySignalOf(*r.body, bad);
    if (bad)
    {
        result.lobby.reset();
        result.dropped = DropReason::Malformed;
        return false;
    }
    return true;
}

bool namesIdentity(const Reading& r, std::string_view identity)
{
    const std::string_view lumcode = r.lumcode->text;
    const std::string_view user = r.user->text;
    return identity.size() == lumcode.size() + 1 + user.size() && identity.starts_with(lumcode) &&
           identity[lumcode.size()] == '\n' && identity.ends_with(user);
}

// What a dropped datagram leaves: nothing acknowledged, no notices to push.
void unacknowledged(DatagramResult& result)
{
    result.answer.clear();
    result.held.clear();
    result.queued.clear();
    result.endedKey.clear();
}

// The answer of an accepted datagram, for the kinds whose answer the store does not shape (a new
// level's names the level the store held, so its step writes it).
void acknowledge(Reading& r)
{
    DatagramResult& result = r.result;
    switch (result.kind)
    {
    case DatagramKind::Presence:
        result.answer = answer("online");
        break;
    case DatagramKind::MatchAnswer:
        result.answer = answer("okay", "match_id", r.matchId->integer);
        break;
    case DatagramKind::NoticeRequest:
        result.answer = answer("stop_notifications", "match_id", r.matchId->integer);
        break;
    case DatagramKind::BeatenAnnouncement:
        result.answer = answer("stop_beaten", "level", r.level->integer);
        break;
    default:
        break;
    }
}

// One read datagram's work in the store, by its kind: each step identifies the sender in the
// transaction that keeps what the kind keeps, and gives why the datagram is dropped (None: it is
// accepted). A store failure throws out of run().
class StoreWork
{
public:
    StoreWork(Store& store, const SecretKey& key, const DatagramHandler::Clock& clock, Reading& reading)
        : store_(store), key_(key), clock_(clock), reading_(reading), result_(reading.result)
    {
    }

    DropReason run()
    {
        switch (result_.kind)
        {
        case DatagramKind::MatchPlay:
            return matchPlay();
        case DatagramKind::Presence:
            return presence();
        case DatagramKind::Answer:
            return clientAnswer();
        case DatagramKind::BeatenAnnouncement:
            return beaten();
        case DatagramKind::NewLevelAnnouncement:
            return newLevel();
        case DatagramKind::MatchAnswer:
            return matchAnswer();
        case DatagramKind::NoticeRequest:
            return noticeRequest();
        }
        return result_.dropped;
    }

private:
    // Seconds since the epoch; the notices' stamps and their lifetime follow it.
    int64_t now() const
    {
        if (clock_)
        {
            return clock_();
        }
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    DropReason identified(Transaction& t)
    {
        return identify(t, key_, *reading_.lumcode, *reading_.user, result_.sender);
    }

    DropReason matchPlay()
    {
        const DropReason r = store_.read([&](Transaction& t) { return identified(t); });
        if (r == DropReason::None && !readPlay(reading_))
        {
            return DropReason::Malformed;
        }
        return r;
    }

    DropReason presence()
    {
        const int64_t at = now();
        return store_.read(
            [&](Transaction& t)
            {
                DropReason r = identified(t);
                if (r == DropReason::None)
                {
                    result_.held = t.heldNotices(result_.sender, at);
                }
                return r;
            });
    }

    // A client's own answer: it ends the sender's notices that its answer key names.
    DropReason clientAnswer()
    {
        const std::string& answerKey = reading_.answerKey;
        if (answerKey.empty())
        {
            return store_.read([&](Transaction& t) { return identified(t); });
        }
        const DropReason dropped = store_.write(
            [&](Transaction& t)
            {
                DropReason r = identified(t);
                if (r == DropReason::None)
                {
                    t.answerNotices(result_.sender, answerKey);
                }
                return r;
            });
        if (dropped == DropReason::None)
        {
            result_.endedKey = answerKey;
        }
        return dropped;
    }

    DropReason beaten()
    {
        const int64_t at = now();
        return store_.write(
            [&](Transaction& t)
            {
                DropReason r = identified(t);
                if (r == DropReason::None)
                {
                    holdNotices(
                        t, beatenNotices(t, result_.sender, reading_.user->text, reading_.level->integer, at),
                        result_.queued);
                }
                return r;
            });
    }

    DropReason newLevel()
    {
        int64_t hspl = 0;
        const int64_t at = now();
        const DropReason dropped = store_.write(
            [&](Transaction& t)
            {
                DropReason r = identified(t);
                if (r == DropReason::None)
                {
                    std::optional<std::string> v = t.value(result_.sender, "hspl");
                    if (v)
                    {
                        std::from_chars(v->data(), v->data() + v->size(), hspl);
                    }
                    holdNotices(t, newLevelNotices(t, result_.sender, reading_.user->text, at),
                                result_.queued);
                }
                return r;
            });
        if (dropped == DropReason::None)
        {
            result_.answer = answer("stop_hspl", "level", hspl);
        }
        return dropped;
    }

    DropReason matchAnswer()
    {
        const int64_t matchId = reading_.matchId->integer;
        return store_.write(
            [&](Transaction& t)
            {
                DropReason r = identified(t);
                // A refusal is kept as declined; a refusal that is no longer pending (answered
                // already, or never asked) leaves nothing to keep and is still acknowledged, or the
                // client would repeat it for ever.
                if (r == DropReason::None && !reading_.coming->boolean)
                {
                    // The game's "I'm busy" also declines on the web, which may come first: a
                    // request declined already is still answered (once while it is held).
                    const std::optional<AccountId> requester =
                        t.matchRequester(matchId, result_.sender, true);
                    t.declineMatchRequest(result_.sender, matchId);
                    if (requester)
                    {
                        holdNotices(t, busyNotices(t, result_.sender, *requester, matchId, now()),
                                    result_.queued);
                    }
                }
                return r;
            });
    }

    DropReason noticeRequest()
    {
        const int64_t matchId = reading_.matchId->integer;
        return store_.write(
            [&](Transaction& t)
            {
                DropReason r = identified(t);
                if (r != DropReason::None)
                {
                    return r;
                }
                // The request goes to the other member of the match; with no other member yet (or
                // an ended or deleted match) there is no one to ask and the client is told to stop
                // all the same.
                NameResult other = t.otherMember(result_.sender, matchId);
                if (other.outcome == Outcome::Done)
                {
                    if (std::optional<Account> to = t.accountByName(other.name))
                    {
                        t.addMatchRequest(matchId, result_.sender, to->id);
                        holdNotices(t, matchRequestNotices(t, result_.sender, to->id, matchId, now()),
                                    result_.queued);
                    }
                }
                return r;
            });
    }

    Store& store_;
    const SecretKey& key_;
    const DatagramHandler::Clock& clock_;
    Reading& reading_;
    DatagramResult& result_;
};

} // namespace

std::string DatagramHandler::identityOf(std::string_view lumcode, std::string_view user)
{
    std::string out;
    out.reserve(lumcode.size() + 1 + user.size());
    out.append(lumcode);
    out += '\n';
    out.append(user);
    return out;
}

std::optional<DatagramResult> DatagramHandler::knownPlay(std::string_view text, std::string_view identity,
                                                         AccountId account) const
{
    Reading reading;
    if (!readDatagram(text, reading) || reading.result.kind != DatagramKind::MatchPlay ||
        !namesIdentity(reading, identity))
    {
        return std::nullopt;
    }
    reading.result.sender = account;
    if (!readPlay(reading))
    {
        return std::nullopt;
    }
    reading.result.identity = identity;
    return std::move(reading.result);
}

DatagramResult DatagramHandler::handle(std::string_view text) const
{
    Reading reading;
    if (!readDatagram(text, reading))
    {
        return std::move(reading.result);
    }
    DatagramResult& result = reading.result;
    try
    {
        result.dropped = StoreWork(store_, key_, clock_, reading).run();
    }
    catch (const std::exception&)
    {
        // StoreError, or a fault of the store's driver: nothing acknowledged.
        result.dropped = DropReason::StoreFailed;
    }
    if (result.dropped != DropReason::None)
    {
        unacknowledged(result);
        return result;
    }
    result.identity = identityOf(reading.lumcode->text, reading.user->text);
    acknowledge(reading);
    return result;
}

} // namespace skyloftball::server
