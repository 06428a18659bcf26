#include "scene/ui/Layout.hpp"

#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"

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

} // namespace zid::detail
