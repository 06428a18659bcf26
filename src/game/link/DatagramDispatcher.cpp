/*
 * Turns one datagram of bytes into changes of the shared link state and, for some repeated
 * notices, into an answer sent back. The bytes are decoded and parsed into a tree, which passes
 * through the steps of handle(); the helpers below read its members and throw
 * zid::SerializationException on a missing or mistyped one, and dispatch() catches that. Notices
 * are gathered by Record into a NoticeRecord and offered to the state, whose result decides
 * whether a stop or an okay goes out. Snapshots and results share ownership of the tree, so it can
 * outlive the call.
 */
#include "game/link/DatagramDispatcher.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/JsonValue.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <limits>
#include <memory>

namespace skyloftball::link
{

namespace
{

// Gives a view into the caller's text, which must outlive it. A text of blanks alone ends with
// start equal to end and gives an empty view.
std::u16string_view trimmed(std::u16string_view text)
{
    // Blanks and control characters at both ends go, as a plain trim removes them.
    size_t start = 0;
    size_t end = text.size();
    while (start < end && text[start] <= u' ')
    {
        ++start;
    }
    while (end > start && text[end - 1] <= u' ')
    {
        --end;
    }
    return text.substr(start, end - start);
}

// The member of `object` named exactly `name` (the first when it repeats), or none.
const zid::JsonValue* member(const zid::JsonValue& object, std::u16string_view name)
{
    for (const zid::JsonValue* child = object.child; child != nullptr; child = child->next)
    {
        if (child->name_ && *child->name_ == name)
        {
            return child;
        }
    }
    return nullptr;
}

bool has(const zid::JsonValue& object, std::u16string_view name)
{
    return member(object, name) != nullptr;
}

const zid::JsonValue& required(const zid::JsonValue& object, std::u16string_view name)
{
    const zid::JsonValue* found = member(object, name);
    if (found == nullptr)
    {
        throw zid::SerializationException(u"Member \"" + std::u16string(name) + u"\" is missing.");
    }
    return *found;
}

[[noreturn]] void wrongType(std::u16string_view name, std::u16string_view kind)
{
    throw zid::SerializationException(u"Member \"" + std::u16string(name) + u"\" is not " +
                                      std::u16string(kind) + u".");
}

bool readBoolean(const zid::JsonValue& object, std::u16string_view name)
{
    const zid::JsonValue& value = required(object, name);
    if (!value.isBoolean())
    {
        wrongType(name, u"a boolean");
    }
    return value.asBoolean();
}

int64_t readLong(const zid::JsonValue& object, std::u16string_view name)
{
    const zid::JsonValue& value = required(object, name);
    if (!value.isLong())
    {
        wrongType(name, u"a 64-bit integer");
    }
    return value.asLong();
}

int32_t readInt(const zid::JsonValue& object, std::u16string_view name)
{
    const zid::JsonValue& value = required(object, name);
    // The value is read as 64 bits and range-checked before the cast, so 2147483648 is a failure
    // and not a wrapped -2147483648.
    if (!value.isLong() || value.asLong() < std::numeric_limits<int32_t>::min() ||
        value.asLong() > std::numeric_limits<int32_t>::max())
    {
        wrongType(name, u"a 32-bit integer");
    }
    return static_cast<int32_t>(value.asLong());
}

std::u16string readString(const zid::JsonValue& value, std::u16string_view name)
{
    if (!value.isString())
    {
        wrongType(name, u"a string");
    }
    return value.asString().value_or(std::u16string());
}

// The unnamed bool carries no value: it only sets this overload, which looks the member up in an
// object, apart from the one above, which reads the value itself.
std::u16string readString(const zid::JsonValue& object, std::u16string_view name, bool)
{
    return readString(required(object, name), name);
}

// Whether `name` is present and true; present with another type is a failure.
bool isTrue(const zid::JsonValue& object, std::u16string_view name)
{
    return has(object, name) && readBoolean(object, name);
}

// Record builders: each copies the named members with their one type.
struct Record
{
    // Refers to the datagram's tree, so a Record is used only while that tree lives; the values in
    // `record` are copies of their own.
    const zid::JsonValue& from;
    NoticeRecord record;

    Record& text(std::u16string_view name)
    {
        record.values[std::u16string(name)] = readString(from, name, true);
        return *this;
    }
    Record& flag(std::u16string_view name)
    {
        record.values[std::u16string(name)] = readBoolean(from, name);
        return *this;
    }
    Record& int32(std::u16string_view name)
    {
        record.values[std::u16string(name)] = readInt(from, name);
        return *this;
    }
    Record& int64(std::u16string_view name)
    {
        record.values[std::u16string(name)] = readLong(from, name);
        return *this;
    }
};

} // namespace

bool isStrictJson(std::u16string_view text)
{
    return zid::scanStrictJson(text);
}

// The events are queued one by one before the snapshot is stored. An event that is not a string
// throws at that point: those before it stay queued and the snapshot is not stored.
void LinkSharedState::storeMatchSnapshot(std::shared_ptr<const zid::JsonValue> snapshot)
{
    const zid::JsonValue& events = required(*snapshot, u"events");
    if (!events.isArray())
    {
        wrongType(u"events", u"an array");
    }
    for (const zid::JsonValue* event = events.child; event != nullptr; event = event->next)
    {
        pushMatchEvent(readString(*event, u"events"));
    }
    storeSnapshot(std::move(snapshot));
}

Sender DatagramDispatcher::answerSender(LinkSharedState& state)
{
    digest = state.lumcodeDigest();
    name = state.name();
    return Sender{digest, name};
}

void DatagramDispatcher::dispatch(std::string_view bytes, LinkSharedState& state)
{
    try
    {
        handle(bytes, state);
    }
    catch (...)
    {
        // Caught here so that one unreadable datagram does not end the receive loop.
        log_.trace(std::current_exception());
    }
}

void DatagramDispatcher::handle(std::string_view bytes, LinkSharedState& state)
{
    const std::shared_ptr<const zid::JsonValue> root = readObject(bytes);
    // A datagram without a game member throws and is traced; one that names another game is passed
    // over in silence.
    if (root == nullptr || readString(*root, u"game", true) != u"skyloftball")
    {
        return;
    }
    const zid::JsonValue& json = *root;
    // This step gets the shared pointer, not the reference, because it may hand the tree on to the
    // state.
    scenePart(root, state);
    answers(json, state);
    serverNotices(json, state);
    levelNotice(json, u"check_beaten", &LinkDatagramBuilder::stopBeaten, state);
    levelNotice(json, u"new_hspl", &LinkDatagramBuilder::stopNewLevel, state);
    matchRequests(json, state);
}

std::shared_ptr<const zid::JsonValue> DatagramDispatcher::readObject(std::string_view bytes)
{
    const std::u16string decoded = zid::fromUtf8(bytes);
    const std::u16string_view text = trimmed(decoded);
    // One pass checks the text and builds its tree.
    std::shared_ptr<const zid::JsonValue> root;
    if (!text.empty())
    {
        std::unique_ptr<zid::JsonValue> tree;
        // A text that cannot be parsed throws, with its first 200 code units at most, while an
        // empty text or a non-object such as [1] is logged and gives null.
        if (!reader.read(text, tree))
        {
            throw zid::SerializationException(u"Not a JSON text: " + std::u16string(text.substr(0, 200)));
        }
        root = std::move(tree);
    }
    if (root == nullptr || !root->isObject())
    {
        log_.log(u"Error Main UDP", u"Got message: " + decoded);
        return nullptr;
    }
    return root;
}

void DatagramDispatcher::scenePart(const std::shared_ptr<const zid::JsonValue>& root, LinkSharedState& state)
{
    const zid::JsonValue& json = *root;
    const int32_t scene = state.scene();
    if (scene != LOBBY_SCENE && scene != MATCH_SCENE)
    {
        return;
    }
    // Required in both scenes: without it the step throws and the later steps of handle() do not
    // run for this datagram.
    const int64_t matchId = readLong(json, u"match_id");
    if (matchId != state.currentMatchId())
    {
        return;
    }
    if (scene == LOBBY_SCENE)
    {
        state.heardLobby();
        if (has(json, u"connected"))
        {
            const bool connected = readBoolean(json, u"connected");
            state.setOtherPlayerConnected(connected);
            if (!connected)
            {
                // A countdown in the same datagram is read further down and replaces this value.
                state.setTimeTillMatchStart(COUNTDOWN_RESET);
            }
        }
        if (has(json, u"profile_pic"))
        {
            state.offerProfilePic2(readString(json, u"profile_pic", true));
        }
        // Set on each lobby datagram of the current match: one without `deleted` takes the mark
        // back.
        state.setDeletedMatch(isTrue(json, u"deleted"));
        if (has(json, u"countdown"))
        {
            state.setTimeTillMatchStart(readInt(json, u"countdown"));
        }
        if (has(json, u"positions"))
        {
            // Comes after the countdown, so a datagram with both ends at 0.
            state.setTimeTillMatchStart(0);
            state.storeSnapshot(root);
        }
    }
    else if (has(json, u"positions"))
    {
        // A datagram with positions is taken as a snapshot even when it also names a winning team;
        // no result is then stored from it.
        state.storeMatchSnapshot(root);
    }
    else if (has(json, u"winningTeam"))
    {
        state.storeResult(root);
    }
}

void DatagramDispatcher::answers(const zid::JsonValue& json, LinkSharedState& state)
{
    if (isTrue(json, u"online"))
    {
        state.setEstablishedOnline();
    }
    if (isTrue(json, u"stop_notifications"))
    {
        // A stop that names no match is accepted as it is.
        if (!has(json, u"match_id") || readLong(json, u"match_id") == state.currentMatchId())
        {
            state.stopMatchNotifications();
        }
    }
    // Lets a stop through when it names no level, when no level is being announced, or when the
    // two are equal: with level 12 announced, a stop for 11 is refused and one for 12 accepted.
    // The level's type is checked only when one is announced.
    const auto forAnnouncedLevel = [&json, &state]
    {
        const std::optional<int32_t> announced = state.announcedLevel();
        return !has(json, u"level") || !announced || readInt(json, u"level") == *announced;
    };
    if (isTrue(json, u"stop_hspl") && forAnnouncedLevel())
    {
        state.stopLevelNotifications();
    }
    if (isTrue(json, u"stop_beaten") && forAnnouncedLevel())
    {
        state.stopBeatenNotifications();
    }
    if (isTrue(json, u"okay"))
    {
        state.removeAnswer(readLong(json, u"match_id"));
    }
}

// The tests are independent, so one datagram can add several notices. The intake's result is not
// used here: a repeat of a pending notice gets no answer from this step.
void DatagramDispatcher::serverNotices(const zid::JsonValue& json, LinkSharedState& state)
{
    if (has(json, u"tourney_match_bracket_advance"))
    {
        state.addNoticeUnlessPending(Record{json, {}}
                                         .flag(u"tourney_match_bracket_advance")
                                         .text(u"user")
                                         .int64(u"tourney_id")
                                         .record);
    }
    // A default_winner with both tourney_id and match_id gives two notices, this one and the next.
    if (has(json, u"default_winner") && has(json, u"tourney_id"))
    {
        state.addNoticeUnlessPending(
            Record{json, {}}.text(u"default_winner").text(u"user").int64(u"tourney_id").record);
    }
    if (has(json, u"default_winner") && has(json, u"match_id"))
    {
        state.addNoticeUnlessPending(Record{json, {}}
                                         .int64(u"match_id")
                                         .text(u"default_winner")
                                         .text(u"user")
                                         .int32(u"match_order")
                                         .flag(u"independent_match")
                                         .record);
    }
    if (has(json, u"warn_player"))
    {
        state.addNoticeUnlessPending(Record{json, {}}
                                         .int64(u"match_id")
                                         .flag(u"warn_player")
                                         .text(u"user")
                                         .int32(u"match_order")
                                         .text(u"days_left")
                                         .flag(u"independent_match")
                                         .record);
    }
    if (has(json, u"blocked_match"))
    {
        Record blocked{json, {}};
        blocked.text(u"blocked_match")
            .text(u"user")
            .int64(u"match_id")
            .text(u"blocked_opponent")
            .flag(u"blocked_by_you")
            .flag(u"blocked_each_other")
            .flag(u"independent_match")
            .flag(u"tourney_ended");
        // match_order and tourney_id must both be present but may be null; a null one is left out
        // of the record. A missing one throws before the notice is added.
        if (!required(json, u"match_order").isNull())
        {
            blocked.int32(u"match_order");
        }
        if (!required(json, u"tourney_id").isNull())
        {
            blocked.int64(u"tourney_id");
        }
        state.addNoticeUnlessPending(std::move(blocked.record));
    }
    if (has(json, u"winner"))
    {
        state.addNoticeUnlessPending(
            Record{json, {}}.text(u"winner").text(u"user").int64(u"tourney_id").record);
    }
    if (has(json, u"opponent"))
    {
        state.addNoticeUnlessPending(
            Record{json, {}}.text(u"opponent").text(u"user").int64(u"tourney_id").record);
    }
}

// Shared by both level notices: `key` is the flag that marks the datagram and `stop` the builder
// method that makes its answer.
void DatagramDispatcher::levelNotice(const zid::JsonValue& json, std::u16string_view key, LevelStop stop,
                                     LinkSharedState& state)
{
    if (!has(json, key))
    {
        return;
    }
    NoticeRecord notice = Record{json, {}}.flag(key).text(u"user").text(u"time").int32(u"level").record;
    // The player and the level are copied out before the record is moved into the state, as the
    // answer still needs them.
    const std::u16string player = std::get<std::u16string>(notice.values[u"user"]);
    const int32_t level = std::get<int32_t>(notice.values[u"level"]);
    if (state.addNoticeUnlessPending(std::move(notice)) == NoticeIntakeResult::AlreadyPending)
    {
        sender_.sendUdpPacket((builder.*stop)(answerSender(state), player, level));
    }
}

void DatagramDispatcher::matchRequests(const zid::JsonValue& json, LinkSharedState& state)
{
    // Presence decides, not the value: a `coming` of false is an answer too, and also keeps the
    // request branch below from running.
    const bool coming = has(json, u"coming");
    if (coming)
    {
        NoticeRecord answer = Record{json, {}}.flag(u"coming").text(u"user").record;
        if (has(json, u"match_id"))
        {
            // Kept beside the values, not among them, and may be absent; the okay below does need
            // it and throws without it.
            answer.answerMatchId = readLong(json, u"match_id");
        }
        if (state.addNoticeUnlessPending(std::move(answer)) == NoticeIntakeResult::AlreadyPending)
        {
            sender_.sendUdpPacket(builder.okay(answerSender(state), readLong(json, u"match_id")));
        }
    }
    if (!coming && isTrue(json, u"add_notification") && has(json, u"match_id"))
    {
        NoticeRecord request = Record{json, {}}
                                   .int64(u"match_id")
                                   .text(u"user")
                                   .int32(u"match_order")
                                   .flag(u"independent_match")
                                   .record;
        // Read before the record can be moved away below, as the answer needs it in either case.
        const int64_t matchId = std::get<int64_t>(request.values[u"match_id"]);
        // A request for the match the player is already in is answered at once and never shown.
        if (matchId == state.currentMatchId() ||
            state.addNoticeUnlessPending(std::move(request)) == NoticeIntakeResult::AlreadyPending)
        {
            sender_.sendUdpPacket(builder.stopNotifications(answerSender(state), matchId));
        }
    }
}

} // namespace skyloftball::link
