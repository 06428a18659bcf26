#pragma once

// Whether the sizes and coordinates the engine hands out are logical window units (Logical) or
// back-buffer pixels (Pixels); they differ on high-density displays.

namespace zid
{

enum class HdpiMode
{
    Logical,
    Pixels,
};

} // namespace zid
