#include "backends/desktop/DesktopWindow.hpp"

#include "utils/Numbers.hpp"

namespace zid
{

DesktopWindow::DesktopWindow(GLFWwindow* windowHandle_, const DesktopApplicationConfiguration& config_)
    : windowHandle(windowHandle_), config(&config_)
{
}

void DesktopWindow::requestRendering()
{
    std::lock_guard<std::mutex> guard(lock);
    requestRendering_ = true;
}

bool DesktopWindow::takeRenderingRequest()
{
    std::lock_guard<std::mutex> guard(lock);
    const bool requested = requestRendering_;
    requestRendering_ = false;
    return requested;
}

int32_t DesktopWindow::hashCode() const noexcept
{
    const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(windowHandle));
    return wrapAdd(31, static_cast<int32_t>(static_cast<uint32_t>(handle ^ (handle >> 32))));
}

} // namespace zid
