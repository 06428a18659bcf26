/*
 * Fills a store of named resources from an atlas and a skin file, and builds region-based
 * resources the first time they are asked for. Objects sit in `slots`, and per-type name maps
 * point at those slots, so several names and types can lead to one object. Loading registers the
 * atlas regions first and then walks the file's sections in order; each entry goes through
 * JsonLoader and a serializer, which may look up names already stored. A resource must therefore
 * be in the skin before a later entry refers to it. Drawable lookups build on patches, sprites and
 * regions, which are registered on the way, and dispose() releases the atlas first and then the
 * slots.
 */
#include "scene/ui/Skin.hpp"

#include "Zid.hpp"
#include "files/FileHandle.hpp"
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
#include "scene/ui/SliderStyle.hpp"
#include "scene/ui/SplitPaneStyle.hpp"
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
#include "scene/utils/TiledDrawable.hpp"
#include "utils/Errors.hpp"
#include "utils/JsonValue.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"
#include "utils/reflect/ClassReflection.hpp"
#include "utils/reflect/ReflectionException.hpp"

#include <exception>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace zid
{

namespace
{

const Class* textClass()
{
    return &Class::of<std::u16string>();
}

// A reference to an object the skin does not own (atlas regions, the skin itself).
template <typename T> Boxed borrowed(T* object)
{
    // Sharing ownership with an empty pointer gives a reference that holds the address but has no
    // control block, so dropping it deletes nothing. The real owner must outlive each use of the
    // slot.
    return Boxed::of(std::shared_ptr<T>(std::shared_ptr<void>(), object));
}

// The rotated or trimmed atlas regions need a sprite that restores their packed image.
bool needsAtlasSprite(const TextureAtlas::AtlasRegion& region)
{
    // A 32x32 image packed as 30x20 gives true, as does a rotated one of unchanged size; an
    // untrimmed, upright region can be drawn directly.
    return region.rotate || region.packedWidth != region.originalWidth ||
           region.packedHeight != region.originalHeight;
}

std::u16string typeText(const std::type_info& type)
{
    // Used for error messages. A type without a registered class falls back to the name the
    // compiler gives, whose spelling differs between toolchains.
    if (const Class* registered = Class::find(type); registered != nullptr)
    {
        return registered->getName();
    }
    return fromUtf8(type.name());
}

} // namespace

const std::array<const Class*, 24>& Skin::defaultTagClasses()
{
    // Registration runs on each call, ahead of the table; the static array itself is filled on the
    // first call.
    registerSkinTypes();
    static const std::array<const Class*, 24> tags = {
        &Class::of<BitmapFont>(),
        &Class::of<Color>(),
        &Class::of<TintedDrawable>(),
        &Class::of<NinePatchDrawable>(),
        &Class::of<SpriteDrawable>(),
        &Class::of<TextureRegionDrawable>(),
        &Class::of<TiledDrawable>(),
        &Class::of<ButtonStyle>(),
        &Class::of<CheckBoxStyle>(),
        &Class::of<ImageButtonStyle>(),
        &Class::of<ImageTextButtonStyle>(),
        &Class::of<LabelStyle>(),
        &Class::of<ListStyle>(),
        &Class::of<ProgressBarStyle>(),
        &Class::of<ScrollPaneStyle>(),
        &Class::of<SelectBoxStyle>(),
        &Class::of<SliderStyle>(),
        &Class::of<SplitPaneStyle>(),
        &Class::of<TextButtonStyle>(),
        &Class::of<TextFieldStyle>(),
        &Class::of<TextTooltipStyle>(),
        &Class::of<TouchpadStyle>(),
        &Class::of<TreeStyle>(),
        &Class::of<WindowStyle>(),
    };
    return tags;
}

// ---- the store ----

Skin::Skin()
{
    // These short names become the section names a skin file can use, such as "Color". Each
    // JsonLoader copies them when it is built.
    for (const Class* type : defaultTagClasses())
    {
        jsonClassTags.put(type->getSimpleName(), type);
    }
}

// Delegating to Skin() means the object counts as constructed once that call returns. An exception
// from this body therefore also runs ~Skin, which frees the memory after the handler below has
// released the resources.
Skin::Skin(const FileHandle& skinFile) : Skin()
{
    try
    {
        const std::unique_ptr<FileHandle> atlasFile =
            skinFile.sibling(skinFile.nameWithoutExtension() + u".atlas");
        if (atlasFile->exists())
        {
            // Stored in the member before its regions are registered, so that dispose() in the
            // handler reaches the atlas if a later step throws.
            ownedAtlas = std::make_unique<TextureAtlas>(*atlasFile);
            // Regions go in before the file is read, because entries in the file may name them as
            // drawables, fonts' pages or patches.
            addRegions(*ownedAtlas);
        }
        load(skinFile);
    }
    catch (...)
    {
        // The caller gets no skin to dispose: release what was read before the failure here.
        dispose();
        throw;
    }
}

Skin::Skin(TextureAtlas& atlas) : Skin()
{
    addRegions(atlas);
}

// Defined here because the header merely forward-declares TextureAtlas, and destroying the
// unique_ptr to it needs the full type.
Skin::~Skin() = default;

void Skin::load(const FileHandle& skinFile)
{
    try
    {
        // The requested type is Skin itself, which selects SkinSerializer. The result is just a
        // reference back to this skin, so it is dropped.
        getJsonLoader(skinFile)->fromJson(&Class::of<Skin>(), skinFile);
    }
    catch (const SerializationException&)
    {
        // The caught error becomes the cause, which keeps the inner message with the failing
        // entry.
        throw SerializationException(u"Error reading file: " + skinFile.toString(), std::current_exception());
    }
}

std::unique_ptr<Skin::JsonLoader> Skin::getJsonLoader(const FileHandle& skinFile)
{
    return std::make_unique<JsonLoader>(*this, skinFile);
}

void Skin::addRegions(TextureAtlas& atlas)
{
    Array<TextureAtlas::AtlasRegion*>& regions = atlas.getRegions();
    for (int32_t i = 0; i < regions.size; ++i)
    {
        TextureAtlas::AtlasRegion* region = regions.items[i];
        std::u16string name = region->name;
        // An index of -1 marks a region without one. Region "walk" with index 3 is stored as
        // "walk_3", the form getRegions() searches for.
        if (region->index != -1)
        {
            name += u"_" + fromUtf8(std::to_string(region->index));
        }
        // The slot refers to the atlas's own region without owning it, so the atlas has to stay
        // alive as long as the region is used.
        put(name, keep(borrowed(region)), &Class::of<TextureRegion>());
    }
}

// Finds or makes the slot for an object, identified by its address. Slots are not erased while the
// skin lives, so the address of an owned object cannot be reused by a later one and matched to the
// wrong slot.
const Boxed* Skin::keep(const Boxed& resource)
{
    const void* object = resource.pointer().get();
    if (object == nullptr)
    {
        return nullptr;
    }
    // The first arrival decides the ownership and type recorded for the object. A later reference
    // to the same address adds nothing, so a slot first made as borrowed stays borrowed.
    if (const auto found = slotOfObject.find(object); found != slotOfObject.end())
    {
        return found->second;
    }
    const Boxed* slot = &slots.emplace_back(resource);
    slotOfObject.emplace(object, slot);
    return slot;
}

// Points a name at a slot, creating the type's name map on first use. A null slot would look like
// a missing name to find(), so callers pass one that exists.
void Skin::put(const std::u16string& name, const Boxed* slot, const Class* type)
{
    NameMap* names = resources.get(type, nullptr);
    if (names == nullptr)
    {
        const bool many = type == &Class::of<TextureRegion>() || type == &Class::of<Drawable>() ||
                          type == &Class::of<Sprite>();
        // Maps are held through unique_ptr, so the raw pointers in `resources` stay valid when the
        // vector grows. The types that tend to have many names start with the larger size.
        ownedMaps.push_back(std::make_unique<NameMap>(many ? 256 : 64, 0.8f));
        names = ownedMaps.back().get();
        resources.put(type, names);
    }
    names->put(name, slot);
}

void Skin::add(const std::optional<std::u16string>& name, const Boxed& resource, const Class* type)
{
    if (!name.has_value())
    {
        throw ArgumentError("name cannot be null.");
    }
    if (resource.isNone())
    {
        throw ArgumentError("resource cannot be null.");
    }
    if (type == nullptr)
    {
        throw ArgumentError("type cannot be null.");
    }
    // Checks come first, so a rejected call leaves the skin unchanged. Adding one object under two
    // names gives both names the same slot.
    const Boxed* slot = keep(resource);
    if (slot == nullptr)
    {
        // A text or number: nothing to own, so the slot is a value of its own.
        slot = &slots.emplace_back(resource);
    }
    put(*name, slot, type);
}

// Matches the exact type, without trying base or derived types, and creates no map for a type that
// has none.
const Boxed* Skin::find(const Class* type, const std::u16string& name) const
{
    const NameMap* names = resources.get(type, nullptr);
    return names == nullptr ? nullptr : names->get(name, nullptr);
}

// The four types below can be built from other resources, so they go to their own getters before
// the plain lookup. Types are compared by address, which relies on one Class object per type.
const Boxed& Skin::get(const std::u16string& name, const Class* type)
{
    if (type == nullptr)
    {
        throw ArgumentError("type cannot be null.");
    }
    if (type == &Class::of<Drawable>())
    {
        return getDrawableSlot(name);
    }
    if (type == &Class::of<TextureRegion>())
    {
        return getRegionSlot(name);
    }
    if (type == &Class::of<NinePatch>())
    {
        return getPatchSlot(name);
    }
    if (type == &Class::of<Sprite>())
    {
        return getSpriteSlot(name);
    }
    if (const Boxed* found = find(type, name); found != nullptr)
    {
        return *found;
    }
    throw ZidRuntimeException(u"No " + type->getName() + u" registered with name: " + name);
}

// Bypasses the building getters: an atlas region "up" gives no Drawable here until getDrawable()
// has been called for "up" or a drawable of that name has been added.
const Boxed* Skin::optional(const std::u16string& name, const Class* type) const
{
    if (type == nullptr)
    {
        throw ArgumentError("type cannot be null.");
    }
    return find(type, name);
}

Color& Skin::getColor(const std::u16string& name)
{
    return get<Color>(name);
}

BitmapFont& Skin::getFont(const std::u16string& name)
{
    return get<BitmapFont>(name);
}

TextureRegion& Skin::getRegion(const std::u16string& name)
{
    return *getRegionSlot(name).as<TextureRegion>();
}

const Boxed& Skin::getRegionSlot(const std::u16string& name)
{
    if (const Boxed* found = find(&Class::of<TextureRegion>(), name); found != nullptr)
    {
        return *found;
    }
    if (const Boxed* texture = find(&Class::of<Texture>(), name); texture != nullptr)
    {
        // The new region refers to the registered texture and is stored under the same name, so
        // the next call finds the region and skips this step.
        const Boxed* slot = keep(Boxed::of(std::make_shared<TextureRegion>(texture->as<Texture>())));
        put(name, slot, &Class::of<TextureRegion>());
        return *slot;
    }
    throw ZidRuntimeException(u"No TextureRegion or Texture registered with name: " + name);
}

std::optional<Array<TextureRegion*>> Skin::getRegions(const std::u16string& name) const
{
    const Boxed* first = find(&Class::of<TextureRegion>(), name + u"_0");
    if (first == nullptr)
    {
        return std::nullopt;
    }
    Array<TextureRegion*> regions;
    regions.add(first->as<TextureRegion>());
    // The search stops at the first gap: with name_0, name_1 and name_3 registered, the result
    // holds two regions.
    for (int32_t i = 1;; ++i)
    {
        const Boxed* next = find(&Class::of<TextureRegion>(), name + u"_" + fromUtf8(std::to_string(i)));
        if (next == nullptr)
        {
            break;
        }
        regions.add(next->as<TextureRegion>());
    }
    return regions;
}

NinePatch& Skin::getPatch(const std::u16string& name)
{
    return *getPatchSlot(name).as<NinePatch>();
}

// Returns a registered patch, or builds one from the region of that name and registers it. Callers
// share the result, so changing its padding affects everyone who uses the name.
const Boxed& Skin::getPatchSlot(const std::u16string& name)
{
    if (const Boxed* found = find(&Class::of<NinePatch>(), name); found != nullptr)
    {
        return *found;
    }
    try
    {
        TextureRegion& region = getRegion(name);
        std::shared_ptr<NinePatch> patch;
        // Split and pad values exist on atlas regions alone; a region made over a plain texture
        // gives null here and becomes an undivided patch.
        const auto* atlasRegion = dynamic_cast<const TextureAtlas::AtlasRegion*>(&region);
        const std::vector<int32_t>* split =
            atlasRegion == nullptr ? nullptr : atlasRegion->findValue(u"split");
        // Exactly four split values are needed. With any other count the whole region is used as a
        // plain patch, and pad values are then ignored as well.
        if (split != nullptr && split->size() == 4)
        {
            patch = std::make_shared<NinePatch>(&region, (*split)[0], (*split)[1], (*split)[2], (*split)[3]);
            if (const std::vector<int32_t>* pad = atlasRegion->findValue(u"pad");
                pad != nullptr && pad->size() == 4)
            {
                patch->setPadding(static_cast<float>((*pad)[0]), static_cast<float>((*pad)[1]),
                                  static_cast<float>((*pad)[2]), static_cast<float>((*pad)[3]));
            }
        }
        else
        {
            patch = std::make_shared<NinePatch>(region);
        }
        const Boxed* slot = keep(Boxed::of(patch));
        put(name, slot, &Class::of<NinePatch>());
        return *slot;
    }
    catch (const ZidRuntimeException&)
    {
        // Replaces the region lookup's message with one that lists the kinds of resource tried for
        // a patch.
        throw ZidRuntimeException(u"No NinePatch, TextureRegion, or Texture registered with name: " + name);
    }
}

Sprite& Skin::getSprite(const std::u16string& name)
{
    return *getSpriteSlot(name).as<Sprite>();
}

const Boxed& Skin::getSpriteSlot(const std::u16string& name)
{
    if (const Boxed* found = find(&Class::of<Sprite>(), name); found != nullptr)
    {
        return *found;
    }
    try
    {
        TextureRegion& region = getRegion(name);
        std::shared_ptr<Sprite> sprite;
        // A rotated or trimmed region needs the atlas sprite to appear at its original size and
        // orientation. Other regions, including those over plain textures, use an ordinary sprite.
        if (const auto* atlasRegion = dynamic_cast<const TextureAtlas::AtlasRegion*>(&region);
            atlasRegion != nullptr && needsAtlasSprite(*atlasRegion))
        {
            sprite = std::make_shared<TextureAtlas::AtlasSprite>(*atlasRegion);
        }
        else
        {
            sprite = std::make_shared<Sprite>(region);
        }
        const Boxed* slot = keep(Boxed::of(sprite));
        put(name, slot, &Class::of<Sprite>());
        return *slot;
    }
    catch (const ZidRuntimeException&)
    {
        throw ZidRuntimeException(u"No Sprite, TextureRegion, or Texture registered with name: " + name);
    }
}

Drawable& Skin::getDrawable(const std::u16string& name)
{
    return *getDrawableSlot(name).as<Drawable>();
}

// Looks for a registered drawable, then a region or texture, then a registered patch or sprite. A
// region thus wins over a sprite of the same name unless it needs an atlas sprite, in which case
// getSprite() returns the registered one.
const Boxed& Skin::getDrawableSlot(const std::u16string& name)
{
    if (const Boxed* found = find(&Class::of<Drawable>(), name); found != nullptr)
    {
        return *found;
    }
    std::shared_ptr<BaseDrawable> drawable;
    try
    {
        TextureRegion& region = getRegion(name);
        const auto* atlasRegion = dynamic_cast<const TextureAtlas::AtlasRegion*>(&region);
        if (atlasRegion != nullptr && atlasRegion->findValue(u"split") != nullptr)
        {
            // The drawable holds a plain pointer to the patch. getPatch() registers what it
            // builds, so the skin keeps the patch alive for the drawable.
            drawable = std::make_shared<NinePatchDrawable>(&getPatch(name));
        }
        else if (atlasRegion != nullptr && needsAtlasSprite(*atlasRegion))
        {
            drawable = std::make_shared<SpriteDrawable>(&getSprite(name));
        }
        else
        {
            drawable = std::make_shared<TextureRegionDrawable>(&region);
        }
    }
    catch (const ZidRuntimeException&)
    {
        // Not a region or texture: a registered patch or sprite may still serve.
    }
    if (drawable == nullptr)
    {
        // Uses optional() rather than getPatch(), since the region lookup has already failed and
        // building from it would fail again. A patch is preferred to a sprite.
        if (NinePatch* patch = optional<NinePatch>(name); patch != nullptr)
        {
            drawable = std::make_shared<NinePatchDrawable>(patch);
        }
        else if (Sprite* sprite = optional<Sprite>(name); sprite != nullptr)
        {
            drawable = std::make_shared<SpriteDrawable>(sprite);
        }
        else
        {
            throw ZidRuntimeException(
                u"No Drawable, NinePatch, TextureRegion, Texture, or Sprite registered with name: " + name);
        }
    }
    // Named before it is shared, because newDrawable() builds the name of a tinted copy from this
    // one.
    drawable->setName(name);
    const Boxed* slot = keep(Boxed::of(drawable));
    put(name, slot, &Class::of<Drawable>());
    return *slot;
}

std::unique_ptr<Drawable> Skin::newDrawable(const std::u16string& name, const Color& tint)
{
    return newDrawable(getDrawable(name), tint);
}

// Picks the tinting method by the drawable's runtime type; the casts also accept subclasses of
// these three. The source is const and is left as it was.
std::unique_ptr<Drawable> Skin::newDrawable(const Drawable& drawable, const Color& tint)
{
    std::unique_ptr<Drawable> copy;
    if (const auto* region = dynamic_cast<const TextureRegionDrawable*>(&drawable); region != nullptr)
    {
        copy = region->tint(tint);
    }
    else if (const auto* patch = dynamic_cast<const NinePatchDrawable*>(&drawable); patch != nullptr)
    {
        copy = patch->tint(tint);
    }
    else if (const auto* sprite = dynamic_cast<const SpriteDrawable*>(&drawable); sprite != nullptr)
    {
        copy = sprite->tint(tint);
    }
    else
    {
        throw ZidRuntimeException(u"Unable to copy, unknown drawable type: " + typeText(typeid(drawable)));
    }
    if (auto* named = dynamic_cast<BaseDrawable*>(copy.get()); named != nullptr)
    {
        const auto* source = dynamic_cast<const BaseDrawable*>(&drawable);
        // A source without a name counts as empty. A source named "panel" tinted with transparent
        // black gives "panel (00000000)".
        std::u16string name = source != nullptr ? source->getName().value_or(u"") : u"";
        named->setName(name + u" (" + tint.toString() + u")");
    }
    return copy;
}

Array<TextureRegion*>& Skin::keepPageList(Array<TextureRegion*> pages)
{
    // The font stores the address of this list. Adding at the end of a deque leaves earlier
    // elements in place, whereas a vector could move them and leave older fonts with dangling
    // pointers.
    return pageLists.emplace_back(std::move(pages));
}

void Skin::dispose()
{
    if (disposed)
    {
        return;
    }
    // Set before anything is released, so a nested call made by one of the resources returns at
    // once.
    disposed = true;
    if (ownedAtlas != nullptr)
    {
        ownedAtlas->dispose();
    }
    std::unordered_set<Disposable*> released;
    for (const Boxed& slot : slots)
    {
        // The cast gives null for types that have nothing to release. It also brings an object to
        // a single address, even if it was stored through different base pointers and so has two
        // slots, which lets the set recognise it.
        auto* releasable = static_cast<Disposable*>(slot.castTo(&Class::of<Disposable>()));
        // A slot may refer to the skin itself, which must not be released from inside its own
        // loop.
        if (releasable != nullptr && releasable != this && released.insert(releasable).second)
        {
            releasable->dispose();
        }
    }
}

// ---- the skin file ----

Skin::JsonLoader::JsonLoader(Skin& skin_, const FileHandle& skinFile_) : skin(skin_)
{
    setTypeName(std::nullopt);
    setUsePrototypes(false);
    setSerializer(&Class::of<Skin>(), std::make_shared<SkinSerializer>(skin));
    // The serializers keep references to the skin and the file, not copies, so both must outlive
    // the loader. load() meets this by using the loader within one expression.
    setSerializer(&Class::of<BitmapFont>(), std::make_shared<FontSerializer>(skin, skinFile_));
    setSerializer(&Class::of<Color>(), std::make_shared<ColorSerializer>(skin));
    setSerializer(&Class::of<TintedDrawable>(), std::make_shared<TintedDrawableSerializer>(skin));
    for (auto& entry : skin.jsonClassTags.entries())
    {
        addClassTag(entry.key, entry.value);
    }
}

// Each typed value in the file passes through here, nested fields included. Nulls are answered
// first, then names of resources, and whatever is left goes to the base mapper.
Boxed Skin::JsonLoader::readValue(const Class* type, const Class* elementType, JsonValue* jsonData)
{
    // A null entry or field is none, never a default object of a serializer.
    if (jsonData != nullptr && jsonData->isNull())
    {
        return Boxed();
    }
    // A style field of type BitmapFont with the text "title" becomes the font registered as
    // "title". Text types are excluded, since there the string is the value itself.
    if (jsonData != nullptr && jsonData->isString() && type != nullptr && type != textClass() &&
        !type->derivesFrom(&Class::of<CharSequence>()))
    {
        return skin.get(jsonData->asString().value_or(u""), type);
    }
    Boxed read = Json::readValue(type, elementType, jsonData);
    // Whatever the mapper made (a nested style, an inline colour) is referred to by a plain
    // pointer from its record, so the skin keeps it alive.
    if (read.tag() == Boxed::Tag::Reference && read.getClass() != &Class::of<JsonValue>() &&
        read.pointer().get() != &skin)
    {
        // keep() recognises objects by address, so when readNamedObjects() later adds this same
        // object it receives this slot and not a second one.
        skin.keep(read);
    }
    return read;
}

// The parent's fields are copied before the record's own members are read; in the opposite order
// the parent would overwrite them.
void Skin::JsonLoader::readFields(const Boxed& object, JsonValue* jsonMap)
{
    if (jsonMap->has(u"parent"))
    {
        const Boxed parentName = Json::readValue(u"parent", textClass(), jsonMap);
        const std::u16string name = parentName.tag() == Boxed::Tag::Text ? parentName.textValue() : u"";
        const Class* lookup = object.getClass();
        while (true)
        {
            try
            {
                // The parent must already be in the skin. For a record of type C derived from B,
                // the name is tried under C and then under B, so a B resource can supply the
                // fields that C inherits.
                copyFields(skin.get(name, lookup), object);
                break;
            }
            catch (const ZidRuntimeException&)
            {
                lookup = lookup->getSuperclass();
                // Climbing ends at the root class, which has no resources to offer as a parent.
                if (lookup == nullptr || lookup == &Class::objectClass())
                {
                    SerializationException ex(u"Unable to find parent resource with name: " + name);
                    // The child cannot be null here, because the map was found to have a "parent"
                    // member.
                    ex.addTrace(jsonMap->child->trace());
                    throw ex;
                }
            }
        }
    }
    // "parent" is still in the map at this point, and ignoreUnknownField() stops it being reported
    // as an unknown field.
    Json::readFields(object, jsonMap);
}

bool Skin::JsonLoader::ignoreUnknownField(const Class*, std::u16string_view fieldName)
{
    return fieldName == u"parent";
}

Boxed Skin::SkinSerializer::read(Json& json, JsonValue* jsonData, const Class*)
{
    // Sections are read in file order, which is why fonts and colours belong above the styles that
    // name them.
    for (JsonValue* section = jsonData->child; section != nullptr; section = section->next)
    {
        const std::u16string name = section->name().value_or(u"");
        // Short tags are tried first; a section name that is not a tag is taken as a full class
        // name.
        const Class* type = json.getClass(name);
        if (type == nullptr)
        {
            try
            {
                type = ClassReflection::forName(name);
            }
            catch (const ReflectionException&)
            {
                throw SerializationException(std::current_exception());
            }
        }
        readNamedObjects(json, type, section);
    }
    return borrowed(&skin);
}

void Skin::SkinSerializer::readNamedObjects(Json& json, const Class* type, JsonValue* section)
{
    const Class* drawable = &Class::of<Drawable>();
    // The serializer for tinted entries returns a finished drawable, so it is stored as a Drawable
    // and getDrawable() can find it.
    const Class* registerAs = type == &Class::of<TintedDrawable>() ? drawable : type;
    for (JsonValue* entry = section->child; entry != nullptr; entry = entry->next)
    {
        // Outside the try block, so an error from reading the value passes on without the entry
        // name added below. A text entry yields the existing resource it names, which makes the
        // new name an alias.
        const Boxed value = json.readValue(type, entry);
        if (value.isNone())
        {
            continue;
        }
        try
        {
            skin.add(entry->name(), value, registerAs);
            if (registerAs != drawable && registerAs->derivesFrom(drawable))
            {
                // Lookups match the exact type, so a drawable such as a TiledDrawable needs this
                // second registration to be found through getDrawable(). Both names share one
                // slot.
                skin.add(entry->name(), value, drawable);
            }
        }
        catch (const std::exception&)
        {
            throw SerializationException(u"Error reading " + type->getSimpleName() + u": " +
                                             entry->name().value_or(u""),
                                         std::current_exception());
        }
    }
}

Boxed Skin::FontSerializer::read(Json& json, JsonValue* jsonData, const Class*)
{
    const Boxed path = json.readValue(u"file", textClass(), jsonData);
    // -1 stands for no requested size and leaves the font's scale alone.
    const float scaledSize =
        json.readValue(u"scaledSize", &Class::of<float>(), Boxed::ofFloat(-1.0f), jsonData).floatValue();
    const bool flip =
        json.readValue(u"flip", &Class::of<bool>(), Boxed::ofBoolean(false), jsonData).booleanValue();
    const bool markupEnabled =
        json.readValue(u"markupEnabled", &Class::of<bool>(), Boxed::ofBoolean(false), jsonData)
            .booleanValue();
    const bool useIntegerPositions =
        json.readValue(u"useIntegerPositions", &Class::of<bool>(), Boxed::ofBoolean(true), jsonData)
            .booleanValue();
    if (path.tag() != Boxed::Tag::Text)
    {
        throw SerializationException(u"Font entry without a file: " + jsonData->name().value_or(u""));
    }

    // The path is taken relative to the skin file's folder first, then as an internal file if the
    // file service is set up.
    std::unique_ptr<FileHandle> fontFile = skinFile.parent()->child(path.textValue());
    if (!fontFile->exists() && Zid::files != nullptr)
    {
        if (std::unique_ptr<FileHandle> internal = Zid::files->internal(path.textValue());
            internal != nullptr)
        {
            // Replaces the first path even when the internal file is missing too, so the error
            // below names the internal one.
            fontFile = std::move(internal);
        }
    }
    if (!fontFile->exists())
    {
        throw SerializationException(u"Font file not found: " + fontFile->toString());
    }

    // For "title.fnt" this is "title". Page images are sought as regions title_0, title_1 and so
    // on, then as a region "title", then as title.png beside the font; failing all these, the font
    // file alone is used.
    const std::u16string regionName = fontFile->nameWithoutExtension();
    try
    {
        std::shared_ptr<BitmapFont> font;
        if (std::optional<Array<TextureRegion*>> regions = skin.getRegions(regionName); regions.has_value())
        {
            // The list moves into the skin before the font is made, because the font is given its
            // address and a local list would be gone on return.
            Array<TextureRegion*>& pages = skin.keepPageList(std::move(*regions));
            font = std::make_shared<BitmapFont>(std::make_unique<BitmapFont::BitmapFontData>(*fontFile, flip),
                                                &pages, true);
        }
        else if (TextureRegion* region = skin.optional<TextureRegion>(regionName); region != nullptr)
        {
            font = std::make_shared<BitmapFont>(*fontFile, region, flip);
        }
        else if (const std::unique_ptr<FileHandle> image = fontFile->parent()->child(regionName + u".png");
                 image->exists())
        {
            font = std::make_shared<BitmapFont>(*fontFile, *image, flip);
        }
        else
        {
            font = std::make_shared<BitmapFont>(*fontFile, flip);
        }
        font->getData().markupEnabled = markupEnabled;
        font->setUseIntegerPositions(useIntegerPositions);
        if (scaledSize != -1.0f)
        {
            // The requested size is a cap height: 30 for a font whose capitals are 20 high gives a
            // scale of 1.5.
            font->getData().setScale(scaledSize / font->getCapHeight());
        }
        return Boxed::of(font);
    }
    catch (const std::exception&)
    {
        throw SerializationException(u"Error loading bitmap font: " + fontFile->toString(),
                                     std::current_exception());
    }
}

Boxed Skin::ColorSerializer::read(Json& json, JsonValue* jsonData, const Class*)
{
    // JsonLoader::readValue() resolves strings before it reaches a serializer, so this branch
    // serves callers that come another way. It returns the registered colour itself, not a copy.
    if (jsonData->isString())
    {
        return skin.get(jsonData->asString().value_or(u""), &Class::of<Color>());
    }
    // A "hex" text takes precedence, and any r, g, b or a members beside it are ignored.
    if (const Boxed hex = json.readValue(u"hex", textClass(), jsonData); hex.tag() == Boxed::Tag::Text)
    {
        return Boxed::of(std::make_shared<Color>(Color::valueOf(hex.textValue())));
    }
    const Class* number = &Class::of<float>();
    // Missing components are 0 and missing alpha is 1, so an entry with just r set to 1 is opaque
    // red.
    const float r = json.readValue(u"r", number, Boxed::ofFloat(0.0f), jsonData).floatValue();
    const float g = json.readValue(u"g", number, Boxed::ofFloat(0.0f), jsonData).floatValue();
    const float b = json.readValue(u"b", number, Boxed::ofFloat(0.0f), jsonData).floatValue();
    const float a = json.readValue(u"a", number, Boxed::ofFloat(1.0f), jsonData).floatValue();
    return Boxed::of(std::make_shared<Color>(r, g, b, a));
}

Boxed Skin::TintedDrawableSerializer::read(Json& json, JsonValue* jsonData, const Class*)
{
    const Boxed name = json.readValue(u"name", textClass(), jsonData);
    // Read as a Color, so the member may be the name of a registered colour or an inline colour
    // object.
    const Boxed color = json.readValue(u"color", &Class::of<Color>(), jsonData);
    if (color.isNone())
    {
        throw SerializationException(u"TintedDrawable missing color: " + jsonData->toString());
    }
    if (name.tag() != Boxed::Tag::Text)
    {
        throw ArgumentError("name cannot be null.");
    }
    const Color& tint = *color.as<Color>();
    // Looking up the source by name may build and register the untinted drawable. The tinted copy
    // is registered later, by readNamedObjects().
    std::unique_ptr<Drawable> drawable = skin.newDrawable(name.textValue(), tint);
    std::shared_ptr<Drawable> shared(std::move(drawable));
    if (auto* named = dynamic_cast<BaseDrawable*>(shared.get()); named != nullptr)
    {
        // Replaces the name given by newDrawable(): entry "alert" made from "panel" is called
        // "alert (panel, " followed by the colour text and a closing bracket.
        named->setName(jsonData->name().value_or(u"") + u" (" + name.textValue() + u", " + tint.toString() +
                       u")");
    }
    return Boxed::of(shared);
}

} // namespace zid
