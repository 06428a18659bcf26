#pragma once

// Changes a colour (the target actor's own colour unless another one is set) from its value at
// the first step to the end colour, every component at once, clamped to 0..1. The changed colour
// is not owned; the end colour is the action's own copy. Main thread only.

#include "graphics/Color.hpp"
#include "scene/actions/TemporalAction.hpp"

namespace zid
{

class ColorAction : public TemporalAction
{
public:
    ColorAction() = default;
    ~ColorAction() override = default;

    // The temporal reset, then no colour. The end colour stays.
    void reset() override;

    // The colour changed; none: the target actor's colour, taken at the first step.
    virtual Color* getColor() const { return color; }
    virtual void setColor(Color* color_) { color = color_; }
    virtual const Color& getEndColor() const { return end_; }
    // Copies the colour into the end colour.
    virtual void setEndColor(const Color& color_) { end_.set(color_); }

protected:
    // Takes the target's colour when none is set (nothing is changed without either) and
    // remembers its components.
    void begin() override;
    void update(float percent) override;

private:
    float startR = 0.0f;
    float startG = 0.0f;
    float startB = 0.0f;
    float startA = 0.0f;
    Color* color = nullptr;
    Color end_{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace zid
