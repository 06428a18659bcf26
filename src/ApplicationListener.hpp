#pragma once

// The life cycle of a program run by the engine. Every operation runs on the main thread. The
// window calls `create` on its first update, with its GL context current and every Zid
// reference set, and follows it at once with `resize` of its logical size; `render` once per
// drawn frame, right before the buffer swap; `pause` when the window is minimised or loses focus
// (as the configuration says) and right before `dispose`; `resume` when it is restored or
// regains focus; `dispose` once, when the window closes. Sizes are logical window units.
//
// The order of the operations below is the order of the virtual operations.

#include <cstdint>

namespace zid
{

class ApplicationListener
{
public:
    virtual ~ApplicationListener() = default;

    virtual void create() = 0;
    virtual void resize(int32_t width, int32_t height) = 0;
    virtual void render() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void dispose() = 0;
};

} // namespace zid
