/*
 * Passes HTTP requests to the pooled client and opens web addresses with the system's opener
 * program. `openURI` chooses the opener for the platform, lets `isWebAddress` vet the text and
 * then hands both to `startDetached`. That order matters, because the address becomes a
 * command-line argument of another program.
 */
#include "backends/desktop/DesktopNet.hpp"

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "utils/SharedLibraryLoader.hpp"
#include "utils/Text.hpp"

#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zid
{

DesktopNet::DesktopNet(const DesktopApplicationConfiguration& config)
    : maxNetThreads(config.maxNetThreads), client(config.maxNetThreads)
{
}

void DesktopNet::sendHttpRequest(HttpRequest& request, HttpResponseListener& listener)
{
    client.sendHttpRequest(request, listener);
}

bool DesktopNet::openURI(std::u16string_view uri)
{
    return openURI(uri, SharedLibraryLoader::os());
}

bool DesktopNet::openURI(std::u16string_view uri, Os os)
{
    const char* opener = nullptr;
    if (os == Os::MacOsX)
    {
        opener = "open";
    }
    else if (os == Os::Linux)
    {
        opener = "xdg-open";
    }
    if (opener == nullptr || !isWebAddress(uri))
    {
        return false;
    }
    return startDetached(opener, toUtf8(uri));
}

bool DesktopNet::isWebAddress(std::u16string_view uri)
{
    // Refuses the blank and everything below it, plus DEL, before the text is converted or parsed.
    for (char16_t c : uri)
    {
        if (c <= u' ' || c == 0x7f)
        {
            return false;
        }
    }
    const std::string text = toUtf8(uri);
    // The authority follows the two slashes directly; curl's parser would also take "https:///x".
    const size_t slashes = text.find("://");
    if (slashes == std::string::npos || slashes + 3 >= text.size() || text[slashes + 3] == '/')
    {
        return false;
    }
    CURLU* address = curl_url();
    if (address == nullptr)
    {
        return false;
    }
    bool ok = curl_url_set(address, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    if (ok)
    {
        char* scheme = nullptr;
        char* host = nullptr;
        // If the scheme cannot be read, the host is not asked for and stays null, which
        // `curl_free` accepts.
        ok = curl_url_get(address, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             curl_url_get(address, CURLUPART_HOST, &host, 0) == CURLUE_OK && scheme != nullptr &&
             host != nullptr && host[0] != '\0' &&
             (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(address);
    return ok;
}

bool DesktopNet::startDetached(const std::string& program, const std::string& argument)
{
    // Everything the children need is prepared before fork: after it, only async-signal-safe calls.
    // The grandchild runs the program; the child exits at once and is reaped here, so the program
    // belongs to init. A close-on-exec pipe tells whether exec succeeded: it closes empty on
    // success and carries errno on failure.
    int statusPipe[2] = {-1, -1};
    // Set atomically with the pipe's creation, so a process started meanwhile by another thread
    // cannot inherit the write end across its exec and hold the pipe open.
    if (pipe2(statusPipe, O_CLOEXEC) != 0)
    {
        return false;
    }
    std::string programCopy = program;
    std::string argumentCopy = argument;
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};

    const pid_t child = fork();
    if (child < 0)
    {
        close(statusPipe[0]);
        close(statusPipe[1]);
        return false;
    }
    if (child == 0)
    {
        close(statusPipe[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0)
        {
            // A new session detaches the program from the terminal and process group of the
            // application.
            setsid();
            execvp(argv[0], argv);
            const int error = errno;
            ssize_t ignored = write(statusPipe[1], &error, sizeof error);
            (void)ignored;
            // `_exit` skips the exit handlers and stream buffers copied from the parent, which
            // must not run or be written twice.
            _exit(127);
        }
        if (grandchild < 0)
        {
            const int error = errno;
            ssize_t ignored = write(statusPipe[1], &error, sizeof error);
            (void)ignored;
        }
        _exit(0);
    }
    // The parent's own write end has to go, or the read below would never see the end of the pipe.
    close(statusPipe[1]);
    int childStatus = 0;
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got = 0;
    do
    {
        // Blocks until the grandchild has either replaced itself or failed. Zero bytes mean exec
        // closed the pipe; an errno value arriving means failure.
        got = read(statusPipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(statusPipe[0]);
    return got == 0;
}

void DesktopNet::dispose()
{
    // Set first, so `isDisposed` is already true while the client is stopping.
    disposed.store(true);
    client.dispose();
}

} // namespace zid
