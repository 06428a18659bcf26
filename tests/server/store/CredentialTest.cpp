// The account credential: the secret key file and the account key derived from a code's digest.

#include "store/Credential.hpp"

#include "server/store/TempFolder.hpp"
#include "utils/Errors.hpp"

#include <filesystem>
#include <fstream>
#include <latch>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// The tests pin the account key to one worked HMAC value, then check concurrent use, the accepted
// digest format and the key file's whole life: creation, reading back, racing starters and
// refusal. Keys are compared through the account keys they derive from ABC_DIGEST, so equal
// results stand for equal keys. Each test that touches the disk works in a TempFolder of its own.
constexpr const char* ABC_DIGEST = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// HMAC-SHA-256 under the key 00 01 .. 1f over the 32 bytes of ABC_DIGEST, not its hex text.
constexpr const char* ABC_ACCOUNT_KEY = "910ec338f64892dfc0288e343162e996b71c39c67dd1cad13923f2d67a79cff6";

// Byte i holds the value i, up to 31 (1f), so the expected HMAC can be a constant, which a key of
// random bytes would not allow.
SecretKey countingKey()
{
    std::array<uint8_t, SecretKey::SIZE> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return SecretKey(bytes);
}

TEST(Credential, theAccountKeyIsTheHmacOfTheDigestBytes)
{
    // Ties the constant to codeDigest first, so that a failure on the next line points at the HMAC
    // alone.
    EXPECT_EQ(codeDigest("abc"), ABC_DIGEST);
    EXPECT_EQ(countingKey().accountKey(ABC_DIGEST), ABC_ACCOUNT_KEY);
}

// The key's padded blocks are taken in once and shared: threads reading it at once, and a copy
// made meanwhile, give the same keys as one thread alone.
TEST(Credential, threadsShareOneKeyAndItsCopies)
{
    const SecretKey key = countingKey();
    const std::string expected = ABC_ACCOUNT_KEY;
    const std::string other = key.accountKey(codeDigest("other"));
    // One slot per thread, so the counts need no lock. Elements of a vector<bool> could share a
    // byte and would race.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t)
    {
        // t is captured by value because the loop goes on changing it; the rest outlives the
        // threads, which are joined below.
        threads.emplace_back(
            [&, t]
            {
                const SecretKey copy = key;
                for (int i = 0; i < 200; ++i)
                {
                    // Even rounds use the shared key and odd ones the thread's copy: 100 rounds
                    // each, with two digests per round.
                    const SecretKey& used = i % 2 == 0 ? key : copy;
                    wrong[t] += used.accountKey(ABC_DIGEST) == expected ? 0 : 1;
                    wrong[t] += used.accountKey(codeDigest("other")) == other ? 0 : 1;
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (size_t t = 0; t < wrong.size(); ++t)
    {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
    // Were both digests to give one key, a mix-up between them would go unnoticed above.
    EXPECT_NE(other, expected);
}

TEST(Credential, onlyDigestsOf64LowerCaseHexDigitsAreTaken)
{
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    // In order: upper case, 63 digits, 65 digits, 64 characters ending in a non-hex one, and
    // empty.
    for (const std::string& bad : {upper, std::string(ABC_DIGEST).substr(1), std::string(ABC_DIGEST) + "0",
                                   std::string(63, 'a') + "g", std::string()})
    {
        EXPECT_FALSE(isDigestHex(bad)) << bad;
        EXPECT_THROW(countingKey().accountKey(bad), zid::ArgumentError) << bad;
    }
    EXPECT_TRUE(isDigestHex(ABC_DIGEST));
}

TEST(Credential, aCreatedKeyIs32PrivateBytesAndReadsBack)
{
    TempFolder folder;
    auto file = folder.path() / "secret.key";
    SecretKey made = SecretKey::create(file);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    EXPECT_EQ(SecretKey::load(file).accountKey(ABC_DIGEST), made.accountKey(ABC_DIGEST));
    EXPECT_EQ(SecretKey::loadOrCreate(file).accountKey(ABC_DIGEST), made.accountKey(ABC_DIGEST));
    EXPECT_NE(made.accountKey(ABC_DIGEST),
              SecretKey::create(folder.path() / "other.key").accountKey(ABC_DIGEST))
        << "two keys of random bytes";
}

TEST(Credential, anExistingKeyIsNeverOverwritten)
{
    TempFolder folder;
    auto file = folder.path() / "secret.key";
    SecretKey made = SecretKey::create(file);
    EXPECT_THROW(SecretKey::create(file), zid::IoError);
    // The refused create must also leave the stored bytes as they were.
    EXPECT_EQ(SecretKey::load(file).accountKey(ABC_DIGEST), made.accountKey(ABC_DIGEST));
}

TEST(Credential, frontEndsStartingTogetherShareOneKey)
{
    TempFolder folder;
    auto file = folder.path() / "secret.key";
    constexpr int STARTERS = 8;
    std::vector<std::string> keys(STARTERS);
    std::vector<std::exception_ptr> errors(STARTERS);
    // Holds every thread until all eight have arrived, so that their calls compete for the missing
    // file.
    std::latch start(STARTERS);
    std::vector<std::thread> threads;
    for (int i = 0; i < STARTERS; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                start.arrive_and_wait();
                try
                {
                    keys[static_cast<size_t>(i)] = SecretKey::loadOrCreate(file).accountKey(ABC_DIGEST);
                }
                catch (...)
                {
                    // An exception that left the thread's function would end the whole test
                    // program, so it is kept for the main thread.
                    errors[static_cast<size_t>(i)] = std::current_exception();
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    for (int i = 0; i < STARTERS; ++i)
    {
        // Checked beside the keys because starters that all failed would leave equal, empty
        // strings.
        EXPECT_FALSE(errors[static_cast<size_t>(i)]) << "starter " << i;
        EXPECT_EQ(keys[static_cast<size_t>(i)], keys[0]) << "starter " << i;
    }
    // Nothing but the key is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"secret.key"});
}

TEST(Credential, unfitKeyFilesAreRefused)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        std::string bytes;
        mode_t mode;
    };
    // Each case breaks one rule only: wrong lengths come with mode 0600, wrong modes with 32
    // bytes.
    const Case cases[] = {
        {"short", std::string(31, 'k'), 0600},
        {"long", std::string(33, 'k'), 0600},
        {"readable by the group", std::string(32, 'k'), 0640},
        {"readable by all", std::string(32, 'k'), 0644},
    };
    for (const Case& c : cases)
    {
        auto file = folder.path() / c.name;
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before load reads them.
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Sets the exact mode, whatever the process's umask made of it at creation.
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_THROW(SecretKey::load(file), zid::IoError) << c.name;
    }
    EXPECT_THROW(SecretKey::load(folder.path() / "missing"), zid::IoError);
}

} // namespace
} // namespace skyloftball::server::test
