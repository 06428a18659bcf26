/*
 * Records what the link does to its log, its transport and its shared state, so that a test can
 * compare exact texts in order. The code under test calls the overrides, possibly from another
 * thread, and each record is appended under a mutex. Tests read the public vectors directly once
 * no other thread writes, and use linesNow or effectsNow while one still does. What the fakes
 * answer, such as `accept` or `scene_`, comes from plain fields, which must not be changed while
 * another thread reads them.
 */
#pragma once

// Recording fakes of the link's outside interfaces, shared by the link's tests.

#include "game/link/LinkState.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace skyloftball::link::testing
{

// Stores each message as "[tag] message", the form the tests compare against.
class RecordingLog : public LinkLog
{
public:
    void log(std::u16string_view tag, std::u16string_view message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(u"[" + std::u16string(tag) + u"] " + std::u16string(message));
    }
    void trace(const std::exception_ptr& failure) override
    {
        // The trace is turned into text before the lock is taken, so the lock covers no more than
        // the append.
        std::ostringstream out;
        zid::printTrace(failure, out);
        std::lock_guard<std::mutex> hold(lock);
        traces.push_back(out.str());
    }
    // A copy of the lines so far, for reading while another thread logs.
    std::vector<std::u16string> linesNow()
    {
        // Held until the returned copy has been made, because the guard is released after the
        // return value is built.
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
    std::vector<std::u16string> lines;
    std::vector<std::string> traces;
    // Guards both `lines` and `traces`.
    std::mutex lock;
};

// Answers each send with `accept`, after recording the bytes.
class RecordingTransport : public DatagramTransport
{
public:
    bool send(std::string_view bytes) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Copies the bytes, since the view may point into a buffer that the next datagram
        // overwrites. A refused datagram is recorded as well, so the size of `sent` counts
        // attempts and not successes.
        sent.emplace_back(bytes);
        return accept;
    }
    std::vector<std::string> sent;
    bool accept = true;
    std::mutex lock;
};

} // namespace skyloftball::link::testing

namespace skyloftball::link::testing
{

// Shared state that writes down every effect as a short text, in order.
class RecordingState : public LinkSharedState
{
public:
    int32_t scene_ = 1;
    int64_t matchId = 0;
    // Empty until a test sets it, which stands for no announced level.
    std::optional<int32_t> level;
    std::vector<std::string> effects;
    std::vector<NoticeRecord> notices;
    // A copy of the effects so far, for reading while the receive thread dispatches.
    std::vector<std::string> effectsNow()
    {
        std::lock_guard<std::mutex> hold(effectLock);
        return effects;
    }
    std::mutex effectLock;
    std::u16string pic2;
    // Separate from effectLock because addNoticeUnlessPending calls effect() while holding this
    // one, and locking the same std::mutex twice on one thread is undefined behaviour. The order
    // is this lock first, then effectLock.
    std::mutex noticeLock;

    void effect(std::string text)
    {
        std::lock_guard<std::mutex> hold(effectLock);
        effects.push_back(std::move(text));
    }

    int32_t scene() const override { return scene_; }
    int64_t currentMatchId() const override { return matchId; }
    std::optional<int32_t> announcedLevel() const override { return level; }
    std::string lumcodeDigest() const override { return "d1g35t"; }
    std::u16string name() const override { return u"Me"; }

    void setOtherPlayerConnected(bool connected) override
    {
        effect(connected ? "connected=true" : "connected=false");
    }
    void setTimeTillMatchStart(int32_t frames) override { effect("countdown=" + std::to_string(frames)); }
    // Each offer is written down as an effect, but `pic2` keeps the first picture that is not
    // empty.
    void offerProfilePic2(std::u16string_view pic) override
    {
        effect("pic=" + zid::toUtf8(pic));
        if (pic2.empty())
        {
            pic2 = pic;
        }
    }
    void setDeletedMatch(bool deleted) override { effect(deleted ? "deleted=true" : "deleted=false"); }
    void storeSnapshot(std::shared_ptr<const zid::JsonValue>) override { effect("snapshot"); }
    void storeResult(std::shared_ptr<const zid::JsonValue>) override { effect("result"); }
    void pushMatchEvent(std::u16string event) override { effect("event=" + zid::toUtf8(event)); }
    void setEstablishedOnline() override { effect("online"); }
    void stopMatchNotifications() override { effect("stopMatch"); }
    void stopLevelNotifications() override { effect("stopLevel"); }
    void stopBeatenNotifications() override { effect("stopBeaten"); }
    void removeAnswer(int64_t id) override { effect("removeAnswer=" + std::to_string(id)); }
    NoticeIntakeResult addNoticeUnlessPending(NoticeRecord record) override
    {
        // Covers the search and the append together, so two threads cannot both find the same
        // notice absent and add it twice. A duplicate returns early and leaves no effect.
        std::lock_guard<std::mutex> hold(noticeLock);
        for (const auto& pending : notices)
        {
            if (pending == record)
            {
                return NoticeIntakeResult::AlreadyPending;
            }
        }
        // Described before the move in the next line, which leaves `record` without dependable
        // contents.
        effect("notice" + describe(record));
        notices.push_back(std::move(record));
        return NoticeIntakeResult::Added;
    }

    // "{key=value,...}" with 32-bit integers as "5i", 64-bit ones as "5L".
    static std::string describe(const NoticeRecord& record)
    {
        std::string out = "{";
        for (const auto& [key, value] : record.values)
        {
            // Longer than the opening brace means that a pair is already there, so a comma goes
            // before the next.
            if (out.size() > 1)
            {
                out += ",";
            }
            out += zid::toUtf8(key) + "=";
            if (const auto* text = std::get_if<std::u16string>(&value))
            {
                out += zid::toUtf8(*text);
            }
            else if (const auto* wide = std::get_if<int64_t>(&value))
            {
                out += std::to_string(*wide) + "L";
            }
            else if (const auto* narrow = std::get_if<int32_t>(&value))
            {
                out += std::to_string(*narrow) + "i";
            }
            else
            {
                // Whatever is none of the three types above has to be a bool; std::get would throw
                // on another alternative.
                out += std::get<bool>(value) ? "true" : "false";
            }
        }
        // Stays inside the braces: one value and an answer give "{id=4i|answer 7}", no values give
        // "{|answer 7}".
        if (record.answerMatchId)
        {
            out += "|answer " + std::to_string(*record.answerMatchId);
        }
        return out + "}";
    }
};

} // namespace skyloftball::link::testing
