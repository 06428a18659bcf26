// The memory store's folders under /dev/shm: one a running store, removed with it; those of
// stores whose process ended without closing them are removed by the next memory store to open.

#include "store/MemoryStore.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path SHM = "/dev/shm";

// The store folders this process holds open (each running memory store keeps a descriptor of its
// folder): other test programs open memory stores at the same time, so a listing of /dev/shm
// would show theirs too.
std::set<fs::path> heldStoreFolders()
{
    std::set<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code unread;
        const fs::path target = fs::read_symlink(it->path(), unread);
        if (!unread && target.parent_path() == SHM &&
            target.filename().string().starts_with("skyloftball-store-") && fs::is_directory(target, unread))
        {
            found.insert(target);
        }
    }
    return found;
}

// A folder as a store leaves it, with a file in it, last changed `age` ago.
fs::path leftFolder(const std::string& name, std::chrono::seconds age)
{
    const fs::path folder = SHM / name;
    fs::create_directory(folder);
    std::ofstream(folder / "store.sqlite3") << "pages";
    const auto then = fs::last_write_time(folder) - age;
    fs::last_write_time(folder, then);
    return folder;
}

std::string uniqueName(const std::string& what)
{
    return "skyloftball-store-test-" + what + "-" + std::to_string(::getpid());
}

class MemoryStoreFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::is_directory(SHM) || ::access(SHM.c_str(), W_OK | X_OK) != 0)
        {
            GTEST_SKIP() << "no writable /dev/shm here";
        }
    }
    void TearDown() override
    {
        for (const fs::path& p : made)
        {
            std::error_code ignored;
            fs::remove_all(p, ignored);
        }
        if (held >= 0)
        {
            ::close(held);
        }
    }

    std::vector<fs::path> made;
    int held = -1;
};

TEST_F(MemoryStoreFolders, aStoreWorksInAFolderOfItsOwnThatGoesWithIt)
{
    ASSERT_TRUE(heldStoreFolders().empty());
    auto store = openMemoryStore();
    const std::set<fs::path> mine = heldStoreFolders();
    ASSERT_EQ(mine.size(), 1u);
    const fs::path folder = *mine.begin();
    store->write([](Transaction& t) { ASSERT_TRUE(t.addAccount("ann", "ann-key")); });

    // Old and unlocked as far as its time goes: its lock keeps it while the store runs.
    fs::last_write_time(folder, fs::last_write_time(folder) - 1h);
    auto second = openMemoryStore();
    EXPECT_TRUE(fs::exists(folder / "store.sqlite3"));
    EXPECT_TRUE(store->read([](Transaction& t) { return t.accountByName("ann").has_value(); }));
    EXPECT_FALSE(second->read([](Transaction& t) { return t.accountByName("ann").has_value(); }));

    store.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(MemoryStoreFolders, theNextStoreRemovesOnlyFoldersThatNoRunningStoreHolds)
{
    struct Case
    {
        const char* name;
        std::chrono::seconds age;
        bool locked;
        bool removed;
    };
    const Case cases[] = {
        {"ownerless", 3600s, false, true},
        {"locked", 3600s, true, false},
        // Just made: its owner may be about to lock it.
        {"recent", 0s, false, false},
    };
    std::vector<fs::path> folders;
    for (const Case& c : cases)
    {
        folders.push_back(leftFolder(uniqueName(c.name), c.age));
        made.push_back(folders.back());
        if (c.locked)
        {
            held = ::open(folders.back().c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
    }
    // A link by a store's name to a folder elsewhere: never followed, its target kept.
    const fs::path target = SHM / ("skyloftball-test-target-" + std::to_string(::getpid()));
    made.push_back(target);
    fs::create_directory(target);
    std::ofstream(target / "keep") << "mine";
    const fs::path link = SHM / uniqueName("link");
    made.push_back(link);
    fs::create_directory_symlink(target, link);

    auto store = openMemoryStore();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(!fs::exists(folders[i]), cases[i].removed) << cases[i].name;
    }
    EXPECT_TRUE(fs::exists(target / "keep"));
    EXPECT_TRUE(fs::is_symlink(link));
}

} // namespace
} // namespace skyloftball::server::test
