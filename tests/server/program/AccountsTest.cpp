// The rules of the account commands: names, sign-in codes, the code file and pictures.

#include "Accounts.hpp"

#include "utils/Errors.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stb/stb_image_write.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;

struct NameCase
{
    const char* name;
    std::string playerName;
    bool accepted;
};

class PlayerNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PlayerNames, followTheNameRules)
{
    std::optional<std::string> problem = nameProblem(GetParam().playerName);
    // The message shows the reason for a refusal, or "accepted" when a name that should be refused
    // got through.
    EXPECT_EQ(!problem.has_value(), GetParam().accepted) << problem.value_or("accepted");
}

// The byte sequences each break a different rule. C2 85 is the control character U+0085 and E2 80
// A8 the line separator U+2028, both valid UTF-8. A lone C3 is cut short, C0 AF is an overlong
// form of the slash, and ED A0 80 encodes half of a surrogate pair. "Blocked Player" has only
// ordinary characters and is refused as a whole name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerNames,
    ::testing::Values(NameCase{"plain", "Alice", true}, NameCase{"oneCharacter", "a", true},
                      NameCase{"blanksInside", "Mary Ann", true},
                      NameCase{"thirtyTwoAscii", std::string(32, 'x'), true},
                      // 32 characters of two bytes each: characters count, not bytes.
                      NameCase{"thirtyTwoAccented",
                               []
                               {
                                   std::string s;
                                   for (int i = 0; i < 32; ++i)
                                   {
                                       s += "\xc3\xa9";
                                   }
                                   return s;
                               }(),
                               true},
                      NameCase{"thirtyThree", std::string(33, 'x'), false}, NameCase{"empty", "", false},
                      NameCase{"comma", "a,b", false}, NameCase{"semicolon", "a;b", false},
                      NameCase{"lineFeed", "a\nb", false}, NameCase{"tab", "a\tb", false},
                      NameCase{"delete", "a\x7f", false}, NameCase{"c1Control", "a\xc2\x85", false},
                      NameCase{"lineSeparator", "a\xe2\x80\xa8", false},
                      NameCase{"blockedPlayer", "Blocked Player", false},
                      NameCase{"brokenUtf8", "a\xc3", false}, NameCase{"overlongUtf8", "\xc0\xaf", false},
                      NameCase{"surrogate", "\xed\xa0\x80", false}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(SignInCodes, areTwentyLettersOfTheAlphabetAndDiffer)
{
    std::set<std::string> codes;
    std::set<char> seen;
    // 200 codes of 20 letters. With 32 equally likely letters, a given one is missed with a
    // probability of (31/32)^4000, about 10^-55, and two equal codes among 32^20 are just as
    // little to be expected, so the checks on random output do not fail by chance.
    for (int i = 0; i < 200; ++i)
    {
        std::string code = newSignInCode();
        ASSERT_EQ(code.size(), CODE_LENGTH);
        for (char c : code)
        {
            ASSERT_NE(CODE_ALPHABET.find(c), std::string_view::npos) << code;
            seen.insert(c);
        }
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 200u);
    // 4,000 letters drawn: every one of the 32 shows up unless the draw is broken.
    EXPECT_EQ(seen.size(), CODE_ALPHABET.size());
    for (char lookAlike : std::string("IO01"))
    {
        EXPECT_EQ(CODE_ALPHABET.find(lookAlike), std::string_view::npos);
    }
}

// Gives each test an empty folder of its own, so entries() counts exactly what that test left in
// it.
class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "accounts-test-XXXXXX").string();
        // A fatal failure in SetUp keeps the test body from running with an empty folder path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    size_t entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    fs::path folder;
};

using CodeFiles = TempFolder;

TEST_F(CodeFiles, holdTheCodeAndALineFeedForTheOwnerOnly)
{
    fs::path file = folder / "alice.lumcode";
    {
        // The inner scope ends the CodeFile before the checks, so the count of entries also covers
        // what its destructor leaves behind.
        CodeFile code(file);
        code.prepare("ABCDEFGHJKLMNPQRSTUV");
        EXPECT_FALSE(fs::exists(file)) << "nothing appears before commit";
        code.commit();
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ABCDEFGHJKLMNPQRSTUV\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), 1u) << "no temporary file is left";
}

TEST_F(CodeFiles, uncommittedFileLeavesNothing)
{
    {
        // The object is destroyed with its code prepared but not committed, and its destructor has
        // to clear away whatever prepare created.
        CodeFile code(folder / "alice.lumcode");
        code.prepare("ABCDEFGHJKLMNPQRSTUV");
    }
    EXPECT_EQ(entries(), 0u);
}

TEST_F(CodeFiles, unwritablePlacesAreIoErrorsBeforeAnythingIsWritten)
{
    // The parent folder does not exist here, and below the target name is taken by a folder. Both
    // must fail in prepare, so that a caller learns of them before it commits.
    CodeFile missingFolder(folder / "missing" / "alice.lumcode");
    EXPECT_THROW(missingFolder.prepare("X"), zid::IoError);
    fs::create_directory(folder / "taken");
    CodeFile overFolder(folder / "taken");
    EXPECT_THROW(overFolder.prepare("X"), zid::IoError);
    // The one entry is the folder "taken" itself. Both CodeFile objects are still alive, so this
    // does not depend on their destructors cleaning up.
    EXPECT_EQ(entries(), 1u);
}

// Encodes a plain grey picture in memory with three bytes per pixel, so the tests need no picture
// files.
std::string encode(bool jpeg, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 3), 0x80);
    std::string out;
    // Having no captures, the lambda converts to the plain function pointer stb expects; the
    // output string travels through context instead. The writer may deliver its data in several
    // pieces, hence append.
    auto append = [](void* context, void* data, int size)
    { static_cast<std::string*>(context)->append(static_cast<char*>(data), static_cast<size_t>(size)); };
    if (jpeg)
    {
        stbi_write_jpg_to_func(append, &out, width, height, 3, pixels.data(), 90);
    }
    else
    {
        // The last argument is the length of a row in bytes: 8 pixels of three bytes make 24.
        stbi_write_png_to_func(append, &out, width, height, 3, pixels.data(), width * 3);
    }
    return out;
}

TEST(Pictures, pngAndJpegTakeTheirExtension)
{
    EXPECT_EQ(checkPicture(encode(false, 8, 8)), ".png");
    EXPECT_EQ(checkPicture(encode(true, 8, 8)), ".jpg");
}

struct BadPictureCase
{
    const char* name;
    std::string bytes;
};

class BadPictures : public ::testing::TestWithParam<BadPictureCase>
{
};

TEST_P(BadPictures, areRefused)
{
    EXPECT_THROW(checkPicture(GetParam().bytes), zid::ArgumentError);
}

// Several cases begin like a real picture. The PNG signature and header chunk take 8 + 25 = 33
// bytes, so 40 bytes hold a complete header and only the start of the next chunk: a check of the
// header alone would accept them. In the last case a valid picture is followed by padding, which
// takes it over the limit by its own length.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPictures,
    ::testing::Values(BadPictureCase{"empty", ""}, BadPictureCase{"text", "hello"},
                      BadPictureCase{"gif", "GIF89a\x01\x00\x01\x00"},
                      BadPictureCase{"truncatedPng", encode(false, 16, 16).substr(0, 40)},
                      BadPictureCase{"pngSignatureOnly", std::string("\x89PNG\r\n\x1a\n", 8)},
                      BadPictureCase{"truncatedJpeg", encode(true, 16, 16).substr(0, 30)},
                      BadPictureCase{"overOneMebibyte",
                                     encode(false, 8, 8) + std::string(MAX_PICTURE_BYTES, '\0')}),
    [](const ::testing::TestParamInfo<BadPictureCase>& param) { return std::string(param.param.name); });

TEST(Pictures, idsAre128RandomBitsAndTheExtension)
{
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i)
    {
        std::string id = newPictureId(".png");
        // 32 hexadecimal digits of four bits each give the 128 bits, and ".png" adds four
        // characters.
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id.substr(32), ".png");
        // The first character outside the lower-case hexadecimal digits must be the dot at
        // position 32, which shows that all those before it are digits of the id.
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), 32u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

} // namespace
} // namespace skyloftball::server
