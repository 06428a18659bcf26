#pragma once

// The asynchronous HTTP client behind the desktop network service, on libcurl.
//
// sendHttpRequest prepares the transfer on the calling thread (address parsed, method and headers
// checked; a request that cannot start fails there, at once) and runs it on a worker thread of the
// pool ("NetThread0", "NetThread1", ...), which reports exactly one outcome to the listener: the
// response, or `failed`. A listener whose handleHttpResponse throws hears `failed` with that error
// afterwards.
//
// Safety rules that the request record leaves open: certificate and host checks are always on
// (the trusted authorities default to the system's and can be replaced); only http and https are
// spoken; redirects, when the request follows them, are at most MAX_REDIRECTS in a row and never
// lead from https to plain http; a request without a time-out gets DEFAULT_TIME_OUT_MILLIS for the
// connect and for each wait for reply bytes; the reply body grows as it arrives up to the body
// limit. A reply that ends before its body is complete, that passes the body limit or times out
// after its status line is a failure, never a response with part of a body.
//
// Connections are kept: the curl handle of a finished transfer, with its open connection, serves a
// later request, so requests to the same host skip the connect and the TLS handshake.
//
// The entries kept for a request (see isInFlight) belong to one send: a listener may send the same
// request object again from handleHttpResponse, and the earlier transfer's clean-up leaves the new
// send's entries alone.
//
// The whole reply is read on the worker before the listener is called; the response, and the
// connection it describes, live only while handleHttpResponse runs.
//
// dispose() refuses new requests, aborts the transfers in flight (their listeners hear `failed`
// with SHUT_DOWN_MESSAGE, on the workers) and joins every worker before it returns.
//
// Threads: sendHttpRequest from any thread; listeners are called on the workers, or on the sending
// thread for a request that cannot start. dispose and the setters from the owning thread.

#include "Net.hpp"
#include "net/HttpStatus.hpp"
#include "net/NetWorkerPool.hpp"
#include "utils/ObjectMap.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zid
{

class NetPlatformImpl
{
public:
    static constexpr std::string_view NO_URL_MESSAGE = "can't process a HTTP request without URL set";
    static constexpr std::string_view SHUT_DOWN_MESSAGE = "the HTTP client was shut down";
    static constexpr int32_t DEFAULT_TIME_OUT_MILLIS = 30000;
    static constexpr int32_t MAX_REDIRECTS = 10;
    static constexpr size_t DEFAULT_MAX_BODY_BYTES = 16 * 1024 * 1024;

    class Connection;
    class HandleCache;

    // The reply handed to handleHttpResponse; valid only during that call.
    class HttpClientResponse : public Net::HttpResponse
    {
    public:
        HttpClientResponse(Connection& connection_, int32_t statusCode) noexcept
            : connection(connection_), status(statusCode)
        {
        }

        // The body as UTF-8 text, once; later calls (and replies without a body) give empty text.
        std::u16string getResultAsString() override;
        HttpStatus getStatus() override { return status; }

    private:
        Connection& connection;
        HttpStatus status;
    };

    // At most `maxThreads` workers; 2147483647 is no bound.
    explicit NetPlatformImpl(int32_t maxThreads);
    ~NetPlatformImpl();
    NetPlatformImpl(const NetPlatformImpl&) = delete;
    NetPlatformImpl& operator=(const NetPlatformImpl&) = delete;

    void sendHttpRequest(Net::HttpRequest& request, Net::HttpResponseListener& listener);

    // Stops the client as the header says. Idempotent.
    void dispose();

    // A PEM file of the certificate authorities to trust instead of the system's; empty for the
    // system's. Applies to requests sent afterwards.
    void setCertificateAuthorities(std::string pemFile);
    // The largest reply body accepted, in bytes. Applies to requests sent afterwards.
    void setMaxBodyBytes(size_t maxBytes);

    // Whether the client still keeps entries for the request (from sending until its outcome was
    // reported).
    bool isInFlight(const Net::HttpRequest& request) const;
    int32_t workerCount() const { return executorService.workerCount(); }

private:
    void runRequest(Net::HttpRequest* request, Net::HttpResponseListener* listener,
                    const std::shared_ptr<Connection>& connection);
    // Removes the request's entries when they are still those of the transfer `own`.
    void removeEntries(Net::HttpRequest* request, const Connection* own);

    NetWorkerPool executorService;
    mutable std::mutex lock;
    ObjectMap<Net::HttpRequest*, Connection*> connections;
    ObjectMap<Net::HttpRequest*, Net::HttpResponseListener*> listeners;
    ObjectMap<Net::HttpRequest*, int64_t> tasks;
    int64_t nextTask = 1;
    std::string certificateAuthorities;
    size_t maxBodyBytes = DEFAULT_MAX_BODY_BYTES;
    std::atomic<bool> disposed{false};
    std::shared_ptr<HandleCache> handles;
};

} // namespace zid
