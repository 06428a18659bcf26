#pragma once

// The network service, reached through Zid::net: asynchronous HTTP requests described by an
// HttpRequest record and answered through an HttpResponseListener.
//
// The listener is told exactly one of handleHttpResponse, failed or cancelled per request, on the
// client's worker thread, or at once on the sending thread for a request that cannot even start.
// The request record and the listener belong to the caller; both must stay alive until the
// listener has been told, and the record must not change after it was sent.
//
// Threads: sendHttpRequest may be called from any thread.

#include "net/HttpStatus.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/Pool.hpp"
#include "utils/Streams.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class Net
{
public:
    // Method names; each equals its name.
    class HttpMethods
    {
    public:
        HttpMethods() = delete;

        static constexpr std::u16string_view HEAD = u"HEAD";
        static constexpr std::u16string_view GET = u"GET";
        static constexpr std::u16string_view POST = u"POST";
        static constexpr std::u16string_view PUT = u"PUT";
        static constexpr std::u16string_view PATCH = u"PATCH";
        static constexpr std::u16string_view DELETE = u"DELETE";
    };

    // One request: method, address, headers, body (as text or as a stream), time-out and the
    // redirect and credentials flags. Built on one thread and handed to sendHttpRequest, after
    // which the client's worker reads it and it must not change. Poolable: reset() puts it back
    // into its constructed state except for the method, which the next user sets again.
    //
    // The record owns its texts and its header map. The body stream is not owned: whoever sets
    // it keeps it alive, and readable by the worker, until the listener has been told.
    class HttpRequest : public Poolable
    {
    public:
        // Without a method; for pools, whose users set one through setMethod.
        HttpRequest() = default;
        explicit HttpRequest(std::u16string_view httpMethod_) : httpMethod(std::u16string(httpMethod_)) {}

        void setMethod(std::u16string_view httpMethod_) { httpMethod = std::u16string(httpMethod_); }
        void setUrl(std::u16string_view url_) { url = std::u16string(url_); }
        // Body text: the query of a GET or HEAD, the UTF-8 body of the other methods.
        void setContent(std::u16string_view content_) { content = std::u16string(content_); }
        // Body as `length` bytes of a stream the caller keeps alive (see above); null clears it.
        void setContent(InputStream* contentStream_, int64_t contentLength_) noexcept
        {
            contentStream = contentStream_;
            contentLength = contentLength_;
        }
        // Replaces an earlier value of the same name.
        void setHeader(const std::u16string& name, const std::u16string& value) { headers.put(name, value); }
        // Connect and read time-out in milliseconds; 0 is none.
        void setTimeOut(int32_t millis) noexcept { timeOut = millis; }
        void setFollowRedirects(bool follow) noexcept { followRedirects = follow; }
        void setIncludeCredentials(bool include) noexcept { includeCredentials = include; }

        const std::optional<std::u16string>& getMethod() const noexcept { return httpMethod; }
        // Absent until setUrl.
        const std::optional<std::u16string>& getUrl() const noexcept { return url; }
        const std::optional<std::u16string>& getContent() const noexcept { return content; }
        // Null unless a stream body was set.
        InputStream* getContentStream() const noexcept { return contentStream; }
        int64_t getContentLength() const noexcept { return contentLength; }
        // The live map: the same object for the record's whole life, reset() only empties it.
        ObjectMap<std::u16string, std::u16string>& getHeaders() noexcept { return headers; }
        const ObjectMap<std::u16string, std::u16string>& getHeaders() const noexcept { return headers; }
        int32_t getTimeOut() const noexcept { return timeOut; }
        bool getFollowRedirects() const noexcept { return followRedirects; }
        bool getIncludeCredentials() const noexcept { return includeCredentials; }

        // Method, address, body text and stream absent; headers emptied (same map); time-out and
        // content length 0; redirects followed; no credentials.
        void reset() override
        {
            httpMethod.reset();
            url.reset();
            headers.clear();
            timeOut = 0;
            content.reset();
            contentStream = nullptr;
            contentLength = 0;
            followRedirects = true;
            includeCredentials = false;
        }

    private:
        std::optional<std::u16string> httpMethod;
        std::optional<std::u16string> url;
        ObjectMap<std::u16string, std::u16string> headers;
        int32_t timeOut = 0;
        std::optional<std::u16string> content;
        InputStream* contentStream = nullptr;
        int64_t contentLength = 0;
        bool followRedirects = true;
        bool includeCredentials = false;
    };

    // A reply as the client read it.
    class HttpResponse
    {
    public:
        virtual ~HttpResponse() = default;

        // The body as text; empty when there is none or it could not be read.
        virtual std::u16string getResultAsString() = 0;
        // The HTTP status code, or -1 when none could be read.
        virtual HttpStatus getStatus() = 0;
    };

    class HttpResponseListener
    {
    public:
        virtual ~HttpResponseListener() = default;

        virtual void handleHttpResponse(HttpResponse& response) = 0;
        virtual void failed(std::exception_ptr error) = 0;
        virtual void cancelled() = 0;
    };

    virtual ~Net() = default;

    // Sends the request; the listener hears of the outcome as the header says.
    virtual void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) = 0;
    // Opens a web address outside the program; true when it was handed over.
    virtual bool openURI(std::u16string_view uri) = 0;
};

} // namespace zid
