#pragma once

// Sets the target actor's visibility; finished after one step. Main thread only.

#include "scene/Action.hpp"

namespace zid
{

class VisibleAction : public Action
{
public:
    VisibleAction() = default;
    ~VisibleAction() override = default;

    // Always true (finished). Without a target nothing changes.
    bool act(float delta) override;

    virtual bool isVisible() const { return visible; }
    virtual void setVisible(bool visible_) { visible = visible_; }

private:
    bool visible = false;
};

} // namespace zid
