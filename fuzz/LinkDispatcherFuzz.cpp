// The match link's dispatcher on arbitrary datagrams, in the scene and for the match that the
// first bytes choose: nothing escapes a dispatch; a text that is not strict JSON changes nothing
// and sends nothing; every notice that enters the list holds "user" and is not equal to one
// already pending; every answer sent is one strict JSON object of this game.

#include "game/link/DatagramDispatcher.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace skyloftball::link;

// Aborting makes the fuzzer stop and report the input that led here, with the reason on stderr.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "link dispatcher: %s\n", what);
    std::abort();
}

class QuietLog : public LinkLog
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void trace(const std::exception_ptr&) override {}
};

// Checks each answer as it is sent and reports success, so the sender never meets a failing
// transport here.
class CheckingTransport : public DatagramTransport
{
public:
    bool send(std::string_view bytes) override
    {
        ++sent;
        // The search wants this exact spelling, one space after the colon included; the same
        // member printed without the space would fail.
        if (!isStrictJson(zid::fromUtf8(bytes)) ||
            bytes.find("\"game\": \"skyloftball\"") == std::string_view::npos)
        {
            fail("an answer that is not a datagram of this game");
        }
        return true;
    }
    size_t sent = 0;
};

// Stands in for the game's state: getters give fixed or input-chosen values, and setters only
// count in `effects`, so a zero count means that nothing was changed.
class CountingState : public LinkSharedState
{
public:
    int32_t scene_ = 1;
    int64_t matchId = 0;
    size_t effects = 0;
    std::vector<NoticeRecord> notices;

    int32_t scene() const override { return scene_; }
    int64_t currentMatchId() const override { return matchId; }
    std::optional<int32_t> announcedLevel() const override { return 3; }
    std::string lumcodeDigest() const override { return "00"; }
    // The quotes in the name must be escaped in any answer that carries it, or the strict JSON
    // check in `send` fails.
    std::u16string name() const override { return u"Me \"x\""; }
    void setOtherPlayerConnected(bool) override { ++effects; }
    void setTimeTillMatchStart(int32_t) override { ++effects; }
    void offerProfilePic2(std::u16string_view) override { ++effects; }
    void setDeletedMatch(bool) override { ++effects; }
    void storeSnapshot(std::shared_ptr<const zid::JsonValue> snapshot) override
    {
        if (snapshot == nullptr || !snapshot->isObject())
        {
            fail("a snapshot that is not an object");
        }
        ++effects;
    }
    void storeResult(std::shared_ptr<const zid::JsonValue> result) override
    {
        // Gives a result the same null and object check as a snapshot, and counts it once.
        storeSnapshot(std::move(result));
    }
    void pushMatchEvent(std::u16string) override { ++effects; }
    void setEstablishedOnline() override { ++effects; }
    void stopMatchNotifications() override { ++effects; }
    void stopLevelNotifications() override { ++effects; }
    void stopBeatenNotifications() override { ++effects; }
    void removeAnswer(int64_t) override { ++effects; }
    NoticeIntakeResult addNoticeUnlessPending(NoticeRecord record) override
    {
        // Checked before the search for duplicates, so a repeated notice must hold it too.
        if (!record.values.contains(u"user"))
        {
            fail("a notice without user");
        }
        for (const auto& pending : notices)
        {
            if (pending == record)
            {
                return NoticeIntakeResult::AlreadyPending;
            }
        }
        // Reached only by a new notice; a repeat returns above and leaves the count as it was.
        ++effects;
        notices.push_back(std::move(record));
        return NoticeIntakeResult::Added;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    static constexpr int32_t SCENES[] = {1, 15, 23, 43};
    CountingState state;
    // The modulus matches the four entries of SCENES: a first byte of 6 gives index 2, scene 23.
    state.scene_ = SCENES[data[0] % 4];
    // Keeps the id in 0 to 7 (byte 13 gives 5), so that short inputs can easily name the current
    // match or miss it.
    state.matchId = data[1] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    QuietLog log;
    CheckingTransport transport;
    DatagramSender sender(&transport, log);
    DatagramDispatcher dispatcher(sender, log);
    // Twice, so that repeats take the answering paths.
    dispatcher.dispatch(text, state);
    dispatcher.dispatch(text, state);

    std::u16string decoded = zid::fromUtf8(text);
    // Trims control characters and spaces at both ends, so " {}\n" is judged as "{}" and padding
    // alone does not make a text count as bad JSON.
    while (!decoded.empty() && decoded.back() <= u' ')
    {
        decoded.pop_back();
    }
    size_t start = 0;
    while (start < decoded.size() && decoded[start] <= u' ')
    {
        ++start;
    }
    // Covers both dispatches, since the counters add up over them. It works one way only: strict
    // JSON may also have no effect.
    if (!isStrictJson(std::u16string_view(decoded).substr(start)) &&
        (state.effects != 0 || transport.sent != 0))
    {
        fail("a text that is not JSON had effects");
    }
    return 0;
}
