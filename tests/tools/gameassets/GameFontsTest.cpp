// The two game fonts against the places the game writes with them: each text, laid out at the
// scale the game draws it from its start x, must end before the next thing on screen. The fonts
// are read as the game reads them, through internal file handles from the program's store.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "scene/ui/TextField.hpp"
#include "utils/Align.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Data = BitmapFont::BitmapFontData;

constexpr float SCREEN_WIDTH = 640.0f;

std::unique_ptr<Data> readFont(const char16_t* file)
{
    return std::make_unique<Data>(DesktopFileHandle(file, Files::FileType::Internal), false);
}

float measure(Data& data, std::u16string_view text, float scale)
{
    data.setScale(scale);
    GlyphLayout layout;
    layout.setText(data, text, 0, static_cast<int32_t>(text.size()), Color::WHITE, 0.0f, Align::left, false,
                   nullptr);
    data.setScale(1.0f);
    return layout.width;
}

enum class Font
{
    Stall,
    Score,
};

struct Case
{
    const char* name;
    Font font;
    const char16_t* text;
    float scale;
    float start;
    // The x the text must end before: the next word, the edge of its box or of the screen.
    float limit;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class GameFontLayout : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        stall = readFont(u"StallFont.fnt");
        score = readFont(u"score.fnt");
    }
    static void TearDownTestSuite()
    {
        stall.reset();
        score.reset();
    }

    static std::unique_ptr<Data> stall;
    static std::unique_ptr<Data> score;
};

std::unique_ptr<Data> GameFontLayout::stall;
std::unique_ptr<Data> GameFontLayout::score;

TEST_P(GameFontLayout, endsBeforeItsLimit)
{
    const Case& c = GetParam();
    Data& data = c.font == Font::Stall ? *stall : *score;
    const float width = measure(data, c.text, c.scale);
    EXPECT_GT(width, 0.0f);
    EXPECT_LT(c.start + width, c.limit)
        << toUtf8(c.text) << " at scale " << c.scale << " is " << width << " wide";
}

INSTANTIATE_TEST_SUITE_P(
    GameFonts, GameFontLayout,
    ::testing::Values(
        // The chooser headers at y 450, scale 1: each word before the next word's x.
        Case{"pictureSet", Font::Stall, u"Set", 1.0f, 136, 205},
        Case{"picturePlayer", Font::Stall, u"Player", 1.0f, 205, 324},
        Case{"pictureOne", Font::Stall, u"One", 1.0f, 324, 398},
        Case{"pictureTwo", Font::Stall, u"Two", 1.0f, 324, 398},
        Case{"picturePicture", Font::Stall, u"Picture", 1.0f, 398, SCREEN_WIDTH},
        Case{"levelSet", Font::Stall, u"Set", 1.0f, 106, 175},
        Case{"levelYour", Font::Stall, u"Your", 1.0f, 175, 269},
        Case{"levelPlayer", Font::Stall, u"Player", 1.0f, 269, 393},
        Case{"levelPicture", Font::Stall, u"Picture", 1.0f, 393, SCREEN_WIDTH},
        Case{"codeOpen", Font::Stall, u"Open", 1.0f, 106, 205},
        Case{"codeSave", Font::Stall, u"Save", 1.0f, 106, 205},
        Case{"codeA", Font::Stall, u"a", 1.0f, 205, 239},
        Case{"codeLUMCode", Font::Stall, u"LUMCode", 1.0f, 239, 378},
        Case{"codeFile", Font::Stall, u"File", 1.0f, 378, SCREEN_WIDTH},
        // The stall count, widest at 9, starts at least 76 left of the window's right edge and
        // keeps a few pixels clear of it.
        Case{"stallCount", Font::Stall, u"Stall 9", 1.0f, 564, SCREEN_WIDTH - 3},
        // The clock's label stands 180 left of the time.
        Case{"timeLeft", Font::Stall, u"Time Left:", 1.0f, 0, 180},
        // A three-digit health label starts 18 left of its disc's centre and stays on the disc
        // (radius 25).
        Case{"healthLabel", Font::Stall, u"100", 1.0f, -18, 25},
        Case{"widestHealthLabel", Font::Stall, u"888", 1.0f, -18, 25},
        // The result and heads-up texts at their other scales, inside the screen.
        Case{"forfeit", Font::Stall, u"Team 2 Forfeits", 1.2f, 193, SCREEN_WIDTH},
        Case{"youWin", Font::Stall, u"You Win", 2.0f, 193, SCREEN_WIDTH},
        Case{"noMoreFrisbees", Font::Stall, u"No More Frisbees", 1.5f, 153, SCREEN_WIDTH},
        Case{"gamesLost", Font::Stall, u"Online Games Lost: 99", 0.5f, 393, SCREEN_WIDTH},
        // The loading overlay's texts inside its rectangle, which ends at x 470.
        Case{"saving", Font::Score, u"SAVING...", 1.63f, 178, 470},
        Case{"loading", Font::Score, u"LOADING...", 1.63f, 178, 470},
        // The attract menu's lines, each drawn as one run from its first piece's x.
        Case{"title", Font::Score, u"SKYLOFTBALL", 1.0f, 208, SCREEN_WIDTH},
        Case{"signInLine", Font::Score, u"ENTER LUMCODE TO PLAY", 1.0f, 108, SCREEN_WIDTH},
        Case{"noConnection", Font::Score, u"NO CONNECTION", 1.0f, 208, SCREEN_WIDTH},
        // The duel box's lines inside the box (x 120, 145 wide).
        Case{"duelPlayer", Font::Score, u"PLAYER 1", 0.7f, 130, 265},
        Case{"duelSucceeds", Font::Score, u"SUCCEEDS", 0.7f, 130, 265}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(GameFonts, stallFontDigitsAndCapitalsFitTheHealthDiscs)
{
    const std::unique_ptr<Data> stall = readFont(u"StallFont.fnt");
    // The labels move 7 left per further digit, so a digit must advance about twice that.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
    {
        const BitmapFont::Glyph* glyph = stall->getGlyph(digit);
        ASSERT_NE(glyph, nullptr);
        EXPECT_GE(glyph->xadvance, 12) << static_cast<char>(digit);
        EXPECT_LE(glyph->xadvance, 15) << static_cast<char>(digit);
    }
    // A label's top stands 11 above the disc's centre; its capitals must reach well below it
    // without leaving the disc.
    EXPECT_GE(stall->capHeight, 14.0f);
    EXPECT_LE(stall->capHeight, 22.0f);
}

TEST(GameFonts, scoreDigitsStepWithinTheScoreColumns)
{
    const std::unique_ptr<Data> score = readFont(u"score.fnt");
    // Scores at scale 2 step 40 left per digit.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
    {
        const BitmapFont::Glyph* glyph = score->getGlyph(digit);
        ASSERT_NE(glyph, nullptr);
        EXPECT_LE(glyph->xadvance, 20) << static_cast<char>(digit);
        EXPECT_LE(glyph->xoffset + glyph->width, 20) << static_cast<char>(digit);
    }
}

// The code field masks every character with character 149: both fonts draw it as a dot of their
// own, no larger than a small letter, not as the box for characters they lack.
TEST(GameFonts, bothFontsDrawThePasswordBullet)
{
    for (const char16_t* file : {u"StallFont.fnt", u"score.fnt"})
    {
        SCOPED_TRACE(toUtf8(file));
        const std::unique_ptr<Data> data = readFont(file);
        const BitmapFont::Glyph* bullet = data->getGlyph(TextField::BULLET);
        ASSERT_NE(bullet, nullptr);
        EXPECT_NE(bullet, data->missingGlyph.get());
        EXPECT_GT(bullet->width, 0);
        const BitmapFont::Glyph* x = data->getGlyph(u'x');
        ASSERT_NE(x, nullptr);
        EXPECT_LE(bullet->width, x->width);
        EXPECT_LE(bullet->height, x->height);
    }
}

TEST(GameFonts, onlyTheStallFontMarksMissingCharacters)
{
    const std::unique_ptr<Data> stall = readFont(u"StallFont.fnt");
    const std::unique_ptr<Data> score = readFont(u"score.fnt");
    ASSERT_NE(stall->missingGlyph, nullptr);
    EXPECT_GT(stall->missingGlyph->width, 0);
    EXPECT_EQ(score->missingGlyph, nullptr);
}

} // namespace
} // namespace zid
