#pragma once

// A mouse-cursor shape. The desktop shows the operating system's standard shapes through
// DesktopCursor; `None` hides the cursor.
//
// X11 defines `None` as a macro, so no file that includes this header may include X11 headers
// before it; the engine's headers never include X11 or GLFW.

#include <cstdint>

namespace zid
{

class Cursor
{
public:
    // Declared order is part of the interface.
    enum class SystemCursor : int32_t
    {
        Arrow,
        Ibeam,
        Crosshair,
        Hand,
        HorizontalResize,
        VerticalResize,
        NWSEResize,
        NESWResize,
        AllResize,
        NotAllowed,
        None
    };

    virtual ~Cursor() = default;

    // Releases an image cursor's native resources; idempotent. (The system shapes are not cursor
    // objects: DesktopCursor keeps them until the application shuts down.)
    virtual void dispose() = 0;
};

} // namespace zid
