#pragma once

// What the end-to-end tests of the real game against the real skyloftball-server program share:
// the code file's first line, the engine's HTTP client as the network service, `serve` started on
// a free web port with the match port it picks, and the game's settings file naming both.

#include "Net.hpp"
#include "net/NetPlatformImpl.hpp"
#include "server/support/ServerProgram.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::test
{

inline std::string readCode(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string code;
    std::getline(in, code);
    return code;
}

// The engine's HTTP client as the application's network service; the game's client hands it the
// deployment's CA.
class HttpsNet : public zid::Net
{
public:
    HttpsNet() : client(4) {}
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        client.sendHttpRequest(request, listener);
    }
    bool openURI(std::u16string_view) override { return false; }

    zid::NetPlatformImpl client;
};

// Starts `serve` of `data` on a free web port (kept in `webPort`) and a match port of its own
// choosing, read from its log into `matchPort`; its log is scratch/server.log.
inline void serveOnFreePorts(const std::filesystem::path& scratch, const std::filesystem::path& data,
                             std::unique_ptr<server::test::ServedProgram>& served, int& webPort,
                             int& matchPort)
{
    webPort = server::test::freePort();
    served = std::make_unique<server::test::ServedProgram>(
        scratch / "server.log", std::vector<std::string>{"--data", data.string(), "serve", "--port",
                                                         std::to_string(webPort), "--match-port", "0"});
    ASSERT_TRUE(served->waitForLog("match server on udp", 20000))
        << server::test::readWhole(scratch / "server.log");
    const std::string log = server::test::readWhole(scratch / "server.log");
    const std::string_view marker = "match server on udp 127.0.0.1:";
    const auto at = log.find(marker);
    ASSERT_NE(at, std::string::npos);
    matchPort = std::stoi(log.substr(at + marker.size()));
}

// The game's settings file for that server (its site, the deployment's key stores, its match
// port), named by SKYLOFTBALL_SETTINGS.
inline void pointGameAt(const std::filesystem::path& scratch, const std::filesystem::path& data, int webPort,
                        int matchPort)
{
    const std::filesystem::path settings = scratch / "settings.properties";
    std::ofstream(settings) << "tolvaneSite=https://127.0.0.1:" << webPort << "\n"
                            << "keyStoreFolder=" << (data / "pki").string() << "\n"
                            << "mainPort=" << matchPort << "\n";
    ::setenv("SKYLOFTBALL_SETTINGS", settings.c_str(), 1);
}

} // namespace skyloftball::test
