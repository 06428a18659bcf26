#pragma once

// The desktop network service: HTTP requests through the asynchronous client NetPlatformImpl, whose
// worker pool is bounded by the configuration's maxNetThreads, and web addresses opened by the
// system's opener.
//
// `dispose` is where the application stops the client: requests in flight are aborted (their
// listeners hear `failed`), the workers are joined, and later requests fail at once on the sending
// thread. Threads: sendHttpRequest and openURI from any thread; dispose on the main thread.

#include "Net.hpp"
#include "net/NetPlatformImpl.hpp"
#include "utils/Disposable.hpp"
#include "utils/Os.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zid
{

class DesktopApplicationConfiguration;

class DesktopNet : public Net, public Disposable
{
public:
    // The message of a request that has no address.
    static constexpr std::string_view NO_URL_MESSAGE = NetPlatformImpl::NO_URL_MESSAGE;

    explicit DesktopNet(const DesktopApplicationConfiguration& config);

    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override;

    // Opens an http or https address in the user's browser through the system's opener, started
    // without a shell and not waited for. True when the opener was started; false for any other
    // address or when it could not be started.
    bool openURI(std::u16string_view uri) override;

    // openURI for the given system: "open" on MacOsX, "xdg-open" on Linux, false elsewhere (the
    // browse action of other desktops is not part of this build).
    static bool openURI(std::u16string_view uri, Os os);

    // Whether the text is an absolute http or https address with a host and without spaces or
    // control characters.
    static bool isWebAddress(std::u16string_view uri);

    // Starts `program` (looked up on PATH) with the single argument, without a shell, and does not
    // wait for it; the process is detached so that it never stays behind as a zombie. True when
    // the program was started.
    static bool startDetached(const std::string& program, const std::string& argument);

    void dispose() override;

    NetPlatformImpl& getClient() noexcept { return client; }
    int32_t getMaxNetThreads() const noexcept { return maxNetThreads; }
    bool isDisposed() const noexcept { return disposed.load(); }

private:
    int32_t maxNetThreads;
    NetPlatformImpl client;
    std::atomic<bool> disposed{false};
};

} // namespace zid
