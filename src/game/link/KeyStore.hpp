#pragma once

// A password-protected PKCS#12 key store, read the way the link needs it: entries are found by
// their friendly names ("client", "tolvane-ca"), certificates are read when the store opens, and
// a private key is decrypted only when it is asked for, with its own password.
//
// A store whose bags use the old ciphers (RC2, 3DES) needs OpenSSL's legacy provider: it is loaded,
// together with the default one, only when a store fails for want of it.
//
// Owns its certificates and bags; the returned pointers stay valid as long as the store. Any one
// thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace skyloftball::link
{

// Why a store could not be read.
enum class KeyStoreFailure : uint8_t
{
    // The store or an entry cannot be used at all.
    KeyStore,
    // A cipher or digest the store needs is not available.
    NoSuchAlgorithm,
    // A certificate in the store cannot be read.
    Certificate,
    // The bytes are not a store, or the password is wrong (its integrity check fails).
    Io,
    // The private key cannot be decrypted with the password given.
    UnrecoverableKey,
};

class KeyStoreError : public std::runtime_error
{
public:
    KeyStoreError(KeyStoreFailure kind, const std::string& message) : std::runtime_error(message), kind_(kind)
    {
    }
    KeyStoreFailure kind() const noexcept { return kind_; }

private:
    KeyStoreFailure kind_;
};

struct X509Free
{
    void operator()(X509* certificate) const noexcept;
};
struct PkeyFree
{
    void operator()(EVP_PKEY* key) const noexcept;
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

class KeyStore
{
public:
    // Reads a store. Throws KeyStoreError.
    static KeyStore open(std::span<const uint8_t> bytes, std::string_view password);

    KeyStore(KeyStore&&) noexcept;
    KeyStore& operator=(KeyStore&&) noexcept;
    ~KeyStore();

    // The certificate named `alias`, or none.
    X509* certificate(std::string_view alias) const;
    // The private key named `alias` decrypted with `password`, or none when there is no such key.
    // Throws KeyStoreError (UnrecoverableKey) when it cannot be decrypted.
    PkeyPtr privateKey(std::string_view alias, std::string_view password) const;

    // What a store holds once read (defined in the source).
    struct Entries;

private:
    explicit KeyStore(std::unique_ptr<Entries> entries);
    std::unique_ptr<Entries> entries_;
};

// The line the bring-up logs under "Error" for a failure of each step.
enum class KeyStoreStep : uint8_t
{
    OpenClientStore,
    ReadClientEntry,
    OpenTrustStore,
    ReadCaEntry,
};
std::u16string keyStoreFailureLine(KeyStoreStep step, const KeyStoreError& error);

} // namespace skyloftball::link
