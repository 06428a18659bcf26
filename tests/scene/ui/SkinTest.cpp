// The skin's store without a driver: names and exact types, regions of an atlas made on textures
// over the recording GL table, drawables, patches and sprites made on demand, tints, errors, and
// the style records' copies and registered names.

#include "scene/ui/Skin.hpp"

#include "files/FileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dCpuSupport.hpp"
#include "graphics/g2d/NinePatch.hpp"
#include "graphics/g2d/Sprite.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/CheckBoxStyle.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/ImageTextButtonStyle.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/ListStyle.hpp"
#include "scene/ui/ProgressBarStyle.hpp"
#include "scene/ui/ScrollPaneStyle.hpp"
#include "scene/ui/SelectBoxStyle.hpp"
#include "scene/ui/SliderStyle.hpp"
#include "scene/ui/SplitPaneStyle.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/TextButtonStyle.hpp"
#include "scene/ui/TextFieldStyle.hpp"
#include "scene/ui/TextTooltipStyle.hpp"
#include "scene/ui/TouchpadStyle.hpp"
#include "scene/ui/TreeStyle.hpp"
#include "scene/ui/WindowStyle.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/NinePatchDrawable.hpp"
#include "scene/utils/SpriteDrawable.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"
#include "utils/reflect/ClassReflection.hpp"
#include "utils/reflect/Field.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using AtlasData = TextureAtlas::TextureAtlasData;

// Feeds a string to the atlas parser through the Reader interface, so that no file is needed.
class TextReader final : public Reader
{
public:
    explicit TextReader(std::u16string text_) : text(std::move(text_)) {}
    // Copies at most length units to buffer, starting at offset, and returns how many were copied
    // or -1 at the end. With 10 units left and a length of 4, successive calls return 4, 4, 2 and
    // then -1.
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        // Checked before copying, so the end is reported as -1 and not as a read of 0 units. An
        // empty text gives -1 on the first call.
        if (position == text.size())
        {
            return -1;
        }
        const size_t n = std::min(text.size() - position, static_cast<size_t>(length));
        std::copy_n(text.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }

private:
    std::u16string text;
    // The number of units handed out so far; it never passes text.size(), because each read is
    // capped by what remains.
    size_t position = 0;
};

// A directory handle the parser only names pages with; no file is read.
class NoFile final : public FileHandle
{
public:
    NoFile() : FileHandle(u"", Files::FileType::Absolute) {}
    std::filesystem::path file() const override { return {}; }
    // Whatever path is asked for, the answer is another blank handle, which is enough for the
    // parser to attach one to the page.
    std::unique_ptr<FileHandle> withPath(std::u16string_view, Files::FileType) const override
    {
        return std::make_unique<NoFile>();
    }
};

// Each region leads the skin down a different path: "knob" and "white" are plain, "anim" has
// indexes with a gap at 2, "frame" has a split and a pad, and "turned" is rotated. The split and
// pad numbers all differ, as do the sides of "turned", so a mix-up of sides shows in the tests.
const char16_t* const ATLAS = u"page.png\n"
                              u"size: 64, 64\n"
                              u"knob\n  bounds: 0, 0, 8, 8\n"
                              u"anim\n  bounds: 8, 0, 4, 4\n  index: 0\n"
                              u"anim\n  bounds: 12, 0, 4, 4\n  index: 1\n"
                              u"anim\n  bounds: 16, 0, 4, 4\n  index: 3\n"
                              u"frame\n  bounds: 0, 16, 12, 10\n  split: 3, 4, 2, 1\n  pad: 5, 6, 7, 8\n"
                              u"turned\n  rotate: true\n  bounds: 32, 0, 10, 6\n"
                              u"white\n  bounds: 0, 32, 4, 4\n";

// Builds a real atlas and a real skin over a fake texture. The tests then ask the skin for things
// and compare the results with the atlas's own regions.
class SkinStore : public testing::FakeTextureTest
{
protected:
    void SetUp() override
    {
        FakeTextureTest::SetUp();
        TextReader reader(ATLAS);
        AtlasData data;
        // Parsing reads only the text; it leaves the page without a texture.
        data.load(reader, u"test.atlas", NoFile(), false);
        // The texture has to be in place before the atlas is built from the data, and it has the
        // 64 by 64 size that the text declares.
        data.pages.items[0]->texture = &makeTexture(64, 64);
        atlas = std::make_unique<TextureAtlas>(data);
        // The constructor registers the atlas's regions, so the tests start with a filled skin.
        skin = std::make_unique<Skin>(*atlas);
    }

    void TearDown() override
    {
        // The skin holds pointers to the atlas's regions, so it is disposed and destroyed before
        // the atlas.
        skin->dispose();
        skin.reset();
        atlas->dispose();
        atlas.reset();
        FakeTextureTest::TearDown();
    }

    // Looks a region up in the atlas without going through the skin. It returns the first region
    // of that name, or null if there is none; callers that dereference the result must use a name
    // from ATLAS.
    const TextureAtlas::AtlasRegion* atlasRegion(std::u16string_view name)
    {
        for (const TextureAtlas::AtlasRegion* region : atlas->getRegions())
        {
            if (region->name == name)
            {
                return region;
            }
        }
        return nullptr;
    }

    // Declared before the skin, so that even plain member destruction would drop the skin first.
    std::unique_ptr<TextureAtlas> atlas;
    std::unique_ptr<Skin> skin;
};

TEST_F(SkinStore, registersAtlasRegionsByNameAndIndex)
{
    struct Case
    {
        const char16_t* name;
        bool present;
    };
    // A region with an index is registered as its name, an underscore and the index, and not under
    // the bare name. One without an index gets no suffix, so "knob" exists and "knob_0" does not.
    for (const Case& c :
         {Case{u"knob", true}, Case{u"anim_0", true}, Case{u"anim_1", true}, Case{u"anim_3", true},
          Case{u"anim_2", false}, Case{u"anim", false}, Case{u"knob_0", false}})
    {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(skin->optional<TextureRegion>(c.name) != nullptr, c.present);
    }

    // getRegions counts up from _0 and stops at the first missing number. "anim_0" and "anim_1"
    // are found, "anim_2" is not, so "anim_3" is left out although it is registered.
    const std::optional<Array<TextureRegion*>> anim = skin->getRegions(u"anim");
    ASSERT_TRUE(anim.has_value());
    // Must stop the test on a mismatch, because the next lines index the array.
    ASSERT_EQ(anim->size, 2);
    EXPECT_EQ(anim->items[0], &skin->getRegion(u"anim_0"));
    EXPECT_EQ(anim->items[1], &skin->getRegion(u"anim_1"));
    // With no "knob_0" to begin with, the result is an absent value and not an empty array.
    EXPECT_FALSE(skin->getRegions(u"knob").has_value());
    // Regions are the atlas's own objects, not copies.
    EXPECT_EQ(&skin->getRegion(u"knob"), atlasRegion(u"knob"));
}

// Two sets of numbers are kept apart here. The split 3, 4, 2, 1 cuts the patch, and the pad 5, 6,
// 7, 8 becomes the insets of the drawable around it, both in the order left, right, top, bottom.
TEST_F(SkinStore, splitRegionBecomesOneNinePatchDrawableWithThePadAsInsets)
{
    Drawable& drawable = skin->getDrawable(u"frame");
    auto* patch = dynamic_cast<NinePatchDrawable*>(&drawable);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->getLeftWidth(), 5.0f);
    EXPECT_EQ(patch->getRightWidth(), 6.0f);
    EXPECT_EQ(patch->getTopHeight(), 7.0f);
    EXPECT_EQ(patch->getBottomHeight(), 8.0f);
    EXPECT_EQ(patch->getName(), std::optional<std::u16string>(u"frame"));
    // The first call stores the drawable it makes, so later calls return the same object.
    EXPECT_EQ(&skin->getDrawable(u"frame"), &drawable);
    // Making the drawable also registers the patch under the same name, and the drawable points to
    // that one instead of a copy.
    NinePatch* registered = skin->optional<NinePatch>(u"frame");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(patch->getPatch(), registered);
    EXPECT_EQ(registered->getLeftWidth(), 3.0f);
    EXPECT_EQ(registered->getRightWidth(), 4.0f);
    EXPECT_EQ(registered->getTopHeight(), 2.0f);
    EXPECT_EQ(registered->getBottomHeight(), 1.0f);
}

// Without a split there are no fixed edges, so all 8 by 8 pixels of "knob" form the middle part
// that stretches.
TEST_F(SkinStore, patchOfARegionWithoutSplitStretchesTheWholeRegion)
{
    NinePatch& patch = skin->getPatch(u"knob");
    EXPECT_EQ(patch.getLeftWidth(), 0.0f);
    EXPECT_EQ(patch.getRightWidth(), 0.0f);
    EXPECT_EQ(patch.getMiddleWidth(), 8.0f);
    EXPECT_EQ(patch.getMiddleHeight(), 8.0f);
}

TEST_F(SkinStore, rotatedRegionBecomesASpriteDrawableOfItsUnrotatedSize)
{
    auto* drawable = dynamic_cast<SpriteDrawable*>(&skin->getDrawable(u"turned"));
    ASSERT_NE(drawable, nullptr);
    auto* sprite = dynamic_cast<TextureAtlas::AtlasSprite*>(drawable->getSprite());
    ASSERT_NE(sprite, nullptr);
    const TextureAtlas::AtlasRegion& region = *atlasRegion(u"turned");
    // Makes sure that the atlas text really produced a rotated region; otherwise the size checks
    // below would prove nothing.
    ASSERT_TRUE(region.rotate);
    // The expected sizes are read from the atlas region, so the test compares with what the parser
    // stored and not with numbers repeated by hand.
    EXPECT_EQ(sprite->getWidth(), static_cast<float>(region.originalWidth));
    EXPECT_EQ(sprite->getHeight(), static_cast<float>(region.originalHeight));
    EXPECT_EQ(drawable->getMinWidth(), static_cast<float>(region.originalWidth));
    EXPECT_EQ(drawable->getMinHeight(), static_cast<float>(region.originalHeight));
    // The object is an AtlasSprite but is registered as a Sprite: the lookup goes by the type it
    // was stored under, not by its dynamic type.
    EXPECT_EQ(skin->optional<Sprite>(u"turned"), sprite);
}

TEST_F(SkinStore, plainRegionBecomesARegionDrawableOfTheRegionsSize)
{
    auto* drawable = dynamic_cast<TextureRegionDrawable*>(&skin->getDrawable(u"knob"));
    ASSERT_NE(drawable, nullptr);
    // The drawable points to the region the skin holds, which is the atlas's own object, so no
    // copy of the region is made.
    EXPECT_EQ(drawable->getRegion(), &skin->getRegion(u"knob"));
    EXPECT_EQ(drawable->getMinWidth(), 8.0f);
    EXPECT_EQ(drawable->getMinHeight(), 8.0f);
}

TEST_F(SkinStore, drawablesComeFromRegisteredSpritesAndTexturesToo)
{
    auto sprite = std::make_unique<Sprite>(skin->getRegion(u"knob"));
    // The skin takes ownership here, so the test keeps only the reference that add returns.
    Sprite& held = skin->add(u"only-sprite", std::move(sprite));
    // No region has this name, so getDrawable has to fall back to the registered sprite.
    auto* fromSprite = dynamic_cast<SpriteDrawable*>(&skin->getDrawable(u"only-sprite"));
    ASSERT_NE(fromSprite, nullptr);
    EXPECT_EQ(fromSprite->getSprite(), &held);

    Texture& texture = makeTexture(6, 5);
    // The shared pointer is built with an empty owner, so it points to the texture without owning
    // it. The fixture made the texture, and the skin must not delete it. The type is passed
    // explicitly because the boxed form of add needs it.
    skin->add(u"tex", Boxed::of(std::shared_ptr<Texture>(std::shared_ptr<void>(), &texture)),
              &Class::of<Texture>());
    // A texture without a region gets one that covers it whole, 6 by 5. The unequal sides would
    // expose a swapped width and height.
    TextureRegion& region = skin->getRegion(u"tex");
    EXPECT_EQ(region.getTexture(), &texture);
    EXPECT_EQ(region.getRegionWidth(), 6);
    EXPECT_EQ(region.getRegionHeight(), 5);
    // The new region is stored under the texture's name, so the next lookup finds it without
    // making another.
    EXPECT_EQ(skin->optional<TextureRegion>(u"tex"), &region);
}

TEST_F(SkinStore, lookupsCompareTypesExactly)
{
    // Registered under its own class, this object is invisible to a search for Drawable although
    // it derives from it. getDrawable then finds no region, texture or sprite named "patch"
    // either, and throws.
    skin->add(u"patch", std::make_unique<NinePatchDrawable>(&skin->getPatch(u"frame")));
    EXPECT_NE(skin->optional<NinePatchDrawable>(u"patch"), nullptr);
    EXPECT_EQ(skin->optional<Drawable>(u"patch"), nullptr);
    EXPECT_THROW(skin->getDrawable(u"patch"), ZidRuntimeException);

    // One name serves several types at once.
    skin->add(u"default", std::make_unique<LabelStyle>());
    // The type is part of the key, so this entry does not replace the label style of the same
    // name.
    skin->add(u"default", std::make_unique<ButtonStyle>());
    EXPECT_NO_THROW(skin->get<LabelStyle>());
    EXPECT_NO_THROW(skin->get<ButtonStyle>());
}

TEST_F(SkinStore, failuresNameWhatIsMissingAndRegisterNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(Skin&)> run;
        const char* message;
    };
    // The messages list the types each getter tries, so they differ between the getters for the
    // same missing name. The last case passes a bare BaseDrawable, which is none of the kinds that
    // newDrawable knows how to copy.
    const std::vector<Case> cases = {
        {"style by type alone", [](Skin& s) { s.get<LabelStyle>(); },
         "No zid.scene.ui.Label$LabelStyle registered with name: default"},
        {"colour", [](Skin& s) { s.getColor(u"red"); }, "No zid.graphics.Color registered with name: red"},
        {"region", [](Skin& s) { s.getRegion(u"nope"); },
         "No TextureRegion or Texture registered with name: nope"},
        {"patch", [](Skin& s) { s.getPatch(u"nope"); },
         "No NinePatch, TextureRegion, or Texture registered with name: nope"},
        {"sprite", [](Skin& s) { s.getSprite(u"nope"); },
         "No Sprite, TextureRegion, or Texture registered with name: nope"},
        {"drawable", [](Skin& s) { s.getDrawable(u"nope"); },
         "No Drawable, NinePatch, TextureRegion, Texture, or Sprite registered with name: nope"},
        {"unknown drawable kind", [](Skin& s) { s.newDrawable(BaseDrawable(), Color::WHITE); },
         "Unable to copy, unknown drawable type: zid.scene.utils.BaseDrawable"},
    };
    // With this entry the skin does hold label styles, so the first case fails on the missing name
    // "default" and not on a type that has no entries.
    skin->add(u"other", std::make_unique<LabelStyle>());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.run(*skin);
            ADD_FAILURE() << "no error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // getDrawable and its relatives try several types in turn and may store what they make on the
    // way. After the failures, nothing may be left under "nope" for any of these types.
    for (const Class* type :
         {&Class::of<Drawable>(), &Class::of<NinePatch>(), &Class::of<Sprite>(), &Class::of<TextureRegion>()})
    {
        EXPECT_EQ(skin->optional(u"nope", type), nullptr) << toUtf8(type->getName());
    }
}

TEST_F(SkinStore, tableTakesItsBackgroundByNameFromItsSkin)
{
    Table table(skin.get());
    EXPECT_EQ(table.getSkin(), skin.get());
    // background returns the table itself so that calls can be chained; setBackground, used below,
    // does the same lookup.
    EXPECT_EQ(&table.background(u"frame"), &table);
    EXPECT_EQ(table.getBackground(), &skin->getDrawable(u"frame"));
    // The padding follows the nine-patch drawable's insets.
    EXPECT_EQ(table.getPadLeft(), 5.0f);
    // These are the pad values of "frame", not its split, because the table asks the drawable for
    // its insets.
    EXPECT_EQ(table.getPadRight(), 6.0f);
    EXPECT_EQ(table.getPadTop(), 7.0f);
    EXPECT_EQ(table.getPadBottom(), 8.0f);

    // A missing name fails in the skin and leaves the background as it was.
    EXPECT_THROW(table.setBackground(u"nope"), ZidRuntimeException);
    // The name is resolved before the table changes, so a failed lookup cannot leave it without a
    // background.
    EXPECT_EQ(table.getBackground(), &skin->getDrawable(u"frame"));

    Table bare;
    EXPECT_EQ(bare.getSkin(), nullptr);
    try
    {
        bare.setBackground(u"frame");
        ADD_FAILURE() << "no error";
    }
    catch (const StateError& e)
    {
        // A table without a skin is reported as a wrong state and not as a missing resource, which
        // is why the error type differs from the one above.
        EXPECT_STREQ(e.what(), "Table must have a skin set to use this method.");
    }
    EXPECT_EQ(bare.getBackground(), nullptr);
    // A skin set later is enough; the same table can then resolve names.
    bare.setSkin(skin.get());
    bare.background(u"knob");
    EXPECT_EQ(bare.getBackground(), &skin->getDrawable(u"knob"));
}

// Arguments that are absent raise ArgumentError, apart from the runtime error for a name that is
// not registered. Both get and optional check the type, so even the lookup that normally answers
// with null throws here.
TEST_F(SkinStore, absentArgumentsAreArgumentErrors)
{
    struct Case
    {
        const char* name;
        std::function<void(Skin&)> run;
        const char* message;
    };
    // Absent takes three forms: nullopt for the name, an empty Boxed for the resource and a null
    // pointer for the type. Each case leaves out one argument and supplies the others, so one
    // check is reached at a time.
    const std::vector<Case> cases = {
        {"name",
         [](Skin& s) { s.add(std::nullopt, Boxed::of(std::make_shared<Color>()), &Class::of<Color>()); },
         "name cannot be null."},
        {"resource", [](Skin& s) { s.add(u"x", Boxed(), &Class::of<Color>()); }, "resource cannot be null."},
        {"type to add", [](Skin& s) { s.add(u"x", Boxed::of(std::make_shared<Color>()), nullptr); },
         "type cannot be null."},
        {"type to get", [](Skin& s) { s.get(u"x", nullptr); }, "type cannot be null."},
        {"type to look for", [](Skin& s) { s.optional(u"x", nullptr); }, "type cannot be null."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.run(*skin);
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(SkinStore, tintedCopyIsNamedByTheColourAndLeavesTheSourceAlone)
{
    Drawable& white = skin->getDrawable(u"white");
    // The caller owns the tinted copy; the skin does not store it.
    const std::unique_ptr<Drawable> dim = skin->newDrawable(u"white", Color(0.0f, 0.0f, 0.0f, 0.45f));
    auto* named = dynamic_cast<BaseDrawable*>(dim.get());
    ASSERT_NE(named, nullptr);
    // The colour is written as red, green, blue and alpha with two hex digits each. Black with
    // alpha 0.45 gives 00000072, because 0.45 * 255 = 114.75 is cut to 114 = 0x72.
    EXPECT_EQ(named->getName(), std::optional<std::u16string>(u"white (00000072)"));
    EXPECT_EQ(dynamic_cast<BaseDrawable&>(white).getName(), std::optional<std::u16string>(u"white"));
    EXPECT_EQ(&skin->getDrawable(u"white"), &white);
    // Looking for the generated name finds nothing, so two tints of one source cannot collide in
    // the skin.
    EXPECT_EQ(skin->optional<Drawable>(u"white (00000072)"), nullptr);

    // Each kind keeps its kind through the tint.
    const std::unique_ptr<Drawable> patch = skin->newDrawable(u"frame", Color::RED);
    // The source kind decides how the tint is made, and the copy must keep it: a nine-patch turned
    // into a plain region would stretch its edges.
    EXPECT_NE(dynamic_cast<NinePatchDrawable*>(patch.get()), nullptr);
    EXPECT_EQ(dynamic_cast<BaseDrawable*>(patch.get())->getName(),
              std::optional<std::u16string>(u"frame (ff0000ff)"));
    const std::unique_ptr<Drawable> sprite = skin->newDrawable(u"turned", Color::RED);
    EXPECT_NE(dynamic_cast<SpriteDrawable*>(sprite.get()), nullptr);
}

// Styles hold plain pointers to the skin's colours. Replacing an entry must therefore keep the old
// object alive, or a style made earlier would point to freed memory.
TEST_F(SkinStore, replacedColourKeepsItsEarlierHolders)
{
    skin->add(u"c", std::make_unique<Color>(Color::RED));
    // This constructor keeps the pointer it is given, so the style shares the colour with the
    // skin.
    LabelStyle style(nullptr, &skin->getColor(u"c"));
    skin->add(u"c", std::make_unique<Color>(Color::BLUE));
    EXPECT_EQ(skin->getColor(u"c"), Color::BLUE);
    // The first colour is still alive (the sanitizer run would catch a dangling one).
    EXPECT_EQ(*style.fontColor, Color::RED);
    EXPECT_NE(style.fontColor, &skin->getColor(u"c"));
}

// ---- style records ----

TEST(StyleRecords, copiesDuplicateColoursAndNestedStylesAndShareTheRest)
{
    // Locals stand for objects owned elsewhere. Their addresses show whether a copy shares them,
    // as it does drawables, or duplicates them, as it does colours.
    Color red = Color::RED;
    Color blue = Color::BLUE;
    BaseDrawable up;
    TextButtonStyle text;
    text.up = &up;
    text.fontColor = &red;
    text.overFontColor = &blue;
    const TextButtonStyle textCopy(text);
    EXPECT_EQ(textCopy.up, &up);
    ASSERT_NE(textCopy.fontColor, nullptr);
    EXPECT_NE(textCopy.fontColor, &red);
    EXPECT_EQ(*textCopy.fontColor, red);
    EXPECT_EQ(*textCopy.overFontColor, blue);
    // A colour that is null in the source stays null in this copy.
    EXPECT_EQ(textCopy.downFontColor, nullptr);
    // Writing through the copy's colour proves that it is a separate object, beyond the different
    // address.
    textCopy.fontColor->set(Color::GREEN);
    EXPECT_EQ(red, Color::RED);

    CheckBoxStyle box;
    box.checkboxOn = &up;
    box.fontColor = &red;
    // The colour belongs to the base part of the record, so this checks that copying the derived
    // style also runs the base's duplication.
    const CheckBoxStyle boxCopy(box);
    EXPECT_EQ(boxCopy.checkboxOn, &up);
    EXPECT_NE(boxCopy.fontColor, &red);

    ScrollPaneStyle scroll(&up, nullptr, nullptr, nullptr, nullptr);
    ListStyle list(nullptr, red, blue, &up);
    // The colour comes in by reference and is duplicated at once, while the two nested styles are
    // kept by pointer. Copying the record then duplicates the nested styles as well.
    SelectBoxStyle select(nullptr, red, &up, &scroll, &list);
    EXPECT_NE(select.fontColor, &red);
    const SelectBoxStyle selectCopy(select);
    ASSERT_NE(selectCopy.scrollStyle, nullptr);
    EXPECT_NE(selectCopy.scrollStyle, &scroll);
    EXPECT_EQ(selectCopy.scrollStyle->background, &up);
    ASSERT_NE(selectCopy.listStyle, nullptr);
    EXPECT_NE(selectCopy.listStyle, &list);
    // The list style is copied with its own rules, so its colours are carried over by value and
    // its drawables stay shared.
    EXPECT_EQ(*selectCopy.listStyle->fontColorUnselected, blue);
    EXPECT_EQ(selectCopy.background, &up);

    SelectBoxStyle assigned;
    // Assignment must follow the same rules as the copy constructor, or two records would share
    // one nested style.
    assigned = select;
    EXPECT_NE(assigned.listStyle, &list);
    EXPECT_EQ(assigned.listStyle->selection, &up);
}

TEST(StyleRecords, ownColoursStartWhiteAndConstructorsKeepOrCopyAsTheyShould)
{
    Color red = Color::RED;
    // Given a pointer, the label style keeps it; the copy below makes a colour of its own.
    const LabelStyle label(nullptr, &red);
    EXPECT_EQ(label.fontColor, &red);
    const LabelStyle labelCopy(label);
    EXPECT_NE(labelCopy.fontColor, &red);

    WindowStyle window;
    ASSERT_NE(window.titleFontColor, nullptr);
    EXPECT_EQ(*window.titleFontColor, Color::WHITE);
    // Copying a window style whose colour is null yields white, not null: the new record starts
    // with its own white and takes over a colour only if the source has one. Text button styles
    // differ, as their null colours stay null.
    window.titleFontColor = nullptr;
    const WindowStyle windowCopy(window);
    ASSERT_NE(windowCopy.titleFontColor, nullptr);
    EXPECT_EQ(*windowCopy.titleFontColor, Color::WHITE);
    // A colour passed by reference is copied, so the style does not depend on how long the
    // argument lives.
    const WindowStyle fromParts(nullptr, red, nullptr);
    EXPECT_NE(fromParts.titleFontColor, &red);
    EXPECT_EQ(*fromParts.titleFontColor, red);

    const ListStyle list;
    EXPECT_EQ(*list.fontColorSelected, Color::WHITE);
    EXPECT_EQ(*list.fontColorUnselected, Color::WHITE);
    // Both are white but must be separate objects, or changing the selected colour would change
    // the unselected one too.
    EXPECT_NE(list.fontColorSelected, list.fontColorUnselected);
    EXPECT_EQ(*SelectBoxStyle().fontColor, Color::WHITE);

    // The cast is needed because the constructor takes a pointer to a mutable style, while label
    // is const here; the test does not write through it.
    TextTooltipStyle tooltip(const_cast<LabelStyle*>(&label), nullptr);
    const TextTooltipStyle tooltipCopy(tooltip);
    EXPECT_NE(tooltipCopy.label, &label);
    // The test for null turns a lost colour into a comparison with a default Color instead of a
    // null dereference.
    EXPECT_EQ(tooltipCopy.label->fontColor != nullptr ? *tooltipCopy.label->fontColor : Color(), red);
}

TEST(StyleRecords, registeredUnderTheirNestedNamesWithEveryField)
{
    // The lookup by name works on registered types, and this test makes no Skin, so it registers
    // them itself.
    registerSkinTypes();
    struct Case
    {
        const char16_t* fullName;
        const Class* type;
        // Only the fields that the class declares itself, in order. Inherited ones belong to the
        // base's entry: CheckBoxStyle lists six although it also has the font and colours of
        // TextButtonStyle.
        std::vector<std::u16string> ownFields;
        const Class* base;
    };
    // Styles that derive from no other style report the root object class as their superclass.
    const Class* root = &Class::objectClass();
    const std::vector<Case> cases = {
        {u"zid.scene.ui.Label$LabelStyle",
         &Class::of<LabelStyle>(),
         {u"font", u"fontColor", u"background"},
         root},
        {u"zid.scene.ui.Button$ButtonStyle",
         &Class::of<ButtonStyle>(),
         {u"up", u"down", u"over", u"focused", u"disabled", u"checked", u"checkedOver", u"checkedDown",
          u"checkedFocused", u"pressedOffsetX", u"pressedOffsetY", u"unpressedOffsetX", u"unpressedOffsetY",
          u"checkedOffsetX", u"checkedOffsetY"},
         root},
        {u"zid.scene.ui.TextButton$TextButtonStyle",
         &Class::of<TextButtonStyle>(),
         {u"font", u"fontColor", u"downFontColor", u"overFontColor", u"focusedFontColor",
          u"disabledFontColor", u"checkedFontColor", u"checkedDownFontColor", u"checkedOverFontColor",
          u"checkedFocusedFontColor"},
         &Class::of<ButtonStyle>()},
        {u"zid.scene.ui.ImageButton$ImageButtonStyle",
         &Class::of<ImageButtonStyle>(),
         {u"imageUp", u"imageDown", u"imageOver", u"imageDisabled", u"imageChecked", u"imageCheckedDown",
          u"imageCheckedOver"},
         &Class::of<ButtonStyle>()},
        {u"zid.scene.ui.ImageTextButton$ImageTextButtonStyle",
         &Class::of<ImageTextButtonStyle>(),
         {u"imageUp", u"imageDown", u"imageOver", u"imageDisabled", u"imageChecked", u"imageCheckedDown",
          u"imageCheckedOver"},
         &Class::of<TextButtonStyle>()},
        {u"zid.scene.ui.CheckBox$CheckBoxStyle",
         &Class::of<CheckBoxStyle>(),
         {u"checkboxOn", u"checkboxOff", u"checkboxOnOver", u"checkboxOver", u"checkboxOnDisabled",
          u"checkboxOffDisabled"},
         &Class::of<TextButtonStyle>()},
        {u"zid.scene.ui.TextField$TextFieldStyle",
         &Class::of<TextFieldStyle>(),
         {u"font", u"fontColor", u"focusedFontColor", u"disabledFontColor", u"background",
          u"focusedBackground", u"disabledBackground", u"cursor", u"selection", u"messageFont",
          u"messageFontColor"},
         root},
        {u"zid.scene.ui.Window$WindowStyle",
         &Class::of<WindowStyle>(),
         {u"background", u"titleFont", u"titleFontColor", u"stageBackground"},
         root},
        {u"zid.scene.ui.List$ListStyle",
         &Class::of<ListStyle>(),
         {u"font", u"fontColorSelected", u"fontColorUnselected", u"selection", u"down", u"over",
          u"background"},
         root},
        {u"zid.scene.ui.ScrollPane$ScrollPaneStyle",
         &Class::of<ScrollPaneStyle>(),
         {u"background", u"corner", u"hScroll", u"hScrollKnob", u"vScroll", u"vScrollKnob"},
         root},
        {u"zid.scene.ui.ProgressBar$ProgressBarStyle",
         &Class::of<ProgressBarStyle>(),
         {u"background", u"disabledBackground", u"knob", u"disabledKnob", u"knobBefore",
          u"disabledKnobBefore", u"knobAfter", u"disabledKnobAfter"},
         root},
        {u"zid.scene.ui.Slider$SliderStyle",
         &Class::of<SliderStyle>(),
         {u"backgroundOver", u"backgroundDown", u"knobOver", u"knobDown", u"knobBeforeOver",
          u"knobBeforeDown", u"knobAfterOver", u"knobAfterDown"},
         &Class::of<ProgressBarStyle>()},
        {u"zid.scene.ui.SelectBox$SelectBoxStyle",
         &Class::of<SelectBoxStyle>(),
         {u"font", u"fontColor", u"overFontColor", u"disabledFontColor", u"background", u"scrollStyle",
          u"listStyle", u"backgroundOver", u"backgroundOpen", u"backgroundDisabled"},
         root},
        {u"zid.scene.ui.Tree$TreeStyle",
         &Class::of<TreeStyle>(),
         {u"plus", u"minus", u"plusOver", u"minusOver", u"over", u"selection", u"background"},
         root},
        {u"zid.scene.ui.SplitPane$SplitPaneStyle", &Class::of<SplitPaneStyle>(), {u"handle"}, root},
        {u"zid.scene.ui.Touchpad$TouchpadStyle", &Class::of<TouchpadStyle>(), {u"background", u"knob"}, root},
        {u"zid.scene.ui.TextTooltip$TextTooltipStyle",
         &Class::of<TextTooltipStyle>(),
         {u"label", u"background", u"wrapWidth"},
         root},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(toUtf8(c.fullName));
        // Compares addresses, so the name must lead to the same Class object that Class::of
        // returns for the type.
        ASSERT_EQ(ClassReflection::forName(c.fullName), c.type);
        EXPECT_EQ(c.type->getSuperclass(), c.base);
        // Matches the $ in the registered names: the types count as nested in their widget
        // although they are separate classes here.
        EXPECT_TRUE(c.type->isMemberClass());
        std::vector<std::u16string> names;
        for (const Field& field : ClassReflection::getDeclaredFields(c.type))
        {
            names.push_back(field.getName());
        }
        // Comparing whole vectors checks the order as well, so a field that is missing, added or
        // moved makes the case fail.
        EXPECT_EQ(names, c.ownFields);
    }
}

} // namespace
} // namespace zid
