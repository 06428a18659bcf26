#include "scene/ui/Layout.hpp"

#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"

#include <cstddef>
#include <typeinfo>
#include <vector>

namespace zid::detail
{

void sizeToParent(Actor& node)
{
    Group* parent = node.getParent();
    if (parent == nullptr)
    {
        return;
    }
    Stage* stage = node.getStage();
    // The root group keeps whatever size it was given; the stage's viewport is what fills.
    if (stage != nullptr && parent == &stage->getRoot())
    {
        node.setSize(stage->getWidth(), stage->getHeight());
    }
    else
    {
        node.setSize(parent->getWidth(), parent->getHeight());
    }
}

namespace
{

// Where the Layout base of an object of one type sits from the start of the whole object. Every
// object of a type places its bases alike, so the distance found for the first holds for all.
struct KnownType
{
    const std::type_info* type;
    bool isLayout;
    ptrdiff_t offset;
};

// Grows by one entry per actor type met; a layout pass over known types allocates nothing.
std::vector<KnownType>& knownTypes()
{
    static std::vector<KnownType> types;
    return types;
}

} // namespace

Layout* layoutOf(Actor* actor)
{
    if (actor == nullptr)
    {
        return nullptr;
    }
    const std::type_info& type = typeid(*actor);
    auto* whole = static_cast<char*>(dynamic_cast<void*>(actor));
    std::vector<KnownType>& types = knownTypes();
    static size_t last = 0;
    // Compared by address first: equal types compared by name cost a string comparison.
    const KnownType* found = nullptr;
    if (last < types.size() && types[last].type == &type)
    {
        found = &types[last];
    }
    for (size_t i = 0; found == nullptr && i < types.size(); ++i)
    {
        if (types[i].type == &type)
        {
            last = i;
            found = &types[i];
        }
    }
    if (found == nullptr)
    {
        Layout* layout = dynamic_cast<Layout*>(actor);
        const ptrdiff_t offset = layout != nullptr ? reinterpret_cast<char*>(layout) - whole : 0;
        last = types.size();
        types.push_back(KnownType{&type, layout != nullptr, offset});
        return layout;
    }
    return found->isLayout ? reinterpret_cast<Layout*>(whole + found->offset) : nullptr;
}

} // namespace zid::detail
