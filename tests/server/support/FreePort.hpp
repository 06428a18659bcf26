#pragma once

// Ports for the servers that tests start on a number they know (a script's argument, a restart
// on the same ports), and for addresses where nothing may listen.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace skyloftball::server::test
{

// The kernel's range of ports for outgoing connections and port-0 listens (its defaults when
// the setting cannot be read).
inline std::pair<int, int> ephemeralPorts()
{
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    int high = 0;
    if (!(in >> low >> high) || low < 1024 || high < low || high > 65535)
    {
        return {32768, 60999};
    }
    return {low, high};
}

// Whether a socket of `type` binds `port` on every IPv4 address.
inline bool bindsEverywhere(int type, int port)
{
    const int s = ::socket(AF_INET, type, 0);
    if (s < 0)
    {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return bound;
}

// A port that was free a moment ago, for TCP and UDP on every address, for a server that the
// test starts (or starts again) on a port it knows, or for an address where nothing listens; -1
// when none is. It lies outside the
// kernel's ephemeral range: a port from there may become the local end of any connection on the
// machine (a test beside this one opens thousands) before the server binds it. Each process
// starts its search at a place of its own, so that tests side by side seldom probe one port.
inline int freePort()
{
    static std::atomic<unsigned> asked{0};
    const auto [low, high] = ephemeralPorts();
    // Below the ephemeral range when it leaves room there, else above it.
    const bool below = low > 12000;
    const int first = below ? 10000 : high + 1;
    const int last = below ? low - 1 : 65535;
    if (last < first)
    {
        return -1;
    }
    const unsigned span = static_cast<unsigned>(last - first + 1);
    const unsigned start = static_cast<unsigned>(::getpid()) * 7919u + asked.fetch_add(1) * 257u;
    for (unsigned i = 0; i < span; ++i)
    {
        const int port = first + static_cast<int>((start + i) % span);
        if (bindsEverywhere(SOCK_STREAM, port) && bindsEverywhere(SOCK_DGRAM, port))
        {
            return port;
        }
    }
    return -1;
}

} // namespace skyloftball::server::test
