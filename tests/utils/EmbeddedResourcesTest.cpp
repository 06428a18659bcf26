/*
 * Looks up files built into the test program by their exact names and compares them with the
 * originals on disk, then registers more entries at run time. The registry is reached through
 * static calls and shared by the tests, so those that add entries use their own name prefixes.
 */
#include "utils/EmbeddedResources.hpp"

#include "support/TestPaths.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// A file that cannot be opened gives an empty vector and no error, which is why the test checks
// the size of 770 before comparing.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> found(std::string_view name)
{
    const auto bytes = EmbeddedResources::find(name);
    // Reports the failure and returns no bytes, so an empty optional is never dereferenced.
    if (!bytes)
    {
        ADD_FAILURE() << "no resource " << name;
        return {};
    }
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The files the build embedded into this program (see tests/CMakeLists.txt).
TEST(EmbeddedResources, holdsTheBytesOfEachEmbeddedFile)
{
    const std::string dir = std::string(ZID_TEST_DATA_DIR) + "/utils/embedded/";
    const std::vector<uint8_t> bytes = readFile(dir + "bytes.bin");
    ASSERT_EQ(bytes.size(), 770u);
    EXPECT_EQ(found("bytes.bin"), bytes);
    EXPECT_EQ(found("text/hello.txt"), readFile(dir + "hello.txt"));
    EXPECT_EQ(found("text/same.txt"), readFile(dir + "hello.txt")) << "one file under a second name";
    // An empty file must be present with size 0, which is different from an absent name.
    const auto empty = EmbeddedResources::find("empty.bin");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0u);
}

TEST(EmbeddedResources, missingNamesAreAbsent)
{
    EXPECT_FALSE(EmbeddedResources::find("hello.txt").has_value()) << "names are exact, not base names";
    EXPECT_FALSE(EmbeddedResources::find("/bytes.bin").has_value());
    EXPECT_FALSE(EmbeddedResources::find("").has_value());
    EXPECT_FALSE(EmbeddedResources::find("bytes.bin ").has_value());
}

TEST(EmbeddedResources, firstRegistrationOfANameStays)
{
    // Static storage keeps the bytes valid after this test returns, even if the registry holds
    // only a reference to them.
    static const uint8_t first[] = {1, 2, 3};
    static const uint8_t second[] = {4};
    EXPECT_TRUE(EmbeddedResources::add("runtime/added.bin", first));
    EXPECT_FALSE(EmbeddedResources::add("runtime/added.bin", second));
    EXPECT_EQ(found("runtime/added.bin"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(EmbeddedResources, lookupsRaceWithRegistrations)
{
    static const uint8_t data[] = {9};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    EmbeddedResources::add("race/" + std::to_string(t) + "/" + std::to_string(i), data);
                    ASSERT_TRUE(EmbeddedResources::find("bytes.bin").has_value());
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(found("race/3/199"), (std::vector<uint8_t>{9}));
}

} // namespace
} // namespace zid
