#pragma once

// The desktop network service. This build has no HTTP client yet: every request fails at once, on
// the sending thread, through the listener's `failed` with a ZidRuntimeException, and no worker
// thread is ever started. The configuration's maxNetThreads is kept for the client that replaces
// this one.
//
// `dispose` is where the application stops and joins the workers of the network service before
// it goes away; with no workers it only marks the service closed, after which requests fail with
// the same error. Threads: sendHttpRequest from any thread; dispose on the main thread.

#include "Net.hpp"
#include "utils/Disposable.hpp"

#include <atomic>
#include <cstdint>

namespace zid
{

class DesktopApplicationConfiguration;

class DesktopNet : public Net, public Disposable
{
public:
    // The message of a request that has no address.
    static constexpr std::string_view NO_URL_MESSAGE = "can't process a HTTP request without URL set";

    explicit DesktopNet(const DesktopApplicationConfiguration& config);

    // Without an address: `failed` with NO_URL_MESSAGE. Otherwise: `failed` with
    // "HTTP requests are not available in this build: " + method + " " + address. Always at once,
    // on the calling thread; nothing is sent.
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override;

    void dispose() override;

    int32_t getMaxNetThreads() const noexcept { return maxNetThreads; }
    bool isDisposed() const noexcept { return disposed.load(); }

private:
    int32_t maxNetThreads;
    std::atomic<bool> disposed{false};
};

} // namespace zid
