/*
 * Checks that an exception thrown inside a guarded callback is kept, per thread, until it is
 * rethrown, that the first one wins, and that rethrowing clears it.
 */
#include "backends/desktop/CallbackGuard.hpp"

#include "utils/Errors.hpp"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

TEST(CallbackGuard, keepsTheFirstErrorUntilRethrown)
{
    // A pending error outlives the test that caused it, so one left behind on this thread would
    // fail here.
    EXPECT_FALSE(CallbackGuard::hasPending());
    int ran = 0;
    CallbackGuard::run([&ran] { ++ran; });
    EXPECT_FALSE(CallbackGuard::hasPending());
    CallbackGuard::run([] { throw StateError("first"); });
    CallbackGuard::run([] { throw std::logic_error("second"); });
    CallbackGuard::run([&ran] { ++ran; }); // callbacks go on running
    EXPECT_EQ(ran, 2);
    ASSERT_TRUE(CallbackGuard::hasPending());
    try
    {
        CallbackGuard::rethrowPending();
        FAIL() << "nothing rethrown";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_FALSE(CallbackGuard::hasPending());
    // With nothing pending, rethrowing does nothing, so it can be called on every poll.
    EXPECT_NO_THROW(CallbackGuard::rethrowPending());
}

TEST(CallbackGuard, keepsNonStandardThrowsToo)
{
    CallbackGuard::run([] { throw 42; });
    try
    {
        CallbackGuard::rethrowPending();
        FAIL() << "nothing rethrown";
    }
    catch (int v)
    {
        EXPECT_EQ(v, 42);
    }
}

TEST(CallbackGuard, errorsStayWithTheThreadThatPolls)
{
    // The error is raised and kept on the other thread, and joining first ensures that it has
    // happened before this thread looks.
    std::thread other([] { CallbackGuard::run([] { throw std::runtime_error("elsewhere"); }); });
    other.join();
    EXPECT_FALSE(CallbackGuard::hasPending());
}

} // namespace
} // namespace zid
