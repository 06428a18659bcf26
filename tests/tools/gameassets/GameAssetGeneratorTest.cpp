// The game-asset generator run twice into fresh folders: both runs write the same bytes, exactly
// the files it declares, and the same bytes the program stores.

#include "gameassets/AssetFigures.hpp"
#include "support/TestPaths.hpp"
#include "utils/EmbeddedResources.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each test has a root folder of its own,
// made in the constructor and removed with its contents in the destructor.
class GeneratorRuns : public ::testing::Test
{
protected:
    GeneratorRuns()
    {
        std::random_device random;
        root = fs::temp_directory_path() / ("zid-game-assets-" + std::to_string(random()));
        fs::create_directories(root);
    }
    ~GeneratorRuns() override
    {
        // The overload taking an error code reports a failed removal through it; an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs the generator into a new folder below the root; returns that folder.
    fs::path run(const std::string& name) const
    {
        const fs::path out = root / name;
        // The inner quotes keep a path with spaces as one shell argument. The output folder is not
        // created here, only its parent.
        const std::string command =
            std::string("\"") + ZID_GAME_ASSET_GENERATOR + "\" --out \"" + out.string() + "\"";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return the folder.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    static std::vector<uint8_t> bytesOf(const fs::path& file)
    {
        // A file that cannot be opened yields an empty vector, not an error.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path root;
};

std::set<std::string> declaredFiles()
{
    std::set<std::string> files;
    for (const auto& p : gameassets::PICTURES)
    {
        files.insert(p.file);
    }
    for (const auto& s : gameassets::SOUNDS)
    {
        files.insert(s.file);
    }
    return files;
}

TEST_F(GeneratorRuns, twoRunsWriteTheStoredBytesAndNothingElse)
{
    const fs::path first = run("first");
    const fs::path second = run("second");
    const std::set<std::string> declared = declaredFiles();
    for (const fs::path& dir : {first, second})
    {
        std::set<std::string> written;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        {
            written.insert(entry.path().filename().string());
        }
        EXPECT_EQ(written, declared) << dir;
    }
    for (const std::string& file : declared)
    {
        const std::vector<uint8_t> bytes = bytesOf(first / file);
        // Without this check, a file unreadable in both runs would compare equal as two empty
        // vectors.
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes, bytesOf(second / file)) << file << " differs between runs";
        const auto storedBytes = EmbeddedResources::find(file);
        ASSERT_TRUE(storedBytes.has_value()) << file << " is not stored";
        EXPECT_EQ(bytes, std::vector<uint8_t>(storedBytes->begin(), storedBytes->end()))
            << file << " differs from the stored file";
    }
}

TEST_F(GeneratorRuns, refusesAMissingOutputFolderArgument)
{
    const std::string command = std::string("\"") + ZID_GAME_ASSET_GENERATOR + "\" 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux exit code 2 arrives as 512. A
    // shell that cannot find the program exits with 127, so that does not pass as a refusal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
} // namespace zid
