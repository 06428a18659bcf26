#pragma once

// Moves one point of the target actor (chosen by `alignment`, Align bits; bottom-left by default)
// from where it is at the first step to the end position, in the parent's coordinates. Main
// thread only.

#include "scene/actions/TemporalAction.hpp"
#include "utils/Align.hpp"

#include <cstdint>

namespace zid
{

class MoveToAction : public TemporalAction
{
public:
    MoveToAction() = default;
    ~MoveToAction() override = default;

    // The temporal reset, then bottom-left alignment.
    void reset() override;

    // The end position of the aligned point.
    virtual void setPosition(float x, float y);
    virtual void setPosition(float x, float y, int32_t alignment_);
    virtual float getX() const { return endX; }
    virtual float getY() const { return endY; }
    virtual float getStartX() const { return startX; }
    virtual float getStartY() const { return startY; }
    virtual int32_t getAlignment() const { return alignment; }
    virtual void setAlignment(int32_t alignment_) { alignment = alignment_; }

protected:
    // Records the target's aligned point as the start.
    void begin() override;
    void update(float percent) override;

private:
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    int32_t alignment = Align::bottomLeft;
};

} // namespace zid
