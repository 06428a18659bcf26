#pragma once

// A GL table that does nothing, for benchmarks that measure the CPU side of drawing without a
// driver: every entry point returns zero, except that new objects get a live name, shaders and
// programs report a successful compile and link, and the pack and unpack alignments read back as
// set. Installing it replaces the whole table for the rest of the program.

#include "Application.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "utils/NativeOps.hpp"

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

namespace zid::bench
{

// The pixel-store values set through the sink, which its state queries report back: the engine
// checks an upload's size against the unpack alignment in force.
inline gltypes::GLint& nullGLStoreValue(gltypes::GLenum pname)
{
    static gltypes::GLint unpackAlignment = 4;
    static gltypes::GLint packAlignment = 4;
    static gltypes::GLint other = 0;
    return pname == 0x0CF5 ? unpackAlignment : pname == 0x0D05 ? packAlignment : other;
}

template <GLFunctionId Id, typename F> struct NullGLCall;
template <GLFunctionId Id, typename R, typename... A> struct NullGLCall<Id, R (*)(A...)>
{
    static R call(A... args)
    {
        if constexpr (Id == GLFunctionId::glPixelStorei)
        {
            const auto pack = std::make_tuple(args...);
            nullGLStoreValue(static_cast<gltypes::GLenum>(std::get<0>(pack))) = std::get<1>(pack);
        }
        else if constexpr (Id == GLFunctionId::glGetIntegerv)
        {
            const auto pack = std::make_tuple(args...);
            const auto pname = static_cast<gltypes::GLenum>(std::get<0>(pack));
            if (pname == 0x0CF5 || pname == 0x0D05)
            {
                *std::get<1>(pack) = nullGLStoreValue(pname);
            }
        }
        else if constexpr (Id == GLFunctionId::glGetShaderiv || Id == GLFunctionId::glGetProgramiv)
        {
            const auto pack = std::make_tuple(args...);
            const auto pname = std::get<1>(pack);
            gltypes::GLint* out = std::get<2>(pack);
            *out = (pname == 0x8B81 || pname == 0x8B82) ? 1 : 0; // compile and link status
        }
        else if constexpr (Id == GLFunctionId::glGenBuffers || Id == GLFunctionId::glGenTextures ||
                           Id == GLFunctionId::glGenVertexArrays)
        {
            const auto pack = std::make_tuple(args...);
            for (gltypes::GLsizei i = 0; i < std::get<0>(pack); ++i)
            {
                std::get<1>(pack)[i] = 1; // a live name
            }
        }
        else if constexpr (Id == GLFunctionId::glCreateProgram || Id == GLFunctionId::glCreateShader)
        {
            return 1;
        }
        ((void)args, ...);
        if constexpr (!std::is_void_v<R>)
        {
            return R{};
        }
    }
};

// A desktop GL 3.0 context without extensions.
class NullGLCapabilities final : public GLCapabilities
{
public:
    bool supportsExtension(std::u16string_view) override { return false; }
    GLVersion getGLVersion() override
    {
        return GLVersion(Application::ApplicationType::Desktop, std::u16string(u"3.0"), std::nullopt,
                         std::nullopt);
    }
};

// Binds the native operations and points every entry of the GL table at the sink.
inline void installNullGL()
{
    NativeOps::bindStatic();
    GLFunctions& t = GLFunctions::table();
#define ZID_NULL_GL_ENTRY(ret, name, params)                                                                 \
    t.name = &NullGLCall<GLFunctionId::name, GLFunctions::name##_t>::call;
    ZID_GL_FUNCTIONS(ZID_NULL_GL_ENTRY)
#undef ZID_NULL_GL_ENTRY
}

} // namespace zid::bench
