#pragma once

// Keeps the GL drivers that are loaded now (the DRI driver, Mesa's EGL) loaded for the rest of
// the process. Call it while a GL context exists: glfwTerminate unloads the GL driver, and
// the driver leaves an allocation behind that LeakSanitizer reports once the driver's data is
// gone. Pinned, the driver stays mapped and that allocation stays reachable, so leak checking
// remains useful for the engine's own code in programs that start and end GLFW several times.
// The GL dispatch and window-system libraries are left alone: a pinned GLX or X library keeps
// state that makes a later start of GLFW fail to reach the display.

#include <dlfcn.h>
#include <link.h>
#include <string_view>

namespace zid::test
{

inline void pinLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int
        {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const bool gl = name.find("_dri.so") != std::string_view::npos ||
                            name.find("libEGL_mesa") != std::string_view::npos ||
                            name.find("libgallium") != std::string_view::npos;
            if (gl)
            {
                // Only adds a reference; never loads anything new.
                dlopen(info->dlpi_name, RTLD_NOLOAD | RTLD_LAZY);
            }
            return 0;
        },
        nullptr);
}

} // namespace zid::test
