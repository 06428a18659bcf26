// The session watch of the match link, on a clock the test moves: when keep-alives go, when the
// session counts as lost, and what a probe (a lobby or match being entered) changes.

#include "game/link/SessionWatch.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

using Step = SessionWatch::Step;

enum class Op
{
    Start,
    Heard,
    // Expects probe()'s answer in `asks`.
    Probe,
    // Expects step()'s answer in `step`.
    Next,
    // Expects untilNext() in milliseconds in `until`.
    Until,
};

struct Event
{
    int64_t atMillis;
    Op op;
    Step step = Step::Wait;
    bool asks = false;
    int64_t until = 0;
};

Event start(int64_t at)
{
    return {at, Op::Start};
}
Event heard(int64_t at)
{
    return {at, Op::Heard};
}
Event probe(int64_t at, bool asks)
{
    return {at, Op::Probe, Step::Wait, asks};
}
Event step(int64_t at, Step expected)
{
    return {at, Op::Next, expected};
}
Event until(int64_t at, int64_t millis)
{
    return {at, Op::Until, Step::Wait, false, millis};
}

struct Case
{
    const char* name;
    std::vector<Event> events;
};

class SessionWatchTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(SessionWatchTest, keepsItsTimes)
{
    SessionWatch watch;
    for (const Event& e : GetParam().events)
    {
        const int64_t now = e.atMillis * 1'000'000;
        const std::string at = "at " + std::to_string(e.atMillis) + " ms";
        switch (e.op)
        {
        case Op::Start:
            watch.start(now);
            break;
        case Op::Heard:
            watch.heard(now);
            break;
        case Op::Probe:
            EXPECT_EQ(watch.probe(now), e.asks) << at;
            break;
        case Op::Next:
            EXPECT_EQ(static_cast<int>(watch.step(now)), static_cast<int>(e.step)) << at;
            break;
        case Op::Until:
            EXPECT_EQ(watch.untilNext(now), e.until * 1'000'000) << at;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Times, SessionWatchTest,
    ::testing::Values(
        // Three keep-alives into the silence, then the session is lost.
        Case{"silenceAsksEveryGapThenGivesUp",
             {start(0), until(0, 3000), step(2999, Step::Wait), step(3000, Step::SendKeepAlive),
              until(3000, 3000), step(5999, Step::Wait), step(6000, Step::SendKeepAlive),
              step(9000, Step::SendKeepAlive), until(9000, 1000), step(9999, Step::Wait),
              step(10000, Step::Lost)}},
        // Word from the server puts the next keep-alive off: a busy session sends none.
        Case{"wordPutsTheKeepAliveOff",
             {start(0), heard(2000), step(3000, Step::Wait), until(3000, 2000),
              step(5000, Step::SendKeepAlive), heard(5100), step(8099, Step::Wait),
              step(8100, Step::SendKeepAlive)}},
        // An answer after two unanswered keep-alives saves the session.
        Case{"aLateAnswerKeepsTheSession",
             {start(0), step(3000, Step::SendKeepAlive), step(6000, Step::SendKeepAlive), heard(9500),
              step(12000, Step::Wait), step(12500, Step::SendKeepAlive), step(15500, Step::SendKeepAlive),
              step(18500, Step::SendKeepAlive), step(19499, Step::Wait), step(19500, Step::Lost)}},
        // A probe asks at once and gives the answer its own short wait.
        Case{"anUnansweredProbeLosesTheSession",
             {start(0), probe(2000, true), until(2000, 1500), step(3000, Step::Wait), step(3499, Step::Wait),
              step(3500, Step::Lost)}},
        Case{"anAnsweredProbeStandsDown",
             {start(0), probe(2000, true), heard(2100), step(3500, Step::Wait), step(5099, Step::Wait),
              step(5100, Step::SendKeepAlive)}},
        // Word a moment ago answers the probe already.
        Case{"aProbeJustAfterWordAsksNothing",
             {start(0), heard(5000), probe(5999, false), step(7500, Step::Wait),
              step(8000, Step::SendKeepAlive)}},
        Case{
            "aSecondProbeKeepsTheFirstDeadline",
            {start(0), probe(2000, true), probe(3000, true), step(3499, Step::Wait), step(3500, Step::Lost)}},
        // A new session starts with nothing owed.
        Case{"aNewSessionStartsAfresh",
             {start(0), probe(2000, true), start(2500), step(4000, Step::Wait), step(5499, Step::Wait),
              step(5500, Step::SendKeepAlive), step(8499, Step::Wait), step(8500, Step::SendKeepAlive)}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::link
