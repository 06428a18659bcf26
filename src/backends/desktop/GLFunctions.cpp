// GLFW without the system GL header: only glfwGetProcAddress is needed here.
#define GLFW_INCLUDE_NONE

#include "backends/desktop/GLFunctions.hpp"

#include "utils/Errors.hpp"

#include <string>

#include <GLFW/glfw3.h>

namespace zid
{

namespace detail
{

// Constant-initialised: every entry starts as its stand-in, before any other static runs.
constinit GLFunctions glFunctionTable{};
constinit GLFunctions::glGetError_t driverGlGetError = nullptr;

namespace
{

bool loaded = false;

constexpr const char* FUNCTION_NAMES[] = {
#define ZID_GL_FUNCTION_NAME(ret, name, params) #name,
    ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_NAME)
#undef ZID_GL_FUNCTION_NAME
};
static_assert(sizeof(FUNCTION_NAMES) / sizeof(FUNCTION_NAMES[0]) == GLFunctions::COUNT);

} // namespace

void throwGLFunctionMissing(GLFunctionId id)
{
    throw ZidRuntimeException(std::string("OpenGL function not available: ") + GLFunctions::nameOf(id));
}

} // namespace detail

bool GLFunctions::load()
{
    if (detail::loaded)
    {
        return true;
    }
    // glfwGetCurrentContext reports GLFW_NOT_INITIALIZED through the error callback and returns
    // null when GLFW has not started; either way there is nothing to load from.
    if (glfwGetCurrentContext() == nullptr)
    {
        return false;
    }
    GLFunctions& t = table();
    // An entry the driver does not give keeps its stand-in.
#define ZID_GL_FUNCTION_LOAD(ret, name, params)                                                              \
    if (GLFWglproc proc = glfwGetProcAddress(#name); proc != nullptr)                                        \
    {                                                                                                        \
        t.name = reinterpret_cast<name##_t>(proc);                                                           \
    }
    ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_LOAD)
#undef ZID_GL_FUNCTION_LOAD
    if (isAvailable(GLFunctionId::glGetError))
    {
        detail::driverGlGetError = t.glGetError;
    }
    detail::loaded = true;
    return true;
}

void GLFunctions::unload() noexcept
{
    GLFunctions& t = table();
#define ZID_GL_FUNCTION_UNLOAD(ret, name, params)                                                            \
    t.name = &detail::MissingGLFunction<GLFunctionId::name, name##_t>::call;
    ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_UNLOAD)
#undef ZID_GL_FUNCTION_UNLOAD
    detail::driverGlGetError = nullptr;
    detail::loaded = false;
}

bool GLFunctions::isLoaded() noexcept
{
    return detail::loaded;
}

bool GLFunctions::isAvailable(GLFunctionId id) noexcept
{
    const GLFunctions& t = table();
    switch (id)
    {
#define ZID_GL_FUNCTION_AVAILABLE(ret, name, params)                                                         \
    case GLFunctionId::name:                                                                                 \
        return t.name != &detail::MissingGLFunction<GLFunctionId::name, name##_t>::call;
        ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_AVAILABLE)
#undef ZID_GL_FUNCTION_AVAILABLE
    }
    return false;
}

const char* GLFunctions::nameOf(GLFunctionId id) noexcept
{
    const auto index = static_cast<int32_t>(id);
    return index >= 0 && index < COUNT ? detail::FUNCTION_NAMES[index] : "unknown";
}

} // namespace zid
