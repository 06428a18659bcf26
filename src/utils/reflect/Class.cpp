/*
 * Keeps the process-wide table of type descriptors and answers questions about how types relate.
 * Registration goes through define, which names a descriptor and indexes it by full name and by
 * C++ type; the table holds plain pointers to the static objects behind Class::of. The static
 * lookups first make sure the built-in types exist, then read the table. Array descriptors are the
 * exception: they are built on demand under a lock and owned by the table. derivesFrom and castTo
 * use no table, but walk the base and interface links stored in the descriptors.
 */
#include "utils/reflect/Class.hpp"

#include "utils/reflect/ArrayReflection.hpp"

#include <map>
#include <mutex>
#include <unordered_map>

namespace zid
{

namespace
{

struct Registry
{
    // The transparent comparator lets find search with a string view without building a
    // std::u16string.
    std::map<std::u16string, Class*, std::less<>> byName;
    std::unordered_map<std::type_index, Class*> byCppType;
    // Array types, made on demand and kept for the life of the program.
    std::unordered_map<const Class*, std::unique_ptr<Class>> arrays;
    // Guards only the arrays map; the two maps above are written by define without a lock, so
    // registration must finish before other threads look types up.
    std::mutex arraysLock;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

template <typename P>
void Class::registerPrimitive(const char16_t* plain, const char16_t* object, PrimitiveKind kind)
{
    ClassBuilder<P>{plain};
    ClassBuilder<std::optional<P>>{object};
    Class& p = Class::of<P>();
    p.primitive = kind;
    // Undoes the root base that define has just set, so derivesFrom finds no path from int to the
    // root object type, while the object form keeps that path.
    p.base = nullptr; // a plain kind derives from nothing but itself
    Class::of<std::optional<P>>().boxed = kind;
}

void Class::registerBuiltins()
{
    ClassBuilder<Boxed>(u"zid.lang.Object").constructor();
    ClassBuilder<CharSequence>(u"zid.lang.CharSequence").interface_();
    ClassBuilder<std::u16string>(u"zid.lang.String").constructor();
    // Text is the one kind of character sequence; nothing casts text to the marker type.
    Class::of<std::u16string>().interfaces.push_back(
        {&Class::of<CharSequence>(), [](void*) -> void* { return nullptr; }});
    registerPrimitive<bool>(u"boolean", u"zid.lang.Boolean", PrimitiveKind::Boolean);
    registerPrimitive<int8_t>(u"byte", u"zid.lang.Byte", PrimitiveKind::Byte);
    registerPrimitive<int16_t>(u"short", u"zid.lang.Short", PrimitiveKind::Short);
    registerPrimitive<int32_t>(u"int", u"zid.lang.Integer", PrimitiveKind::Int);
    registerPrimitive<int64_t>(u"long", u"zid.lang.Long", PrimitiveKind::Long);
    registerPrimitive<char16_t>(u"char", u"zid.lang.Character", PrimitiveKind::Char);
    registerPrimitive<float>(u"float", u"zid.lang.Float", PrimitiveKind::Float);
    registerPrimitive<double>(u"double", u"zid.lang.Double", PrimitiveKind::Double);
}

void Class::ensureBuiltins()
{
    // The static's initialiser runs once, and concurrent first callers wait for it. Nothing in
    // registerBuiltins may call find, objectClass, objectForm or arrayOf, because they would
    // re-enter this unfinished initialisation.
    static const bool done = (registerBuiltins(), true);
    (void)done;
}

void Class::define(std::u16string fullName)
{
    // The simple name starts after the last separator: "zid.scene.ui.Label$LabelStyle" has its '$'
    // at index 18, giving "LabelStyle". A name without separators, such as "int", is used whole.
    const size_t cut = fullName.find_last_of(u".$");
    simpleName = cut == std::u16string::npos ? fullName : fullName.substr(cut + 1);
    name = std::move(fullName);
    registered = true;
    // The root must keep a null base, since with itself as base the recursive walks would never
    // end.
    if (this != &Class::of<Boxed>())
    {
        base = &Class::of<Boxed>();
        toBase = nullptr; // the root object type is reached by identity; there is no sub-object
    }
    Registry& r = registry();
    // A later registration under the same name replaces the entry.
    r.byName[name] = this;
    r.byCppType[std::type_index(*cpp)] = this;
}

const Class* Class::find(std::u16string_view fullName)
{
    ensureBuiltins();
    const Registry& r = registry();
    const auto found = r.byName.find(fullName);
    return found == r.byName.end() ? nullptr : found->second;
}

const Class* Class::find(const std::type_info& type)
{
    ensureBuiltins();
    const Registry& r = registry();
    const auto found = r.byCppType.find(std::type_index(type));
    return found == r.byCppType.end() ? nullptr : found->second;
}

const Class& Class::objectClass()
{
    ensureBuiltins();
    return Class::of<Boxed>();
}

const Class& Class::objectForm(PrimitiveKind kind)
{
    ensureBuiltins();
    switch (kind)
    {
    case PrimitiveKind::Boolean:
        return Class::of<std::optional<bool>>();
    case PrimitiveKind::Byte:
        return Class::of<std::optional<int8_t>>();
    case PrimitiveKind::Short:
        return Class::of<std::optional<int16_t>>();
    case PrimitiveKind::Int:
        return Class::of<std::optional<int32_t>>();
    case PrimitiveKind::Long:
        return Class::of<std::optional<int64_t>>();
    case PrimitiveKind::Char:
        return Class::of<std::optional<char16_t>>();
    case PrimitiveKind::Float:
        return Class::of<std::optional<float>>();
    case PrimitiveKind::Double:
        return Class::of<std::optional<double>>();
    case PrimitiveKind::None:
        break;
    }
    return Class::of<Boxed>();
}

const Class& Class::arrayOf(const Class& componentType)
{
    ensureBuiltins();
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.arraysLock);
    // The lock covers both lookup and filling, so two threads cannot build separate descriptors
    // for one component. The descriptor lives on the heap, so the returned reference survives a
    // rehash of the map.
    std::unique_ptr<Class>& slot = r.arrays[&componentType];
    if (slot == nullptr)
    {
        // All array types share this C++ type, so they are told apart by descriptor address or
        // component, not by cppType.
        slot.reset(new Class(typeid(ArrayObject)));
        // The name is copied now, so the component must already be registered. Nesting works by
        // repetition: "int" gives "int[]", and that gives "int[][]".
        slot->name = componentType.name + u"[]";
        slot->simpleName = componentType.simpleName + u"[]";
        slot->registered = true;
        slot->base = &Class::of<Boxed>();
        slot->component = &componentType;
    }
    return *slot;
}

std::u16string Class::description() const
{
    if (isPrimitive())
    {
        return name;
    }
    return (interface_ ? u"interface " : u"class ") + name;
}

// Searches depth first, the base chain before the interfaces. Array types link only to the root,
// so an array of a derived type does not derive from an array of its base.
bool Class::derivesFrom(const Class* other) const noexcept
{
    if (other == nullptr)
    {
        return false;
    }
    if (other == this)
    {
        return true;
    }
    if (base != nullptr && base->derivesFrom(other))
    {
        return true;
    }
    for (const Supertype& s : interfaces)
    {
        if (s.type->derivesFrom(other))
        {
            return true;
        }
    }
    return false;
}

// Converts the pointer one link at a time, because a base or interface sub-object may sit at a
// different address from the whole object. The first path that yields a non-null pointer wins. A
// null result does not disprove derivation: text derives from the character-sequence type, yet its
// link's cast returns null, so the search fails there.
void* Class::castTo(const Class* target, void* object) const noexcept
{
    if (object == nullptr || target == nullptr)
    {
        return nullptr;
    }
    if (target == this)
    {
        return object;
    }
    if (base != nullptr)
    {
        // The root object type has no sub-object; any registered object is one by identity.
        void* up = toBase != nullptr ? toBase(object) : object;
        if (void* found = base->castTo(target, up); found != nullptr)
        {
            return found;
        }
    }
    for (const Supertype& s : interfaces)
    {
        if (void* found = s.type->castTo(target, s.cast(object)); found != nullptr)
        {
            return found;
        }
    }
    return nullptr;
}

} // namespace zid
