#pragma once

// What the online tests against the real web service share: the service on loopback (its router
// behind the scripted front, which passes every request through unless a script answers it with a
// status or a fault), the engine's HTTPS client trusting the service's own CA as the application's
// network service, and a fixture that holds the real online client with the account "ann". Main
// thread; the tests run the posted tasks themselves.

#include "OnlineClientSupport.hpp"
#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "net/NetPlatformImpl.hpp"
#include "support/FakeApplication.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Disposable.hpp"
#include "utils/Text.hpp"
#include "web/Router.hpp"

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::test
{

// The engine's HTTP client as the application's network service, disposable as the desktop one.
class ClientNet : public zid::Net, public zid::Disposable
{
public:
    explicit ClientNet(const std::string& ca) : client(4) { client.setCertificateAuthorities(ca); }
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        client.sendHttpRequest(request, listener);
    }
    bool openURI(std::u16string_view) override { return false; }
    void dispose() override
    {
        ++disposals;
        client.dispose();
    }

    zid::NetPlatformImpl client;
    int disposals = 0;
};

// Runs the posted tasks of `app` until `done` holds; false after `millis`.
inline bool runPendingUntil(zid::testing::FakeApplication& app, const std::function<bool()>& done,
                            int millis = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < until)
    {
        app.runPending();
        if (done())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Runs the posted tasks until both pending lists are empty; false after `millis`.
inline bool settlePending(zid::testing::FakeApplication& app, int millis = 5000)
{
    return runPendingUntil(
        app, [] { return Skyloftball::loadingData.empty() && Skyloftball::savingData.empty(); }, millis);
}

// The web service on an in-memory store behind its scripted front, and the HTTPS client that
// reaches it. Owns all four; the front runs from startService() until the owner stops it.
class ScriptedService
{
protected:
    static constexpr int32_t TIME_OUT_MILLIS = 1500;

    void startService()
    {
        ::signal(SIGPIPE, SIG_IGN);
        router = std::make_unique<server::Router>(service.store(), service.secret());
        server::ScriptedFrontOptions options;
        options.certificateFile = service.folder().pki().serverCertificate;
        options.privateKeyFile = service.folder().pki().serverKey;
        front = std::make_unique<server::ScriptedFront>(
            [this](const server::WebRequest& request) { return router->handle(request); }, options);
        front->start();
        net = std::make_unique<ClientNet>(service.folder().pki().caCertificate.string());
    }

    // The client's settings for the running front.
    OnlineSettings settings() const
    {
        return OnlineSettings{u"https://127.0.0.1:" + zid::fromUtf8(std::to_string(front->port())),
                              TIME_OUT_MILLIS};
    }

    server::test::WebService service{server::StoreKind::Memory};
    std::unique_ptr<server::Router> router;
    std::unique_ptr<server::ScriptedFront> front;
    std::unique_ptr<ClientNet> net;
};

// The online client alone against the service, signed in as "ann". Subclasses reset the game's
// state they read, then call startClient() from their SetUp.
class OnlineServerFixture : public ::testing::Test, protected ScriptedService
{
protected:
    void startClient()
    {
        startService();
        client = std::make_unique<OnlineClient>(*net, settings());
        ann = service.addPlayer("ann");
        Skyloftball::lumcode.store(zid::fromUtf8(ann.code));
    }

    void TearDown() override
    {
        // The HTTP client first: transfers aborted, workers joined; then what they used.
        net->client.dispose();
        app.runPending();
        client.reset();
        front->stop();
        zid::Zid::app = nullptr;
    }

    bool runUntil(const std::function<bool()>& done, int millis = 5000)
    {
        return runPendingUntil(app, done, millis);
    }
    bool settle(int millis = 5000) { return settlePending(app, millis); }
    std::vector<std::u16string> logLines() const { return test::logLines(app); }

    zid::testing::FakeApplication app;
    RecordingBoard board;
    std::unique_ptr<OnlineClient> client;
    server::test::Player ann;
};

} // namespace skyloftball::test
