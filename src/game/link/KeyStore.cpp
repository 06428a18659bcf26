/*
 * Turns PKCS#12 bytes into certificates and private keys looked up by alias, and turns failures
 * into log lines. Opening runs one read pass that checks the integrity code, unpacks each part and
 * files its bags in an entries object. If that pass stops because a cipher cannot be found, the
 * legacy providers are loaded and a second pass starts from empty entries. Key bags stay as read
 * until a key is requested, so the entries object also holds the bag lists those keys point into.
 * OpenSSL's error queue is shared by these steps: the test for a missing cipher has to read it
 * before the message builder empties it.
 */
#include "game/link/KeyStore.hpp"

#include "utils/Text.hpp"

#include <climits>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

namespace skyloftball::link
{

// Defined here because the header only forward-declares the OpenSSL types. It gives up one
// reference, so a certificate that OpenSSL still holds elsewhere lives on.
void X509Free::operator()(X509* certificate) const noexcept
{
    X509_free(certificate);
}

void PkeyFree::operator()(EVP_PKEY* key) const noexcept
{
    EVP_PKEY_free(key);
}

namespace
{

struct BagsFree
{
    void operator()(STACK_OF(PKCS12_SAFEBAG) * bags) const noexcept
    {
        // Frees the bags as well as the list, so a pointer to a single bag is valid only while its
        // list exists.
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
};
using BagsPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree>;

struct Pkcs12Free
{
    void operator()(PKCS12* store) const noexcept { PKCS12_free(store); }
};

struct SafesFree
{
    void operator()(STACK_OF(PKCS7) * safes) const noexcept { sk_PKCS7_pop_free(safes, PKCS7_free); }
};

// The last OpenSSL error as text, and the queue cleared.
std::string opensslMessage(const char* fallback)
{
    // Peeking leaves the queue intact until the text is built. The newest entry is used, and a
    // code of 0 means the queue was empty, in which case the fallback stands alone.
    const unsigned long code = ERR_peek_last_error();
    std::string message = fallback;
    if (code != 0)
    {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        message += " (";
        message += text;
        message += ")";
    }
    ERR_clear_error();
    return message;
}

// Tells a missing algorithm from a wrong password or damaged data. It only peeks, so when the
// answer is false the caller can still put the same error into its message.
bool lastErrorIsUnsupported()
{
    const unsigned long code = ERR_peek_last_error();
    const int reason = ERR_GET_REASON(code);
    return reason == ERR_R_UNSUPPORTED || reason == EVP_R_UNSUPPORTED_ALGORITHM ||
           reason == EVP_R_UNSUPPORTED_CIPHER || reason == ERR_R_FETCH_FAILED;
}

// The legacy provider (and the default one beside it, since loading any provider stops the
// default one from loading by itself), loaded on first need and unloaded at exit.
struct LegacyProviders
{
    LegacyProviders()
        : legacy(OSSL_PROVIDER_load(nullptr, "legacy")), standard(OSSL_PROVIDER_load(nullptr, "default"))
    {
    }
    ~LegacyProviders()
    {
        if (legacy != nullptr)
        {
            OSSL_PROVIDER_unload(legacy);
        }
        if (standard != nullptr)
        {
            OSSL_PROVIDER_unload(standard);
        }
    }
    OSSL_PROVIDER* legacy;
    OSSL_PROVIDER* standard;
};

// False when the legacy provider is not installed.
bool loadLegacyProviders()
{
    // A function-local static is built once, on the first call, so a failed load is remembered and
    // not tried again.
    static const LegacyProviders providers;
    return providers.legacy != nullptr && providers.standard != nullptr;
}

// A bag without a friendly name gets an empty alias and is still kept. OpenSSL allocates the name,
// so it is copied and then released with OPENSSL_free.
std::string friendlyName(const PKCS12_SAFEBAG* bag)
{
    char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag));
    if (name == nullptr)
    {
        return {};
    }
    std::string out(name);
    OPENSSL_free(name);
    return out;
}

} // namespace

struct KeyStore::Entries
{
    struct Certificate
    {
        std::string alias;
        X509Ptr certificate;
    };
    struct Key
    {
        std::string alias;
        // Borrowed from one of the lists in `bags`, never freed through this pointer.
        const PKCS12_SAFEBAG* bag;
    };
    std::vector<Certificate> certificates;
    std::vector<Key> keys;
    // Every bag list read, kept so that the key bags stay valid.
    std::vector<BagsPtr> bags;
};

KeyStore::KeyStore(std::unique_ptr<Entries> entries) : entries_(std::move(entries))
{
}
// The move operations and the destructor are defaulted here, where Entries is complete, because
// unique_ptr needs the full type to delete it. A moved-from store has no entries and must not be
// queried.
KeyStore::KeyStore(KeyStore&&) noexcept = default;
KeyStore& KeyStore::operator=(KeyStore&&) noexcept = default;
KeyStore::~KeyStore() = default;

namespace
{

// One attempt at reading the store; throws KeyStoreError, or returns false when a cipher is
// missing that the legacy provider may bring.
bool readStore(std::span<const uint8_t> bytes, std::string_view password, KeyStore::Entries& entries)
{
    // OpenSSL takes the store's length as a long and the password's as an int, so this check keeps
    // both casts below from changing the value.
    if (bytes.size() > static_cast<size_t>(LONG_MAX) || password.size() > static_cast<size_t>(INT_MAX))
    {
        throw KeyStoreError(KeyStoreFailure::Io, "The key store is too large.");
    }
    // d2i_PKCS12 advances the pointer it is given, so it gets a separate cursor.
    const unsigned char* cursor = bytes.data();
    std::unique_ptr<PKCS12, Pkcs12Free> store(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (store == nullptr)
    {
        throw KeyStoreError(KeyStoreFailure::Io, opensslMessage("The data is not a PKCS#12 key store."));
    }
    // A string_view need not end in a NUL, so the password is copied to get a terminated string
    // for the calls below.
    const std::string pass(password);
    const int passLength = static_cast<int>(pass.size());
    if (PKCS12_mac_present(store.get()))
    {
        if (PKCS12_verify_mac(store.get(), pass.c_str(), passLength) != 1)
        {
            // Must come before opensslMessage, which clears the queue. Returning false asks open()
            // for another try, while the throw below is final.
            if (lastErrorIsUnsupported())
            {
                ERR_clear_error();
                return false;
            }
            throw KeyStoreError(
                KeyStoreFailure::Io,
                opensslMessage("The key store's integrity check failed: wrong password or damaged data."));
        }
    }
    std::unique_ptr<STACK_OF(PKCS7), SafesFree> safes(PKCS12_unpack_authsafes(store.get()));
    if (safes == nullptr)
    {
        throw KeyStoreError(KeyStoreFailure::Io, opensslMessage("The key store's contents cannot be read."));
    }
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i)
    {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        BagsPtr bags;
        const int kind = OBJ_obj2nid(safe->type);
        if (kind == NID_pkcs7_data)
        {
            bags.reset(PKCS12_unpack_p7data(safe));
        }
        else if (kind == NID_pkcs7_encrypted)
        {
            // The encrypted parts are opened with the store's password. The password for a single
            // key is not used until privateKey().
            bags.reset(PKCS12_unpack_p7encdata(safe, pass.c_str(), passLength));
            if (bags == nullptr && lastErrorIsUnsupported())
            {
                ERR_clear_error();
                return false;
            }
        }
        else
        {
            // Parts of other content types are skipped, not treated as errors.
            continue;
        }
        if (bags == nullptr)
        {
            throw KeyStoreError(KeyStoreFailure::Io,
                                opensslMessage("A part of the key store cannot be decrypted."));
        }
        for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags.get()); ++b)
        {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), b);
            const int bagKind = PKCS12_SAFEBAG_get_nid(bag);
            if (bagKind == NID_certBag)
            {
                if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate)
                {
                    continue;
                }
                // The get1 call returns a certificate the caller owns, so it does not depend on
                // the bag's lifetime.
                X509Ptr certificate(PKCS12_SAFEBAG_get1_cert(bag));
                if (certificate == nullptr)
                {
                    throw KeyStoreError(KeyStoreFailure::Certificate,
                                        opensslMessage("A certificate in the key store cannot be read."));
                }
                entries.certificates.push_back({friendlyName(bag), std::move(certificate)});
            }
            else if (bagKind == NID_pkcs8ShroudedKeyBag || bagKind == NID_keyBag)
            {
                // Shrouded and plain key bags are recorded alike, and privateKey() tells them
                // apart later. The pointer outlives this loop only because the list is moved into
                // `entries.bags` below, which leaves the bags themselves where they are.
                entries.keys.push_back({friendlyName(bag), bag});
            }
        }
        entries.bags.push_back(std::move(bags));
    }
    return true;
}

} // namespace

KeyStore KeyStore::open(std::span<const uint8_t> bytes, std::string_view password)
{
    // Drops errors left by earlier OpenSSL calls on this thread, which could otherwise be taken
    // for a missing cipher.
    ERR_clear_error();
    auto entries = std::make_unique<Entries>();
    if (readStore(bytes, password, *entries))
    {
        return KeyStore(std::move(entries));
    }
    if (!loadLegacyProviders())
    {
        throw KeyStoreError(KeyStoreFailure::NoSuchAlgorithm,
                            "The key store needs the legacy ciphers, and they are not available.");
    }
    // The first pass may have stored some parts before it stopped. For example, if part 1 was read
    // and part 2 needed a missing cipher, reusing the entries would list part 1 twice.
    entries = std::make_unique<Entries>();
    if (!readStore(bytes, password, *entries))
    {
        throw KeyStoreError(KeyStoreFailure::NoSuchAlgorithm,
                            opensslMessage("The key store's cipher is not available."));
    }
    return KeyStore(std::move(entries));
}

// Compares aliases exactly and returns the first match, so a later certificate with the same alias
// is not reachable. The store keeps ownership, and the caller must not free the result.
X509* KeyStore::certificate(std::string_view alias) const
{
    for (const auto& entry : entries_->certificates)
    {
        if (entry.alias == alias)
        {
            return entry.certificate.get();
        }
    }
    return nullptr;
}

// Uses the first key bag with this alias and decrypts it anew on each call. The caller owns the
// returned key, which may outlive the store.
PkeyPtr KeyStore::privateKey(std::string_view alias, std::string_view password) const
{
    for (const auto& entry : entries_->keys)
    {
        if (entry.alias != alias)
        {
            continue;
        }
        ERR_clear_error();
        const std::string pass(password);
        PKCS8_PRIV_KEY_INFO* info = nullptr;
        bool owned = false;
        if (PKCS12_SAFEBAG_get_nid(entry.bag) == NID_keyBag)
        {
            // A plain key bag is not encrypted, so the password plays no part. The get0 call lends
            // the bag's own structure, so `owned` stays false and it is not freed here.
            info = const_cast<PKCS8_PRIV_KEY_INFO*>(PKCS12_SAFEBAG_get0_p8inf(entry.bag));
        }
        else
        {
            info = PKCS8_decrypt(PKCS12_SAFEBAG_get0_pkcs8(entry.bag), pass.c_str(),
                                 static_cast<int>(pass.size()));
            owned = true;
        }
        if (info == nullptr)
        {
            throw KeyStoreError(KeyStoreFailure::UnrecoverableKey,
                                opensslMessage("The private key cannot be decrypted."));
        }
        // The key is built as a separate object, so a decrypted `info` can be released at once.
        // Doing that before the null check keeps it from leaking when the throw below is taken.
        PkeyPtr key(EVP_PKCS82PKEY(info));
        if (owned)
        {
            PKCS8_PRIV_KEY_INFO_free(info);
        }
        if (key == nullptr)
        {
            throw KeyStoreError(KeyStoreFailure::UnrecoverableKey,
                                opensslMessage("The private key cannot be read."));
        }
        return key;
    }
    return nullptr;
}

// Chooses a prefix from the step and the failure kind, then appends the error's own text. An Io
// failure while opening the trust store gives "I/O Error at truststore: " plus the message, while
// the same kind in ReadClientEntry falls through to "Could not get keystore for client: ".
std::u16string keyStoreFailureLine(KeyStoreStep step, const KeyStoreError& error)
{
    const KeyStoreFailure kind = error.kind();
    std::u16string prefix;
    switch (step)
    {
    case KeyStoreStep::OpenClientStore:
        prefix = kind == KeyStoreFailure::NoSuchAlgorithm ? u"No Such Algorithm: "
                 : kind == KeyStoreFailure::Certificate   ? u"Something went wrong with the certificate: "
                 : kind == KeyStoreFailure::Io            ? u"I/O Error: "
                                                          : u"Could not get keystore: ";
        break;
    case KeyStoreStep::ReadClientEntry:
        prefix = kind == KeyStoreFailure::UnrecoverableKey  ? u"Could not recover key: "
                 : kind == KeyStoreFailure::NoSuchAlgorithm ? u"No Such Algorithm: "
                                                            : u"Could not get keystore for client: ";
        break;
    case KeyStoreStep::OpenTrustStore:
        prefix = kind == KeyStoreFailure::NoSuchAlgorithm ? u"No Such Algorithm at truststore: "
                 : kind == KeyStoreFailure::Certificate
                     ? u"Something went wrong with the truststore certificate: "
                 : kind == KeyStoreFailure::Io ? u"I/O Error at truststore: "
                                               : u"Could not get truststore: ";
        break;
    case KeyStoreStep::ReadCaEntry:
        // This step has one prefix for every failure kind.
        prefix = u"Could not get keystore for ca: ";
        break;
    }
    return prefix + zid::fromUtf8(error.what());
}

} // namespace skyloftball::link
