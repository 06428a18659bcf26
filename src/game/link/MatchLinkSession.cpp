/*
 * Brings the match link up step by step and ties its receive thread to the object's life. bringUp
 * hands the connected link to the private constructor along with a closure that can repeat the
 * handshake, so later reconnects need neither the key stores nor the settings again. From then on
 * the thread runs inside the relay, passing each session's datagrams through the dispatcher into
 * the shared state, while answers leave through the sender, which also goes through the relay.
 * Shutdown undoes this in a fixed order: stop the loop, join, detach the sender, close.
 */
#include "game/link/MatchLinkSession.hpp"

#include "game/link/KeyStore.hpp"
#include "game/link/KeyStoreFiles.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <curl/curl.h>
#include <exception>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace skyloftball::link
{

bool probeWebSite(const BringUpSettings& settings, std::string& error)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        error = "the HTTPS client cannot be made";
        return false;
    }
    // libcurl writes its message here during the transfer, so the buffer has to stay alive until
    // the handle is cleaned up.
    std::array<char, CURL_ERROR_SIZE> reason{};
    curl_easy_setopt(curl, CURLOPT_URL, settings.tolvaneSite.c_str());
    // Connect-only ends the transfer once the TCP connection and TLS handshake are done, so no
    // HTTP request is sent and a site answering with an error page still passes.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A site address with any other scheme, such as plain http, fails the probe instead of
    // connecting unverified.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its time-outs, which matters in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason.data());
    if (!settings.webCaFile.empty())
    {
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.webCaFile.c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
    {
        // Some failures leave the buffer empty; the generic text for the result code then stands
        // in, so the log line still gives a reason.
        error = reason[0] != '\0' ? std::string(reason.data()) : std::string(curl_easy_strerror(result));
        return false;
    }
    return true;
}

namespace
{

constexpr int32_t RECONNECT_DEADLINE_MILLIS = 3000;

// One bring-up step that reads a store: the failure's line, or the store.
std::optional<KeyStore> openStore(const BringUpSettings& settings, std::string_view name, KeyStoreStep step,
                                  LinkLog& log)
{
    try
    {
        return KeyStore::open(readKeyStoreFile(settings.keyStoreFolder, name), settings.keyStorePassword);
    }
    catch (const KeyStoreError& error)
    {
        log.log(u"Error", keyStoreFailureLine(step, error));
        return std::nullopt;
    }
}

// How the receive thread opens a new session once the server has closed one.
SessionRelay::Connect reconnectWith(const LinkSettings& settings, X509* clientCertificate,
                                    EVP_PKEY* clientKey, X509* authority, LinkLog& log)
{
    // The stores are read once: the new sessions keep references of their own.
    auto certificate = std::shared_ptr<X509>(clientCertificate, X509_free);
    // Each shared pointer will release one reference when the closure's last copy goes. The raw
    // pointers are only borrowed from the caller, so the loop and the key's own call below add the
    // matching references; without them the objects would be freed twice.
    auto key = std::shared_ptr<EVP_PKEY>(clientKey, EVP_PKEY_free);
    auto trusted = std::shared_ptr<X509>(authority, X509_free);
    for (X509* held : {clientCertificate, authority})
    {
        if (held != nullptr)
        {
            X509_up_ref(held);
        }
    }
    if (clientKey != nullptr)
    {
        EVP_PKEY_up_ref(clientKey);
    }
    // A shorter handshake deadline than at start, so that a stop during an attempt is not held up.
    LinkSettings again = settings;
    // The cap only ever shortens: a configured 10000 ms becomes 3000, while 1000 stays 1000.
    again.handshakeDeadlineMillis =
        std::min<int32_t>(settings.handshakeDeadlineMillis, RECONNECT_DEADLINE_MILLIS);
    // The log is captured by reference, so it must outlive every copy of this closure; the
    // settings are a copy.
    return [again, certificate, key, trusted, &log]
    { return DtlsLink::connect(again, certificate.get(), key.get(), trusted.get(), log); };
}

} // namespace

std::unique_ptr<MatchLinkSession> MatchLinkSession::bringUp(const BringUpSettings& settings,
                                                            LinkSharedState& state, LinkLog& log,
                                                            const SiteProbe& probe)
{
    std::string reason;
    if (!probe(settings, reason))
    {
        log.log(u"Error", u"Could not connect to website: " + zid::fromUtf8(reason));
        return nullptr;
    }
    std::optional<KeyStore> clientStore =
        openStore(settings, CLIENT_KEYSTORE, KeyStoreStep::OpenClientStore, log);
    if (!clientStore)
    {
        return nullptr;
    }
    // An absent "client" entry is not a failure here: the handshake fails without it.
    X509* clientCertificate = clientStore->certificate("client");
    PkeyPtr clientKey;
    try
    {
        // The store password also unlocks the entry, so a wrong entry password ends the bring-up
        // here, before any socket is opened.
        clientKey = clientStore->privateKey("client", settings.keyStorePassword);
    }
    catch (const KeyStoreError& error)
    {
        log.log(u"Error", keyStoreFailureLine(KeyStoreStep::ReadClientEntry, error));
        return nullptr;
    }
    std::optional<KeyStore> trustStore =
        openStore(settings, CLIENT_TRUSTSTORE, KeyStoreStep::OpenTrustStore, log);
    if (!trustStore)
    {
        return nullptr;
    }
    X509* authority = trustStore->certificate("tolvane-ca");

    std::unique_ptr<DtlsLink> link;
    try
    {
        link = DtlsLink::connect(settings.link, clientCertificate, clientKey.get(), authority, log);
    }
    catch (const LinkConnectError& error)
    {
        // An empty line marks a failure without a message of its own, so it is printed with its
        // trace instead.
        if (error.line.empty())
        {
            log.trace(std::current_exception());
        }
        else
        {
            log.log(u"Error", error.line);
        }
        return nullptr;
    }
    // Done before the constructor starts the receive thread, which writes the same countdown;
    // afterwards, the reset could overwrite a value just received.
    state.setTimeTillMatchStart(DatagramDispatcher::COUNTDOWN_RESET);
    return std::unique_ptr<MatchLinkSession>(new MatchLinkSession(
        std::move(link), reconnectWith(settings.link, clientCertificate, clientKey.get(), authority, log),
        state, log));
}

MatchLinkSession::MatchLinkSession(std::unique_ptr<DtlsLink> connected, SessionRelay::Connect reconnect,
                                   LinkSharedState& state, LinkLog& log)
    : log_(log), relay(std::move(connected), std::move(reconnect), log), sender_(&relay, log),
      dispatcher(sender_, log)
{
    // Started in the body, once every member the loop uses is built. The lambda keeps this and the
    // state by reference, so both must stay alive until the join in shutdown.
    receiver = std::thread(
        [this, &state]
        {
            relay.run([this, &state](DtlsLink& link, ReceiveWatch& watch)
                      { udpReceiveLoop(link, dispatcher, state, log_, &watch); });
        });
}

MatchLinkSession::~MatchLinkSession()
{
    shutdown();
}

void MatchLinkSession::shutdown()
{
    // An explicit shutdown is followed by the destructor's call, which must then do nothing.
    if (closed)
    {
        return;
    }
    closed = true;
    // The stop has to come before the join, which would otherwise wait on a loop nobody told to
    // end.
    relay.stop();
    if (receiver.joinable())
    {
        receiver.join();
    }
    // The sender points at the relay, so it is detached before the relay closes.
    sender_.setTransport(nullptr);
    relay.close();
    log_.log(u"Main UDP Thread", u"Stopped");
}

} // namespace skyloftball::link
