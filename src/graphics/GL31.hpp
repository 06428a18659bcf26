#pragma once

// The engine's OpenGL ES 3.1 interface: GL30 and a few 3.1 additions (compute dispatch, memory
// barriers, program resources, framebuffer parameters, indirect draws). Nothing in this program
// calls them; they exist for windows made with GL 3.1 emulation.

#include "graphics/GL30.hpp"

namespace zid
{

class GL31 : public virtual GL30
{
public:
    static constexpr int32_t GL_COMPUTE_SHADER = 0x91B9;
    static constexpr int32_t GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS = 0x90EB;
    static constexpr int32_t GL_COMPUTE_WORK_GROUP_SIZE = 0x8267;
    static constexpr int32_t GL_DISPATCH_INDIRECT_BUFFER = 0x90EE;
    static constexpr int32_t GL_DRAW_INDIRECT_BUFFER = 0x8F3F;
    static constexpr int32_t GL_SHADER_STORAGE_BUFFER = 0x90D2;
    static constexpr int32_t GL_TEXTURE_2D_MULTISAMPLE = 0x9100;
    static constexpr int32_t GL_SAMPLE_MASK = 0x8E51;
    static constexpr int32_t GL_FRAMEBUFFER_DEFAULT_WIDTH = 0x9310;
    static constexpr int32_t GL_FRAMEBUFFER_DEFAULT_HEIGHT = 0x9311;
    static constexpr int32_t GL_FRAMEBUFFER_DEFAULT_SAMPLES = 0x9313;
    static constexpr int32_t GL_UNIFORM = 0x92E1;
    static constexpr int32_t GL_PROGRAM_INPUT = 0x92E3;
    static constexpr int32_t GL_PROGRAM_OUTPUT = 0x92E4;
    static constexpr int32_t GL_BUFFER_VARIABLE = 0x92E5;
    static constexpr int32_t GL_SHADER_STORAGE_BLOCK = 0x92E6;
    static constexpr int32_t GL_NAME_LENGTH = 0x92F9;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT = 0x00000001;
    static constexpr int32_t GL_ELEMENT_ARRAY_BARRIER_BIT = 0x00000002;
    static constexpr int32_t GL_UNIFORM_BARRIER_BIT = 0x00000004;
    static constexpr int32_t GL_TEXTURE_FETCH_BARRIER_BIT = 0x00000008;
    static constexpr int32_t GL_SHADER_IMAGE_ACCESS_BARRIER_BIT = 0x00000020;
    static constexpr int32_t GL_FRAMEBUFFER_BARRIER_BIT = 0x00000400;
    static constexpr int32_t GL_SHADER_STORAGE_BARRIER_BIT = 0x00002000;
    static constexpr int32_t GL_ALL_BARRIER_BITS = -1;
    static constexpr int32_t GL_READ_ONLY = 0x88B8;
    static constexpr int32_t GL_WRITE_ONLY = 0x88B9;
    static constexpr int32_t GL_READ_WRITE = 0x88BA;

    ~GL31() override = default;

    virtual void glDispatchCompute(int32_t numGroupsX, int32_t numGroupsY, int32_t numGroupsZ) = 0;
    // `indirect` is a byte offset into the bound dispatch indirect buffer.
    virtual void glDispatchComputeIndirect(int64_t indirect) = 0;
    virtual void glMemoryBarrier(int32_t barriers) = 0;
    virtual void glMemoryBarrierByRegion(int32_t barriers) = 0;
    virtual int32_t glGetProgramResourceIndex(int32_t program, int32_t programInterface,
                                              std::u16string_view name) = 0;
    // The resource's name, at most 255 characters.
    virtual std::u16string glGetProgramResourceName(int32_t program, int32_t programInterface,
                                                    int32_t index) = 0;
    virtual void glProgramUniform1i(int32_t program, int32_t location, int32_t v0) = 0;
    virtual void glProgramUniform1f(int32_t program, int32_t location, float v0) = 0;
    virtual void glFramebufferParameteri(int32_t target, int32_t pname, int32_t param) = 0;
    virtual void glGetFramebufferParameteriv(int32_t target, int32_t pname, IntBuffer& params) = 0;
    virtual void glSampleMaski(int32_t maskNumber, int32_t mask) = 0;
    // `indirect` is a byte offset into the bound draw indirect buffer.
    virtual void glDrawArraysIndirect(int32_t mode, int64_t indirect) = 0;
    virtual void glDrawElementsIndirect(int32_t mode, int32_t type, int64_t indirect) = 0;
};

} // namespace zid
