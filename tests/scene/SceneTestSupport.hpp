#pragma once

// The scene tests' names for the shared scene fixture and recording batch, and an actor that logs
// its draws.

#include "graphics/g2d/Batch.hpp"
#include "math/Matrix4.hpp"
#include "scene/Actor.hpp"
#include "support/RecordingBatch.hpp"
#include "support/SceneFixture.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zid::scenetest
{

using RecordingBatch = testing::RecordingBatch;
using SceneFixture = testing::SceneFixture;

// What an actor drew: its name, where its x and y read while drawing, and the alpha it was given.
struct DrawRecord
{
    std::u16string name;
    float x;
    float y;
    float parentAlpha;
};

// An actor that notes every draw into a shared log, with the batch's transform at that moment.
class DrawingActor : public Actor
{
public:
    DrawingActor(std::u16string name_, std::vector<DrawRecord>& log_) : log(log_)
    {
        setName(std::move(name_));
    }
    void draw(Batch& batch, float parentAlpha) override
    {
        log.push_back(DrawRecord{*getName(), getX(), getY(), parentAlpha});
        transformAtDraw.set(batch.getTransformMatrix());
    }

    std::vector<DrawRecord>& log;
    Matrix4 transformAtDraw;
};

} // namespace zid::scenetest
