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

#include "utils/ObjectMap.hpp"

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

    // One request: method, address, headers, body text and time-out.
    class HttpRequest
    {
    public:
        explicit HttpRequest(std::u16string_view httpMethod_) : httpMethod(httpMethod_) {}

        void setUrl(std::u16string_view url_) { url = std::u16string(url_); }
        void setContent(std::u16string_view content_) { content = std::u16string(content_); }
        // Replaces an earlier value of the same name.
        void setHeader(const std::u16string& name, const std::u16string& value) { headers.put(name, value); }
        void setTimeOut(int32_t millis) { timeOut = millis; }
        void setFollowRedirects(bool follow) { followRedirects = follow; }

        const std::optional<std::u16string>& getMethod() const noexcept { return httpMethod; }
        // Absent until setUrl.
        const std::optional<std::u16string>& getUrl() const noexcept { return url; }
        const std::optional<std::u16string>& getContent() const noexcept { return content; }
        // The live map.
        ObjectMap<std::u16string, std::u16string>& getHeaders() noexcept { return headers; }
        // Connect and read time-out in milliseconds; 0 is none.
        int32_t getTimeOut() const noexcept { return timeOut; }
        bool getFollowRedirects() const noexcept { return followRedirects; }

    private:
        std::optional<std::u16string> httpMethod;
        std::optional<std::u16string> url;
        ObjectMap<std::u16string, std::u16string> headers;
        int32_t timeOut = 0;
        std::optional<std::u16string> content;
        bool followRedirects = true;
    };

    // A reply as the client read it.
    class HttpResponse
    {
    public:
        virtual ~HttpResponse() = default;

        // The body as text; empty when there is none or it could not be read.
        virtual std::u16string getResultAsString() = 0;
        // The HTTP status code, or -1 when none could be read.
        virtual int32_t getStatus() = 0;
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
};

} // namespace zid
