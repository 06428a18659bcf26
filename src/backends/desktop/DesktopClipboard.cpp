#include "backends/desktop/DesktopClipboard.hpp"

#include "utils/Text.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{

// The clipboard belongs to the window of the current graphics. That window's context is the one
// made current together with Zid::graphics, so the current context names it without reaching
// into the graphics object.

std::optional<std::u16string> DesktopClipboard::getContents()
{
    const char* text = glfwGetClipboardString(glfwGetCurrentContext());
    if (text == nullptr)
    {
        return std::nullopt;
    }
    return fromUtf8(text);
}

void DesktopClipboard::setContents(const std::u16string& contents)
{
    const std::string utf8 = toUtf8(contents);
    glfwSetClipboardString(glfwGetCurrentContext(), utf8.c_str());
}

} // namespace zid
