/*
 * Turns picture identifiers into stored pictures and makes the two match textures from them.
 * loadMatchPictures sends both players' identifiers through downloadProfilePic, which answers from
 * the store or makes two requests through fetch, and then textureOf reads the store again to build
 * the textures. Settings, store and CA file sit in one shared Source, filled at the first use by
 * readSource or put in place by configure. Inside a download, failures travel as exceptions or as
 * statuses other than 200; downloadProfilePic turns both into a log line and UNKNOWN, so a failed
 * picture does not stop the match.
 */
#include "game/match/ProfilePictures.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/Platform.hpp"
#include "game/Skyloftball.hpp"
#include "game/base/Datagrams.hpp"
#include "game/online/GameSettings.hpp"
#include "graphics/Texture.hpp"
#include "utils/Text.hpp"

#include <array>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace skyloftball
{

namespace
{

// A request that did not end in a reply: the text says why.
class FetchError : public std::exception
{
public:
    explicit FetchError(std::string message_) : message(std::move(message_)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

// What the server answered, whatever the status: fetch returns a 404 or a redirect as a normal
// reply, and the caller has to compare the status with 200.
struct Reply
{
    long status = 0;
    std::string body;
};

// Where the pictures live and whom the requests trust.
struct Source
{
    // True once the fields below are settled, either by readSource or by configure; while it is
    // true the settings are not read again.
    bool read = false;
    // Empty when the platform names no user folder; downloadProfilePic then fails before it makes
    // a request.
    std::optional<PictureStore> store;
    // Empty leaves curl's default trust in place.
    std::string caFile;
    // Set when the settings name a CA folder that fails its check: every request fails with it.
    std::string caProblem;
};

Source& source()
{
    // Built at the first call and shared by every function here without a lock, which holds
    // because the work stays on the main thread.
    static Source s;
    return s;
}

Source& readSource()
{
    Source& s = source();
    if (s.read)
    {
        return s;
    }
    // Set before the work below, so later calls take what was gathered even if a step here throws.
    s.read = true;
    if (const std::optional<std::filesystem::path> folder = PictureStore::userFolder())
    {
        s.store.emplace(*folder);
    }
    // The online client has logged the notes of the same file already.
    std::vector<std::u16string> notes;
    const GameSettings settings = GameSettings::read(
        [](std::string_view name) { return zid::Platform::system().environment(name); }, notes);
    // A bad CA folder is remembered instead of thrown. Pictures already stored can still be used,
    // while fetch refuses to go out with a different trust than the settings asked for.
    if (settings.keyStoreFolder)
    {
        try
        {
            s.caFile = trustedCaFile(*settings.keyStoreFolder);
        }
        catch (const std::exception& e)
        {
            s.caProblem = e.what();
        }
    }
    return s;
}

void logFailure(std::u16string_view identifier, std::string_view reason = {})
{
    zid::Application* app = zid::Zid::app;
    if (app == nullptr)
    {
        return;
    }
    // With the identifier "abc" and the reason "not an https address" the line reads "Couldn't
    // download profile picture abc: not an https address"; without a reason it ends after the
    // identifier.
    std::u16string line(ProfilePictures::FAILURE);
    line += identifier;
    if (!reason.empty())
    {
        line += u": ";
        line += zid::fromUtf8(reason);
    }
    app->error(ProfilePictures::LOG_TAG, line);
}

// The reply body, refused past `limit` bytes.
struct Sink
{
    std::string bytes;
    size_t limit = 0;
    bool overflowed = false;

    // curl's write callback, called once for each piece of the body. Returning a count other than
    // the one offered makes curl abort the transfer, which is how both refusals below end the
    // request early.
    static size_t write(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* self = static_cast<Sink*>(user);
        const size_t length = size * count;
        // The test comes before the append, so no more than `limit` bytes are ever held. With a
        // limit of 8192 and 8000 bytes held, a piece of 192 still fits and one of 193 is refused.
        if (self->bytes.size() + length > self->limit)
        {
            self->overflowed = true;
            return 0;
        }
        // An exception must not pass through curl's C code. A failed allocation ends the transfer
        // with `overflowed` still false, so fetch reports curl's own error for it.
        try
        {
            self->bytes.append(data, length);
        }
        catch (...)
        {
            return 0;
        }
        return length;
    }
};

// Owns what one request needs from curl, so that each throw in fetch releases it. The three
// release functions accept null, which covers a failed init and a GET without headers. Copying is
// off because two owners would release the same handles twice.
class Easy
{
public:
    Easy() : handle(curl_easy_init()), address(curl_url()) {}
    ~Easy()
    {
        curl_slist_free_all(headers);
        curl_url_cleanup(address);
        curl_easy_cleanup(handle);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* handle;
    CURLU* address;
    curl_slist* headers = nullptr;
};

// One blocking request: https only, no redirect, chain and host verified, the time-outs of the
// header. Throws FetchError when no reply came.
Reply fetch(const std::string& url, const std::string* postBody, size_t limit, const Source& from)
{
    // The flag is shared by all calls: curl's global set-up runs once, before the first handle is
    // made.
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!from.caProblem.empty())
    {
        throw FetchError(from.caProblem);
    }
    Easy easy;
    if (easy.handle == nullptr || easy.address == nullptr)
    {
        throw FetchError("the HTTPS client cannot be made");
    }
    // Parsed without flags, so curl guesses no scheme: an address such as "/getinfo" alone is
    // refused here.
    if (const CURLUcode parsed = curl_url_set(easy.address, CURLUPART_URL, url.c_str(), 0);
        parsed != CURLUE_OK)
    {
        throw FetchError(std::string(curl_url_strerror(parsed)) + ": " + url);
    }
    // curl allocates the scheme text. The comparison has to be finished before curl_free, as the
    // view reads that memory.
    char* scheme = nullptr;
    const bool https = curl_url_get(easy.address, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                       scheme != nullptr && std::string_view(scheme) == "https";
    curl_free(scheme);
    if (!https)
    {
        throw FetchError(std::string(ProfilePictures::NOT_HTTPS));
    }

    // Zeroed, so an empty first character later means that curl wrote no text. The buffer and the
    // sink are handed to curl by address and must live until the transfer ends.
    std::array<char, CURL_ERROR_SIZE> reason{};
    Sink sink;
    sink.limit = limit;
    CURL* e = easy.handle;
    // Hands over the address already parsed and checked above, so the request goes to exactly what
    // passed the https test.
    curl_easy_setopt(e, CURLOPT_CURLU, easy.address);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect comes back as a reply with its 3xx status, which the callers treat as a failure.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host asked for.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!from.caFile.empty())
    {
        curl_easy_setopt(e, CURLOPT_CAINFO, from.caFile.c_str());
        // CAINFO replaces the default bundle, but a default CA directory would still be trusted
        // beside it; null takes that away, leaving the given file alone.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    // The casts matter: curl_easy_setopt is variadic and reads a long for these options. The
    // connect time counts within the total, not on top of it.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ProfilePictures::CONNECT_MILLIS));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(ProfilePictures::TOTAL_MILLIS));
    // Keeps curl from using signals for its time-outs, since the process runs other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Loopback hosts are reached directly even when the environment names a proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, reason.data());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Sink::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    if (postBody != nullptr)
    {
        easy.headers = curl_slist_append(easy.headers, "Content-Type: application/json");
        // An empty value removes the header, so curl does not hold back the body to wait for a
        // "100 Continue".
        easy.headers = curl_slist_append(easy.headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, easy.headers);
        // Makes the request a POST. curl keeps the pointer and copies nothing, so the caller's
        // string must stay unchanged until the transfer returns; the explicit size means the body
        // is not measured by a closing zero.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    else
    {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode result = curl_easy_perform(e);
    // Tested before the curl result, because the refused write also gives a curl error, with a
    // less useful text. The sizes are written out in these messages, so a changed limit needs a
    // changed text.
    if (sink.overflowed)
    {
        throw FetchError(postBody != nullptr ? "the address answer is longer than 8 KiB"
                                             : "the picture is larger than 2 MiB");
    }
    if (result != CURLE_OK)
    {
        // Prefers the detailed text curl left in the buffer, and falls back to the general one for
        // the code.
        throw FetchError(reason[0] != '\0' ? std::string(reason.data())
                                           : std::string(curl_easy_strerror(result)));
    }
    Reply reply;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(sink.bytes);
    return reply;
}

// The address query: the code's digest, the game, the column and the identifier, one member a
// line as every request of the game is laid out.
std::string addressQuery(std::u16string_view identifier)
{
    // The loaded pointer is held in a local so that the text stays alive while the digest is made.
    // No code yet counts as an empty text.
    const auto code = Skyloftball::lumcode.load();
    const std::string_view digest =
        Skyloftball::codeDigest().of(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
    std::string body = "    {\n        \"lumcode\": ";
    DatagramBuilder::appendJsonString(body, zid::fromUtf8(digest));
    body += ",\n        \"game\": ";
    DatagramBuilder::appendJsonString(body, u"skyloftball");
    body += ",\n        \"column\": ";
    DatagramBuilder::appendJsonString(body, u"pictureurl");
    body += ",\n        \"picture\": ";
    DatagramBuilder::appendJsonString(body, identifier);
    body += "\n    }\n";
    return body;
}

// The texture of a stored picture, none for UNKNOWN; a stored file that does not decode is gone
// afterwards and logged once.
std::unique_ptr<zid::Texture> textureOf(std::u16string_view identifier)
{
    // UNKNOWN and a missing store give no texture and no log line; downloadProfilePic has logged
    // the cause where there was one.
    PictureStore* store = ProfilePictures::pictureStore();
    if (identifier == ProfilePictures::UNKNOWN || store == nullptr)
    {
        return nullptr;
    }
    std::string problem;
    std::unique_ptr<zid::Texture> texture = store->texture(identifier, &problem);
    if (texture == nullptr && !problem.empty() && zid::Zid::app != nullptr)
    {
        zid::Zid::app->error(ProfilePictures::LOG_TAG, u"Couldn't read profile picture " +
                                                           std::u16string(identifier) + u": " +
                                                           zid::fromUtf8(problem));
    }
    return texture;
}

} // namespace

PictureStore* ProfilePictures::pictureStore()
{
    Source& s = readSource();
    // Points into the shared Source: configure and resetConfiguration replace the store, so the
    // pointer must not be kept across them.
    return s.store ? &*s.store : nullptr;
}

void ProfilePictures::configure(std::filesystem::path folder, std::string caFile)
{
    Source& s = source();
    // Keeps readSource from overwriting these values with those of the settings.
    s.read = true;
    s.store.emplace(std::move(folder));
    s.caFile = std::move(caFile);
    // Without this, a CA failure remembered from the settings would go on failing each request
    // despite the new CA file.
    s.caProblem.clear();
}

void ProfilePictures::resetConfiguration()
{
    // A fresh Source has `read` false, which makes the next use read the settings again.
    source() = Source{};
}

std::u16string ProfilePictures::downloadProfilePic(std::u16string_view identifier)
{
    // Tested before the store or the network sees the identifier; a name that fails is logged
    // without a reason.
    if (!PictureStore::isBareName(identifier))
    {
        logFailure(identifier);
        return std::u16string(UNKNOWN);
    }
    Source& from = readSource();
    if (identifier == UNKNOWN || (from.store && from.store->contains(identifier)))
    {
        return std::u16string(identifier);
    }
    try
    {
        // Thrown to the catch below, so this case is logged with its reason like a failed request.
        if (!from.store)
        {
            throw FetchError("no cache folder can be named for pictures");
        }
        const std::string query = addressQuery(identifier);
        const Reply address =
            fetch(zid::toUtf8(Skyloftball::tolvaneSite) + "/getinfo", &query, MAX_ADDRESS_BYTES, from);
        if (address.status != 200)
        {
            logFailure(identifier);
            return std::u16string(UNKNOWN);
        }
        // The body of the first answer is used as the address just as it came; fetch applies the
        // same parse and https test to it.
        const Reply picture = fetch(address.body, nullptr, PictureStore::MAX_BYTES, from);
        if (picture.status != 200)
        {
            logFailure(identifier);
            return std::u16string(UNKNOWN);
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(picture.body.data());
        // An exception from the store ends in the catch below too, so the identifier is returned
        // only after put has succeeded.
        from.store->put(identifier, std::span<const uint8_t>(bytes, picture.body.size()));
        return std::u16string(identifier);
    }
    catch (const std::exception& e)
    {
        logFailure(identifier, e.what());
    }
    return std::u16string(UNKNOWN);
}

void ProfilePictures::loadMatchPictures()
{
    const std::u16string own = downloadProfilePic(Skyloftball::profilePic.value_or(std::u16string()));
    Skyloftball::profilePic = own;
    // `received` keeps the text alive while downloadProfilePic reads it through a view, even if
    // the shared value is replaced meanwhile.
    const auto received = Skyloftball::profilePic2.load();
    const std::u16string other = downloadProfilePic(received == nullptr ? std::u16string_view() : *received);
    Skyloftball::profilePic2.store(other);

    // img is always the host's picture (team 1), img2 the guest's.
    const bool host = Skyloftball::matchHost;
    // On a guest's machine `own` is the guest's picture, so `other` goes to img and `own` to img2;
    // both machines thus show the same picture for the same team.
    Skyloftball::img.reset(textureOf(host ? own : other));
    Skyloftball::img2.reset(textureOf(host ? other : own));
}

} // namespace skyloftball
