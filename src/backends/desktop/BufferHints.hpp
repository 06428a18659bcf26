#pragma once

// The GLFW window hints of the buffers a configuration asks for (colour, stencil and depth bits,
// samples): the application's windows and the frame benches that stand in for them ask alike.
// Header only, so a bench that draws into its own window needs no more than GLFW to link.

#include "backends/desktop/DesktopApplicationConfiguration.hpp"

#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE
#endif
#include <GLFW/glfw3.h>

namespace zid
{

inline void hintBuffers(const DesktopApplicationConfiguration& c)
{
    glfwWindowHint(GLFW_RED_BITS, c.r);
    glfwWindowHint(GLFW_GREEN_BITS, c.g);
    glfwWindowHint(GLFW_BLUE_BITS, c.b);
    glfwWindowHint(GLFW_ALPHA_BITS, c.a);
    glfwWindowHint(GLFW_STENCIL_BITS, c.stencil);
    glfwWindowHint(GLFW_DEPTH_BITS, c.depth);
    glfwWindowHint(GLFW_SAMPLES, c.samples);
}

} // namespace zid
