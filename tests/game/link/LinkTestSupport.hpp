#pragma once

// Recording fakes of the link's outside interfaces, shared by the link's tests.

#include "game/link/LinkState.hpp"
#include "utils/Errors.hpp"

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace skyloftball::link::testing
{

class RecordingLog : public LinkLog
{
public:
    void log(std::u16string_view tag, std::u16string_view message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(u"[" + std::u16string(tag) + u"] " + std::u16string(message));
    }
    void trace(const std::exception_ptr& failure) override
    {
        std::ostringstream out;
        zid::printTrace(failure, out);
        std::lock_guard<std::mutex> hold(lock);
        traces.push_back(out.str());
    }
    std::vector<std::u16string> lines;
    std::vector<std::string> traces;
    std::mutex lock;
};

class RecordingTransport : public DatagramTransport
{
public:
    bool send(std::string_view bytes) override
    {
        std::lock_guard<std::mutex> hold(lock);
        sent.emplace_back(bytes);
        return accept;
    }
    std::vector<std::string> sent;
    bool accept = true;
    std::mutex lock;
};

} // namespace skyloftball::link::testing
