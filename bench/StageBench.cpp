// Per-frame cost of a stage with 1,000 and 10,000 actors in nested groups: act (each actor runs
// one never-ending action) plus draw (each actor queues one tinted quad into a batch that only
// counts), for groups drawn through their transform against the same tree drawn with transform
// off (children offset in place, no batch transform changes). A third case adds a frame of input
// (mouse move, touch down and up) to act and draw. Each case reports the heap allocations of its
// steady frames (goal: zero) as allocsPerFrame. No GL: the viewport's GL call is left out.

#include "CountingAllocator.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/Camera.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "math/Matrix4.hpp"
#include "scene/Action.hpp"
#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/InputListener.hpp"
#include "scene/Stage.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

class BenchGraphics : public Graphics
{
public:
    int32_t getHeight() const override { return 480; }
    int32_t getWidth() const override { return 640; }
    int32_t getBackBufferWidth() const override { return 640; }
    int32_t getBackBufferHeight() const override { return 480; }
    float getDeltaTime() const override { return 1.0f / 60.0f; }
};

// Sets up the camera as a stretch viewport does, without the GL viewport call.
class NoGLViewport : public StretchViewport
{
public:
    using StretchViewport::apply;
    using StretchViewport::StretchViewport;
    void apply(bool centerCamera) override
    {
        camera->viewportWidth = worldWidth;
        camera->viewportHeight = worldHeight;
        if (centerCamera)
        {
            camera->position.set(worldWidth / 2, worldHeight / 2, 0);
        }
        camera->update();
    }
};

// Counts quads and keeps the transform; no GL.
class CountingBatch : public Batch
{
public:
    void begin() override {}
    void end() override {}
    void setColor(const Color& tint) override { color.set(tint); }
    void setColor(float r, float g, float b, float a) override { color.set(r, g, b, a); }
    Color& getColor() override { return color; }
    void setPackedColor(float packedColor) override { packed = packedColor; }
    float getPackedColor() const override { return packed; }
    void draw(Texture&, float, float, float, float, float, float, float, float) override { ++quads; }
    void draw(Texture&, float, float, float, float) override { ++quads; }
    void draw(Texture&, std::span<const float>, int32_t, int32_t) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float, float, float, float, float, float) override
    {
        ++quads;
    }
    void flush() override {}
    Matrix4& getTransformMatrix() override { return transform; }
    void setProjectionMatrix(const Matrix4& projection) override { combined.set(projection); }
    void setTransformMatrix(const Matrix4& transform_) override { transform.set(transform_); }
    void setShader(ShaderProgram*) override {}
    ShaderProgram* getShader() override { return nullptr; }
    void dispose() override {}

    Color color{1, 1, 1, 1};
    float packed = 0;
    Matrix4 transform;
    Matrix4 combined;
    int64_t quads = 0;
};

// A quad per draw, tinted with the actor's colour times the parent alpha.
class QuadActor : public Actor
{
public:
    void draw(Batch& batch, float parentAlpha) override
    {
        const Color& c = getColor();
        batch.setColor(c.r, c.g, c.b, c.a * parentAlpha);
        benchmark::DoNotOptimize(getX() + getY());
        static_cast<CountingBatch&>(batch).quads++;
    }
};

// Turns its actor a little every frame, forever.
class SpinAction : public Action
{
public:
    bool act(float delta) override
    {
        target->rotateBy(delta * 10);
        return false;
    }
};

class ClaimingListener : public InputListener
{
public:
    bool touchDown(InputEvent&, float, float, int32_t, int32_t) override { return true; }
};

// A tree of groups `branching` wide, `depth` levels deep, with `branching` quad actors under each
// innermost group.
struct Scene
{
    Scene(int32_t branching, int32_t depth, bool transform)
    {
        Zid::graphics = &graphics;
        stage = std::make_unique<Stage>(&viewport, &batch);
        build(stage->getRoot(), branching, depth, transform);
        stage->addListener(&listener);
    }
    ~Scene()
    {
        stage.reset();
        Zid::graphics = nullptr;
    }

    void build(Group& parent, int32_t branching, int32_t depth, bool transform)
    {
        for (int32_t i = 0; i < branching; ++i)
        {
            if (depth == 0)
            {
                auto actor = std::make_unique<QuadActor>();
                actor->setBounds(static_cast<float>(i * 3), static_cast<float>(i * 2), 8, 8);
                actions.push_back(std::make_unique<SpinAction>());
                actor->addAction(actions.back().get());
                parent.addActor(actor.get());
                actors.push_back(std::move(actor));
                continue;
            }
            auto group = std::make_unique<Group>();
            group->setTransform(transform);
            group->setBounds(static_cast<float>(i * 20), static_cast<float>(i * 10), 60, 40);
            group->setOrigin(30, 20);
            group->setRotation(static_cast<float>(i));
            group->setScale(0.9f + 0.01f * static_cast<float>(i));
            Group& ref = *group;
            parent.addActor(group.get());
            groups.push_back(std::move(group));
            build(ref, branching, depth - 1, transform);
        }
    }

    void frame()
    {
        stage->act(1.0f / 60.0f);
        stage->draw();
    }

    BenchGraphics graphics;
    NoGLViewport viewport{640, 480};
    CountingBatch batch;
    std::unique_ptr<Stage> stage;
    ClaimingListener listener;
    // The actions outlive the actors that hold them (members go in reverse order).
    std::vector<std::unique_ptr<SpinAction>> actions;
    std::vector<std::unique_ptr<Group>> groups;
    std::vector<std::unique_ptr<QuadActor>> actors;
};

int32_t depthFor(int64_t actors)
{
    return actors >= 10000 ? 3 : 2;
}

void runFrames(benchmark::State& state, bool transform, bool withInput)
{
    Scene scene(10, depthFor(state.range(0)), transform);
    // Warm the pools and the snapshot storages.
    for (int i = 0; i < 3; ++i)
    {
        if (withInput)
        {
            scene.stage->mouseMoved(100, 100);
            scene.stage->touchDown(100, 100, 0, 0);
            scene.stage->touchUp(100, 100, 0, 0);
        }
        scene.frame();
    }
    const int64_t allocationsBefore = bench::allocationCount();
    int32_t x = 0;
    for (auto _ : state)
    {
        if (withInput)
        {
            x = (x + 7) % 600;
            scene.stage->mouseMoved(x, 240);
            scene.stage->touchDown(x, 240, 0, 0);
            scene.stage->touchUp(x, 240, 0, 0);
        }
        scene.frame();
    }
    const int64_t allocations = bench::allocationCount() - allocationsBefore;
    state.counters["allocsPerFrame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["actors"] = static_cast<double>(scene.actors.size());
    state.counters["quadsPerFrame"] = benchmark::Counter(static_cast<double>(scene.batch.quads) /
                                                         static_cast<double>(state.iterations() + 3));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.actors.size()));
}

void BM_StageFrameTransformedGroups(benchmark::State& state)
{
    runFrames(state, true, false);
}

void BM_StageFrameOffsetGroups(benchmark::State& state)
{
    runFrames(state, false, false);
}

void BM_StageFrameWithInput(benchmark::State& state)
{
    runFrames(state, true, true);
}

BENCHMARK(BM_StageFrameTransformedGroups)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameOffsetGroups)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameWithInput)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
