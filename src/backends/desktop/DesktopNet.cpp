#include "backends/desktop/DesktopNet.hpp"

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "utils/Exceptions.hpp"

namespace zid
{

DesktopNet::DesktopNet(const DesktopApplicationConfiguration& config) : maxNetThreads(config.maxNetThreads)
{
}

void DesktopNet::sendHttpRequest(HttpRequest& request, HttpResponseListener& listener)
{
    std::exception_ptr error;
    if (!request.getUrl())
    {
        error = std::make_exception_ptr(ZidRuntimeException(NO_URL_MESSAGE));
    }
    else
    {
        const std::u16string method = request.getMethod().value_or(u"");
        error = std::make_exception_ptr(ZidRuntimeException(
            u"HTTP requests are not available in this build: " + method + u" " + *request.getUrl()));
    }
    listener.failed(error);
}

void DesktopNet::dispose()
{
    disposed.store(true);
}

} // namespace zid
