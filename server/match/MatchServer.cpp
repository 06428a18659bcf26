#include "match/MatchServer.hpp"

#include "match/MatchLoop.hpp"

#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace skyloftball::server
{

MatchServer::MatchServer(Store& store, const SecretKey& key, MatchServerOptions options)
    : impl_(std::make_unique<MatchLoop>(store, key, std::move(options)))
{
}

MatchServer::~MatchServer()
{
    stop();
}

void MatchServer::start()
{
    try
    {
        impl_->start();
    }
    catch (...)
    {
        impl_->release();
        throw;
    }
}

int MatchServer::port() const
{
    return impl_->listener.port();
}

void MatchServer::startLiveMatch(const LiveMatchSetup& setup, std::function<void(bool)> started)
{
    impl_->post(
        [this, setup, started = std::move(started)]
        {
            const bool ok = impl_->startLive(setup);
            if (started)
            {
                started(ok);
            }
        });
}

void MatchServer::offerNotices(std::vector<QueuedNotice> notices)
{
    impl_->post(
        [this, notices = std::move(notices)]() mutable
        {
            for (QueuedNotice& q : notices)
            {
                impl_->push.offer(q.recipient, std::move(q.notice), MatchLoop::Clock::now());
            }
            // The offered go out with the next wake's pass, as the store's results do.
        });
}

void MatchServer::setResultHook(LiveMatches::ResultHook hook)
{
    impl_->live.setResultHook(std::move(hook));
}

void MatchServer::advanceSteps(int n)
{
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    impl_->post(
        [this, n, &done]
        {
            for (int i = 0; i < n; ++i)
            {
                impl_->live.step();
            }
            done.set_value();
        });
    ran.wait();
}

std::optional<MatchDecision> MatchServer::decisionOf(MatchId match)
{
    std::promise<std::optional<MatchDecision>> done;
    std::future<std::optional<MatchDecision>> answer = done.get_future();
    impl_->post(
        [this, match, &done]
        {
            const LiveMatch* m = impl_->live.find(match);
            done.set_value(m != nullptr ? m->decision() : std::nullopt);
        });
    return answer.get();
}

int64_t MatchServer::cpuNanos() const
{
    return threadCpuNanos(impl_->loop) + impl_->live.helperCpuNanos() + impl_->pool.cpuNanos();
}

StepTiming MatchServer::stepTiming(uint64_t since) const
{
    return impl_->steps.timing(since);
}

void MatchServer::stop()
{
    impl_->stop();
}

MatchCounters MatchServer::counters() const
{
    return impl_->counts.read();
}

size_t MatchServer::openSessions() const
{
    return impl_->listener.openSessions();
}

} // namespace skyloftball::server
