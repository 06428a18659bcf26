/*
 * Runs the resource generator as a child process through the shell and judges it by its exit
 * status, its standard error text and the C++ source it writes. SetUp leaves a three-byte a.bin in
 * a cleared sandbox; run then writes a manifest there and passes relative names to the tool, so
 * the test process must have the sandbox's work folder as its working directory. One test pins the
 * table made from a good manifest, and the parameterized suite pins the message for bad ones.
 */
#include "files/FileSandbox.hpp"
#include "support/TestPaths.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

// The build's resource generator, run as the build runs it: a manifest of "<name>\t<path>" lines
// in, a C++ source out, or exit status 1 with a message.

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using test::FileSandbox;

struct ToolRun
{
    // -1 means the shell did not end by a normal exit; exit statuses run from 0 to 255, so it can
    // be mistaken for none of them.
    int status = -1;
    std::string errors;
};

class EmbedTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.clear();
        FileSandbox::writeFile(sandbox.work() / "a.bin", "abc");
    }

    // Runs the tool on a manifest of `lines`.
    ToolRun run(const std::string& lines) const
    {
        FileSandbox::writeFile(sandbox.work() / "list.manifest", lines);
        const fs::path errors = sandbox.work() / "errors.txt";
        // Quotes keep spaces in the two full paths from splitting the command.
        const std::string command =
            std::string("'") + ZID_EMBED_TOOL + "' list.manifest out.cpp table 2>'" + errors.string() + "'";
        // std::system gives a wait status, not an exit status, so it has to be unpacked with the
        // wait macros.
        const int raw = std::system(command.c_str());
        ToolRun result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.errors = FileSandbox::readFile(errors);
        return result;
    }

    const FileSandbox& sandbox = FileSandbox::get();
};

TEST_F(EmbedTool, writesATableOfEveryNamedFile)
{
    FileSandbox::writeFile(sandbox.work() / "quote\"d.txt", "x");
    // Four lines make three resources: the blank line is skipped, the CR is not part of the path,
    // and a.bin may serve under two names.
    const ToolRun result = run("dir/a.bin\ta.bin\nother\tquote\"d.txt\r\n\nq\"n\\e\ta.bin\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string source = FileSandbox::readFile(sandbox.work() / "out.cpp");
    EXPECT_NE(source.find("\"abc\""), std::string::npos);
    // The number after "resource" is the place in the manifest, from 0; 3u counts the bytes of
    // "abc" without a closing zero.
    EXPECT_NE(source.find("{\"dir/a.bin\", resource0, 3u}"), std::string::npos);
    EXPECT_NE(source.find("{\"other\", resource1, 1u}"), std::string::npos) << "a CR LF line end";
    EXPECT_NE(source.find("{\"q\\\"n\\\\e\", resource2, 3u}"), std::string::npos)
        << "a name that needs escapes";
    EXPECT_NE(source.find("zid::EmbeddedResources::addTable(entries)"), std::string::npos);
}

struct FailureCase
{
    const char* name;
    const char* manifest;
    const char* message;
};

class EmbedToolFailures : public EmbedTool, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(EmbedToolFailures, stopTheBuildWithAMessage)
{
    const FailureCase& c = GetParam();
    const ToolRun result = run(c.manifest);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, std::string("zid_embed_tool: ") + c.message + "\n");
    // SetUp cleared the folder, so an out.cpp found here could only come from this run.
    EXPECT_FALSE(fs::exists(sandbox.work() / "out.cpp")) << "no partial source";
}

// In nameTwice and missingFile the fault comes after good lines, so a tool that writes as it reads
// would leave a partial source.
INSTANTIATE_TEST_SUITE_P(
    EmbedTool, EmbedToolFailures,
    ::testing::Values(
        FailureCase{"leadingSlash", "/a\ta.bin\n",
                    "resource name '/a' has an empty segment (a leading, trailing or double '/')"},
        FailureCase{"trailingSlash", "a/\ta.bin\n",
                    "resource name 'a/' has an empty segment (a leading, trailing or double '/')"},
        FailureCase{"doubleSlash", "a//b\ta.bin\n",
                    "resource name 'a//b' has an empty segment (a leading, trailing or double '/')"},
        FailureCase{"dotSegment", "a/./b\ta.bin\n", "resource name 'a/./b' has a '.' segment"},
        FailureCase{"dotDotSegment", "../b\ta.bin\n", "resource name '../b' has a '..' segment"},
        FailureCase{"emptyName", "\ta.bin\n", "empty resource name"},
        FailureCase{"nameTwice", "x\ta.bin\ny\ta.bin\nx\ta.bin\n", "resource name 'x' is given twice"},
        FailureCase{"noTab", "x a.bin\n", "manifest line without a tab: 'x a.bin'"},
        FailureCase{"missingFile", "x\ta.bin\ny\tmissing.bin\n", "resource 'y': cannot read missing.bin"},
        FailureCase{"noResource", "\n", "the manifest list.manifest names no resource"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zid
