#include "backends/desktop/GlfwStartup.hpp"

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "utils/Errors.hpp"
#include "utils/ZidNativesLoader.hpp"

#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>

#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

enum class State
{
    NotStarted,
    Started,
    Failed,
};

std::mutex stateLock;
State state = State::NotStarted;

const char* errorName(int code) noexcept
{
    switch (code)
    {
    case GLFW_NOT_INITIALIZED:
        return "GLFW_NOT_INITIALIZED";
    case GLFW_NO_CURRENT_CONTEXT:
        return "GLFW_NO_CURRENT_CONTEXT";
    case GLFW_INVALID_ENUM:
        return "GLFW_INVALID_ENUM";
    case GLFW_INVALID_VALUE:
        return "GLFW_INVALID_VALUE";
    case GLFW_OUT_OF_MEMORY:
        return "GLFW_OUT_OF_MEMORY";
    case GLFW_API_UNAVAILABLE:
        return "GLFW_API_UNAVAILABLE";
    case GLFW_VERSION_UNAVAILABLE:
        return "GLFW_VERSION_UNAVAILABLE";
    case GLFW_PLATFORM_ERROR:
        return "GLFW_PLATFORM_ERROR";
    case GLFW_FORMAT_UNAVAILABLE:
        return "GLFW_FORMAT_UNAVAILABLE";
    case GLFW_NO_WINDOW_CONTEXT:
        return "GLFW_NO_WINDOW_CONTEXT";
    default:
        return "GLFW_UNKNOWN_ERROR";
    }
}

// Called by GLFW on the thread of the failing call. One line: the error's name, code and
// description (frames of raw addresses would tell a user nothing). Built first and written in one
// piece; nothing may unwind into GLFW's C frames, so every failure of the stream is
// swallowed here.
void printGlfwError(int code, const char* description) noexcept
{
    try
    {
        char codeText[16];
        std::snprintf(codeText, sizeof codeText, "0x%X", static_cast<unsigned>(code));
        std::string report = std::string("[GLFW] ") + errorName(code) + " (" + codeText +
                             ") error: " + (description != nullptr ? description : "") + "\n";
        std::ostream* out = DesktopApplicationConfiguration::errorStream;
        if (out != nullptr)
        {
            out->write(report.data(), static_cast<std::streamsize>(report.size()));
            out->flush();
        }
    }
    catch (...)
    {
    }
}

} // namespace

void GlfwStartup::initializeGlfw()
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (state == State::Started)
    {
        return;
    }
    if (state == State::Failed)
    {
        throw ZidRuntimeException("Unable to initialize GLFW");
    }
    // The engine's native library comes first: whichever start reaches GLFW first (the
    // launcher's display query or the application) has the native operations in place. A second
    // load returns at once; a failed one leaves GLFW untouched and not started, so a later call
    // tries both again.
    ZidNativesLoader::load();
    glfwSetErrorCallback(printGlfwError);
    // The ANGLE platform hint exists for macOS only, and GLFW 3.3.8 has no such hint: skipped.
    glfwInitHint(GLFW_JOYSTICK_HAT_BUTTONS, GLFW_FALSE);
    if (glfwInit() != GLFW_TRUE)
    {
        state = State::Failed;
        throw ZidRuntimeException("Unable to initialize GLFW");
    }
    state = State::Started;
}

bool GlfwStartup::isStarted() noexcept
{
    std::lock_guard<std::mutex> guard(stateLock);
    return state == State::Started;
}

bool GlfwStartup::hasErrorCallback() noexcept
{
    std::lock_guard<std::mutex> guard(stateLock);
    return state != State::NotStarted;
}

void GlfwStartup::releaseErrorCallback() noexcept
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (state != State::NotStarted)
    {
        glfwSetErrorCallback(nullptr);
    }
    state = State::NotStarted;
}

} // namespace zid
