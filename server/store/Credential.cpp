#include "store/Credential.hpp"

#include "utils/Errors.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace skyloftball::server
{

namespace
{

constexpr char HEX[] = "0123456789abcdef";

// SHA-256 from the default provider, fetched once for the process (and never given back: it
// lives as long as the library).
const EVP_MD* sha256()
{
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return fetched;
}

// One digest context per thread, kept from one account key to the next: a context made and freed
// for each digest (EVP_Digest) was about half of the key's cost. Between calls it holds at most the
// state of the last outer digest, whose result is that account key itself (its input block is wiped
// when the digest ends); the inner digest's state, which depends on the secret, is freed and wiped
// when the context takes its copy of the outer one.
struct ThreadDigest
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ThreadDigest() = default;
    ThreadDigest(const ThreadDigest&) = delete;
    ThreadDigest& operator=(const ThreadDigest&) = delete;
    ~ThreadDigest() { EVP_MD_CTX_free(context); }
};

std::string toHex(const unsigned char* bytes, size_t size)
{
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i)
    {
        out[2 * i] = HEX[bytes[i] >> 4];
        out[2 * i + 1] = HEX[bytes[i] & 0x0f];
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    return -1;
}

std::string systemMessage(const std::filesystem::path& file, const char* what, int error)
{
    return std::string(what) + " " + file.string() + ": " + std::strerror(error);
}

// Closes the descriptor on every path out.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
};

} // namespace

bool isDigestHex(std::string_view text)
{
    if (text.size() != 64)
    {
        return false;
    }
    for (char c : text)
    {
        if (hexValue(c) < 0)
        {
            return false;
        }
    }
    return true;
}

std::string codeDigest(std::string_view code)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(code.data(), code.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    {
        throw zid::StateError("SHA-256 is not available");
    }
    return toHex(digest, size);
}

struct SecretKey::Pads
{
    EVP_MD_CTX* inner = EVP_MD_CTX_new();
    EVP_MD_CTX* outer = EVP_MD_CTX_new();
};

void SecretKey::PadsFree::operator()(Pads* pads) const noexcept
{
    // Freeing a context wipes its state.
    EVP_MD_CTX_free(pads->inner);
    EVP_MD_CTX_free(pads->outer);
    delete pads;
}

namespace
{

// HMAC-SHA-256 spelt out (the key is shorter than SHA-256's block, so it is only padded): HMAC()
// looks the algorithms up by name on every call, under locks that every thread answering a
// request shares. The padded key's two blocks are taken in once, here; an account key then copies
// each state and digests only what follows it, two SHA-256 blocks instead of four.
bool absorbPad(EVP_MD_CTX* context, const std::array<uint8_t, SecretKey::SIZE>& bytes, unsigned char mask)
{
    constexpr size_t BLOCK = 64;
    static_assert(SecretKey::SIZE <= BLOCK);
    unsigned char padded[BLOCK];
    for (size_t i = 0; i < BLOCK; ++i)
    {
        padded[i] = static_cast<unsigned char>((i < SecretKey::SIZE ? bytes[i] : 0) ^ mask);
    }
    const EVP_MD* sha = sha256();
    const bool done = context != nullptr && sha != nullptr &&
                      EVP_DigestInit_ex2(context, sha, nullptr) == 1 &&
                      EVP_DigestUpdate(context, padded, sizeof padded) == 1;
    OPENSSL_cleanse(padded, sizeof padded);
    return done;
}

// SHA-256 of the state in `start` followed by `size` bytes, into `out` (32 bytes), on the calling
// thread's context; `start` is only read, so that threads share it.
bool threadSha256From(const EVP_MD_CTX* start, const unsigned char* bytes, size_t size, unsigned char* out)
{
    thread_local ThreadDigest digest;
    return digest.context != nullptr && EVP_MD_CTX_copy_ex(digest.context, start) == 1 &&
           EVP_DigestUpdate(digest.context, bytes, size) == 1 &&
           EVP_DigestFinal_ex(digest.context, out, nullptr) == 1;
}

} // namespace

SecretKey::SecretKey(const std::array<uint8_t, SIZE>& bytes) : bytes_(bytes), pads_(new Pads)
{
    if (!absorbPad(pads_->inner, bytes_, 0x36) || !absorbPad(pads_->outer, bytes_, 0x5c))
    {
        pads_.reset();
    }
}

SecretKey::SecretKey(const SecretKey& other) : SecretKey(other.bytes_)
{
}

SecretKey& SecretKey::operator=(const SecretKey& other)
{
    if (this != &other)
    {
        SecretKey copy(other);
        std::swap(bytes_, copy.bytes_);
        std::swap(pads_, copy.pads_);
    }
    return *this;
}

std::string SecretKey::accountKey(std::string_view digestHex) const
{
    if (!isDigestHex(digestHex))
    {
        throw zid::ArgumentError("not a digest of 64 lower-case hex digits");
    }
    unsigned char digest[32];
    for (size_t i = 0; i < 32; ++i)
    {
        digest[i] =
            static_cast<unsigned char>(hexValue(digestHex[2 * i]) * 16 + hexValue(digestHex[2 * i + 1]));
    }
    constexpr size_t SHA256_SIZE = 32;
    unsigned char inner[SHA256_SIZE];
    unsigned char mac[SHA256_SIZE];
    const bool done = pads_ != nullptr && threadSha256From(pads_->inner, digest, sizeof digest, inner) &&
                      threadSha256From(pads_->outer, inner, sizeof inner, mac);
    OPENSSL_cleanse(inner, sizeof inner);
    if (!done)
    {
        throw zid::StateError("HMAC-SHA-256 is not available");
    }
    return toHex(mac, sizeof mac);
}

SecretKey SecretKey::load(const std::filesystem::path& file)
{
    Descriptor d;
    d.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (d.fd < 0)
    {
        throw zid::IoError(systemMessage(file, "Cannot open the secret key", errno));
    }
    struct stat info
    {
    };
    if (::fstat(d.fd, &info) != 0)
    {
        throw zid::IoError(systemMessage(file, "Cannot read the secret key", errno));
    }
    // Anyone else who can read the key can forge account keys from digests seen on the wire.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 077) != 0 || info.st_uid != ::geteuid())
    {
        throw zid::IoError("The secret key " + file.string() +
                           " must be a file of its owner's only (mode 0600)");
    }
    if (info.st_size != static_cast<off_t>(SIZE))
    {
        throw zid::IoError("The secret key " + file.string() + " is not 32 bytes long");
    }
    std::array<uint8_t, SIZE> bytes{};
    size_t got = 0;
    while (got < SIZE)
    {
        ssize_t n = ::read(d.fd, bytes.data() + got, SIZE - got);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            throw zid::IoError("The secret key " + file.string() + " is not 32 bytes long");
        }
        got += static_cast<size_t>(n);
    }
    return SecretKey(bytes);
}

SecretKey SecretKey::create(const std::filesystem::path& file)
{
    std::array<uint8_t, SIZE> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    {
        throw zid::IoError("No random bytes for the secret key");
    }
    // Written whole to a private temporary file first and then linked under its name, which
    // fails when the name exists: a key that accounts depend on is never overwritten, and a
    // front-end starting at the same moment never reads half a key.
    std::string temporary = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    Descriptor d;
    d.fd = ::mkstemp(temporary.data());
    if (d.fd < 0)
    {
        throw zid::IoError(systemMessage(file, "Cannot create the secret key", errno));
    }
    auto fail = [&](const char* what)
    {
        int error = errno;
        ::unlink(temporary.c_str());
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw zid::IoError(systemMessage(file, what, error));
    };
    if (::fchmod(d.fd, 0600) != 0)
    {
        fail("Cannot protect the secret key");
    }
    size_t put = 0;
    while (put < SIZE)
    {
        ssize_t n = ::write(d.fd, bytes.data() + put, SIZE - put);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            fail("Cannot write the secret key");
        }
        put += static_cast<size_t>(n);
    }
    if (::fsync(d.fd) != 0)
    {
        fail("Cannot write the secret key");
    }
    if (::link(temporary.c_str(), file.c_str()) != 0)
    {
        fail("Cannot create the secret key");
    }
    ::unlink(temporary.c_str());
    SecretKey key(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

SecretKey SecretKey::loadOrCreate(const std::filesystem::path& file)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
    {
        return load(file);
    }
    try
    {
        return create(file);
    }
    catch (const zid::IoError&)
    {
        if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        {
            return load(file);
        }
        throw;
    }
}

SecretKey::~SecretKey()
{
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

} // namespace skyloftball::server
