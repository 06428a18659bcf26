#pragma once

// The engine's OpenGL ES 3.2 interface: GL31 and a few 3.2 additions (per-buffer blending and
// enables, sample shading, patches, texture buffers, robustness status, debug groups and labels).
// Nothing in this program calls them; they exist for windows made with GL 3.2 emulation.

#include "graphics/GL31.hpp"

namespace zid
{

class GL32 : public virtual GL31
{
public:
    static constexpr int32_t GL_TEXTURE_BUFFER = 0x8C2A;
    static constexpr int32_t GL_PATCHES = 0x000E;
    static constexpr int32_t GL_PATCH_VERTICES = 0x8E72;
    static constexpr int32_t GL_SAMPLE_SHADING = 0x8C36;
    static constexpr int32_t GL_MIN_SAMPLE_SHADING_VALUE = 0x8C37;
    static constexpr int32_t GL_GEOMETRY_SHADER = 0x8DD9;
    static constexpr int32_t GL_TESS_CONTROL_SHADER = 0x8E88;
    static constexpr int32_t GL_TESS_EVALUATION_SHADER = 0x8E87;
    static constexpr int32_t GL_DEBUG_OUTPUT = 0x92E0;
    static constexpr int32_t GL_DEBUG_OUTPUT_SYNCHRONOUS = 0x8242;
    static constexpr int32_t GL_DEBUG_CALLBACK_FUNCTION = 0x8244;
    static constexpr int32_t GL_DEBUG_CALLBACK_USER_PARAM = 0x8245;
    static constexpr int32_t GL_DEBUG_SOURCE_APPLICATION = 0x824A;
    static constexpr int32_t GL_DEBUG_TYPE_MARKER = 0x8268;
    static constexpr int32_t GL_DEBUG_TYPE_PUSH_GROUP = 0x8269;
    static constexpr int32_t GL_DEBUG_TYPE_POP_GROUP = 0x826A;
    static constexpr int32_t GL_BUFFER = 0x82E0;
    static constexpr int32_t GL_SHADER = 0x82E1;
    static constexpr int32_t GL_PROGRAM = 0x82E2;
    static constexpr int32_t GL_QUERY = 0x82E3;
    static constexpr int32_t GL_SAMPLER = 0x82E6;
    static constexpr int32_t GL_VERTEX_ARRAY = 0x8074;
    static constexpr int32_t GL_CONTEXT_FLAGS = 0x821E;
    static constexpr int32_t GL_GUILTY_CONTEXT_RESET = 0x8253;
    static constexpr int32_t GL_INNOCENT_CONTEXT_RESET = 0x8254;
    static constexpr int32_t GL_UNKNOWN_CONTEXT_RESET = 0x8255;

    ~GL32() override = default;

    virtual void glEnablei(int32_t target, int32_t index) = 0;
    virtual void glDisablei(int32_t target, int32_t index) = 0;
    virtual bool glIsEnabledi(int32_t target, int32_t index) = 0;
    virtual void glBlendEquationi(int32_t buf, int32_t mode) = 0;
    virtual void glBlendFunci(int32_t buf, int32_t src, int32_t dst) = 0;
    virtual void glColorMaski(int32_t index, bool r, bool g, bool b, bool a) = 0;
    virtual void glMinSampleShading(float value) = 0;
    virtual void glPatchParameteri(int32_t pname, int32_t value) = 0;
    virtual void glFramebufferTexture(int32_t target, int32_t attachment, int32_t texture, int32_t level) = 0;
    virtual void glTexBuffer(int32_t target, int32_t internalformat, int32_t buffer) = 0;
    virtual int32_t glGetGraphicsResetStatus() = 0;
    virtual void glPushDebugGroup(int32_t source, int32_t id, std::u16string_view message) = 0;
    virtual void glPopDebugGroup() = 0;
    virtual void glObjectLabel(int32_t identifier, int32_t name, std::u16string_view label) = 0;
    // The pointer GL keeps under `pname` (the debug callback and its user parameter), as an address.
    virtual int64_t glGetPointerv(int32_t pname) = 0;
};

} // namespace zid
