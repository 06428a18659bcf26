#pragma once

// Skin: the store of named resources that widgets are styled from (fonts, colours, texture
// regions, nine-patches, sprites, drawables and the widgets' style records), held by the exact
// type they were registered under and, within a type, by name. A skin is read from a skin file
// (Skin::JsonLoader) and the texture atlas beside it; drawables, nine-patches and sprites are made
// from the atlas regions on first request and kept, so every lookup of a name returns the same
// object.
//
// Ownership: the skin owns, exactly once, the atlas, every object it made and every resource
// handed to `add`; its maps refer to them. A name registered again under the same type refers to
// the new resource from then on, but the old one stays alive (earlier holders keep using it) until
// the skin goes away, and `dispose` releases it too. An alias, and a drawable registered under its
// own type and under Drawable, put one object under two names; `dispose` releases each distinct
// releasable object once. Atlas regions belong to the atlas and are registered without copying.
//
// Lookups are two hash lookups. Main thread only: the atlas and the fonts create textures, so the
// GL context must be current while a skin is read and disposed.

#include "scene/ui/SkinTypes.hpp"
#include "utils/Array.hpp"
#include "utils/Disposable.hpp"
#include "utils/Json.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/reflect/Boxed.hpp"
#include "utils/reflect/Class.hpp"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zid
{

class BitmapFont;
class Color;
class Drawable;
class FileHandle;
class NinePatch;
class Sprite;
class TextureAtlas;
class TextureRegion;

class Skin : public Disposable
{
public:
    // How a skin file names a tinted copy of a drawable; no object of it is made, its serializer
    // returns the tinted drawable itself.
    class TintedDrawable
    {
    public:
        std::optional<std::u16string> name;
        Color* color = nullptr;
    };

    class JsonLoader;

    // The skin file's top level: each member is a section of one type.
    class SkinSerializer : public Json::ReadOnlySerializer
    {
    public:
        explicit SkinSerializer(Skin& skin_) : skin(skin_) {}
        Boxed read(Json& json, JsonValue* jsonData, const Class* type) override;

    private:
        void readNamedObjects(Json& json, const Class* type, JsonValue* section);
        Skin& skin;
    };

    class FontSerializer : public Json::ReadOnlySerializer
    {
    public:
        FontSerializer(Skin& skin_, const FileHandle& skinFile_) : skin(skin_), skinFile(skinFile_) {}
        Boxed read(Json& json, JsonValue* jsonData, const Class* type) override;

    private:
        Skin& skin;
        const FileHandle& skinFile;
    };

    class ColorSerializer : public Json::ReadOnlySerializer
    {
    public:
        explicit ColorSerializer(Skin& skin_) : skin(skin_) {}
        Boxed read(Json& json, JsonValue* jsonData, const Class* type) override;

    private:
        Skin& skin;
    };

    class TintedDrawableSerializer : public Json::ReadOnlySerializer
    {
    public:
        explicit TintedDrawableSerializer(Skin& skin_) : skin(skin_) {}
        Boxed read(Json& json, JsonValue* jsonData, const Class* type) override;

    private:
        Skin& skin;
    };

    // The skin's own object mapper: no type member, no prototypes, the four serializers above and
    // the class tags of the skin. A text where a resource is expected names a resource already in
    // the skin; "parent" starts a record as a copy of another one. Every object it reads is handed
    // to the skin, which keeps it for as long as it lives. One loader per load.
    class JsonLoader : public Json
    {
    public:
        JsonLoader(Skin& skin_, const FileHandle& skinFile_);

        using Json::readValue;
        Boxed readValue(const Class* type, const Class* elementType, JsonValue* jsonData) override;
        // Copies the fields of the resource named by "parent" (of the record's type, else of its
        // nearest base type that has one), then reads the record's own members over them.
        void readFields(const Boxed& object, JsonValue* jsonMap) override;
        // True exactly for "parent".
        bool ignoreUnknownField(const Class* type, std::u16string_view fieldName) override;

        Skin& getSkin() noexcept { return skin; }

    private:
        Skin& skin;
    };

    // The 24 types a skin file may name by their short name.
    static const std::array<const Class*, 24>& defaultTagClasses();

    // An empty skin.
    Skin();
    // The atlas beside the file (the file's name with ".atlas"), when it exists, then the file.
    // Throws what the atlas loader throws, and SerializationException "Error reading file: " + the
    // file for every failure of the file (see load); what was made before a failure is disposed
    // first, since the caller has no skin to dispose. The loader comes from this class's own
    // getJsonLoader: a constructor cannot reach an override, so a subclass calls load itself.
    explicit Skin(const FileHandle& skinFile);
    // The regions of an atlas the caller keeps.
    explicit Skin(TextureAtlas& atlas);
    // Makes no GL call: dispose() first.
    ~Skin() override;
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Reads a skin file into this skin. Throws SerializationException "Error reading file: " + the
    // file, whose cause is the mapper's error of the same text, whose cause is the failure; what was
    // read before the failure stays in the skin.
    void load(const FileHandle& skinFile);
    // Registers every region of the atlas as a TextureRegion, name + "_" + index when it has one.
    void addRegions(TextureAtlas& atlas);

    // Registers `resource` under `type` and `name`, replacing an earlier one of that type and name;
    // the skin keeps it. Throws ArgumentError "name cannot be null.", "resource cannot be null." or
    // "type cannot be null.".
    void add(const std::optional<std::u16string>& name, const Boxed& resource, const Class* type);
    // Hands `resource` to the skin under its own type.
    template <typename T> T& add(const std::u16string& name, std::unique_ptr<T> resource)
    {
        return add(name, std::move(resource), &Class::of<T>());
    }
    template <typename T> T& add(const std::u16string& name, std::unique_ptr<T> resource, const Class* type)
    {
        T* raw = resource.get();
        add(name, Boxed::of(std::shared_ptr<T>(std::move(resource))), type);
        return *raw;
    }

    // The resource of that type and name; Drawable, TextureRegion, NinePatch and Sprite are made
    // on demand. Throws ZidRuntimeException "No " + the type's full name + " registered with name: "
    // + name (or the messages of getDrawable, getRegion, getPatch, getSprite); ArgumentError "type
    // cannot be null.". The reference lives as long as the skin.
    const Boxed& get(const std::u16string& name, const Class* type);
    template <typename T> T& get(const std::u16string& name = u"default")
    {
        return *get(name, &Class::of<T>()).template as<T>();
    }
    // The resource registered under exactly that type and name, or none (never made on demand).
    // Throws ArgumentError "type cannot be null.".
    const Boxed* optional(const std::u16string& name, const Class* type) const;
    template <typename T> T* optional(const std::u16string& name) const
    {
        const Boxed* found = optional(name, &Class::of<T>());
        return found == nullptr ? nullptr : found->template as<T>();
    }

    Color& getColor(const std::u16string& name);
    BitmapFont& getFont(const std::u16string& name);
    // A registered region, else a new one over a registered texture of that name (registered).
    // Throws ZidRuntimeException "No TextureRegion or Texture registered with name: " + name.
    TextureRegion& getRegion(const std::u16string& name);
    // The registered regions name_0, name_1, ... up to the first missing index; none when name_0 is
    // missing.
    std::optional<Array<TextureRegion*>> getRegions(const std::u16string& name) const;
    // Throws ZidRuntimeException "No NinePatch, TextureRegion, or Texture registered with name: ".
    NinePatch& getPatch(const std::u16string& name);
    // Throws ZidRuntimeException "No Sprite, TextureRegion, or Texture registered with name: ".
    Sprite& getSprite(const std::u16string& name);
    // Throws ZidRuntimeException "No Drawable, NinePatch, TextureRegion, Texture, or Sprite
    // registered with name: " + name; a failed lookup registers nothing.
    Drawable& getDrawable(const std::u16string& name);

    // A tinted copy, not registered; the caller owns it. Its name, when the copy names itself, is
    // the source's name + " (" + the colour's RRGGBBAA text + ")". Throws ZidRuntimeException
    // "Unable to copy, unknown drawable type: " + the type for other kinds of drawable.
    std::unique_ptr<Drawable> newDrawable(const Drawable& drawable, const Color& tint);
    std::unique_ptr<Drawable> newDrawable(const std::u16string& name, const Color& tint);

    // The atlas loaded beside the skin file, or nullptr.
    TextureAtlas* getAtlas() const noexcept { return ownedAtlas.get(); }
    const ObjectMap<std::u16string, const Class*>& getJsonClassTags() const noexcept { return jsonClassTags; }

    // Disposes the atlas, then every distinct releasable resource the skin holds, each once. The
    // maps keep their entries; nothing of the skin may be drawn afterwards. A second call does
    // nothing.
    void dispose() override;

protected:
    // The loader of one skin file; overridable.
    virtual std::unique_ptr<JsonLoader> getJsonLoader(const FileHandle& skinFile);

private:
    using NameMap = ObjectMap<std::u16string, const Boxed*>;

    // The one slot holding `resource`'s object, made on its first arrival. Only references are
    // kept; other values (texts, numbers) need no owner.
    const Boxed* keep(const Boxed& resource);
    void put(const std::u16string& name, const Boxed* slot, const Class* type);
    const Boxed* find(const Class* type, const std::u16string& name) const;
    const Boxed& getDrawableSlot(const std::u16string& name);
    const Boxed& getRegionSlot(const std::u16string& name);
    const Boxed& getPatchSlot(const std::u16string& name);
    const Boxed& getSpriteSlot(const std::u16string& name);
    // Page lists of fonts built on several regions: a font refers to its list.
    Array<TextureRegion*>& keepPageList(Array<TextureRegion*> pages);

    ObjectMap<const Class*, NameMap*> resources{51, 0.8f};
    std::vector<std::unique_ptr<NameMap>> ownedMaps;
    // Every resource the skin holds, in the order it arrived; the deque keeps addresses stable.
    std::deque<Boxed> slots;
    std::unordered_map<const void*, const Boxed*> slotOfObject;
    std::deque<Array<TextureRegion*>> pageLists;
    std::unique_ptr<TextureAtlas> ownedAtlas;
    ObjectMap<std::u16string, const Class*> jsonClassTags{24, 0.8f};
    bool disposed = false;
};

} // namespace zid
