// Parts of the desktop backend that need no display: the idle sleep, requests the network service
// refuses before sending, and windows compared by handle.

#include "backends/desktop/DesktopApplication.hpp"

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopNet.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "utils/Errors.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Only pointers to this type are used here, so the declaration is enough and no GLFW header is
// needed.
struct GLFWwindow;

namespace zid
{
namespace
{

struct IdleCase
{
    const char* name;
    int32_t idleFPS;
    int64_t millis;
};

class IdleSleep : public testing::TestWithParam<IdleCase>
{
};

// The division drops the fraction: 1000 / 60 gives 16, and 1000 / 2000 gives 0, which means no
// sleep. Rates below one count as one, so 0 and -3 both give 1000 and the divisor is never zero.
TEST_P(IdleSleep, isThousandDividedByTheIdleRate)
{
    EXPECT_EQ(DesktopApplication::idleSleepMillis(GetParam().idleFPS), GetParam().millis);
}

// The lowest int32_t has no positive counterpart, so its row would catch a lower bound made by
// negating the rate. The last argument turns each row's name into the test name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rates, IdleSleep,
                         testing::Values(IdleCase{"default", 60, 16}, IdleCase{"one", 1, 1000},
                                         IdleCase{"thousand", 1000, 1}, IdleCase{"aboveThousand", 2000, 0},
                                         IdleCase{"zeroCountsAsOne", 0, 1000},
                                         IdleCase{"negativeCountsAsOne", -3, 1000},
                                         IdleCase{"lowest", std::numeric_limits<int32_t>::min(), 1000}),
                         [](const testing::TestParamInfo<IdleCase>& p) { return std::string(p.param.name); });

class RecordingResponseListener : public Net::HttpResponseListener
{
public:
    void handleHttpResponse(Net::HttpResponse&) override { ++responses; }
    // Records where and why a request failed. The exception is rethrown to get at its text, and
    // only ZidRuntimeException is caught, so an error of another type would leave this method
    // instead of being recorded.
    void failed(std::exception_ptr error) override
    {
        ++failures;
        thread = std::this_thread::get_id();
        try
        {
            std::rethrow_exception(error);
        }
        catch (const ZidRuntimeException& e)
        {
            message = e.what();
        }
    }
    void cancelled() override { ++cancellations; }

    int responses = 0;
    int failures = 0;
    int cancellations = 0;
    std::string message;
    std::thread::id thread;
};

struct NetCase
{
    const char* name;
    const char16_t* method;
    // Null means that setUrl is not called at all, which differs from setting an empty text.
    const char16_t* url;
    const char* message;
};

class DesktopNetEarlyFailure : public testing::TestWithParam<NetCase>
{
};

TEST_P(DesktopNetEarlyFailure, failsAtOnceOnTheSendingThread)
{
    const NetCase& c = GetParam();
    DesktopApplicationConfiguration config;
    config.maxNetThreads = 3;
    DesktopNet net(config);
    Net::HttpRequest request(c.method);
    if (c.url != nullptr)
    {
        request.setUrl(c.url);
    }
    request.setContent(u"{}");
    RecordingResponseListener listener;
    // The listener is a local object and its fields are read straight after this call without
    // waiting. That works only because these failures are delivered before sendHttpRequest
    // returns, on the caller's own thread.
    net.sendHttpRequest(request, listener);

    EXPECT_EQ(listener.failures, 1);
    EXPECT_EQ(listener.responses, 0);
    EXPECT_EQ(listener.cancellations, 0);
    EXPECT_EQ(listener.message, c.message);
    EXPECT_EQ(listener.thread, std::this_thread::get_id());
    EXPECT_EQ(net.getMaxNetThreads(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DesktopNetEarlyFailure,
    testing::Values(NetCase{"withoutUrl", u"POST", nullptr, "can't process a HTTP request without URL set"},
                    NetCase{"malformedUrl", u"POST", u"https://", "Malformed URL: https://"}),
    [](const testing::TestParamInfo<NetCase>& p) { return std::string(p.param.name); });

TEST(DesktopWindow, windowsWithTheSameHandleAreEqualAndHashAlike)
{
    DesktopApplicationConfiguration config;
    // The handle addresses are invented, so these windows may only be asked things that do not
    // dereference the handle.
    auto* handleA = reinterpret_cast<GLFWwindow*>(uintptr_t{0x123456789abcdef0u});
    auto* handleB = reinterpret_cast<GLFWwindow*>(uintptr_t{0x1000});
    DesktopWindow a(handleA, config);
    DesktopWindow sameAsA(handleA, config);
    DesktopWindow b(handleB, config);
    EXPECT_TRUE(a.equals(sameAsA));
    EXPECT_FALSE(a.equals(b));
    EXPECT_EQ(a.hashCode(), sameAsA.hashCode());
    // 31 + (int)(handle ^ (handle >>> 32)).
    EXPECT_EQ(a.hashCode(), static_cast<int32_t>(31u + (0x9abcdef0u ^ 0x12345678u)));
    EXPECT_EQ(b.hashCode(), 31 + 0x1000);
}

TEST(DesktopWindow, aWindowWithoutApplicationRefusesTheFrameStep)
{
    DesktopApplicationConfiguration config;
    DesktopWindow window(nullptr, config);
    EXPECT_THROW(window.update(), StateError);
    EXPECT_THROW(window.dispose(), StateError);
    EXPECT_FALSE(window.isListenerInitialized());
    window.requestRendering();
    // Taking a request also clears it, so one request answers true once and false from then on.
    EXPECT_TRUE(window.takeRenderingRequest());
    EXPECT_FALSE(window.takeRenderingRequest());
}

} // namespace
} // namespace zid
