/*
 * Describes the skin's resource classes, drawables and widget styles to the reflection layer,
 * pairing a UTF-16 name with a C++ type and field names with member pointers. Nothing is
 * registered at load time: registerSkinTypes() runs three private helpers, resources first, then
 * the core widgets, then scrolling and the remaining ones. In that sequence a type comes after the
 * base and interfaces it refers to, and a new entry should keep to this. The names are what a skin
 * file is matched against, so changing a string changes the file format although the program still
 * compiles.
 */
#include "scene/ui/SkinTypes.hpp"

#include "graphics/Color.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/NinePatch.hpp"
#include "graphics/g2d/Sprite.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/CheckBoxStyle.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/ImageTextButtonStyle.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/ListStyle.hpp"
#include "scene/ui/ProgressBarStyle.hpp"
#include "scene/ui/ScrollPaneStyle.hpp"
#include "scene/ui/SelectBoxStyle.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/SliderStyle.hpp"
#include "scene/ui/SplitPaneStyle.hpp"
#include "scene/ui/TextButtonStyle.hpp"
#include "scene/ui/TextFieldStyle.hpp"
#include "scene/ui/TextTooltipStyle.hpp"
#include "scene/ui/TouchpadStyle.hpp"
#include "scene/ui/TreeStyle.hpp"
#include "scene/ui/WindowStyle.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/Drawable.hpp"
#include "scene/utils/NinePatchDrawable.hpp"
#include "scene/utils/SpriteDrawable.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "scene/utils/TransformDrawable.hpp"
#include "utils/Disposable.hpp"
#include "utils/reflect/Class.hpp"

namespace zid
{

namespace
{

// Goes from plain resources to drawables to the skin's own records. Entries with a constructor()
// call are set apart from those without one: Color or Sprite has it, while BitmapFont, Texture,
// TextureAtlas and NinePatch do not. Keep that difference in mind when copying a line for a new
// type.
void registerResourceTypes()
{
    // Comes first because the font, texture, atlas and skin entries below refer to it through
    // implements<Disposable>().
    ClassBuilder<Disposable>(u"zid.utils.Disposable").interface_();
    // Each channel is a separate field, so the strings r, g, b and a are the keys for a colour's
    // parts. The compiler checks the member pointer but not the string: a misspelt key would build
    // without complaint.
    ClassBuilder<Color>(u"zid.graphics.Color")
        .constructor()
        .field(u"r", &Color::r)
        .field(u"g", &Color::g)
        .field(u"b", &Color::b)
        .field(u"a", &Color::a);
    ClassBuilder<BitmapFont>(u"zid.graphics.g2d.BitmapFont").implements<Disposable>();
    // The abstract middle step between Disposable and Texture. Texture states just its base and
    // gets the interface through this entry.
    ClassBuilder<GLTexture>(u"zid.graphics.GLTexture").abstract_().implements<Disposable>();
    ClassBuilder<Texture>(u"zid.graphics.Texture").base<GLTexture>();
    ClassBuilder<TextureAtlas>(u"zid.graphics.g2d.TextureAtlas").implements<Disposable>();
    ClassBuilder<TextureRegion>(u"zid.graphics.g2d.TextureRegion").constructor();
    // Nested in TextureAtlas in C++ too, hence the $ in the name and member(true). The two go
    // together throughout: a name with $ has member(true), a name without it does not.
    ClassBuilder<TextureAtlas::AtlasRegion>(u"zid.graphics.g2d.TextureAtlas$AtlasRegion")
        .member(true)
        .base<TextureRegion>();
    // Placed between TextureRegion, its base, and AtlasSprite, which builds on it; the chain is
    // AtlasSprite, Sprite, TextureRegion.
    ClassBuilder<Sprite>(u"zid.graphics.g2d.Sprite").base<TextureRegion>().constructor();
    ClassBuilder<TextureAtlas::AtlasSprite>(u"zid.graphics.g2d.TextureAtlas$AtlasSprite")
        .member(true)
        .base<Sprite>();
    // Known by name alone: no base, constructor or field is given.
    ClassBuilder<NinePatch>(u"zid.graphics.g2d.NinePatch");

    // The two interfaces precede the classes that implement them. TransformDrawable extends
    // Drawable, which is expressed with implements because both are interfaces.
    ClassBuilder<Drawable>(u"zid.scene.utils.Drawable").interface_();
    ClassBuilder<TransformDrawable>(u"zid.scene.utils.TransformDrawable").interface_().implements<Drawable>();
    ClassBuilder<BaseDrawable>(u"zid.scene.utils.BaseDrawable").implements<Drawable>().constructor();
    // Reaches Drawable by two routes, through BaseDrawable and through TransformDrawable.
    // NinePatchDrawable and SpriteDrawable below have the same shape.
    ClassBuilder<TextureRegionDrawable>(u"zid.scene.utils.TextureRegionDrawable")
        .base<BaseDrawable>()
        .implements<TransformDrawable>()
        .constructor();
    // Names no interface of its own, since TransformDrawable already comes with its base
    // TextureRegionDrawable.
    ClassBuilder<TiledDrawable>(u"zid.scene.utils.TiledDrawable").base<TextureRegionDrawable>().constructor();
    ClassBuilder<NinePatchDrawable>(u"zid.scene.utils.NinePatchDrawable")
        .base<BaseDrawable>()
        .implements<TransformDrawable>()
        .constructor();
    ClassBuilder<SpriteDrawable>(u"zid.scene.utils.SpriteDrawable")
        .base<BaseDrawable>()
        .implements<TransformDrawable>()
        .constructor();

    ClassBuilder<Skin>(u"zid.scene.ui.Skin").implements<Disposable>();
    // A record of two fields, a name and a colour, which makes it fillable from data like the
    // style records, whereas the Skin entry above lists no fields.
    ClassBuilder<Skin::TintedDrawable>(u"zid.scene.ui.Skin$TintedDrawable")
        .member(true)
        .constructor()
        .field(u"name", &Skin::TintedDrawable::name)
        .field(u"color", &Skin::TintedDrawable::color);
}

// Covers labels, the button family, text fields and windows. A derived style lists just the fields
// it adds and takes the rest from base<>(), so a field added to ButtonStyle has to be registered
// once, in the ButtonStyle entry, to reach the whole family.
void registerCoreWidgetStyles()
{
    // The name puts the style inside its widget although LabelStyle is a namespace-level class
    // with a header of its own. The string therefore cannot be derived from the C++ scope and has
    // to be written out; the same goes for the other widget styles.
    ClassBuilder<LabelStyle>(u"zid.scene.ui.Label$LabelStyle")
        .member(true)
        .constructor()
        .field(u"font", &LabelStyle::font)
        .field(u"fontColor", &LabelStyle::fontColor)
        .field(u"background", &LabelStyle::background);
    // Root of the button family, with fifteen fields: nine for the states and six for the offsets,
    // an X and a Y each for pressed, unpressed and checked.
    ClassBuilder<ButtonStyle>(u"zid.scene.ui.Button$ButtonStyle")
        .member(true)
        .constructor()
        .field(u"up", &ButtonStyle::up)
        .field(u"down", &ButtonStyle::down)
        .field(u"over", &ButtonStyle::over)
        .field(u"focused", &ButtonStyle::focused)
        .field(u"disabled", &ButtonStyle::disabled)
        .field(u"checked", &ButtonStyle::checked)
        .field(u"checkedOver", &ButtonStyle::checkedOver)
        .field(u"checkedDown", &ButtonStyle::checkedDown)
        .field(u"checkedFocused", &ButtonStyle::checkedFocused)
        .field(u"pressedOffsetX", &ButtonStyle::pressedOffsetX)
        .field(u"pressedOffsetY", &ButtonStyle::pressedOffsetY)
        .field(u"unpressedOffsetX", &ButtonStyle::unpressedOffsetX)
        .field(u"unpressedOffsetY", &ButtonStyle::unpressedOffsetY)
        .field(u"checkedOffsetX", &ButtonStyle::checkedOffsetX)
        .field(u"checkedOffsetY", &ButtonStyle::checkedOffsetY);
    // Adds ten fields to the fifteen of ButtonStyle, so twenty-five can be set on a text button
    // style. It must stay ahead of ImageTextButtonStyle and CheckBoxStyle, which use it as their
    // base.
    ClassBuilder<TextButtonStyle>(u"zid.scene.ui.TextButton$TextButtonStyle")
        .member(true)
        .base<ButtonStyle>()
        .constructor()
        .field(u"font", &TextButtonStyle::font)
        .field(u"fontColor", &TextButtonStyle::fontColor)
        .field(u"downFontColor", &TextButtonStyle::downFontColor)
        .field(u"overFontColor", &TextButtonStyle::overFontColor)
        .field(u"focusedFontColor", &TextButtonStyle::focusedFontColor)
        .field(u"disabledFontColor", &TextButtonStyle::disabledFontColor)
        .field(u"checkedFontColor", &TextButtonStyle::checkedFontColor)
        .field(u"checkedDownFontColor", &TextButtonStyle::checkedDownFontColor)
        .field(u"checkedOverFontColor", &TextButtonStyle::checkedOverFontColor)
        .field(u"checkedFocusedFontColor", &TextButtonStyle::checkedFocusedFontColor);
    // Derives from ButtonStyle directly, so it has the state drawables and offsets but none of the
    // font fields.
    ClassBuilder<ImageButtonStyle>(u"zid.scene.ui.ImageButton$ImageButtonStyle")
        .member(true)
        .base<ButtonStyle>()
        .constructor()
        .field(u"imageUp", &ImageButtonStyle::imageUp)
        .field(u"imageDown", &ImageButtonStyle::imageDown)
        .field(u"imageOver", &ImageButtonStyle::imageOver)
        .field(u"imageDisabled", &ImageButtonStyle::imageDisabled)
        .field(u"imageChecked", &ImageButtonStyle::imageChecked)
        .field(u"imageCheckedDown", &ImageButtonStyle::imageCheckedDown)
        .field(u"imageCheckedOver", &ImageButtonStyle::imageCheckedOver);
    // Repeats the seven image names of ImageButtonStyle because its base is TextButtonStyle; the
    // two image styles are siblings. An image field added to one has to be added and registered in
    // the other as well if both are to offer it.
    ClassBuilder<ImageTextButtonStyle>(u"zid.scene.ui.ImageTextButton$ImageTextButtonStyle")
        .member(true)
        .base<TextButtonStyle>()
        .constructor()
        .field(u"imageUp", &ImageTextButtonStyle::imageUp)
        .field(u"imageDown", &ImageTextButtonStyle::imageDown)
        .field(u"imageOver", &ImageTextButtonStyle::imageOver)
        .field(u"imageDisabled", &ImageTextButtonStyle::imageDisabled)
        .field(u"imageChecked", &ImageTextButtonStyle::imageChecked)
        .field(u"imageCheckedDown", &ImageTextButtonStyle::imageCheckedDown)
        .field(u"imageCheckedOver", &ImageTextButtonStyle::imageCheckedOver);
    // Its six fields join the twenty-five it inherits by way of TextButtonStyle and ButtonStyle,
    // thirty-one in all.
    ClassBuilder<CheckBoxStyle>(u"zid.scene.ui.CheckBox$CheckBoxStyle")
        .member(true)
        .base<TextButtonStyle>()
        .constructor()
        .field(u"checkboxOn", &CheckBoxStyle::checkboxOn)
        .field(u"checkboxOff", &CheckBoxStyle::checkboxOff)
        .field(u"checkboxOnOver", &CheckBoxStyle::checkboxOnOver)
        .field(u"checkboxOver", &CheckBoxStyle::checkboxOver)
        .field(u"checkboxOnDisabled", &CheckBoxStyle::checkboxOnDisabled)
        .field(u"checkboxOffDisabled", &CheckBoxStyle::checkboxOffDisabled);
    // Has no base, so font, fontColor and background are registered here in their own right. They
    // share their keys with other styles such as LabelStyle, but a change there does not carry
    // over.
    ClassBuilder<TextFieldStyle>(u"zid.scene.ui.TextField$TextFieldStyle")
        .member(true)
        .constructor()
        .field(u"font", &TextFieldStyle::font)
        .field(u"fontColor", &TextFieldStyle::fontColor)
        .field(u"focusedFontColor", &TextFieldStyle::focusedFontColor)
        .field(u"disabledFontColor", &TextFieldStyle::disabledFontColor)
        .field(u"background", &TextFieldStyle::background)
        .field(u"focusedBackground", &TextFieldStyle::focusedBackground)
        .field(u"disabledBackground", &TextFieldStyle::disabledBackground)
        .field(u"cursor", &TextFieldStyle::cursor)
        .field(u"selection", &TextFieldStyle::selection)
        .field(u"messageFont", &TextFieldStyle::messageFont)
        .field(u"messageFontColor", &TextFieldStyle::messageFontColor);
    ClassBuilder<WindowStyle>(u"zid.scene.ui.Window$WindowStyle")
        .member(true)
        .constructor()
        .field(u"background", &WindowStyle::background)
        .field(u"titleFont", &WindowStyle::titleFont)
        .field(u"titleFontColor", &WindowStyle::titleFontColor)
        .field(u"stageBackground", &WindowStyle::stageBackground);
}

// Covers lists, scroll panes, progress bars, sliders, select boxes, trees, split panes, touchpads
// and tooltips. It does not rely on the core styles for a base: the one derived entry,
// SliderStyle, finds its base in this function.
void registerScrollingStyles()
{
    ClassBuilder<ListStyle>(u"zid.scene.ui.List$ListStyle")
        .member(true)
        .constructor()
        .field(u"font", &ListStyle::font)
        .field(u"fontColorSelected", &ListStyle::fontColorSelected)
        .field(u"fontColorUnselected", &ListStyle::fontColorUnselected)
        .field(u"selection", &ListStyle::selection)
        .field(u"down", &ListStyle::down)
        .field(u"over", &ListStyle::over)
        .field(u"background", &ListStyle::background);
    ClassBuilder<ScrollPaneStyle>(u"zid.scene.ui.ScrollPane$ScrollPaneStyle")
        .member(true)
        .constructor()
        .field(u"background", &ScrollPaneStyle::background)
        .field(u"corner", &ScrollPaneStyle::corner)
        .field(u"hScroll", &ScrollPaneStyle::hScroll)
        .field(u"hScrollKnob", &ScrollPaneStyle::hScrollKnob)
        .field(u"vScroll", &ScrollPaneStyle::vScroll)
        .field(u"vScrollKnob", &ScrollPaneStyle::vScrollKnob);
    // Four parts (background, knob, knobBefore, knobAfter), each with a disabled counterpart, give
    // eight fields. SliderStyle inherits them all.
    ClassBuilder<ProgressBarStyle>(u"zid.scene.ui.ProgressBar$ProgressBarStyle")
        .member(true)
        .constructor()
        .field(u"background", &ProgressBarStyle::background)
        .field(u"disabledBackground", &ProgressBarStyle::disabledBackground)
        .field(u"knob", &ProgressBarStyle::knob)
        .field(u"disabledKnob", &ProgressBarStyle::disabledKnob)
        .field(u"knobBefore", &ProgressBarStyle::knobBefore)
        .field(u"disabledKnobBefore", &ProgressBarStyle::disabledKnobBefore)
        .field(u"knobAfter", &ProgressBarStyle::knobAfter)
        .field(u"disabledKnobAfter", &ProgressBarStyle::disabledKnobAfter);
    // Adds an Over and a Down variant for the same four parts, eight more fields, so a slider
    // style has sixteen. Slider chooses among the four variants of a part when it draws, and an
    // entry left null there falls back to another variant.
    ClassBuilder<SliderStyle>(u"zid.scene.ui.Slider$SliderStyle")
        .member(true)
        .base<ProgressBarStyle>()
        .constructor()
        .field(u"backgroundOver", &SliderStyle::backgroundOver)
        .field(u"backgroundDown", &SliderStyle::backgroundDown)
        .field(u"knobOver", &SliderStyle::knobOver)
        .field(u"knobDown", &SliderStyle::knobDown)
        .field(u"knobBeforeOver", &SliderStyle::knobBeforeOver)
        .field(u"knobBeforeDown", &SliderStyle::knobBeforeDown)
        .field(u"knobAfterOver", &SliderStyle::knobAfterOver)
        .field(u"knobAfterDown", &SliderStyle::knobAfterDown);
    // Stands alone without a base and comes after the list and scroll pane styles; its own
    // background and font keys are independent of theirs.
    ClassBuilder<SelectBoxStyle>(u"zid.scene.ui.SelectBox$SelectBoxStyle")
        .member(true)
        .constructor()
        .field(u"font", &SelectBoxStyle::font)
        .field(u"fontColor", &SelectBoxStyle::fontColor)
        .field(u"overFontColor", &SelectBoxStyle::overFontColor)
        .field(u"disabledFontColor", &SelectBoxStyle::disabledFontColor)
        .field(u"background", &SelectBoxStyle::background)
        .field(u"scrollStyle", &SelectBoxStyle::scrollStyle)
        .field(u"listStyle", &SelectBoxStyle::listStyle)
        .field(u"backgroundOver", &SelectBoxStyle::backgroundOver)
        .field(u"backgroundOpen", &SelectBoxStyle::backgroundOpen)
        .field(u"backgroundDisabled", &SelectBoxStyle::backgroundDisabled);
    ClassBuilder<TreeStyle>(u"zid.scene.ui.Tree$TreeStyle")
        .member(true)
        .constructor()
        .field(u"plus", &TreeStyle::plus)
        .field(u"minus", &TreeStyle::minus)
        .field(u"plusOver", &TreeStyle::plusOver)
        .field(u"minusOver", &TreeStyle::minusOver)
        .field(u"over", &TreeStyle::over)
        .field(u"selection", &TreeStyle::selection)
        .field(u"background", &TreeStyle::background);
    ClassBuilder<SplitPaneStyle>(u"zid.scene.ui.SplitPane$SplitPaneStyle")
        .member(true)
        .constructor()
        .field(u"handle", &SplitPaneStyle::handle);
    ClassBuilder<TouchpadStyle>(u"zid.scene.ui.Touchpad$TouchpadStyle")
        .member(true)
        .constructor()
        .field(u"background", &TouchpadStyle::background)
        .field(u"knob", &TouchpadStyle::knob);
    ClassBuilder<TextTooltipStyle>(u"zid.scene.ui.TextTooltip$TextTooltipStyle")
        .member(true)
        .constructor()
        .field(u"label", &TextTooltipStyle::label)
        .field(u"background", &TextTooltipStyle::background)
        .field(u"wrapWidth", &TextTooltipStyle::wrapWidth);
}

} // namespace

// The entry point and the one function here with external linkage; the helpers sit in an unnamed
// namespace, so no other source file can run them out of order or a second time.
void registerSkinTypes()
{
    // The initialiser of a function-local static does the work, so the language itself makes
    // threads that arrive together wait for the first to finish. If a helper throws, the static
    // stays uninitialised and the next call starts again from the first helper. No helper may call
    // registerSkinTypes(), as re-entering the initialisation is undefined behaviour.
    static const bool done = []
    {
        // Resources go first so that the drawable, font and colour types are registered before the
        // style records that are made up of them.
        registerResourceTypes();
        registerCoreWidgetStyles();
        registerScrollingStyles();
        return true;
    }();
    (void)done;
}

} // namespace zid
