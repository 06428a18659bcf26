#pragma once

// Removes the target actor from its parent on its first step; later steps only finish. A restart
// arms it again. Main thread only.

#include "scene/Action.hpp"

namespace zid
{

class RemoveActorAction : public Action
{
public:
    RemoveActorAction() = default;
    ~RemoveActorAction() override = default;

    // Always true (finished). Without a target nothing is removed.
    bool act(float delta) override;
    // The next step removes the target again.
    void restart() override;

private:
    bool removed = false;
};

} // namespace zid
