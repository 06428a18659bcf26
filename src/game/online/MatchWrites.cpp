// The online client's writes about one match: their queue, the held seat drops and their later
// tries, and the record read that waits for them.

#include "Application.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace skyloftball
{

// The reply of a queued match write: every outcome goes to the client's queue in one main-thread
// task. The refusal and failure lines name the match; a try after a failure (`quiet`) logs a
// refusal only, so that a service down for long fills no log.
class MatchWriteReply : public InFlightListener
{
public:
    MatchWriteReply(OnlineClient& client_, uint64_t serial_, bool quiet_, std::u16string tag_,
                    std::u16string subject_)
        : client(client_), serial(serial_), quiet(quiet_), tag(std::move(tag_)), subject(std::move(subject_))
    {
    }

    void handleHttpResponse(zid::Net::HttpResponse& response) override
    {
        const int32_t status = response.getStatus().getStatusCode();
        if (status == 200)
        {
            post(OnlineClient::MatchWriteEnd::Saved);
            markDone();
            return;
        }
        // 500 and above: the service took the request but stored nothing (its store failed).
        const bool unanswered = status >= 500;
        if (!quiet || !unanswered)
        {
            zid::Zid::app->log(tag, withSubject(writeRefusalLine(response.getResultAsString())));
        }
        post(unanswered ? OnlineClient::MatchWriteEnd::Failed : OnlineClient::MatchWriteEnd::Refused);
        markDone();
    }

    void failed(std::exception_ptr error) override
    {
        if (!quiet)
        {
            bool hasMessage = false;
            const std::u16string message = messageOf(error, hasMessage);
            zid::Zid::app->log(tag, withSubject(failureLine(message, hasMessage)));
        }
        post(OnlineClient::MatchWriteEnd::Failed);
        markDone();
    }

    void cancelled() override
    {
        post(OnlineClient::MatchWriteEnd::Failed);
        markDone();
    }

    // A site that is not https: no later try can reach it either.
    void notSent() override { post(OnlineClient::MatchWriteEnd::Refused); }

private:
    void post(OnlineClient::MatchWriteEnd end)
    {
        zid::Zid::app->postRunnable([&client_ = client, serial_ = serial, end]
                                    { client_.matchWriteEnded(serial_, end); });
    }
    std::u16string withSubject(std::u16string line) const
    {
        return subject.empty() ? line : line + u" (" + subject + u")";
    }

    OnlineClient& client;
    uint64_t serial;
    bool quiet;
    std::u16string tag;
    std::u16string subject;
};

bool OnlineClient::hasQueue(int64_t matchId) const
{
    return std::any_of(matchWrites.begin(), matchWrites.end(),
                       [matchId](const MatchWrite& write) { return write.matchId == matchId; });
}

void OnlineClient::queueMatchWrite(MatchWrite write)
{
    const bool waits = hasQueue(write.matchId);
    if (!write.held && !waits)
    {
        sendWrite(write.text, write.label, write.tag, write.tag, std::move(write.onSaved), {}, write.subject);
        return;
    }
    write.serial = ++matchWriteSerial;
    matchWrites.push_back(std::move(write));
    if (!waits)
    {
        sendMatchWrite(matchWrites.back());
    }
}

void OnlineClient::sendMatchWrite(MatchWrite& write)
{
    write.inFlight = true;
    // The later tries are not listed: the SAVING box would come and go with each of them.
    send(UPDATEINFO_PATH, write.text, Skyloftball::savingData, write.label,
         std::make_unique<MatchWriteReply>(*this, write.serial, write.failed, write.tag, write.subject),
         !write.failed);
}

void OnlineClient::matchWriteEnded(uint64_t serial, MatchWriteEnd end)
{
    const auto found = std::find_if(matchWrites.begin(), matchWrites.end(),
                                    [serial](const MatchWrite& write) { return write.serial == serial; });
    if (found == matchWrites.end())
    {
        return;
    }
    MatchWrite& write = *found;
    write.inFlight = false;
    if (end == MatchWriteEnd::Failed && write.held)
    {
        if (!write.failed)
        {
            write.failed = true;
            unlist(Skyloftball::savingData, write.label);
            Skyloftball::notSavedFrames = Skyloftball::NOT_SAVED_FRAMES;
        }
        ++heldFailures;
        auto wait = HELD_RETRY_FIRST;
        for (int32_t i = 1; i < heldFailures && wait < HELD_RETRY_MOST; ++i)
        {
            wait *= 2;
        }
        heldRetryAt = clock() + std::min(wait, HELD_RETRY_MOST);
        return;
    }
    const int64_t matchId = write.matchId;
    std::function<void()> onSaved = std::move(write.onSaved);
    const bool failedBefore = write.failed;
    const std::u16string subject = write.subject;
    const std::u16string tag = write.tag;
    if (!failedBefore)
    {
        unlist(Skyloftball::savingData, write.label);
    }
    matchWrites.erase(found);
    if (end == MatchWriteEnd::Saved)
    {
        if (failedBefore)
        {
            // The service answers again: the other held drops need not wait for their time.
            heldFailures = 0;
            heldRetryAt = clock();
            // The write the box spoke of is stored now.
            Skyloftball::notSavedFrames = 0;
            zid::Zid::app->log(tag, u"Saved after all (" + subject + u")");
        }
        if (onSaved)
        {
            onSaved();
        }
    }
    else
    {
        Skyloftball::notSavedFrames = Skyloftball::NOT_SAVED_FRAMES;
    }
    // The match's next write, or the record read that waited for them all.
    const auto next = std::find_if(matchWrites.begin(), matchWrites.end(),
                                   [matchId](const MatchWrite& w) { return w.matchId == matchId; });
    if (next != matchWrites.end())
    {
        if (!next->inFlight && !next->failed)
        {
            sendMatchWrite(*next);
        }
        return;
    }
    const auto waiting = std::find(recordAfterWrites.begin(), recordAfterWrites.end(), matchId);
    if (waiting != recordAfterWrites.end())
    {
        recordAfterWrites.erase(waiting);
        readOnlineRecord(matchId);
    }
}

void OnlineClient::sendHeldHeads()
{
    // Index loop: a request that cannot start ends on this thread and only posts its outcome.
    for (size_t i = 0; i < matchWrites.size(); ++i)
    {
        MatchWrite& write = matchWrites[i];
        const bool head = std::none_of(matchWrites.begin(), matchWrites.begin() + static_cast<ptrdiff_t>(i),
                                       [&write](const MatchWrite& w) { return w.matchId == write.matchId; });
        if (head && write.held && write.failed && !write.inFlight)
        {
            sendMatchWrite(write);
        }
    }
}

void OnlineClient::resendHeldWrites()
{
    const bool waiting =
        std::any_of(matchWrites.begin(), matchWrites.end(),
                    [](const MatchWrite& write) { return write.held && write.failed && !write.inFlight; });
    if (!waiting || clock() < heldRetryAt)
    {
        return;
    }
    // One try at a time: the wait starts again from the next failure.
    heldRetryAt = std::chrono::steady_clock::time_point::max();
    sendHeldHeads();
}

void OnlineClient::readOnlineRecordAfterWrites(int64_t matchId)
{
    if (!hasQueue(matchId))
    {
        readOnlineRecord(matchId);
        return;
    }
    if (std::find(recordAfterWrites.begin(), recordAfterWrites.end(), matchId) == recordAfterWrites.end())
    {
        recordAfterWrites.push_back(matchId);
    }
}

} // namespace skyloftball
