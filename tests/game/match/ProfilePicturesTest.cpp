// The profile-picture download against the real web service on loopback, behind a scripted front
// of the test's own that also answers the cases the service never gives (a redirect, an oversized
// body, a hang, addresses of every kind). Pictures go to a temporary store folder; the requests
// trust the service's own CA.

#include "game/match/ProfilePictures.hpp"

#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/PictureBytes.hpp"
#include "game/Skyloftball.hpp"
#include "store/Store.hpp"
#include "support/FakeApplication.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"
#include "web/Router.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;
using server::Script;
using server::ScriptedFault;

// Has the form of a picture name at the service: 32 hexadecimal digits and an extension. The
// picture is fetched under /pictures/ with this same name.
const std::string SERVED_ID = "0123456789abcdef0123456789abcdef.png";

// The real service is reached only through the front, so each request of a download is recorded
// there and can be counted. A full download makes two: a POST to /getinfo, which answers with the
// picture's address, and a GET of that address.
class PictureDownload : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { zid::NativeOps::bindStatic(); }

    void SetUp() override
    {
        ::signal(SIGPIPE, SIG_IGN);
        // The process id and the test's name keep test programs running side by side out of each
        // other's folders. A folder left by an earlier run under the same name is removed first.
        root = fs::temp_directory_path() /
               ("skyloftball-pictures-" + std::to_string(::getpid()) + "-" + safeName());
        fs::remove_all(root);
        fs::create_directories(root);
        zid::Zid::app = &app;
        service = std::make_unique<server::test::WebService>(server::StoreKind::Memory);
        server::ScriptedFrontOptions options;
        options.certificateFile = service->folder().pki().serverCertificate;
        options.privateKeyFile = service->folder().pki().serverKey;
        // The handler looks the router up when a request comes in, not now, which is why the front
        // can be made before there is a router.
        front = std::make_unique<server::ScriptedFront>(
            [this](const server::WebRequest& r) { return handle(r); }, options);
        // Must run before site() is used, as the port is known only once the front listens. The
        // router needs that address, so it is built after the start and before the first request.
        front->start();
        server::RouterOptions routerOptions;
        // The service makes its picture addresses from this, so the second request of a download
        // comes back through the front and is recorded as well.
        routerOptions.site = site();
        router = std::make_unique<server::Router>(service->store(), service->secret(), routerOptions);
        ann = service->addPlayer("ann");
        Skyloftball::lumcode.store(zid::fromUtf8(ann.code));
        Skyloftball::tolvaneSite = zid::fromUtf8(site());
        ProfilePictures::configure(root / "pictures", service->folder().pki().caCertificate.string());
    }

    void TearDown() override
    {
        // Comes first, so that no request is still being handled while the state behind it is
        // taken down.
        front->stop();
        ProfilePictures::resetConfiguration();
        Skyloftball::lumcode.reset();
        Skyloftball::tolvaneSite.clear();
        zid::Zid::app = nullptr;
        // One test makes the root its working directory. The process steps out of it before the
        // folder is removed.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(root);
    }

    // A parameterised test's name has a slash in it, as in
    // "givesTheIdentifierOrUnknownWithItsLine/served", which would split the folder name into two
    // levels.
    static std::string safeName()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
        {
            c = (c == '/' ? '-' : c);
        }
        return name;
    }

    std::string site() const { return "https://127.0.0.1:" + std::to_string(front->port()); }

    // The test's own answers first, then the real service.
    server::WebResponse handle(const server::WebRequest& request)
    {
        server::WebResponse answer;
        if (request.path == "/test/redirect")
        {
            answer.status = 302;
            answer.body = "moved";
            return answer;
        }
        if (request.path == "/test/big")
        {
            // Starts with a whole PNG and is longer than the limit by that PNG's length. The start
            // is a picture that decodes, so the size alone is the reason to refuse it.
            answer.body = test::png(4, 4) + std::string(PictureStore::MAX_BYTES, 'x');
            answer.contentType = "image/png";
            return answer;
        }
        return router->handle(request);
    }

    // Stores the picture as ann's, the player whose code the game is signed in with.
    void serve(const std::string& id, const std::string& bytes)
    {
        service->store().write([&](server::Transaction& tx) { tx.setPicture(ann.id, id, bytes); });
    }

    std::vector<std::u16string> lines() const
    {
        std::vector<std::u16string> out;
        for (const auto& line : app.lines)
        {
            out.push_back(line.tag + u": " + line.message);
        }
        return out;
    }

    // Valid once SetUp() has configured the download, since it follows the pointer without a
    // check.
    PictureStore& store() { return *ProfilePictures::pictureStore(); }

    fs::path root;
    zid::testing::FakeApplication app;
    std::unique_ptr<server::test::WebService> service;
    std::unique_ptr<server::ScriptedFront> front;
    std::unique_ptr<server::Router> router;
    server::test::Player ann;
};

// What is prepared before the one download of a case. Cached fills the local store, the two Served
// kinds fill the service, and the others change what the address query meets.
enum class Setup
{
    Nothing,
    Cached,
    Served,
    ServedUndecodable,
    AddressIs,
    HangingQuery,
    PlainHttpSite,
};

struct DownloadCase
{
    const char* name;
    std::u16string identifier;
    Setup setup;
    // For AddressIs: the address the query answers; "{site}" stands for the front's root.
    std::string address;
    // Whether the download gives the identifier back. If not, it has to give UNKNOWN.
    bool kept;
    // The one log line; "" for none. A line ending in "*" is compared up to it.
    std::u16string line;
    // How many requests reach the front: 0 when the answer is known or refused beforehand, 1 when
    // it ends with the address query, 2 when the picture itself was asked for.
    size_t requests;
};

class PictureDownloadCases : public PictureDownload, public ::testing::WithParamInterface<DownloadCase>
{
};

TEST_P(PictureDownloadCases, givesTheIdentifierOrUnknownWithItsLine)
{
    const DownloadCase& c = GetParam();
    const std::string id = zid::toUtf8(c.identifier);
    switch (c.setup)
    {
    case Setup::Cached:
        store().put(c.identifier, test::span(test::png(3, 3)));
        break;
    case Setup::Served:
        serve(id, test::png(5, 2));
        break;
    case Setup::ServedUndecodable:
        // The first 60 bytes still hold PNG's 8-byte signature and its 25-byte header chunk, but
        // not the whole image. It looks like a PNG at the start and fails only when it is decoded.
        serve(id, test::png(40, 40).substr(0, 60));
        break;
    case Setup::AddressIs:
    {
        std::string address = c.address;
        // The front's port is chosen at run time, after the table of cases was written, so the
        // table has a placeholder of 6 characters that is replaced here.
        if (const size_t at = address.find("{site}"); at != std::string::npos)
        {
            address.replace(at, 6, site());
        }
        // Replaces the service's answer to the address query only. If the address is accepted, the
        // request for the picture goes through handle() as usual.
        front->addScript(Script{"/getinfo", "pictureurl", 1, ScriptedFault::Answer, 200, address});
        break;
    }
    case Setup::HangingQuery:
        front->addScript(Script{"/getinfo", "", 1, ScriptedFault::Hang, 200, ""});
        break;
    case Setup::PlainHttpSite:
        // Same host and port as the real site with only the scheme changed, so the refusal can
        // come from nothing but the scheme.
        Skyloftball::tolvaneSite = u"http://127.0.0.1:" + zid::fromUtf8(std::to_string(front->port()));
        break;
    case Setup::Nothing:
        break;
    }
    const bool wasCached = c.setup == Setup::Cached;

    const auto started = std::chrono::steady_clock::now();
    const std::u16string result = ProfilePictures::downloadProfilePic(c.identifier);
    const auto took = std::chrono::steady_clock::now() - started;
    // Called after the time is taken, so it is the client's own time limit that ends the wait and
    // not this release.
    front->releaseHangs();

    EXPECT_EQ(result, c.kept ? c.identifier : std::u16string(ProfilePictures::UNKNOWN));
    const std::vector<std::u16string> logged = lines();
    if (c.line.empty())
    {
        // The message is built only when the check fails, and then there is a first line to read.
        EXPECT_TRUE(logged.empty()) << zid::toUtf8(logged.front());
    }
    else
    {
        ASSERT_EQ(logged.size(), 1u);
        if (c.line.ends_with(u'*'))
        {
            // Used where the end of the line is a reason in a library's words. The fixed part must
            // match exactly, and some text has to follow it.
            const std::u16string prefix = c.line.substr(0, c.line.size() - 1);
            EXPECT_TRUE(logged[0].starts_with(prefix)) << zid::toUtf8(logged[0]);
            EXPECT_GT(logged[0].size(), prefix.size()) << "the reason follows";
        }
        else
        {
            EXPECT_EQ(logged[0], c.line);
        }
    }
    EXPECT_EQ(front->recordings().size(), c.requests);
    // Names that are not bare are never asked of the store. UNKNOWN is left out because it is
    // given back as it is, with no file stored for it.
    if (PictureStore::isBareName(c.identifier) && c.identifier != ProfilePictures::UNKNOWN)
    {
        EXPECT_EQ(store().contains(c.identifier), c.kept || wasCached);
    }
    // Each request may take 4 s in all: a hanging one ends in time.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 4 * 1000 + 900);
}

// The tag and the start of the message as lines() joins them, ending in a space. With an empty
// identifier nothing follows, so that case expects exactly this text.
const std::u16string FAILED = u"Error: Couldn't download profile picture ";

// A failed request or an unusable identifier logs the bare line; other failures add a colon and a
// reason. Identifiers with a separator, a colon or a NUL, as well as the empty one and the dot
// names, are refused with 0 requests, so they reach neither the network nor the disk. The plain
// http address counts 1: the query was answered, but the address was never contacted.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, PictureDownloadCases,
    ::testing::Values(
        DownloadCase{"unknownUser", u"UnknownUser.png", Setup::Nothing, "", true, u"", 0},
        DownloadCase{"cacheHit", u"c0ffee.png", Setup::Cached, "", true, u"", 0},
        DownloadCase{"served", zid::fromUtf8(SERVED_ID), Setup::Served, "", true, u"", 2},
        DownloadCase{"notFound", u"ffff.png", Setup::Nothing, "", false, FAILED + u"ffff.png", 1},
        DownloadCase{"redirectNotFollowed", u"r.png", Setup::AddressIs, "{site}/test/redirect", false,
                     FAILED + u"r.png", 2},
        DownloadCase{"plainHttpAddress", u"h.png", Setup::AddressIs, "http://127.0.0.1:9/pictures/h.png",
                     false, FAILED + u"h.png: not an https address", 1},
        DownloadCase{"plainHttpSite", u"s.png", Setup::PlainHttpSite, "", false,
                     FAILED + u"s.png: not an https address", 0},
        DownloadCase{"noAddress", u"n.png", Setup::AddressIs, "no address at all", false,
                     FAILED + u"n.png: *", 1},
        DownloadCase{"emptyAddress", u"e.png", Setup::AddressIs, "", false, FAILED + u"e.png: *", 1},
        DownloadCase{"hangingServer", u"g.png", Setup::HangingQuery, "", false, FAILED + u"g.png: *", 1},
        DownloadCase{"oversizedBody", u"o.png", Setup::AddressIs, "{site}/test/big", false,
                     FAILED + u"o.png: the picture is larger than 2 MiB", 2},
        DownloadCase{"undecodableBytes", zid::fromUtf8(SERVED_ID), Setup::ServedUndecodable, "", false,
                     FAILED + zid::fromUtf8(SERVED_ID) + u": the picture does not decode: *", 2},
        DownloadCase{"empty", u"", Setup::Nothing, "", false, FAILED, 0},
        DownloadCase{"slash", u"a/b", Setup::Nothing, "", false, FAILED + u"a/b", 0},
        DownloadCase{"backslash", u"a\\b", Setup::Nothing, "", false, FAILED + u"a\\b", 0},
        DownloadCase{"colon", u"C:x", Setup::Nothing, "", false, FAILED + u"C:x", 0},
        DownloadCase{"dot", u".", Setup::Nothing, "", false, FAILED + u".", 0},
        DownloadCase{"dotDot", u"..", Setup::Nothing, "", false, FAILED + u"..", 0},
        DownloadCase{"nul", std::u16string(u"a\0b", 3), Setup::Nothing, "", false,
                     FAILED + std::u16string(u"a\0b", 3), 0},
        // Long names reach the service; the stored file is named by the digest.
        DownloadCase{"threeHundredCharacters", std::u16string(300, u'a'), Setup::Nothing, "", false,
                     FAILED + std::u16string(300, u'a'), 1}),
    [](const ::testing::TestParamInfo<DownloadCase>& param) { return std::string(param.param.name); });

TEST_F(PictureDownload, theAddressQueryHasTheGamesLayoutAndTheStoredBytesAreTheServedOnes)
{
    // A JPEG under a name ending in .png: the download goes by whether the bytes decode and not by
    // the extension, and it stores them unchanged.
    const std::string picture = test::jpeg(6, 6);
    serve(SERVED_ID, picture);
    ASSERT_EQ(ProfilePictures::downloadProfilePic(zid::fromUtf8(SERVED_ID)), zid::fromUtf8(SERVED_ID));
    const auto requests = front->recordings();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].head.method, "POST");
    EXPECT_EQ(requests[0].path(), "/getinfo");
    ASSERT_NE(requests[0].header("Content-Type"), nullptr);
    EXPECT_EQ(*requests[0].header("Content-Type"), "application/json");
    // Compared as a whole, spaces and line ends included. The game holds ann's code, but the body
    // carries its digest, so the code itself does not travel.
    EXPECT_EQ(requests[0].body,
              "    {\n        \"lumcode\": \"" + ann.digest +
                  "\",\n        \"game\": \"skyloftball\",\n        \"column\": \"pictureurl\",\n"
                  "        \"picture\": \"" +
                  SERVED_ID + "\"\n    }\n");
    EXPECT_EQ(requests[1].head.method, "GET");
    EXPECT_EQ(requests[1].path(), "/pictures/" + SERVED_ID);
    // Opened in binary mode, so the bytes are compared exactly as they lie on disk.
    std::ifstream in(store().pathOf(zid::fromUtf8(SERVED_ID)), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, picture);

    // The next match finds it: no request.
    ASSERT_EQ(ProfilePictures::downloadProfilePic(zid::fromUtf8(SERVED_ID)), zid::fromUtf8(SERVED_ID));
    EXPECT_EQ(front->recordings().size(), 2u);
}

// The identifier comes from outside, so it must lead to the store's folder and not to a file that
// happens to lie where the game was started.
TEST_F(PictureDownload, aFileInTheWorkingDirectoryNamedLikeTheIdentifierIsNeverTaken)
{
    fs::current_path(root);
    // The temporary stream closes at the end of this statement, so the picture is complete on disk
    // before the download begins.
    std::ofstream("cafe.png", std::ios::binary) << test::png(2, 2);
    EXPECT_EQ(ProfilePictures::downloadProfilePic(u"cafe.png"), ProfilePictures::UNKNOWN);
    EXPECT_EQ(front->recordings().size(), 1u) << "the service was asked";
    EXPECT_FALSE(store().contains(u"cafe.png"));
    // The file in the working directory is neither moved into the store nor deleted.
    EXPECT_TRUE(fs::exists(root / "cafe.png"));
}

} // namespace
} // namespace skyloftball
