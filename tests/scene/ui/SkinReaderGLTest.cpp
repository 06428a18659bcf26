// The skin file reader in a real context: skin files, atlases and fonts on disk in a temporary
// folder, read through the real atlas loader and bitmap fonts; every failure with its message and
// its double file wrap; and dispose releasing each texture once.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dFramebufferGLSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/SelectBoxStyle.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TextButtonStyle.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/NinePatchDrawable.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/TestPaths.hpp"
#include "utils/Errors.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zid
{
namespace
{

namespace fs = std::filesystem;

// One 32 by 32 page with three regions. Only "frame" has a split, so it is the one region that
// turns into a nine-patch drawable; "knob" and "white" stay plain region drawables. The page name
// must match the image that writeAtlas writes.
const char* const ATLAS = "page.png\n"
                          "size: 32, 32\n"
                          "filter: Nearest, Nearest\n"
                          "frame\n  bounds: 0, 0, 12, 12\n  split: 4, 4, 4, 4\n  pad: 5, 5, 3, 3\n"
                          "knob\n  bounds: 12, 0, 8, 8\n"
                          "white\n  bounds: 20, 0, 4, 4\n";

// Gives each test an empty folder holding the bundled font and room for one skin. Tests write
// their files first and then call load, because the Skin constructor reads everything at once.
class SkinReaderGL : public testing::G2dFramebufferGLTest
{
protected:
    void SetUp() override
    {
        G2dFramebufferGLTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder.
        directory = fs::temp_directory_path() / ("skin-reader-" + std::to_string(::getpid()));
        // Tests of one process reuse the same path, and a run that stopped early may have left
        // files here, so the folder starts over.
        fs::remove_all(directory);
        fs::create_directories(directory);
        // The font's page image has to lie beside the .fnt file, so both are copied together.
        for (const char* name : {"default-15.fnt", "default-15.png"})
        {
            fs::copy_file(fs::path(ZID_FONT_DIR) / name, directory / name);
        }
    }

    void TearDown() override
    {
        // The skin is null in tests that build their own Skin or expect the constructor to throw.
        if (skin != nullptr)
        {
            skin->dispose();
        }
        // The skin goes before the base class tears down, while the GL functions that release its
        // textures can still be called.
        skin.reset();
        fs::remove_all(directory);
        G2dFramebufferGLTest::TearDown();
    }

    // Binary mode keeps the newlines as given. The stream is a temporary, so the file is flushed
    // and closed when the statement ends and can be read by the next one.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(directory / name, std::ios::binary) << text;
    }

    // Skin receives nothing but the .json file and looks for an atlas with the same base name, so
    // skinName must equal the name later passed to load. A failed assertion here leaves this
    // helper but not the calling test.
    void writeAtlas(const std::string& skinName)
    {
        write(skinName + ".atlas", ATLAS);
        // 32 * 32 pixels of 4 bytes make 4096 bytes, all 255, which is opaque white; a row is 32 *
        // 4 = 128 bytes long.
        std::vector<uint8_t> pixels(32 * 32 * 4, 255);
        ASSERT_NE(stbi_write_png((directory / "page.png").string().c_str(), 32, 32, 4, pixels.data(), 32 * 4),
                  0);
    }

    DesktopFileHandle file(const std::string& name) const
    {
        return DesktopFileHandle(directory / name, Files::FileType::Absolute);
    }

    // Writes the file and reads it back into the member skin, so the returned reference lasts
    // until TearDown. If reading throws, the member keeps its old value, and TearDown has nothing
    // new to dispose.
    Skin& load(const std::string& name, const std::string& json)
    {
        write(name + ".json", json);
        skin = std::make_unique<Skin>(file(name + ".json"));
        return *skin;
    }

    fs::path directory;
    std::unique_ptr<Skin> skin;
};

// Everything one file can hold, read once.
const char* const FULL = R"({
"zid.graphics.g2d.BitmapFont": { "font": { "file": "default-15.fnt" },
    "scaled": { "file": "default-15.fnt", "scaledSize": 12 } },
"Color": { "red": { "hex": "ff0000" }, "onlyR": { "r": 1 }, "empty": {}, "half": { "hex": "#00ff0080" },
    "alias": "red", "gone": null },
"TintedDrawable": { "dim": { "name": "white", "color": { "r": 0, "g": 0, "b": 0, "a": 0.45 } } },
"LabelStyle": { "byTag": { "font": "font", "fontColor": "red" } },
"zid.scene.ui.Label$LabelStyle": { "byName": { "font": "scaled", "fontColor": { "g": 1 } } },
"ButtonStyle": { "base": { "up": "frame", "down": "knob", "pressedOffsetX": 2 } },
"TextButtonStyle": { "child": { "parent": "base", "down": "white", "font": "font" } },
"ImageButtonStyle": { "a": { "imageUp": "frame" }, "b": { "imageUp": "frame" } },
"SelectBoxStyle": { "default": { "font": "font", "scrollStyle": { "background": "frame" },
    "listStyle": { "font": "font", "selection": "white" } } }
})";

// Checks identity by comparing addresses and content by comparing values: a named reference must
// give the very object in the skin, while an inline value must give a new one.
TEST_F(SkinReaderGL, readsEveryFormOfEntry)
{
    writeAtlas("full");
    Skin& s = load("full", FULL);

    // A tag and a full name fill the same type.
    ASSERT_NE(s.optional<LabelStyle>(u"byTag"), nullptr);
    ASSERT_NE(s.optional<LabelStyle>(u"byName"), nullptr);

    struct ColourCase
    {
        const char16_t* name;
        Color expected;
    };
    // Members left out of a colour are 0 for red, green and blue but 1 for alpha, so "empty" is
    // opaque black. Six hex digits also leave alpha at 1. In "#00ff0080" the last pair is 0x80 =
    // 128, giving an alpha of 128 / 255, and the leading # is skipped.
    for (const ColourCase& c :
         {ColourCase{u"red", Color(1, 0, 0, 1)}, ColourCase{u"onlyR", Color(1, 0, 0, 1)},
          ColourCase{u"empty", Color(0, 0, 0, 1)}, ColourCase{u"half", Color(0, 1, 0, 128 / 255.0f)}})
    {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(s.getColor(c.name), c.expected);
    }
    // A string in place of an object is a second name for the same colour, not a copy.
    EXPECT_EQ(&s.getColor(u"alias"), &s.getColor(u"red"));
    // A null entry registers nothing and is no error.
    EXPECT_EQ(s.optional<Color>(u"gone"), nullptr);

    // References are the skin's own objects; an inline colour is a new one the skin keeps.
    const LabelStyle& byTag = s.get<LabelStyle>(u"byTag");
    EXPECT_EQ(byTag.font, &s.getFont(u"font"));
    EXPECT_EQ(byTag.fontColor, &s.getColor(u"red"));
    ASSERT_NE(s.get<LabelStyle>(u"byName").fontColor, nullptr);
    EXPECT_EQ(*s.get<LabelStyle>(u"byName").fontColor, Color(0, 1, 0, 1));

    // scaledSize sets the cap height, not a factor. The tolerance allows for rounding, since the
    // height comes out of a float scale.
    EXPECT_NEAR(s.getFont(u"scaled").getCapHeight(), 12.0f, 1e-4f);
    // Both fonts come from one file, so this shows that scaling one leaves the other alone.
    EXPECT_NE(s.getFont(u"font").getCapHeight(), s.getFont(u"scaled").getCapHeight());
    // The page image beside the font file is the font's own.
    EXPECT_TRUE(s.getFont(u"font").ownsTexture());

    auto& dim = dynamic_cast<BaseDrawable&>(s.getDrawable(u"dim"));
    // The name joins the entry, its source and the tint as eight hex digits. The alpha 0.45 * 255
    // = 114.75 is cut to 114, which is 0x72; rounding up would give 73.
    EXPECT_EQ(dim.getName(), std::optional<std::u16string>(u"dim (white, 00000072)"));
    EXPECT_EQ(dynamic_cast<BaseDrawable&>(s.getDrawable(u"white")).getName(),
              std::optional<std::u16string>(u"white"));

    // "parent" names a style of a base type; the entry's own members win.
    const ButtonStyle& base = s.get<ButtonStyle>(u"base");
    // The parent is found although it is registered as a ButtonStyle and the child is a
    // TextButtonStyle. "up" and pressedOffsetX 2 come from "base", while the child's own "down"
    // replaces "knob" with "white".
    const TextButtonStyle& child = s.get<TextButtonStyle>(u"child");
    EXPECT_EQ(child.up, base.up);
    EXPECT_EQ(child.down, &s.getDrawable(u"white"));
    EXPECT_EQ(child.pressedOffsetX, 2.0f);
    EXPECT_EQ(child.font, &s.getFont(u"font"));

    // A region name gives the region's drawable, one object for every style naming it.
    const Drawable* frame = s.get<ImageButtonStyle>(u"a").imageUp;
    EXPECT_NE(dynamic_cast<const NinePatchDrawable*>(frame), nullptr);
    EXPECT_EQ(s.get<ImageButtonStyle>(u"b").imageUp, frame);
    EXPECT_EQ(base.up, frame);

    // Without a name, get looks for "default". The nested scroll and list styles are written
    // inline, yet their region names still resolve to the shared drawables.
    const SelectBoxStyle& select = s.get<SelectBoxStyle>();
    ASSERT_NE(select.scrollStyle, nullptr);
    EXPECT_EQ(select.scrollStyle->background, frame);
    ASSERT_NE(select.listStyle, nullptr);
    EXPECT_EQ(select.listStyle->selection, &s.getDrawable(u"white"));
    // The entry gives no fontColor, so the style keeps the white it starts with.
    EXPECT_EQ(*select.fontColor, Color::WHITE);
}

TEST_F(SkinReaderGL, emptyFileLeavesOnlyTheAtlasRegions)
{
    writeAtlas("empty");
    // An empty text is accepted as a skin without entries, so the atlas beside it is still loaded.
    Skin& s = load("empty", "");
    EXPECT_NE(s.optional<TextureRegion>(u"frame"), nullptr);
    EXPECT_NE(s.getAtlas(), nullptr);
    EXPECT_THROW(s.get<LabelStyle>(), ZidRuntimeException);
}

// The messages from the outside in: each cause's what(), down to the deepest.
std::vector<std::string> messages(const std::exception& e)
{
    std::vector<std::string> out{e.what()};
    // The cast gives null for an exception that carries no cause, and the loop then ends.
    const auto* error = dynamic_cast<const Error*>(&e);
    while (error != nullptr && error->cause() != nullptr)
    {
        try
        {
            // The cause is held as an exception pointer, and rethrowing it is the way to reach its
            // type and text.
            std::rethrow_exception(error->cause());
        }
        catch (const std::exception& next)
        {
            out.emplace_back(next.what());
            // The pointer is used after this handler ends, so it relies on the enclosing error's
            // cause to keep the exception object alive.
            error = dynamic_cast<const Error*>(&next);
        }
    }
    return out;
}

// No atlas is written here, so each case fails on the JSON or on a font file. The tint case that
// names "white" therefore also shows that the missing colour is noticed before the region is
// looked up.
TEST_F(SkinReaderGL, failuresAreWrappedTwiceAsFileErrors)
{
    write("bad.fnt", "this is no font\n");
    const std::string missing = (directory / "missing.fnt").string();
    const std::string bad = (directory / "bad.fnt").string();
    struct Case
    {
        const char* name;
        std::string json;
        std::string deepest; // the deepest message starts with this
    };
    // Sections are read in file order, so the forward reference fails even though its font follows
    // in the same file.
    const std::vector<Case> cases = {
        {"unknown section", R"({ "Nope": { "a": {} } })", "Class not found: Nope"},
        {"forward reference", R"({ "LabelStyle": { "a": { "font": "later" } },
             "BitmapFont": { "later": { "file": "default-15.fnt" } } })",
         "No zid.graphics.g2d.BitmapFont registered with name: later"},
        {"missing default style", R"({ "TextTooltipStyle": { "t": { "label": "default" } } })",
         "No zid.scene.ui.Label$LabelStyle registered with name: default"},
        {"missing parent", R"({ "TextButtonStyle": { "t": { "parent": "nothing" } } })",
         "Unable to find parent resource with name: nothing"},
        {"tint without colour", R"({ "TintedDrawable": { "t": { "name": "white" } } })",
         "TintedDrawable missing color: t: {\nname: white\n}"},
        {"tint without name", R"({ "TintedDrawable": { "t": { "color": { "r": 1 } } } })",
         "name cannot be null."},
        {"font file missing", R"({ "BitmapFont": { "f": { "file": "missing.fnt" } } })",
         "Font file not found: " + missing},
        {"font file broken", R"({ "BitmapFont": { "f": { "file": "bad.fnt" } } })",
         "Error loading bitmap font: " + bad},
        {"entry without a name", R"({ "LabelStyle": [ {} ] })", "Error reading LabelStyle: "},
        {"unknown member", R"({ "LabelStyle": { "a": { "nope": 1 } } })", "Field not found: nope"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        write("bad.json", c.json);
        const DesktopFileHandle skinFile = file("bad.json");
        try
        {
            Skin failing(skinFile);
            // Reached only if reading wrongly succeeds; it releases the textures before the
            // failure is reported.
            failing.dispose();
            ADD_FAILURE() << "no error";
        }
        catch (const SerializationException& e)
        {
            const std::vector<std::string> chain = messages(e);
            const std::string wrap = "Error reading file: " + toUtf8(skinFile.toString());
            // Two wraps and at least one cause beneath them. This must stop the test, since the
            // lines below index the chain and start searching at its third entry.
            ASSERT_GE(chain.size(), 3u);
            EXPECT_EQ(chain[0], wrap);
            EXPECT_EQ(chain[1], wrap);
            // "Error loading bitmap font" and "Error reading LabelStyle" carry the failure beneath.
            const bool found = std::any_of(chain.begin() + 2, chain.end(),
                                           [&](const std::string& m) { return m.rfind(c.deepest, 0) == 0; });
            // The match is on the beginning of a message, so text after the expected words is not
            // checked.
            EXPECT_TRUE(found) << "deepest: " << chain.back();
        }
    }
    // The unknown section's error is empty around the registry's error.
    write("bad.json", R"({ "Nope": {} })");
    try
    {
        Skin failing(file("bad.json"));
        ADD_FAILURE() << "no error";
    }
    catch (const SerializationException& e)
    {
        const std::vector<std::string> chain = messages(e);
        // Here the chain is the two wraps, the error with the empty message and the registry's own
        // error.
        ASSERT_GE(chain.size(), 4u);
        EXPECT_EQ(chain[2], "");
        EXPECT_EQ(chain[3], "Class not found: Nope");
    }
}

// The atlas and the font are both loaded before the unknown font name "g" fails the read. The
// throw leaves no Skin object that a caller could dispose, so the constructor itself has to
// release them.
TEST_F(SkinReaderGL, failedConstructionReleasesWhatItRead)
{
    writeAtlas("broken");
    write(
        "broken.json",
        R"({ "BitmapFont": { "f": { "file": "default-15.fnt" } }, "LabelStyle": { "a": { "font": "g" } } })");
    testing::CountingGLFunctions counting;
    EXPECT_THROW(Skin(file("broken.json")), SerializationException);
    // The atlas page and the font's own page.
    EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), 2);
}

TEST_F(SkinReaderGL, disposeReleasesEachTextureOnce)
{
    writeAtlas("fonts");
    // The second font section has the same type as the first, so its "a" replaces the earlier "a".
    // "alias" was bound before that and still holds the first font, which makes two live fonts.
    Skin& s = load("fonts", R"({
        "BitmapFont": { "a": { "file": "default-15.fnt" }, "alias": "a" },
        "zid.graphics.g2d.BitmapFont": { "a": { "file": "default-15.fnt" } },
        "ButtonStyle": { "one": { "up": "frame", "down": "knob" }, "two": { "up": "frame", "over": "white" } }
    })");
    BitmapFont& replaced = s.getFont(u"alias");
    EXPECT_NE(&replaced, &s.getFont(u"a"));
    // Counting starts after loading, so the numbers belong to dispose alone.
    testing::CountingGLFunctions counting;
    s.dispose();
    // The atlas page, and the page of each of the two fonts.
    EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), 3);
    counting.reset();
    // A second dispose must find nothing left to delete; TearDown calls it once more on this skin.
    s.dispose();
    EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), 0);
}

} // namespace
} // namespace zid
