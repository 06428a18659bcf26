/*
 * Passes compute, indirect drawing and program resource calls on to the GL entry points reached
 * through gl(), converting signed ints to the unsigned types GL expects. Names go in as ASCII and
 * come back as UTF-16. Returned values arrive through the shared scratch buffer or through
 * queryInto.
 */
#include "backends/desktop/DesktopGL31.hpp"

#include "backends/desktop/DesktopGLSupport.hpp"
#include "utils/Buffers.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace zid
{

using detail::gl;
using detail::glUint;

DesktopGL31::DesktopGL31()
{
    // Makes the shared buffer at construction, so that a later name query does not have to
    // allocate it.
    tmpByteBuffer();
}

ByteBuffer& DesktopGL31::tmpByteBuffer()
{
    // The local static is built once and then shared by all objects; the one GLsizei stored in it
    // fits easily in 16 bytes.
    static ByteBuffer buffer(std::make_shared<detail::BufferBlock>(16), 0, 16);
    return buffer;
}

void DesktopGL31::glDispatchCompute(int32_t numGroupsX, int32_t numGroupsY, int32_t numGroupsZ)
{
    gl().glDispatchCompute(glUint(numGroupsX), glUint(numGroupsY), glUint(numGroupsZ));
}

void DesktopGL31::glDispatchComputeIndirect(int64_t indirect)
{
    // A byte offset into the buffer bound to GL_DISPATCH_INDIRECT_BUFFER, where GL reads the three
    // group counts.
    gl().glDispatchComputeIndirect(static_cast<gltypes::GLintptr>(indirect));
}

void DesktopGL31::glMemoryBarrier(int32_t barriers)
{
    gl().glMemoryBarrier(glUint(barriers));
}

void DesktopGL31::glMemoryBarrierByRegion(int32_t barriers)
{
    gl().glMemoryBarrierByRegion(glUint(barriers));
}

int32_t DesktopGL31::glGetProgramResourceIndex(int32_t program, int32_t programInterface,
                                               std::u16string_view name)
{
    const std::string ascii = detail::toAscii(name);
    // GL's answer for an unknown name, 0xFFFFFFFF, comes out as -1.
    return static_cast<int32_t>(
        gl().glGetProgramResourceIndex(glUint(program), glUint(programInterface), ascii.c_str()));
}

std::u16string DesktopGL31::glGetProgramResourceName(int32_t program, int32_t programInterface, int32_t index)
{
    char name[256] = {};
    // The length comes back through the class-wide scratch.
    ByteBuffer& scratch = tmpByteBuffer();
    scratch.clear();
    auto* length = static_cast<gltypes::GLsizei*>(scratch.address());
    *length = 0;
    // The 256 includes the terminating zero, so a name longer than 255 characters is cut.
    gl().glGetProgramResourceName(glUint(program), glUint(programInterface), glUint(index), 256, length,
                                  name);
    // The length was set to 0 beforehand, so if GL writes nothing the result is an empty string.
    // The clamp keeps the view inside the array.
    const gltypes::GLsizei n = std::clamp<gltypes::GLsizei>(*length, 0, 255);
    return fromLatin1(std::string_view(name, static_cast<size_t>(n)));
}

void DesktopGL31::glProgramUniform1i(int32_t program, int32_t location, int32_t v0)
{
    gl().glProgramUniform1i(glUint(program), location, v0);
}

void DesktopGL31::glProgramUniform1f(int32_t program, int32_t location, float v0)
{
    gl().glProgramUniform1f(glUint(program), location, v0);
}

void DesktopGL31::glFramebufferParameteri(int32_t target, int32_t pname, int32_t param)
{
    gl().glFramebufferParameteri(glUint(target), glUint(pname), param);
}

void DesktopGL31::glGetFramebufferParameteriv(int32_t target, int32_t pname, IntBuffer& params)
{
    detail::queryInto(params, 1,
                      [&](int32_t* values)
                      { gl().glGetFramebufferParameteriv(glUint(target), glUint(pname), values); });
}

void DesktopGL31::glSampleMaski(int32_t maskNumber, int32_t mask)
{
    // Each mask word covers 32 samples: sample 40 is bit 8 of word 1.
    gl().glSampleMaski(glUint(maskNumber), glUint(mask));
}

void DesktopGL31::glDrawArraysIndirect(int32_t mode, int64_t indirect)
{
    // GL types this parameter as a pointer but reads it as a byte offset into the bound indirect
    // buffer, hence the cast through intptr_t.
    gl().glDrawArraysIndirect(glUint(mode), reinterpret_cast<const void*>(static_cast<intptr_t>(indirect)));
}

void DesktopGL31::glDrawElementsIndirect(int32_t mode, int32_t type, int64_t indirect)
{
    gl().glDrawElementsIndirect(glUint(mode), glUint(type),
                                reinterpret_cast<const void*>(static_cast<intptr_t>(indirect)));
}

} // namespace zid
