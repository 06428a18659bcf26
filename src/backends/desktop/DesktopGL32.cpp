/*
 * Passes per-buffer blending, debug, tessellation and texture buffer calls on to the GL entry
 * points reached through gl(). Calls that switch a capability or set blend factors for one index
 * also clear the matching entry in the inherited `known` state. Debug texts go out as UTF-8 with
 * an explicit byte length.
 */
#include "backends/desktop/DesktopGL32.hpp"

#include "backends/desktop/DesktopGLSupport.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstring>
#include <memory>
#include <string>

namespace zid
{

using detail::gl;
using detail::glBool;
using detail::glUint;

namespace
{

// Debug messages and labels as UTF-8 with their byte length.
gltypes::GLsizei byteLength(const std::string& text)
{
    // GLsizei is a signed 32-bit type, so a larger size would not survive the cast, and GL takes a
    // negative length to mean zero-terminated text.
    if (text.size() > static_cast<size_t>(INT32_MAX))
    {
        throw ArgumentError("text too long: " + std::to_string(text.size()) + " bytes");
    }
    return static_cast<gltypes::GLsizei>(text.size());
}

} // namespace

DesktopGL32::DesktopGL32()
{
    pb();
}

ByteBuffer& DesktopGL32::pb()
{
    // With 8-byte pointers this is 128 bytes.
    constexpr size_t SIZE = 16 * sizeof(void*);
    static ByteBuffer buffer(std::make_shared<detail::BufferBlock>(SIZE), 0, static_cast<int32_t>(SIZE));
    return buffer;
}

void DesktopGL32::glEnablei(int32_t target, int32_t index)
{
    gl().glEnablei(glUint(target), glUint(index));
    // One index may now differ from the others, so a single remembered on or off value no longer
    // describes the capability. It is dropped after the GL call.
    known.forgetCapability(target);
}

void DesktopGL32::glDisablei(int32_t target, int32_t index)
{
    gl().glDisablei(glUint(target), glUint(index));
    known.forgetCapability(target);
}

bool DesktopGL32::glIsEnabledi(int32_t target, int32_t index)
{
    return gl().glIsEnabledi(glUint(target), glUint(index)) != 0;
}

void DesktopGL32::glBlendEquationi(int32_t buf, int32_t mode)
{
    gl().glBlendEquationi(glUint(buf), glUint(mode));
}

void DesktopGL32::glBlendFunci(int32_t buf, int32_t src, int32_t dst)
{
    gl().glBlendFunci(glUint(buf), glUint(src), glUint(dst));
    // The factors now may differ between draw buffers, so one remembered set cannot stand for all
    // of them.
    known.forgetBlendFunction();
}

void DesktopGL32::glColorMaski(int32_t index, bool r, bool g, bool b, bool a)
{
    gl().glColorMaski(glUint(index), glBool(r), glBool(g), glBool(b), glBool(a));
}

void DesktopGL32::glMinSampleShading(float value)
{
    gl().glMinSampleShading(value);
}

void DesktopGL32::glPatchParameteri(int32_t pname, int32_t value)
{
    gl().glPatchParameteri(glUint(pname), value);
}

void DesktopGL32::glFramebufferTexture(int32_t target, int32_t attachment, int32_t texture, int32_t level)
{
    // No layer is named, so an array, cube or 3D texture is attached with all layers of the level;
    // glFramebufferTextureLayer attaches just one.
    gl().glFramebufferTexture(glUint(target), glUint(attachment), glUint(texture), level);
}

void DesktopGL32::glTexBuffer(int32_t target, int32_t internalformat, int32_t buffer_)
{
    gl().glTexBuffer(glUint(target), glUint(internalformat), glUint(buffer_));
}

int32_t DesktopGL32::glGetGraphicsResetStatus()
{
    return static_cast<int32_t>(gl().glGetGraphicsResetStatus());
}

void DesktopGL32::glPushDebugGroup(int32_t source, int32_t id, std::u16string_view message)
{
    const std::string text = toUtf8(message);
    // The length is that of the converted text, not of message: a single é is one UTF-16 unit but
    // two bytes.
    gl().glPushDebugGroup(glUint(source), glUint(id), byteLength(text), text.data());
}

void DesktopGL32::glPopDebugGroup()
{
    // Must match an earlier glPushDebugGroup; popping the default group is a GL stack underflow
    // error.
    gl().glPopDebugGroup();
}

void DesktopGL32::glObjectLabel(int32_t identifier, int32_t name, std::u16string_view label)
{
    const std::string text = toUtf8(label);
    gl().glObjectLabel(glUint(identifier), glUint(name), byteLength(text), text.data());
}

int64_t DesktopGL32::glGetPointerv(int32_t pname)
{
    // GL writes one pointer into the first entry of the class-wide pointer buffer.
    ByteBuffer& pointers = pb();
    void** entry = static_cast<void**>(pointers.address());
    *entry = nullptr;
    // The entry was nulled first, so a query that writes nothing returns 0 and not a pointer left
    // by an earlier call.
    gl().glGetPointerv(glUint(pname), entry);
    // Going through intptr_t keeps the cast valid where pointers are narrower than 64 bits.
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(*entry));
}

} // namespace zid
