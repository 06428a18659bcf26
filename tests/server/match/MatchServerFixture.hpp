#pragma once

// The start-up the match server's loopback tests share: a data folder made by init (its PKI with
// the key-store password "test-password" and its account secret), its SQLite store, and options
// for a match server on a free loopback port with the deployment's certificates, and the players
// Ada and Ben. A test adds what else it needs (addPlayer(), adasMatch()), changes `options` and
// calls start().
//
// Players sign in with the code "<lower-case name>-code".

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "match/MatchServer.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Credential.hpp"

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{

class MatchServerFixture : public ::testing::Test
{
public:
    // The server's answer to a presence.
    static inline const std::string PRESENCE_ANSWER = R"({"game":"skyloftball","online":true})";

    void SetUp() override
    {
        InitOptions init;
        init.keyStorePassword = "test-password";
        data = std::make_unique<DataFolder>(DataFolder::init(temp.path() / "data", init));
        StoreOptions so;
        so.kind = StoreKind::Sqlite;
        so.dataFolder = data->root();
        store = openStore(so);
        key = std::make_unique<SecretKey>(SecretKey::load(data->secretKeyFile()));
        options.port = 0;
        options.certificateFile = data->pki().serverCertificate;
        options.privateKeyFile = data->pki().serverKey;
        options.caFile = data->pki().caCertificate;
        store->write(
            [&](Transaction& t)
            {
                ada = addPlayer(t, "Ada");
                ben = addPlayer(t, "Ben");
            });
    }

    void TearDown() override
    {
        if (server)
        {
            server->stop();
        }
    }

    // Makes the server with `options`; prepare() runs before it starts.
    void start()
    {
        server = std::make_unique<MatchServer>(*store, *key, options);
        prepare(*server);
        server->start();
    }

    // What a test sets on the server before it starts (hooks).
    virtual void prepare(MatchServer&) {}

    static std::string codeOf(const std::string& name)
    {
        std::string code;
        for (char c : name)
        {
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return code + "-code";
    }

    // An account signed in with codeOf(name).
    AccountId addPlayer(Transaction& t, const std::string& name) const
    {
        return *t.addAccount(name, key->accountKey(codeDigest(codeOf(name))));
    }

    // A match Ada hosts, `teamSize` a side to `scoreLimit`, whose guest seat Ben has taken.
    MatchId adasMatch(int teamSize, int scoreLimit)
    {
        return store->write(
            [&](Transaction& t)
            {
                const MatchId match = t.newMatch(ada, teamSize, scoreLimit, true).id;
                t.takeSeat(ben, match, 2);
                return match;
            });
    }

    ClientCredentials credentials() const
    {
        return ClientCredentials{data->pki().keyStore, "test-password", data->pki().caCertificate};
    }

    // A presence as the game lays it out.
    static std::string presence(const std::string& name, const std::string& code)
    {
        return "    {\n        \"lumcode\": \"" + codeDigest(code) + "\",\n        \"user\": \"" + name +
               "\",\n        \"game\": \"skyloftball\",\n        \"online\": true\n    }\n";
    }

    // One compact datagram of `name` signed in with codeOf(name); `rest` follows the common keys.
    static std::string from(const std::string& name, const std::string& rest)
    {
        return "{\"lumcode\":\"" + codeDigest(codeOf(name)) + "\",\"user\":\"" + name +
               "\",\"game\":\"skyloftball\"" + rest + "}";
    }

    // A client that has connected and whose presence was answered; none when either failed.
    std::unique_ptr<DtlsTestClient> online(const std::string& name)
    {
        auto client = std::make_unique<DtlsTestClient>(credentials());
        if (!client->connect(server->port()))
        {
            return nullptr;
        }
        client->send(from(name, ",\"online\":true"));
        if (!client->receiveExactly(PRESENCE_ANSWER, std::chrono::seconds(3)))
        {
            return nullptr;
        }
        return client;
    }

    // Copies of `text` that arrive within `wait` (other datagrams skipped).
    static int copiesOf(DtlsTestClient& client, const std::string& text, std::chrono::milliseconds wait)
    {
        int copies = 0;
        const auto until = std::chrono::steady_clock::now() + wait;
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
        {
            if (client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(until - now)) == text)
            {
                ++copies;
            }
        }
        return copies;
    }

    // Polls until `condition` holds or `wait` passes (the sanitizer builds are slow).
    template <class F>
    static bool eventually(F&& condition, std::chrono::milliseconds wait = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    TempFolder temp;
    std::unique_ptr<DataFolder> data;
    std::unique_ptr<Store> store;
    std::unique_ptr<SecretKey> key;
    MatchServerOptions options;
    std::unique_ptr<MatchServer> server;
    AccountId ada = 0;
    AccountId ben = 0;
};

} // namespace skyloftball::server::test
