#include "backends/desktop/DesktopCursor.hpp"

#include "utils/Errors.hpp"

#include <array>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

constexpr int32_t SHAPE_COUNT = 10; // every shape before None

// glfwCreateStandardCursor's argument per shape, in declared order. GLFW 3.3 names only the first
// six; the numbers of the others are fixed by later GLFW releases.
constexpr std::array<int, SHAPE_COUNT> STANDARD_SHAPES = {0x36001, 0x36002, 0x36003, 0x36004, 0x36005,
                                                          0x36006, 0x36007, 0x36008, 0x36009, 0x3600A};

constexpr std::array<const char*, SHAPE_COUNT + 1> SHAPE_NAMES = {
    "Arrow",      "Ibeam",     "Crosshair",  "Hand", "HorizontalResize", "VerticalResize", "NWSEResize",
    "NESWResize", "AllResize", "NotAllowed", "None"};

// The first shape GLFW releases before 3.4 cannot create (NWSEResize).
constexpr int32_t FIRST_LATER_SHAPE = 6;

constexpr int CURSOR_MODE = 0x00033001;   // GLFW_CURSOR
constexpr int CURSOR_HIDDEN = 0x00034002; // GLFW_CURSOR_HIDDEN

std::array<GLFWcursor*, SHAPE_COUNT> systemCursors{};
int inputModeBeforeNoneCursor = -1;

// GLFW 3.3 (Debian's 3.3.8) lacks the four resize and not-allowed shapes of later releases: asking
// for one fails with an invalid-enum error each time. Such a shape is treated as unavailable
// without asking GLFW at all, so its error is never reported; on a GLFW that has them they are
// created like the rest.
bool linkedGlfwHasLaterShapes()
{
    static const bool hasThem = []
    {
        int major = 0;
        int minor = 0;
        int revision = 0;
        glfwGetVersion(&major, &minor, &revision);
        return major > 3 || (major == 3 && minor >= 4);
    }();
    return hasThem;
}

std::string shapeName(Cursor::SystemCursor shape)
{
    const auto index = static_cast<int32_t>(shape);
    if (index >= 0 && index <= SHAPE_COUNT)
    {
        return SHAPE_NAMES[static_cast<size_t>(index)];
    }
    return std::to_string(index);
}

} // namespace

void DesktopCursor::setSystemCursor(GLFWwindow* windowHandle, Cursor::SystemCursor shape)
{
    if (shape == Cursor::SystemCursor::None)
    {
        if (inputModeBeforeNoneCursor == -1)
        {
            inputModeBeforeNoneCursor = glfwGetInputMode(windowHandle, CURSOR_MODE);
        }
        glfwSetInputMode(windowHandle, CURSOR_MODE, CURSOR_HIDDEN);
        return;
    }
    if (inputModeBeforeNoneCursor != -1)
    {
        glfwSetInputMode(windowHandle, CURSOR_MODE, inputModeBeforeNoneCursor);
        inputModeBeforeNoneCursor = -1;
    }
    const auto index = static_cast<int32_t>(shape);
    if (index < 0 || index >= SHAPE_COUNT)
    {
        throw ZidRuntimeException("Unknown system cursor " + shapeName(shape));
    }
    GLFWcursor*& cached = systemCursors[static_cast<size_t>(index)];
    if (cached == nullptr)
    {
        if (index >= FIRST_LATER_SHAPE && !linkedGlfwHasLaterShapes())
        {
            return;
        }
        cached = glfwCreateStandardCursor(STANDARD_SHAPES[static_cast<size_t>(index)]);
        if (cached == nullptr)
        {
            // GLFW's error callback has reported why; the next request tries again.
            return;
        }
    }
    glfwSetCursor(windowHandle, cached);
}

void DesktopCursor::disposeSystemCursors()
{
    for (GLFWcursor*& cursor : systemCursors)
    {
        if (cursor != nullptr)
        {
            glfwDestroyCursor(cursor);
            cursor = nullptr;
        }
    }
}

void DesktopCursor::dispose(const DesktopWindow&)
{
}

GLFWcursor* DesktopCursor::cachedSystemCursor(Cursor::SystemCursor shape) noexcept
{
    const auto index = static_cast<int32_t>(shape);
    if (index < 0 || index >= SHAPE_COUNT)
    {
        return nullptr;
    }
    return systemCursors[static_cast<size_t>(index)];
}

} // namespace zid
