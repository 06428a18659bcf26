#pragma once

// Fades the alpha of a colour (the target actor's own colour unless another one is set) from its
// value at the first step to `end`. Only the alpha component is written. The colour is not owned.
// Main thread only.

#include "scene/actions/TemporalAction.hpp"

namespace zid
{

class Color;

class AlphaAction : public TemporalAction
{
public:
    AlphaAction() = default;
    ~AlphaAction() override = default;

    // The temporal reset, then no colour.
    void reset() override;

    // The colour changed; none: the target actor's colour, taken at the first step.
    virtual Color* getColor() const { return color; }
    virtual void setColor(Color* color_) { color = color_; }
    // The alpha at the end.
    virtual float getAlpha() const { return end_; }
    virtual void setAlpha(float alpha) { end_ = alpha; }

protected:
    // Takes the target's colour when none is set (nothing is changed without either) and
    // remembers its alpha.
    void begin() override;
    void update(float percent) override;

private:
    float start = 0.0f;
    float end_ = 0.0f;
    Color* color = nullptr;
};

} // namespace zid
