#pragma once

// The engine's HTTPS client as the game uses it against skyloftball-server: one request at a
// time, trusting the deployment's ca.pem, waiting for the one outcome.

#include "Net.hpp"
#include "net/NetPlatformImpl.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace skyloftball::server::test
{

struct Outcome
{
    bool answered = false; // handleHttpResponse ran (else failed)
    int status = 0;
    std::string body;
    std::string failure; // the message of `failed`
};

class OutcomeRecorder : public zid::Net::HttpResponseListener
{
public:
    void handleHttpResponse(zid::Net::HttpResponse& response) override
    {
        std::lock_guard<std::mutex> held(lock);
        outcome.answered = true;
        outcome.status = response.getStatus().getStatusCode();
        outcome.body = zid::toUtf8(response.getResultAsString());
        done = true;
        changed.notify_all();
    }
    void failed(std::exception_ptr error) override
    {
        std::lock_guard<std::mutex> held(lock);
        try
        {
            std::rethrow_exception(error);
        }
        catch (const std::exception& e)
        {
            outcome.failure = e.what();
        }
        done = true;
        changed.notify_all();
    }
    void cancelled() override {}

    bool wait(int millis)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, std::chrono::milliseconds(millis), [&] { return done; });
    }
    Outcome result()
    {
        std::lock_guard<std::mutex> held(lock);
        return outcome;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    Outcome outcome;
};

class EngineClient
{
public:
    explicit EngineClient(const std::string& caFile) { client.setCertificateAuthorities(caFile); }
    ~EngineClient() { client.dispose(); }

    // Sends and waits up to `waitMillis`; a request time-out of `timeOutMillis` (0: the client's).
    Outcome send(std::u16string_view method, const std::string& url, const std::string& content,
                 int timeOutMillis = 0, int waitMillis = 30000)
    {
        zid::Net::HttpRequest request(method);
        request.setUrl(zid::fromUtf8(url));
        request.setContent(zid::fromUtf8(content));
        if (method == zid::Net::HttpMethods::POST)
        {
            request.setHeader(u"Content-Type", u"application/json");
        }
        if (timeOutMillis > 0)
        {
            request.setTimeOut(timeOutMillis);
        }
        OutcomeRecorder recorder;
        client.sendHttpRequest(request, recorder);
        bool finished = recorder.wait(waitMillis);
        // The client drops its entries for the request just after the listener returns.
        for (int i = 0; i < 400 && client.isInFlight(request); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Outcome outcome = recorder.result();
        if (!finished)
        {
            outcome.failure = "no outcome in time";
        }
        return outcome;
    }
    Outcome post(const std::string& url, const std::string& body, int timeOutMillis = 0)
    {
        return send(zid::Net::HttpMethods::POST, url, body, timeOutMillis);
    }

private:
    zid::NetPlatformImpl client{8};
};

// A body as the game writes it: four blanks and "{", a field a line, four blanks and "}".
inline std::string gameBody(const std::string& digest, const std::string& fields)
{
    std::string body = "    {\n        \"lumcode\": \"" + digest + "\",\n        \"game\": \"skyloftball\"";
    if (!fields.empty())
    {
        body += ",\n" + fields;
    }
    return body + "\n    }\n";
}

} // namespace skyloftball::server::test
