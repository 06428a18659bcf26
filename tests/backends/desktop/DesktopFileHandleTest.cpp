/*
 * Checks how desktop file handles compute paths and where they land on disk. A handle holds a
 * normalised path and a type; child, sibling and parent give new handles of the same type, and
 * file() puts the root belonging to that type in front. The external and local roots are read once
 * per process and then kept, so the sandbox has to be in place before the first use of them. Most
 * rules are rows of two tables, one for moves between paths and one for resolving them to files.
 */
#include "backends/desktop/DesktopFileHandle.hpp"

#include "backends/desktop/DesktopFiles.hpp"
#include "files/FileSandbox.hpp"
#include "utils/Errors.hpp"
#include "utils/SystemProperties.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using FileType = Files::FileType;
using test::FileSandbox;

// Before anything reads the file roots.
[[maybe_unused]] const FileSandbox& sandboxAtStart = FileSandbox::get();

// Brings a sandbox path into the UTF-16 text in which DesktopFiles reports its roots, so that the
// two can be compared.
std::u16string text(const fs::path& path)
{
    return detail::toText(path);
}

enum class Move
{
    Child,
    Sibling,
    Parent,
};

struct MoveCase
{
    const char* name;
    FileType type;
    const char16_t* path;
    Move move;
    // Null for Parent, which takes no argument.
    const char16_t* argument;
    const char16_t* expected;
};

class DesktopFileHandleMoves : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P(DesktopFileHandleMoves, keepTheTypeAndJoinWithOneSeparator)
{
    const MoveCase& c = GetParam();
    const DesktopFileHandle h(std::u16string_view(c.path), c.type);
    // Only the chosen branch is evaluated, so the null argument of a Parent row is never passed
    // on.
    const std::unique_ptr<FileHandle> moved = c.move == Move::Child     ? h.child(c.argument)
                                              : c.move == Move::Sibling ? h.sibling(c.argument)
                                                                        : h.parent();
    // The moves return the base type, so the cast checks that the result is still a desktop handle
    // and not merely some FileHandle.
    ASSERT_NE(dynamic_cast<const DesktopFileHandle*>(moved.get()), nullptr);
    EXPECT_EQ(moved->type(), c.type);
    EXPECT_EQ(moved->path(), c.expected);
}

// The parent of a single name depends on the type: empty for internal and local paths, but "/" for
// absolute ones, and the parent of "/" is "/" again. Joining adds a separator only where one is
// lacking: "data" and "/a.png" give "data/a.png", and "/" and "tmp" give "/tmp".
INSTANTIATE_TEST_SUITE_P(
    DesktopFileHandle, DesktopFileHandleMoves,
    ::testing::Values(
        MoveCase{"childOfTheEmptyPathIsTheNameAlone", FileType::Internal, u"", Move::Child, u"a.png",
                 u"a.png"},
        MoveCase{"childJoinsUnderThePath", FileType::Internal, u"data", Move::Child, u"a.png", u"data/a.png"},
        MoveCase{"childTakesSubPaths", FileType::Local, u"data", Move::Child, u"pics/a.png",
                 u"data/pics/a.png"},
        MoveCase{"childNeverDoublesTheSeparator", FileType::External, u"data", Move::Child, u"/a.png",
                 u"data/a.png"},
        MoveCase{"childOfTheAbsoluteRoot", FileType::Absolute, u"/", Move::Child, u"tmp", u"/tmp"},
        MoveCase{"parentOfAChild", FileType::Internal, u"data/a.png", Move::Parent, nullptr, u"data"},
        MoveCase{"parentOfADeepPath", FileType::Classpath, u"a/b/c", Move::Parent, nullptr, u"a/b"},
        MoveCase{"parentOfASingleInternalName", FileType::Internal, u"a.png", Move::Parent, nullptr, u""},
        MoveCase{"parentOfASingleLocalName", FileType::Local, u"a.png", Move::Parent, nullptr, u""},
        MoveCase{"parentOfASingleAbsoluteNameIsTheRoot", FileType::Absolute, u"a.png", Move::Parent, nullptr,
                 u"/"},
        MoveCase{"parentOfTheEmptyPath", FileType::External, u"", Move::Parent, nullptr, u""},
        MoveCase{"parentBelowTheRoot", FileType::Absolute, u"/tmp", Move::Parent, nullptr, u"/"},
        MoveCase{"parentOfTheRoot", FileType::Absolute, u"/", Move::Parent, nullptr, u"/"},
        MoveCase{"siblingOfASingleName", FileType::Internal, u"a.png", Move::Sibling, u"b.png", u"b.png"},
        MoveCase{"siblingInAFolder", FileType::External, u"data/a.png", Move::Sibling, u"b.png",
                 u"data/b.png"},
        MoveCase{"siblingBelowTheRoot", FileType::Absolute, u"/a.png", Move::Sibling, u"b.png", u"/b.png"}),
    [](const ::testing::TestParamInfo<MoveCase>& param) { return std::string(param.param.name); });

// An empty path has no folder in which a sibling could lie, so the move throws for these types,
// even for Absolute, whose other moves can end at "/".
TEST(DesktopFileHandle, siblingOfTheRootIsRefused)
{
    for (FileType type : {FileType::Internal, FileType::Local, FileType::Absolute})
    {
        const DesktopFileHandle root(std::u16string_view(u""), type);
        try
        {
            root.sibling(u"x");
            // Does not leave the test, so the remaining types are still tried.
            ADD_FAILURE() << "no error for " << Files::typeName(type);
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), "Cannot get the sibling of the root.");
        }
    }
}

TEST(DesktopFileHandle, holdsPathsInNormalForm)
{
    // Runs of separators shrink to one and a trailing one is dropped. A lone "/" is kept, since
    // dropping it would turn the root into the empty path.
    EXPECT_EQ(DesktopFileHandle(std::u16string_view(u"a//b///c/"), FileType::Internal).path(), u"a/b/c");
    EXPECT_EQ(DesktopFileHandle(std::u16string_view(u"/"), FileType::Absolute).path(), u"/");
    EXPECT_EQ(DesktopFileHandle(fs::path("x//y/"), FileType::Local).path(), u"x/y") << "a platform path too";
    EXPECT_EQ(DesktopFileHandle(fs::path("x//y/"), FileType::Local).file().filename(), "y");
}

// The normal form and the joining rule of a platform whose separator is "\".
TEST(DesktopFileHandle, backslashPlatformsHoldEverySlashAsABackslash)
{
    // The separator is passed in as an argument, so the backslash rules can be checked on a
    // platform that uses "/".
    EXPECT_EQ(detail::normalForm(u"fonts/score.fnt", u'\\'), u"fonts\\score.fnt");
    // A mixed run counts as one separator: the backslash and slash between b and c become a single
    // backslash, and the trailing one is dropped.
    EXPECT_EQ(detail::normalForm(u"a//b\\/c\\", u'\\'), u"a\\b\\c");
    // The preferences file: the home directory, a backslash, .prefs, a backslash and the name.
    EXPECT_EQ(detail::joinPath(u"C:\\Users\\me\\", detail::normalForm(u".prefs/zid-prefs", u'\\'), u'\\'),
              u"C:\\Users\\me\\.prefs\\zid-prefs");
    EXPECT_EQ(detail::parentPart(u"data\\a.png", u'\\'), std::optional<std::u16string>(u"data"));
}

class DesktopFilesTest : public ::testing::Test
{
protected:
    const FileSandbox& sandbox = FileSandbox::get();
    DesktopFiles files;
};

TEST_F(DesktopFilesTest, rootsAreTheHomeAndTheWorkingDirectoryWithASeparator)
{
    EXPECT_EQ(DesktopFiles::externalPath(), text(sandbox.home()) + u"/");
    EXPECT_EQ(DesktopFiles::localPath(), text(sandbox.work()) + u"/");
}

// Changes both sources of the roots, the home property and the working directory, after the roots
// were read. Neither root may follow.
TEST_F(DesktopFilesTest, rootsAreReadOnce)
{
    const std::u16string external = DesktopFiles::externalPath();
    const std::u16string local = DesktopFiles::localPath();
    const SystemProperties::Override otherHome(SystemProperties::USER_HOME, std::string("/elsewhere"));
    // The working directory belongs to the whole process, so the destructor puts it back even if
    // something below throws.
    struct BackToWork
    {
        const fs::path& work;
        ~BackToWork() { fs::current_path(work); }
    } backToWork{sandbox.work()};
    fs::current_path(sandbox.home());
    EXPECT_EQ(DesktopFiles::externalPath(), external);
    EXPECT_EQ(DesktopFiles::localPath(), local);
    // Resolved against the kept root, although the current directory is the home at this moment.
    EXPECT_EQ(files.local(u"a.txt")->file(), sandbox.work() / "a.txt");
}

struct FileCase
{
    const char* name;
    FileType type;
    const char16_t* path;
    // Where file() lands: 'h' under the home, 'w' under the working directory, 'p' the path as held.
    char root;
    const char* relative;
};

// DesktopFilesTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DesktopFilesResolution : public DesktopFilesTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(DesktopFilesResolution, fileJoinsTheRootOfItsType)
{
    const FileCase& c = GetParam();
    const std::unique_ptr<FileHandle> h = files.getFileHandle(c.path, c.type);
    ASSERT_NE(dynamic_cast<const DesktopFileHandle*>(h.get()), nullptr);
    EXPECT_EQ(h->type(), c.type);
    // The expected value is joined as plain text and not with the path operator, so the separator
    // after the root is compared too: an empty external path gives the home followed by "/".
    const std::string expected = c.root == 'h'   ? sandbox.home().string() + "/" + c.relative
                                 : c.root == 'w' ? sandbox.work().string() + "/" + c.relative
                                                 : std::string(c.relative);
    EXPECT_EQ(h->file().string(), expected);
}

// What readers that keep a handle (the texture datas) rely on: the copy stays a desktop handle.
TEST_P(DesktopFilesResolution, copyResolvesTheSameFile)
{
    const FileCase& c = GetParam();
    const std::unique_ptr<FileHandle> h = files.getFileHandle(c.path, c.type);
    const std::unique_ptr<FileHandle> copied = h->copy();
    ASSERT_NE(dynamic_cast<const DesktopFileHandle*>(copied.get()), nullptr);
    EXPECT_EQ(copied->type(), c.type);
    EXPECT_EQ(copied->file(), h->file());
}

// An external "/etc/x" stays below the home as "etc/x". The path operator of std::filesystem would
// drop the home when its right side is absolute, so that row guards the joining rule. Internal,
// classpath and absolute paths get no root and are expected exactly as held.
INSTANTIATE_TEST_SUITE_P(
    DesktopFiles, DesktopFilesResolution,
    ::testing::Values(
        FileCase{"externalUnderHome", FileType::External, u"a/b.txt", 'h', "a/b.txt"},
        FileCase{"preferencesFile", FileType::External, u".prefs/zid-prefs", 'h', ".prefs/zid-prefs"},
        FileCase{"externalAbsolutePathStaysUnderHome", FileType::External, u"/etc/x", 'h', "etc/x"},
        FileCase{"externalRoot", FileType::External, u"", 'h', ""},
        FileCase{"localUnderWorkingDirectory", FileType::Local, u"pic.png", 'w', "pic.png"},
        FileCase{"internalAsHeld", FileType::Internal, u"data/a.png", 'p', "data/a.png"},
        FileCase{"classpathAsHeld", FileType::Classpath, u"skin/ui.json", 'p', "skin/ui.json"},
        FileCase{"absoluteAsHeld", FileType::Absolute, u"/tmp/x", 'p', "/tmp/x"}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopFilesTest, factoriesGiveTheirOwnType)
{
    EXPECT_EQ(files.classpath(u"a")->type(), FileType::Classpath);
    EXPECT_EQ(files.internal(u"a")->type(), FileType::Internal);
    EXPECT_EQ(files.external(u"a")->type(), FileType::External);
    EXPECT_EQ(files.absolute(u"a")->type(), FileType::Absolute);
    EXPECT_EQ(files.local(u"a")->type(), FileType::Local);
    EXPECT_EQ(files.internal(u"x/y")->path(), u"x/y");
}

TEST_F(DesktopFilesTest, preferencesWrittenThroughAnExternalHandleLandInTheHome)
{
    sandbox.clear();
    const auto prefs = files.external(u".prefs/zid-prefs");
    const uint8_t bytes[] = {'<', '/', '>'};
    prefs->writeBytes(bytes, false);
    // Read directly from the sandbox's home and not through the handle, so a handle that wrote to
    // a wrong root could not confirm itself.
    EXPECT_EQ(FileSandbox::readFile(sandbox.home() / ".prefs" / "zid-prefs"), "</>");
    EXPECT_TRUE(prefs->parent()->isDirectory());
    EXPECT_EQ(prefs->parent()->path(), u".prefs");
}

} // namespace
} // namespace zid
