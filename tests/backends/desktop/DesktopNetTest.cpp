// The desktop network service: forwarding to the HTTP client, web addresses and the opener that
// is started without a shell.

#include "backends/desktop/DesktopNet.hpp"

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "utils/Errors.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

struct AddressCase
{
    const char* name;
    const char16_t* uri;
    bool web;
};

class DesktopNetAddress : public testing::TestWithParam<AddressCase>
{
};

TEST_P(DesktopNetAddress, acceptsOnlyHttpAndHttpsAddresses)
{
    EXPECT_EQ(DesktopNet::isWebAddress(GetParam().uri), GetParam().web);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DesktopNetAddress,
    testing::Values(AddressCase{"https", u"https://skyloftball.test/how-to-play", true},
                    AddressCase{"httpWithQuery", u"http://127.0.0.1:8080/a?b=c&d=e#f", true},
                    AddressCase{"empty", u"", false}, AddressCase{"notAUri", u"not a uri", false},
                    AddressCase{"noScheme", u"skyloftball.test/x", false},
                    AddressCase{"file", u"file:///etc/passwd", false},
                    AddressCase{"javascript", u"javascript:alert(1)", false},
                    AddressCase{"optionLike", u"--help", false},
                    AddressCase{"space", u"https://skyloftball.test/a b", false},
                    AddressCase{"lineEnd", u"https://skyloftball.test/\n", false},
                    AddressCase{"noHost", u"https:///path", false}),
    [](const testing::TestParamInfo<AddressCase>& p) { return std::string(p.param.name); });

// A folder with a stand-in opener first on PATH that writes its arguments, one per line, to a file.
class DesktopNetOpener : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the Xs, so the pattern is a local array and not a
        // string literal.
        char pattern[] = "/tmp/zid-opener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        for (const char* name : {"xdg-open", "open"})
        {
            const std::string script = folder + "/" + name;
            std::ofstream out(script);
            // The quoted "$@" keeps each argument whole, so an address that arrived split in two
            // would show as two lines. The redirection creates the .args file even when there are
            // no arguments.
            out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << folder << "/" << name
                << ".args\"\n";
            out.close();
            chmod(script.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        std::system(("rm -rf " + folder).c_str());
    }

    // The arguments the opener wrote, waiting a little since it is not waited for.
    std::string argumentsOf(const char* name)
    {
        const std::string file = folder + "/" + name + ".args";
        // At most 400 rounds of 5 ms, about two seconds; then the empty result fails the caller's
        // comparison instead of hanging the test.
        for (int i = 0; i < 400; ++i)
        {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            // The shell creates the file before printf fills it, so an empty file counts as not
            // yet written.
            if (in && !text.str().empty())
            {
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "";
    }

    // Looks once without waiting, so false proves something only after the opener has had time to
    // run.
    bool ran(const char* name) { return access((folder + "/" + name + ".args").c_str(), F_OK) == 0; }

    std::string folder;
    std::string oldPath;
};

TEST_F(DesktopNetOpener, linuxHandsTheAddressToXdgOpenAsOneArgumentWithoutAShell)
{
    // The semicolon, ${IFS}, $(id) and the unpaired quote would each change the command if a shell
    // read the address. They must come back unchanged on a single line.
    const char16_t* uri = u"https://skyloftball.test/a?x=1;touch${IFS}pwned&y=$(id)'";
    EXPECT_TRUE(DesktopNet::openURI(uri, Os::Linux));
    EXPECT_EQ(argumentsOf("xdg-open"), "https://skyloftball.test/a?x=1;touch${IFS}pwned&y=$(id)'\n");
    EXPECT_FALSE(ran("open"));
}

TEST_F(DesktopNetOpener, macOsUsesOpen)
{
    EXPECT_TRUE(DesktopNet::openURI(u"http://skyloftball.test/", Os::MacOsX));
    EXPECT_EQ(argumentsOf("open"), "http://skyloftball.test/\n");
}

TEST_F(DesktopNetOpener, otherSystemsAndOtherAddressesStartNothing)
{
    EXPECT_FALSE(DesktopNet::openURI(u"https://skyloftball.test/", Os::Windows));
    EXPECT_FALSE(DesktopNet::openURI(u"not a uri", Os::Linux));
    EXPECT_FALSE(DesktopNet::openURI(u"file:///etc/passwd", Os::Linux));
    // An opener runs in the background, so a wrongly started one gets 50 ms to leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran("xdg-open"));
    EXPECT_FALSE(ran("open"));
}

TEST(DesktopNet, aMissingOpenerIsReportedAsNotStarted)
{
    // The program is not waited for, yet a failed start must still come back as false.
    EXPECT_FALSE(DesktopNet::startDetached("zid-no-such-opener-program", "https://skyloftball.test/"));
}

TEST(DesktopNet, forwardsToTheClientAndStopsItOnDispose)
{
    class Listener : public Net::HttpResponseListener
    {
    public:
        void handleHttpResponse(Net::HttpResponse&) override { ++responses; }
        void failed(std::exception_ptr error) override
        {
            ++failures;
            try
            {
                std::rethrow_exception(error);
            }
            catch (const std::exception& e)
            {
                message = e.what();
            }
        }
        void cancelled() override {}
        int responses = 0;
        int failures = 0;
        std::string message;
    };
    DesktopApplicationConfiguration config;
    config.maxNetThreads = 3;
    DesktopNet net(config);
    EXPECT_EQ(net.getMaxNetThreads(), 3);

    // A request without a URL fails before sendHttpRequest returns, as the count is read right
    // after the call with no wait.
    Net::HttpRequest noUrl(Net::HttpMethods::POST);
    Listener first;
    net.sendHttpRequest(noUrl, first);
    EXPECT_EQ(first.failures, 1);
    EXPECT_EQ(first.message, "can't process a HTTP request without URL set");

    net.dispose();
    EXPECT_TRUE(net.isDisposed());
    Net::HttpRequest later(Net::HttpMethods::GET);
    // The URL is set so that the missing-URL error cannot be mistaken for the refusal after
    // dispose.
    later.setUrl(u"https://127.0.0.1:9/x");
    Listener second;
    net.sendHttpRequest(later, second);
    EXPECT_EQ(second.failures, 1);
    EXPECT_EQ(second.responses, 0);
    EXPECT_EQ(second.message, NetPlatformImpl::SHUT_DOWN_MESSAGE);
}

} // namespace
} // namespace zid
