#pragma once

// Runs its children one after the other, one child per step: the next child starts in the frame
// after its predecessor finished (the time left over is not passed on). Ownership as for
// ParallelAction. Main thread only.

#include "scene/actions/ParallelAction.hpp"

#include <cstdint>

namespace zid
{

class SequenceAction : public ParallelAction
{
public:
    SequenceAction() = default;
    ~SequenceAction() override = default;

    bool act(float delta) override;
    // The parallel restart, then back to the first child.
    void restart() override;

private:
    int32_t index = 0;
};

} // namespace zid
