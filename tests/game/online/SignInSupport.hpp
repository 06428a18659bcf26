#pragma once

// What the sign-in tests share: the real web service on loopback (its router behind the scripted
// front), the engine's HTTPS client trusting the service's CA as the application's network
// service, and the game object holding the real online client beside the production offline services,
// with the account "ann". Main thread, after Zid::app is set.

#include "OnlineServerSupport.hpp"
#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/SignIn.hpp"
#include "support/FakeApplication.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Text.hpp"
#include "web/Router.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace skyloftball::test
{

// Notes on which thread, and whether before the request call returned, a check failed.
class ThreadNotingReply : public ReplyListener
{
public:
    ThreadNotingReply(std::thread::id& where_, bool& inside_, const bool& returned_)
        : ReplyListener(std::u16string(FileSignInReplyListener::LABEL)), where(where_), inside(inside_),
          returned(returned_)
    {
    }
    void replied(int32_t, std::u16string_view) override {}
    void failed() override
    {
        where = std::this_thread::get_id();
        inside = !returned;
        ReplyListener::failed();
    }

private:
    std::thread::id& where;
    bool& inside;
    const bool& returned;
};

class SignInWorld : protected ScriptedService
{
protected:
    void startWorld()
    {
        startService();
        zid::Zid::net = net.get();
        Services services;
        auto made = std::make_unique<OnlineClient>(*net, settings());
        client = made.get();
        services.online = std::move(made);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        Skyloftball::loadingData.clear();
        Skyloftball::savingData.clear();
        Skyloftball::notSavedFrames = 0;
        Skyloftball::lumcodeError.clear();
        Skyloftball::name.store(std::u16string());
        Skyloftball::lumcode.store(std::u16string(Skyloftball::UNSET));
        Skyloftball::scene = 1;
        ann = service.addPlayer("ann");
    }

    // The HTTP client first (transfers aborted, workers joined), then the tasks it posted, then
    // what its listeners used.
    void stopNet(zid::testing::FakeApplication& app)
    {
        net->client.dispose();
        app.runPending();
    }
    void stopWorld()
    {
        game.reset();
        front->stop();
        zid::Zid::net = nullptr;
    }

    std::string code() const { return ann.code; }
    std::u16string code16() const { return zid::fromUtf8(ann.code); }
    // The code digest of the last request the service received.
    std::string lastDigest() const
    {
        const auto recorded = front->recordings();
        if (recorded.empty())
        {
            return {};
        }
        const std::string& body = recorded.back().body;
        const size_t at = body.find("\"lumcode\": \"");
        return at == std::string::npos ? std::string() : body.substr(at + 12, 64);
    }
    static std::string digestOf(std::u16string_view text)
    {
        return CodeDigest::compute(std::u16string(text));
    }

    static bool logsHold(const zid::testing::FakeApplication& app, std::string_view secret)
    {
        for (const auto& line : app.lines)
        {
            if (zid::toUtf8(line.message).find(secret) != std::string::npos ||
                zid::toUtf8(line.tag).find(secret) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    OnlineClient* client = nullptr;
    std::unique_ptr<Skyloftball> game;
    server::test::Player ann;
};

} // namespace skyloftball::test
