#pragma once

// The account credential. The service never keeps a sign-in code or its digest: an account is
// found by its key, the HMAC-SHA-256 of the code's SHA-256 digest under a 32-byte secret that
// lives in the data folder's `secret.key` (mode 0600), outside the store. A stolen store alone
// therefore reveals no digest a client could replay. Front-ends that share one database share
// the same secret.key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace skyloftball::server
{

class SecretKey
{
public:
    static constexpr size_t SIZE = 32;

    // Reads the key; throws zid::IoError when the file is missing, not exactly 32 bytes, or
    // readable or writable by anyone but its owner.
    static SecretKey load(const std::filesystem::path& file);
    // Creates the file with 32 random bytes, mode 0600, appearing whole under its name; throws
    // zid::IoError when it exists already or cannot be written. Never overwrites.
    static SecretKey create(const std::filesystem::path& file);
    // load() when the file exists, else create(); when another process creates it meanwhile,
    // that key is loaded.
    static SecretKey loadOrCreate(const std::filesystem::path& file);

    explicit SecretKey(const std::array<uint8_t, SIZE>& bytes);
    SecretKey(const SecretKey& other);
    SecretKey& operator=(const SecretKey& other);
    // The bytes are wiped, not merely released.
    ~SecretKey();

    // The account key for a digest given as 64 lower-case hex digits (what "lumcode" carries):
    // HMAC-SHA-256 over the digest's 32 bytes, as 64 lower-case hex digits. Throws
    // zid::ArgumentError for a digest of another form. Any number of threads may call it at once.
    std::string accountKey(std::string_view digestHex) const;

private:
    // SHA-256 with the key's inner and outer padded blocks already taken in (made once with the
    // key, never changed after; wiped when freed).
    struct Pads;
    struct PadsFree
    {
        void operator()(Pads* pads) const noexcept;
    };

    std::array<uint8_t, SIZE> bytes_{};
    // None when SHA-256 is not available; accountKey() then throws.
    std::unique_ptr<Pads, PadsFree> pads_;
};

// The SHA-256 of a code's UTF-8 bytes as 64 lower-case hex digits, as the client sends it.
std::string codeDigest(std::string_view code);

// True for exactly 64 lower-case hex digits.
bool isDigestHex(std::string_view text);

} // namespace skyloftball::server
