#pragma once

// What the receive thread does with one datagram of the match server: the text is read as strict
// JSON (no comments, no unquoted names or values, no trailing commas) and every member is read as
// the one JSON type it must have (a number written as a string is not a number). Then the scene
// part (lobby datagrams, snapshots and results of the current match) and the common part
// (presence answer, stop answers, okay, notices) run in their fixed order; each notice either
// enters the pending list or, when an equal record is already pending, is answered; one that meets
// a full list is dropped unanswered, so that the server sends it again.
//
// A failure anywhere (a required member missing, a value of another type, text that is not
// strict JSON) ends the handling of that datagram: it is printed with its trace, and what was
// done before it stays done.
//
// Two answers are keyed so that a late or stray one cannot stop the wrong thing: a
// "stop_notifications" that names another match than the current one, and a "stop_beaten" or
// "stop_hspl" that names another level than the one being announced, are ignored.
//
// One dispatcher per receive thread: it keeps its JSON reader and answer builder.

#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkState.hpp"
#include "utils/StrictJsonReader.hpp"

#include <memory>
#include <string_view>

namespace skyloftball::link
{

class DatagramDispatcher
{
public:
    static constexpr int32_t LOBBY_SCENE = 23;
    static constexpr int32_t MATCH_SCENE = 15;
    // The countdown value that means "the other player is not here".
    static constexpr int32_t COUNTDOWN_RESET = 220;

    // Neither is owned; both outlive the dispatcher.
    DatagramDispatcher(DatagramSender& sender, LinkLog& log) : sender_(sender), log_(log) {}

    // Handles one received datagram (its bytes, read as UTF-8). Never throws.
    void dispatch(std::string_view bytes, LinkSharedState& state);

private:
    // A stop answer for a level notice already pending.
    using LevelStop = std::string_view (LinkDatagramBuilder::*)(const Sender&, std::u16string_view, int32_t);

    // The steps of one datagram, in their fixed order; each throws on a member it cannot read.
    void handle(std::string_view bytes, LinkSharedState& state);
    // The datagram's object; none (logged) for an empty text or one that is not an object. Throws
    // on text that is not strict JSON.
    std::shared_ptr<const zid::JsonValue> readObject(std::string_view bytes);
    // In the lobby or the match of the current match: its lobby datagrams, snapshots and result.
    void scenePart(const std::shared_ptr<const zid::JsonValue>& root, LinkSharedState& state);
    // The server's answers to what the game sent: presence, the stops and okay.
    void answers(const zid::JsonValue& json, LinkSharedState& state);
    // The tournament and match notices taken in as records.
    void serverNotices(const zid::JsonValue& json, LinkSharedState& state);
    // A level notice (a time beaten, a new highest level): taken in, or, when an equal one is
    // already pending, answered with its stop naming the player and the level.
    void levelNotice(const zid::JsonValue& json, std::u16string_view key, LevelStop stop,
                     LinkSharedState& state);
    // A match answer ("coming") or a match request ("add_notification").
    void matchRequests(const zid::JsonValue& json, LinkSharedState& state);
    Sender answerSender(LinkSharedState& state);

    DatagramSender& sender_;
    LinkLog& log_;
    zid::StrictJsonReader reader;
    LinkDatagramBuilder builder;
    std::string digest;
    std::u16string name;
};

// Whether `text` is one JSON value under the strict grammar (surrounding blanks allowed).
// Nesting deeper than 512 containers counts as not JSON.
bool isStrictJson(std::u16string_view text);

} // namespace skyloftball::link
