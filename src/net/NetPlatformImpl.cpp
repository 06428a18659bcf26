#include "net/NetPlatformImpl.hpp"

#include "net/HttpReply.hpp"
#include "utils/Errors.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/Text.hpp"

#include <array>
#include <chrono>
#include <curl/curl.h>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace zid
{
namespace
{

std::once_flag curlStarted;

void startCurl()
{
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An HTTP token (method or header name): visible characters other than separators.
bool isToken(std::string_view text) noexcept
{
    if (text.empty())
    {
        return false;
    }
    for (char c : text)
    {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
        {
            return false;
        }
    }
    return true;
}

// A header value may hold anything but line ends and NUL, which would end the header early.
bool isHeaderValue(std::string_view text) noexcept
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string curlPart(CURLU* address, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(address, part, &text, 0) != CURLUE_OK || text == nullptr)
    {
        return {};
    }
    std::string result(text);
    curl_free(text);
    return result;
}

} // namespace

// The curl handles of finished transfers, kept for the next ones. A handle keeps its open
// connections, so a request to a host an earlier one reached goes out on the same TCP connection
// and TLS session: no new connect, no handshake, no second reading of the CA file. curl only
// reuses a connection whose TLS settings (the trusted authorities, the checks) match the new
// request's. Every handle also joins one share of name lookups, so a handle that must connect anew
// still skips the lookup. Connections and TLS sessions are not put in the share: this libcurl does
// not support using one shared connection cache from several threads at once, which is what the
// workers do, and a TLS session handed to two transfers on two threads is read and rewritten by
// both inside OpenSSL without a common lock.
//
// Owned through shared pointers by the client and by every transfer, so the share outlives every
// handle that uses it; a handle handed back after close() is cleaned up at once. Any thread.
class NetPlatformImpl::HandleCache
{
public:
    HandleCache()
    {
        share = curl_share_init();
        if (share != nullptr)
        {
            curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HandleCache::lockData);
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HandleCache::unlockData);
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
    }

    ~HandleCache()
    {
        close();
        if (share != nullptr)
        {
            curl_share_cleanup(share);
        }
    }

    HandleCache(const HandleCache&) = delete;
    HandleCache& operator=(const HandleCache&) = delete;

    // A handle with no options set but the share: the most recently returned one, else a new one;
    // null when curl cannot make one.
    CURL* take()
    {
        CURL* easy = nullptr;
        {
            std::lock_guard<std::mutex> held(lock);
            if (!idle.empty())
            {
                easy = idle.back();
                idle.pop_back();
            }
        }
        if (easy == nullptr)
        {
            easy = curl_easy_init();
        }
        if (easy != nullptr && share != nullptr)
        {
            curl_easy_setopt(easy, CURLOPT_SHARE, share);
        }
        return easy;
    }

    // Takes a handle back once its transfer is over. Its options are cleared at once, so an idle
    // handle points at no buffer of a finished transfer.
    void give(CURL* easy) noexcept
    {
        curl_easy_reset(easy);
        {
            std::lock_guard<std::mutex> held(lock);
            if (!closed && idle.size() < MAX_IDLE_HANDLES)
            {
                idle.push_back(easy);
                return;
            }
        }
        curl_easy_cleanup(easy);
    }

    // Cleans up the idle handles and every handle given back later. Idempotent.
    void close() noexcept
    {
        std::vector<CURL*> closing;
        {
            std::lock_guard<std::mutex> held(lock);
            closed = true;
            closing.swap(idle);
        }
        for (CURL* easy : closing)
        {
            curl_easy_cleanup(easy);
        }
    }

private:
    // More idle handles than this only come after a burst of parallel requests; they and their
    // connections are let go.
    static constexpr size_t MAX_IDLE_HANDLES = 8;

    static void lockData(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept
    {
        static_cast<HandleCache*>(user)->dataLocks[static_cast<size_t>(data)].lock();
    }

    static void unlockData(CURL*, curl_lock_data data, void* user) noexcept
    {
        static_cast<HandleCache*>(user)->dataLocks[static_cast<size_t>(data)].unlock();
    }

    // One lock per kind of shared data, as curl asks for them.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> dataLocks;
    std::mutex lock;
    std::vector<CURL*> idle;
    bool closed = false;
    CURLSH* share = nullptr;
};

// One transfer: the curl handle, its address and header list, the body to send and the reply as it
// arrives. Built on the sending thread, then used only by the worker that runs it.
class NetPlatformImpl::Connection
{
public:
    Connection(size_t maxBodyBytes, const std::atomic<bool>& stop_, std::shared_ptr<HandleCache> handles_)
        : handles(std::move(handles_)), reply(maxBodyBytes), stop(stop_)
    {
    }
    ~Connection() { disconnect(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void disconnect() noexcept
    {
        if (easy != nullptr)
        {
            handles->give(easy);
            easy = nullptr;
        }
        if (headerList != nullptr)
        {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
        if (address != nullptr)
        {
            curl_url_cleanup(address);
            address = nullptr;
        }
    }

    std::string failureText(CURLcode rc) const
    {
        if (idleTimedOut)
        {
            return "Read timed out after " + std::to_string(timeOutMillis) + " ms";
        }
        if (errorBuffer[0] != '\0')
        {
            return std::string(errorBuffer);
        }
        return std::string(curl_easy_strerror(rc));
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* self = static_cast<Connection*>(user);
        const size_t length = size * count;
        self->lastActivity = std::chrono::steady_clock::now();
        try
        {
            self->reply.headerLine(std::string_view(data, length));
        }
        catch (...)
        {
            return 0;
        }
        return length;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* self = static_cast<Connection*>(user);
        const size_t length = size * count;
        try
        {
            if (!self->doingInput || !self->reply.bodyBytes(data, length))
            {
                return 0;
            }
        }
        catch (...)
        {
            return 0;
        }
        return length;
    }

    // Called by curl about once a second while idle and more often while bytes move; a non-zero
    // result aborts the transfer.
    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded) noexcept
    {
        auto* self = static_cast<Connection*>(user);
        if (self->stop.load())
        {
            return 1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (downloaded != self->lastDownloaded || uploaded != self->lastUploaded)
        {
            self->lastDownloaded = downloaded;
            self->lastUploaded = uploaded;
            self->lastActivity = now;
            return 0;
        }
        if (now - self->lastActivity > std::chrono::milliseconds(self->timeOutMillis))
        {
            self->idleTimedOut = true;
            return 1;
        }
        return 0;
    }

    // Declared first, so that it goes last: the handle returns to it before it may close.
    std::shared_ptr<HandleCache> handles;
    CURL* easy = nullptr;
    CURLU* address = nullptr;
    curl_slist* headerList = nullptr;
    bool doingInput = false;
    bool doingOutput = false;
    std::string method;
    std::string body;
    bool sendsBody = false;
    int64_t timeOutMillis = DEFAULT_TIME_OUT_MILLIS;
    HttpReply reply;
    const std::atomic<bool>& stop;
    std::chrono::steady_clock::time_point lastActivity{};
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    bool idleTimedOut = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

std::u16string NetPlatformImpl::HttpClientResponse::getResultAsString()
{
    return connection.reply.takeBodyAsText();
}

NetPlatformImpl::NetPlatformImpl(int32_t maxThreads) : executorService(maxThreads, "NetThread")
{
    startCurl();
    handles = std::make_shared<HandleCache>();
}

NetPlatformImpl::~NetPlatformImpl()
{
    dispose();
}

void NetPlatformImpl::dispose()
{
    disposed.store(true);
    executorService.shutdown();
    handles->close();
}

void NetPlatformImpl::setCertificateAuthorities(std::string pemFile)
{
    std::lock_guard<std::mutex> held(lock);
    certificateAuthorities = std::move(pemFile);
}

void NetPlatformImpl::setMaxBodyBytes(size_t maxBytes)
{
    std::lock_guard<std::mutex> held(lock);
    maxBodyBytes = maxBytes;
}

bool NetPlatformImpl::isInFlight(const Net::HttpRequest& request) const
{
    auto* key = const_cast<Net::HttpRequest*>(&request);
    std::lock_guard<std::mutex> held(lock);
    return connections.containsKey(key) || listeners.containsKey(key) || tasks.containsKey(key);
}

void NetPlatformImpl::removeEntries(Net::HttpRequest* request, const Connection* own)
{
    std::lock_guard<std::mutex> held(lock);
    // The same request object may already have been sent again (a listener that sends its next
    // request from the one it was told about); the newer send's entries are not ours to remove.
    if (connections.get(request, nullptr) != own)
    {
        return;
    }
    connections.remove(request);
    listeners.remove(request);
    tasks.remove(request);
}

void NetPlatformImpl::sendHttpRequest(Net::HttpRequest& request, Net::HttpResponseListener& listener)
{
    if (!request.getUrl())
    {
        listener.failed(std::make_exception_ptr(ZidRuntimeException(NO_URL_MESSAGE)));
        return;
    }
    std::shared_ptr<Connection> connection;
    try
    {
        if (disposed.load())
        {
            throw ZidRuntimeException(SHUT_DOWN_MESSAGE);
        }
        if (!request.getMethod())
        {
            throw ZidRuntimeException("HTTP request without a method");
        }
        const std::string method = toUtf8(*request.getMethod());
        if (!isToken(method))
        {
            throw ZidRuntimeException("Invalid HTTP method: " + method);
        }
        const bool query = equalsIgnoreAsciiCase(method, "GET") || equalsIgnoreAsciiCase(method, "HEAD");
        std::u16string target = *request.getUrl();
        if (query && request.getContent() && !request.getContent()->empty())
        {
            target += u'?';
            target += *request.getContent();
        }

        std::string authorities;
        size_t bodyLimit = 0;
        {
            std::lock_guard<std::mutex> held(lock);
            authorities = certificateAuthorities;
            bodyLimit = maxBodyBytes;
        }
        connection = std::make_shared<Connection>(bodyLimit, disposed, handles);
        Connection& c = *connection;
        c.method = method;
        c.doingInput = !equalsIgnoreAsciiCase(method, "HEAD");
        c.doingOutput = equalsIgnoreAsciiCase(method, "POST") || equalsIgnoreAsciiCase(method, "PUT") ||
                        equalsIgnoreAsciiCase(method, "PATCH");

        const std::string address = toUtf8(target);
        c.address = curl_url();
        if (c.address == nullptr || curl_url_set(c.address, CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        {
            throw ZidRuntimeException("Malformed URL: " + address);
        }
        const std::string scheme = curlPart(c.address, CURLUPART_SCHEME);
        if (scheme != "http" && scheme != "https")
        {
            throw ZidRuntimeException("Unsupported protocol: " + scheme);
        }
        c.easy = handles->take();
        if (c.easy == nullptr)
        {
            throw ZidRuntimeException("Could not create an HTTP connection");
        }
        CURL* e = c.easy;
        curl_easy_setopt(e, CURLOPT_CURLU, c.address);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, c.errorBuffer);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Never from https down to plain http.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.getFollowRedirects() ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(MAX_REDIRECTS));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!authorities.empty())
        {
            curl_easy_setopt(e, CURLOPT_CAINFO, authorities.c_str());
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        }
        // Loopback is never sent through a proxy from the environment.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Connection::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &c);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Connection::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &c);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Connection::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &c);
        if (method == "GET")
        {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        else if (method == "HEAD")
        {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        }
        else
        {
            // The method text goes out unchanged, letter case kept; bodies are attached by the
            // worker. A HEAD in other letter case still reads no body.
            if (equalsIgnoreAsciiCase(method, "HEAD"))
            {
                curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
            }
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, c.method.c_str());
        }

        {
            std::lock_guard<std::mutex> held(lock);
            listeners.put(&request, &listener);
            connections.put(&request, &c);
        }

        for (auto& entry : request.getHeaders())
        {
            const std::string name = toUtf8(entry.key);
            const std::string value = toUtf8(entry.value);
            if (!isToken(name))
            {
                throw ZidRuntimeException("Illegal character(s) in message header field: " + name);
            }
            if (!isHeaderValue(value))
            {
                throw ZidRuntimeException("Illegal character(s) in message header value: " + value);
            }
            // curl drops a header written "Name:" and sends an empty one written "Name;".
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* grown = curl_slist_append(c.headerList, line.c_str());
            if (grown == nullptr)
            {
                throw ZidRuntimeException("Could not add an HTTP header");
            }
            c.headerList = grown;
        }
        // No "Expect: 100-continue" round trip before larger bodies.
        curl_slist* grown = curl_slist_append(c.headerList, "Expect:");
        if (grown == nullptr)
        {
            throw ZidRuntimeException("Could not add an HTTP header");
        }
        c.headerList = grown;
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, c.headerList);

        const int32_t timeOut = request.getTimeOut() > 0 ? request.getTimeOut() : DEFAULT_TIME_OUT_MILLIS;
        c.timeOutMillis = timeOut;
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeOut));

        {
            // Held across the submission, so the task's clean-up waits until its entry exists.
            std::lock_guard<std::mutex> held(lock);
            Net::HttpRequest* key = &request;
            Net::HttpResponseListener* told = &listener;
            if (!executorService.submit([this, key, told, connection] { runRequest(key, told, connection); }))
            {
                throw ZidRuntimeException(
                    disposed.load() ? SHUT_DOWN_MESSAGE : std::string_view("Could not start an HTTP worker"));
            }
            tasks.put(&request, nextTask++);
        }
    }
    catch (...)
    {
        const std::exception_ptr error = std::current_exception();
        struct Removal
        {
            NetPlatformImpl& client;
            Net::HttpRequest* request;
            const Connection* own;
            ~Removal() { client.removeEntries(request, own); }
        } removal{*this, &request, connection.get()};
        listener.failed(error);
    }
}

void NetPlatformImpl::runRequest(Net::HttpRequest* request, Net::HttpResponseListener* listener,
                                 const std::shared_ptr<Connection>& connection)
{
    Connection& c = *connection;
    try
    {
        if (disposed.load())
        {
            throw ZidRuntimeException(SHUT_DOWN_MESSAGE);
        }
        if (c.doingOutput)
        {
            if (request->getContent())
            {
                c.body = toUtf8(*request->getContent());
                c.sendsBody = true;
            }
            else if (request->getContentStream() != nullptr)
            {
                const std::vector<uint8_t> bytes =
                    StreamUtils::copyStreamToByteArray(*request->getContentStream(), 4096);
                c.body.assign(bytes.begin(), bytes.end());
                c.sendsBody = true;
            }
        }
        if (c.sendsBody)
        {
            curl_easy_setopt(c.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(c.body.size()));
            curl_easy_setopt(c.easy, CURLOPT_POSTFIELDS, c.body.data());
        }

        c.lastActivity = std::chrono::steady_clock::now();
        const CURLcode rc = curl_easy_perform(c.easy);
        int32_t status = c.reply.statusCode();
        if (rc != CURLE_OK)
        {
            if (disposed.load())
            {
                throw ZidRuntimeException(SHUT_DOWN_MESSAGE);
            }
            if (c.reply.tooLarge())
            {
                throw ZidRuntimeException("HTTP reply body larger than " +
                                          std::to_string(c.reply.maxBodyBytes()) + " bytes");
            }
            if (rc == CURLE_TOO_MANY_REDIRECTS || (rc == CURLE_UNSUPPORTED_PROTOCOL && c.reply.statusSeen()))
            {
                // A redirect chain past the limit, or one leading to a refused protocol.
                throw ZidRuntimeException("HTTP request failed: " + c.failureText(rc));
            }
            if (c.reply.statusSeen())
            {
                throw ZidRuntimeException("HTTP reply cut off: " + c.failureText(rc));
            }
            long requestBytes = 0;
            curl_off_t uploaded = 0;
            curl_easy_getinfo(c.easy, CURLINFO_REQUEST_SIZE, &requestBytes);
            curl_easy_getinfo(c.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            const bool requestSent =
                requestBytes > 0 && (!c.sendsBody || uploaded >= static_cast<curl_off_t>(c.body.size()));
            if (!requestSent)
            {
                throw ZidRuntimeException("HTTP request failed: " + c.failureText(rc));
            }
            // The request went out but no status line came back: a response without status or body.
            status = -1;
        }

        Net::HttpResponseListener* recorded = nullptr;
        {
            std::lock_guard<std::mutex> held(lock);
            // A newer send of the same request replaced the entries: this transfer still answers the
            // listener it was sent with.
            recorded = connections.get(request, nullptr) == &c ? listeners.get(request) : listener;
        }
        struct Cleanup
        {
            NetPlatformImpl& client;
            Net::HttpRequest* request;
            Connection& connection;
            // The handle goes back to the cache before the request stops being in flight: a
            // request sent once the last one is over finds that one's open connection.
            ~Cleanup()
            {
                connection.disconnect();
                client.removeEntries(request, &connection);
            }
        };
        {
            Cleanup cleanup{*this, request, c};
            if (recorded != nullptr)
            {
                HttpClientResponse response(c, status);
                recorded->handleHttpResponse(response);
            }
        }
    }
    catch (...)
    {
        c.disconnect();
        const std::exception_ptr error = std::current_exception();
        try
        {
            listener->failed(error);
        }
        catch (...)
        {
            // Nobody is left to tell on a worker thread.
        }
        removeEntries(request, &c);
    }
}

} // namespace zid
