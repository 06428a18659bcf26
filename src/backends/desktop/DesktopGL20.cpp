/*
 * Forwards GL calls to the driver functions behind gl(), converting the signed ints and bools of
 * the interface to GL's own types. Calls that set tracked state first tell `known`, and reach the
 * driver only when it returns true; deleting, linking and bulk uniform uploads make it forget what
 * it held. Many calls that take a buffer check its remaining room before the driver gets a raw
 * address, because the driver cannot see where the buffer ends. Uniform values given as arrays are
 * copied into one scratch block, which the next such call overwrites. Tracked state has to be
 * changed through this class, or `known` no longer matches the context.
 */
#include "backends/desktop/DesktopGL20.hpp"

#include "backends/desktop/DesktopGLSupport.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/GL30.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Sections: construction and scratch; state and drawing; buffers and textures; shaders and
// programs; uniforms and attributes.

namespace zid
{

using detail::floatsAt;
using detail::gl;
using detail::glBool;
using detail::glUint;
using detail::intsAt;
using detail::namesAt;
using detail::PositionAndLimitGuard;
using GLenum = gltypes::GLenum;
using GLint = gltypes::GLint;
using GLuint = gltypes::GLuint;
using GLsizei = gltypes::GLsizei;
using GLfloat = gltypes::GLfloat;
using GLboolean = gltypes::GLboolean;
using GLchar = gltypes::GLchar;

namespace
{

// Bytes offered to the driver for one log, its terminating zero included, so at most 10239 bytes
// of text come back and a longer log is cut.
constexpr int32_t INFO_LOG_SIZE = 10240;

// The names from the buffer's position to its limit.
std::span<const int32_t> namesOf(IntBuffer& names) noexcept
{
    // Views the buffer's own memory without copying, so the span must be used before the buffer's
    // position moves or its contents change.
    return {static_cast<const int32_t*>(names.positionAddress()), static_cast<size_t>(names.remaining())};
}
// Room for the name of an attribute or uniform with its terminating zero; a longer name is cut to
// 255 characters.
constexpr int32_t ACTIVE_NAME_SIZE = 256;

// The end of `count` elements after `position`, added in 64 bits so that it cannot wrap to a
// negative limit. Position 6 and count 12 give 18; position 2147483000 and count 1000 would pass
// the int range and give 2147483647, which is then left to the buffer's own capacity check.
int32_t clampedLimit(int32_t position, int32_t count) noexcept
{
    const int64_t end = static_cast<int64_t>(position) + count;
    return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

// Draws `count` indices of `type` from `indices` at its position, with the limit set to position
// + count for the call (the buffer refuses a count past its capacity).
void drawIndices(int32_t mode, int32_t count, int32_t type, Buffer& indices)
{
    // Has to exist before the limit changes, since it is what gives the caller's position and
    // limit back, also when limit() throws.
    PositionAndLimitGuard guard(indices);
    indices.limit(clampedLimit(indices.position(), count));
    // The address is client memory only while no element array buffer is bound; with one bound, GL
    // reads it as an offset into that buffer.
    gl().glDrawElements(glUint(mode), count, glUint(type), indices.positionAddress());
}

// Cuts the name to the length the driver reported, held between 0 and 255 so that a bad length
// cannot read outside the array. Length 0, as after a refused query, gives an empty name.
std::u16string activeName(const char* name, GLsizei length)
{
    const GLsizei n = std::clamp<GLsizei>(length, 0, ACTIVE_NAME_SIZE - 1);
    return fromLatin1(std::string_view(name, static_cast<size_t>(n)));
}

// The number of 4-byte values to copy into the scratch, checked against the array first.
int32_t scratchCount(size_t arraySize, int32_t offset, int64_t count)
{
    // The count is still 64 bits wide here, so a product too large for an int is compared with the
    // array size unwrapped.
    detail::requireArrayRange(offset, count, arraySize);
    // The callers multiply the result by 4 to get bytes. The largest count let through is
    // 536870911, which makes 2147483644 bytes; one more would make 2147483648 and overflow the
    // int.
    if (count > INT32_MAX / 4)
    {
        throw ArgumentError("too many values for the scratch buffer: " + std::to_string(count));
    }
    return static_cast<int32_t>(count);
}

// Shared by the shader and program logs. `fetch` is called once with the room in bytes, a place
// for the length and a place for the text, in the order the GL log functions take them.
template <typename Fetch> std::u16string infoLog(Fetch fetch)
{
    // A fresh buffer per call: info logs are read only when shaders are compiled and linked.
    std::vector<char> log(INFO_LOG_SIZE);
    // Starts at 0 so that a query the driver refuses, which writes nothing, ends as an empty log.
    GLsizei length = 0;
    fetch(INFO_LOG_SIZE, &length, log.data());
    const GLsizei n = std::clamp<GLsizei>(length, 0, INFO_LOG_SIZE - 1);
    return fromUtf8(std::string_view(log.data(), static_cast<size_t>(n)));
}

// The common end of the refusal message of glReadPixels, glTexImage2D and glTexSubImage2D. It
// starts with a space because it is joined directly to the buffer's type name.
constexpr const char* IMAGE_KINDS = " with this method. Use ByteBuffer, ShortBuffer, IntBuffer, FloatBuffer "
                                    "or DoubleBuffer instead. Blame TARVIK";

} // namespace

// --- construction and scratch ---

DesktopGL20::DesktopGL20()
{
    // Function addresses are looked up for the current GL context, so create the object after the
    // window's context has been made current.
    GLFunctions::load();
}

// Makes the scratch hold at least `numBytes`; it grows to the requested size and is not shrunk. A
// first request of 64 bytes, one 4x4 matrix, gives room for 16 floats or 16 ints; a later request
// of 16 bytes reuses it, and one of 128 replaces it.
void DesktopGL20::ensureBufferCapacity(int32_t numBytes)
{
    if (!buffer || buffer->capacity() < numBytes)
    {
        // The new block is made before the old views go, so a failed allocation keeps them.
        auto block = std::make_shared<detail::BufferBlock>(static_cast<size_t>(numBytes));
        // The three views are replaced together so that they keep sharing one block. The last one
        // can take over the pointer because nothing after it needs the block.
        buffer.emplace(block, 0, numBytes);
        floatBuffer.emplace(block, 0, numBytes / 4);
        intBuffer.emplace(std::move(block), 0, numBytes / 4);
    }
}

// Copies `count` floats starting at `offset` into the scratch and returns the view set to exactly
// those values. The result is borrowed: use it before the next toFloatBuffer or toIntBuffer call,
// which writes to the same memory. Uploading from it at once is enough, as GL copies uniform
// values during the call.
FloatBuffer& DesktopGL20::toFloatBuffer(std::span<const float> v, int32_t offset, int64_t count)
{
    const int32_t n = scratchCount(v.size(), offset, count);
    ensureBufferCapacity(n * 4);
    // Drops the position and limit left by the last use. The limit set next makes remaining()
    // equal to the number of values, which the matrix uploads divide by the matrix size to get
    // their count.
    floatBuffer->clear();
    floatBuffer->limit(n);
    floatBuffer->put(v, offset, n);
    // The put moved the position to the end; from 0 the address is that of the first value and all
    // n values remain.
    floatBuffer->position(0);
    return *floatBuffer;
}

// The int counterpart of toFloatBuffer, on the same block, so its values overwrite floats prepared
// earlier. The steps and the lifetime of the result are the same.
IntBuffer& DesktopGL20::toIntBuffer(std::span<const int32_t> v, int32_t offset, int64_t count)
{
    const int32_t n = scratchCount(v.size(), offset, count);
    ensureBufferCapacity(n * 4);
    intBuffer->clear();
    intBuffer->limit(n);
    intBuffer->put(v, offset, n);
    intBuffer->position(0);
    return *intBuffer;
}

// --- state and drawing ---

void DesktopGL20::glActiveTexture(int32_t texture)
{
    // GL applies texture binds to the active unit, so the tracker has to hear of each change of
    // unit for its record of bound textures to stay right.
    if (known.setActiveTexture(texture))
    {
        gl().glActiveTexture(glUint(texture));
    }
}

void DesktopGL20::glBlendColor(float red, float green, float blue, float alpha)
{
    gl().glBlendColor(red, green, blue, alpha);
}

void DesktopGL20::glBlendEquation(int32_t mode)
{
    gl().glBlendEquation(glUint(mode));
}

void DesktopGL20::glBlendEquationSeparate(int32_t modeRGB, int32_t modeAlpha)
{
    gl().glBlendEquationSeparate(glUint(modeRGB), glUint(modeAlpha));
}

void DesktopGL20::glBlendFunc(int32_t sfactor, int32_t dfactor)
{
    // Recorded as the four-factor form with the same pair for colour and alpha. glBlendFunc(a, b)
    // and glBlendFuncSeparate(a, b, a, b) therefore share one record, and either can follow the
    // other without confusing it.
    if (known.setBlendFunction(sfactor, dfactor, sfactor, dfactor))
    {
        gl().glBlendFunc(glUint(sfactor), glUint(dfactor));
    }
}

void DesktopGL20::glBlendFuncSeparate(int32_t srcRGB, int32_t dstRGB, int32_t srcAlpha, int32_t dstAlpha)
{
    if (known.setBlendFunction(srcRGB, dstRGB, srcAlpha, dstAlpha))
    {
        gl().glBlendFuncSeparate(glUint(srcRGB), glUint(dstRGB), glUint(srcAlpha), glUint(dstAlpha));
    }
}

void DesktopGL20::glClear(int32_t mask)
{
    gl().glClear(glUint(mask));
}

void DesktopGL20::glClearColor(float red, float green, float blue, float alpha)
{
    gl().glClearColor(red, green, blue, alpha);
}

void DesktopGL20::glClearDepthf(float depth)
{
    // Desktop GL before 4.1 has only the form that takes a double, so the float is widened here;
    // glDepthRangef does the same.
    gl().glClearDepth(depth);
}

void DesktopGL20::glClearStencil(int32_t s)
{
    gl().glClearStencil(s);
}

void DesktopGL20::glColorMask(bool red, bool green, bool blue, bool alpha)
{
    gl().glColorMask(glBool(red), glBool(green), glBool(blue), glBool(alpha));
}

void DesktopGL20::glCullFace(int32_t mode)
{
    gl().glCullFace(glUint(mode));
}

void DesktopGL20::glDepthFunc(int32_t func)
{
    gl().glDepthFunc(glUint(func));
}

void DesktopGL20::glDepthMask(bool flag)
{
    // The mask also decides whether glClear may write depth, so a stale record here would show up
    // in clearing as well as in drawing.
    if (known.setDepthMask(flag))
    {
        gl().glDepthMask(glBool(flag));
    }
}

void DesktopGL20::glDepthRangef(float zNear, float zFar)
{
    gl().glDepthRange(zNear, zFar);
}

void DesktopGL20::glDisable(int32_t cap)
{
    // glEnable updates the same record with true, so the two must keep going through setCapability
    // together; a direct driver call in one would mislead the other.
    if (known.setCapability(cap, false))
    {
        gl().glDisable(glUint(cap));
    }
}

void DesktopGL20::glEnable(int32_t cap)
{
    if (known.setCapability(cap, true))
    {
        gl().glEnable(glUint(cap));
    }
}

void DesktopGL20::glDrawArrays(int32_t mode, int32_t first, int32_t count)
{
    gl().glDrawArrays(glUint(mode), first, count);
}

void DesktopGL20::glDrawElements(int32_t mode, int32_t count, int32_t type, int32_t indices)
{
    // `indices` is a byte offset into the bound element array buffer, widened to pointer size
    // because GL takes it in a pointer argument. To skip 6 short indices, pass 12.
    gl().glDrawElements(glUint(mode), count, glUint(type),
                        reinterpret_cast<const void*>(static_cast<intptr_t>(indices)));
}

// Picks the view of the client memory from both the buffer's class and the index type, because the
// two have to agree on the width of an index. A null buffer fails both casts and ends in the
// refusal, as does a ShortBuffer with byte indices.
void DesktopGL20::glDrawElements(int32_t mode, int32_t count, int32_t type, Buffer* indices)
{
    auto* shorts = dynamic_cast<ShortBuffer*>(indices);
    auto* bytes = dynamic_cast<ByteBuffer*>(indices);
    if (shorts != nullptr && type == GL_UNSIGNED_SHORT)
    {
        drawIndices(mode, count, type, *shorts);
    }
    else if (bytes != nullptr && type == GL_UNSIGNED_SHORT)
    {
        // The short view starts at the byte position and covers the remaining bytes.
        drawIndices(mode, count, type, *bytes->asShortBuffer());
    }
    else if (bytes != nullptr && type == GL_UNSIGNED_BYTE)
    {
        drawIndices(mode, count, type, *bytes);
    }
    else
    {
        detail::refuse("Can't use " + detail::bufferTypeName(indices) +
                       " with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK");
    }
}

void DesktopGL20::glFinish()
{
    gl().glFinish();
}

void DesktopGL20::glFlush()
{
    gl().glFlush();
}

void DesktopGL20::glFrontFace(int32_t mode)
{
    gl().glFrontFace(glUint(mode));
}

int32_t DesktopGL20::glGetError()
{
    // Reading an error also clears it in GL, so a caller that wants it later has to keep the
    // result.
    return static_cast<int32_t>(gl().glGetError());
}

void DesktopGL20::glGetBooleanv(int32_t pname, ByteBuffer& params)
{
    // How many values the driver writes depends on the name and not on the buffer, so the count is
    // looked up and handed over with the query.
    detail::queryInto(params, detail::stateValueCount(pname),
                      [&](uint8_t* values) { gl().glGetBooleanv(glUint(pname), values); });
}

void DesktopGL20::glGetFloatv(int32_t pname, FloatBuffer& params)
{
    detail::queryInto(params, detail::stateValueCount(pname),
                      [&](float* values) { gl().glGetFloatv(glUint(pname), values); });
}

void DesktopGL20::glGetIntegerv(int32_t pname, IntBuffer& params)
{
    // Lists whose length is another state value.
    int32_t lengthName = 0;
    // The length of these lists differs from driver to driver, so no fixed count fits and the
    // driver has to be asked for the length first.
    switch (pname)
    {
    case GL_COMPRESSED_TEXTURE_FORMATS:
        lengthName = GL_NUM_COMPRESSED_TEXTURE_FORMATS;
        break;
    case GL_SHADER_BINARY_FORMATS:
        lengthName = GL_NUM_SHADER_BINARY_FORMATS;
        break;
    case GL30::GL_PROGRAM_BINARY_FORMATS:
        lengthName = GL30::GL_NUM_PROGRAM_BINARY_FORMATS;
        break;
    default:
        break;
    }
    if (lengthName != 0)
    {
        // Stays 0 when the driver does not know the length name, and then nothing is written to
        // `params`.
        GLint length = 0;
        gl().glGetIntegerv(glUint(lengthName), &length);
        // Checked before the list is fetched: with 3 formats and room for 2, the call fails
        // without writing past the buffer.
        detail::requireRemaining(params, length);
        if (length > 0)
        {
            // The driver writes through the raw address, so the values start at the position and
            // the position itself does not move.
            gl().glGetIntegerv(glUint(pname), intsAt(params));
        }
        return;
    }
    detail::queryInto(params, detail::stateValueCount(pname),
                      [&](int32_t* values) { gl().glGetIntegerv(glUint(pname), values); });
}

std::optional<std::u16string> DesktopGL20::glGetString(int32_t name)
{
    const gltypes::GLubyte* text = gl().glGetString(glUint(name));
    // GL answers an unknown name with null; it becomes an absent value, as a string cannot be
    // built from it.
    if (text == nullptr)
    {
        return std::nullopt;
    }
    return fromUtf8(reinterpret_cast<const char*>(text));
}

void DesktopGL20::glHint(int32_t target, int32_t mode)
{
    gl().glHint(glUint(target), glUint(mode));
}

bool DesktopGL20::glIsEnabled(int32_t cap)
{
    // Asks the driver and not the tracker, so the answer holds even for state changed outside this
    // class.
    return gl().glIsEnabled(glUint(cap)) != 0;
}

void DesktopGL20::glLineWidth(float width)
{
    gl().glLineWidth(width);
}

void DesktopGL20::glPixelStorei(int32_t pname, int32_t param)
{
    // The pack and unpack settings made here change the bytes an image needs. Under an alignment
    // of 4 a row of 3 RGB byte pixels takes 12 bytes, and under 1 it takes 9.
    gl().glPixelStorei(glUint(pname), param);
}

void DesktopGL20::glPolygonOffset(float factor, float units)
{
    gl().glPolygonOffset(factor, units);
}

void DesktopGL20::glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                               int32_t type, Buffer* pixels)
{
    if (pixels == nullptr)
    {
        // Into the bound pixel pack buffer, from its start.
        gl().glReadPixels(x, y, width, height, glUint(format), glUint(type), nullptr);
        return;
    }
    // The kind is checked before the size, so that a buffer of the wrong class is reported as such
    // and not as too small.
    if (!detail::isStandardBuffer(*pixels))
    {
        detail::refuse("Can't use " + detail::bufferTypeName(pixels) + IMAGE_KINDS);
    }
    // The driver writes the whole image without knowing where the buffer ends. The size follows
    // the current pack settings, because width times pixel size leaves out the padding between
    // rows.
    detail::requireRemainingBytes(*pixels,
                                  detail::imageBytes(width, height, 1, format, type, detail::packLayout()));
    gl().glReadPixels(x, y, width, height, glUint(format), glUint(type), pixels->positionAddress());
}

void DesktopGL20::glSampleCoverage(float value, bool invert)
{
    gl().glSampleCoverage(value, glBool(invert));
}

void DesktopGL20::glScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    gl().glScissor(x, y, width, height);
}

void DesktopGL20::glStencilFunc(int32_t func, int32_t ref, int32_t mask)
{
    // `ref` stays signed as GL takes it, while `mask` is a bit pattern: -1 arrives as 0xFFFFFFFF
    // and selects every bit.
    gl().glStencilFunc(glUint(func), ref, glUint(mask));
}

void DesktopGL20::glStencilFuncSeparate(int32_t face, int32_t func, int32_t ref, int32_t mask)
{
    gl().glStencilFuncSeparate(glUint(face), glUint(func), ref, glUint(mask));
}

void DesktopGL20::glStencilMask(int32_t mask)
{
    gl().glStencilMask(glUint(mask));
}

void DesktopGL20::glStencilMaskSeparate(int32_t face, int32_t mask)
{
    gl().glStencilMaskSeparate(glUint(face), glUint(mask));
}

void DesktopGL20::glStencilOp(int32_t fail, int32_t zfail, int32_t zpass)
{
    gl().glStencilOp(glUint(fail), glUint(zfail), glUint(zpass));
}

void DesktopGL20::glStencilOpSeparate(int32_t face, int32_t fail, int32_t zfail, int32_t zpass)
{
    gl().glStencilOpSeparate(glUint(face), glUint(fail), glUint(zfail), glUint(zpass));
}

void DesktopGL20::glViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    gl().glViewport(x, y, width, height);
}

// --- buffers, framebuffers and textures ---

void DesktopGL20::glBindBuffer(int32_t target, int32_t buffer_)
{
    // The parameter is written `buffer_` because the member `buffer` is the scratch view.
    if (known.bindBuffer(target, buffer_))
    {
        gl().glBindBuffer(glUint(target), glUint(buffer_));
    }
}

void DesktopGL20::glBindFramebuffer(int32_t target, int32_t framebuffer)
{
    // Framebuffer and renderbuffer binds are not tracked, so each one reaches the driver, a
    // repeated one included.
    gl().glBindFramebuffer(glUint(target), glUint(framebuffer));
}

void DesktopGL20::glBindRenderbuffer(int32_t target, int32_t renderbuffer)
{
    gl().glBindRenderbuffer(glUint(target), glUint(renderbuffer));
}

void DesktopGL20::glBindTexture(int32_t target, int32_t texture)
{
    // GL keeps a separate binding for each texture unit and target. The unit is not passed here;
    // the tracker knows it from glActiveTexture.
    if (known.bindTexture(target, texture))
    {
        gl().glBindTexture(glUint(target), glUint(texture));
    }
}

// `size` counts only when `data` is null, where the store is allocated with undefined contents.
// Otherwise the bytes between position and limit are uploaded: a ShortBuffer at position 2 with
// limit 10 sends 16 bytes, whatever `size` says. Set the limit before the call to send less.
void DesktopGL20::glBufferData(int32_t target, int32_t size, Buffer* data, int32_t usage)
{
    if (data == nullptr)
    {
        gl().glBufferData(glUint(target), size, nullptr, glUint(usage));
    }
    else if (detail::isStandardBuffer(*data))
    {
        gl().glBufferData(glUint(target), detail::remainingBytes(*data), data->positionAddress(),
                          glUint(usage));
    }
}

void DesktopGL20::glBufferSubData(int32_t target, int32_t offset, int32_t size, Buffer* data)
{
    // The buffer's remaining bytes decide the length, as in glBufferData; `offset` is in bytes of
    // the GL buffer.
    static_cast<void>(size);
    if (data == nullptr)
    {
        detail::refuse("Using null for the data not possible, blame TARVIK");
    }
    if (detail::isStandardBuffer(*data))
    {
        gl().glBufferSubData(glUint(target), offset, detail::remainingBytes(*data), data->positionAddress());
    }
}

int32_t DesktopGL20::glCheckFramebufferStatus(int32_t target)
{
    return static_cast<int32_t>(gl().glCheckFramebufferStatus(glUint(target)));
}

void DesktopGL20::glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                         int32_t height, int32_t border, int32_t imageSize, Buffer* data)
{
    if (data == nullptr)
    {
        // Allocates the level; GL reads no client memory.
        gl().glCompressedTexImage2D(glUint(target), level, glUint(internalformat), width, height, border,
                                    imageSize, nullptr);
        return;
    }
    // Compressed data is a run of bytes with no element type, so only a byte buffer is accepted.
    auto* bytes = dynamic_cast<ByteBuffer*>(data);
    if (bytes == nullptr)
    {
        detail::refuse("Can't use " + detail::bufferTypeName(data) +
                       " with this method. Use ByteBuffer instead.");
    }
    // Here the length comes from the buffer and `imageSize` is not read. The limit must therefore
    // end exactly at the data of this level, since GL refuses a length that does not match the
    // size and format.
    gl().glCompressedTexImage2D(glUint(target), level, glUint(internalformat), width, height, border,
                                bytes->remaining(), bytes->positionAddress());
}

void DesktopGL20::glCompressedTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                            int32_t width, int32_t height, int32_t format, int32_t imageSize,
                                            Buffer* data)
{
    // With a pixel unpack buffer bound, the null address means offset 0 in that buffer.
    // `imageSize` is then the only length there is, so it is passed on.
    if (data == nullptr)
    {
        gl().glCompressedTexSubImage2D(glUint(target), level, xoffset, yoffset, width, height, glUint(format),
                                       imageSize, nullptr);
        return;
    }
    auto* bytes = dynamic_cast<ByteBuffer*>(data);
    if (bytes == nullptr)
    {
        detail::refuse("Can't use " + detail::bufferTypeName(data) +
                       " with this method. Use ByteBuffer instead.");
    }
    gl().glCompressedTexSubImage2D(glUint(target), level, xoffset, yoffset, width, height, glUint(format),
                                   bytes->remaining(), bytes->positionAddress());
}

void DesktopGL20::glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x,
                                   int32_t y, int32_t width, int32_t height, int32_t border)
{
    gl().glCopyTexImage2D(glUint(target), level, glUint(internalformat), x, y, width, height, border);
}

void DesktopGL20::glCopyTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                      int32_t x, int32_t y, int32_t width, int32_t height)
{
    gl().glCopyTexSubImage2D(glUint(target), level, xoffset, yoffset, x, y, width, height);
}

void DesktopGL20::glDeleteBuffer(int32_t buffer_)
{
    detail::deleteName(gl().glDeleteBuffers, buffer_);
    // Has to follow each delete: GL drops the binding and may give the same number to a new
    // buffer, and the record must not claim that the new one is already bound.
    known.forgetBuffers(std::span<const int32_t>(&buffer_, 1));
}

void DesktopGL20::glDeleteBuffers(int32_t, IntBuffer& buffers)
{
    detail::eachName(gl().glDeleteBuffers, buffers);
    // Reads the names again after the driver call, so it relies on eachName leaving the buffer's
    // position and limit as they were.
    known.forgetBuffers(namesOf(buffers));
}

void DesktopGL20::glDeleteFramebuffer(int32_t framebuffer)
{
    // Needs no call on the tracker, because framebuffer binds are not recorded.
    detail::deleteName(gl().glDeleteFramebuffers, framebuffer);
}

void DesktopGL20::glDeleteFramebuffers(int32_t, IntBuffer& framebuffers)
{
    detail::eachName(gl().glDeleteFramebuffers, framebuffers);
}

void DesktopGL20::glDeleteRenderbuffer(int32_t renderbuffer)
{
    detail::deleteName(gl().glDeleteRenderbuffers, renderbuffer);
}

void DesktopGL20::glDeleteRenderbuffers(int32_t, IntBuffer& renderbuffers)
{
    detail::eachName(gl().glDeleteRenderbuffers, renderbuffers);
}

void DesktopGL20::glDeleteTexture(int32_t texture)
{
    detail::deleteName(gl().glDeleteTextures, texture);
    // GL may hand the number out again. If texture 5 is deleted and the next one is also 5, a
    // record still showing 5 as bound would suppress the bind, and drawing would go on with no
    // texture there.
    known.forgetTextures(std::span<const int32_t>(&texture, 1));
}

void DesktopGL20::glDeleteTextures(int32_t, IntBuffer& textures)
{
    detail::eachName(gl().glDeleteTextures, textures);
    known.forgetTextures(namesOf(textures));
}

void DesktopGL20::glFramebufferRenderbuffer(int32_t target, int32_t attachment, int32_t renderbuffertarget,
                                            int32_t renderbuffer)
{
    gl().glFramebufferRenderbuffer(glUint(target), glUint(attachment), glUint(renderbuffertarget),
                                   glUint(renderbuffer));
}

void DesktopGL20::glFramebufferTexture2D(int32_t target, int32_t attachment, int32_t textarget,
                                         int32_t texture, int32_t level)
{
    gl().glFramebufferTexture2D(glUint(target), glUint(attachment), glUint(textarget), glUint(texture),
                                level);
}

int32_t DesktopGL20::glGenBuffer()
{
    return detail::generateName(gl().glGenBuffers);
}

// The count argument has no name because it is not read; the names between the buffer's position
// and limit are the ones concerned. The other calls here that generate or delete several names
// work the same way.
void DesktopGL20::glGenBuffers(int32_t, IntBuffer& buffers)
{
    detail::eachName(gl().glGenBuffers, buffers);
}

void DesktopGL20::glGenerateMipmap(int32_t target)
{
    // Uses the EXT name from the framebuffer extension, which contexts below GL 3.0 offer, while
    // the other framebuffer calls here use the core names.
    gl().glGenerateMipmapEXT(glUint(target));
}

int32_t DesktopGL20::glGenFramebuffer()
{
    return detail::generateName(gl().glGenFramebuffers);
}

void DesktopGL20::glGenFramebuffers(int32_t, IntBuffer& framebuffers)
{
    detail::eachName(gl().glGenFramebuffers, framebuffers);
}

int32_t DesktopGL20::glGenRenderbuffer()
{
    return detail::generateName(gl().glGenRenderbuffers);
}

void DesktopGL20::glGenRenderbuffers(int32_t, IntBuffer& renderbuffers)
{
    detail::eachName(gl().glGenRenderbuffers, renderbuffers);
}

int32_t DesktopGL20::glGenTexture()
{
    return detail::generateName(gl().glGenTextures);
}

void DesktopGL20::glGenTextures(int32_t, IntBuffer& textures)
{
    detail::eachName(gl().glGenTextures, textures);
}

void DesktopGL20::glGetBufferParameteriv(int32_t target, int32_t pname, IntBuffer& params)
{
    detail::queryInto(params, 1,
                      [&](int32_t* values)
                      { gl().glGetBufferParameteriv(glUint(target), glUint(pname), values); });
}

void DesktopGL20::glGetFramebufferAttachmentParameteriv(int32_t target, int32_t attachment, int32_t pname,
                                                        IntBuffer& params)
{
    detail::queryInto(params, 1,
                      [&](int32_t* values) {
                          gl().glGetFramebufferAttachmentParameteriv(glUint(target), glUint(attachment),
                                                                     glUint(pname), values);
                      });
}

void DesktopGL20::glGetRenderbufferParameteriv(int32_t target, int32_t pname, IntBuffer& params)
{
    detail::queryInto(params, 1,
                      [&](int32_t* values)
                      { gl().glGetRenderbufferParameteriv(glUint(target), glUint(pname), values); });
}

void DesktopGL20::glGetTexParameterfv(int32_t target, int32_t pname, FloatBuffer& params)
{
    // A filter is one value but a border colour is four, so the count has to come from the name.
    detail::queryInto(params, detail::texParameterValueCount(pname),
                      [&](float* values)
                      { gl().glGetTexParameterfv(glUint(target), glUint(pname), values); });
}

void DesktopGL20::glGetTexParameteriv(int32_t target, int32_t pname, IntBuffer& params)
{
    detail::queryInto(params, detail::texParameterValueCount(pname),
                      [&](int32_t* values)
                      { gl().glGetTexParameteriv(glUint(target), glUint(pname), values); });
}

bool DesktopGL20::glIsBuffer(int32_t buffer_)
{
    // GL counts a generated name as a buffer only after its first bind, so the answer is false
    // straight after glGenBuffer.
    return gl().glIsBuffer(glUint(buffer_)) != 0;
}

bool DesktopGL20::glIsFramebuffer(int32_t framebuffer)
{
    return gl().glIsFramebuffer(glUint(framebuffer)) != 0;
}

bool DesktopGL20::glIsRenderbuffer(int32_t renderbuffer)
{
    return gl().glIsRenderbuffer(glUint(renderbuffer)) != 0;
}

bool DesktopGL20::glIsTexture(int32_t texture)
{
    return gl().glIsTexture(glUint(texture)) != 0;
}

void DesktopGL20::glRenderbufferStorage(int32_t target, int32_t internalformat, int32_t width, int32_t height)
{
    gl().glRenderbufferStorage(glUint(target), glUint(internalformat), width, height);
}

void DesktopGL20::glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                               int32_t height, int32_t border, int32_t format, int32_t type, Buffer* pixels)
{
    // Without a bound pixel unpack buffer this allocates the level and leaves its contents
    // undefined, the usual way to prepare a texture for rendering into or for later updates. With
    // one bound, the image is read from its start.
    if (pixels == nullptr)
    {
        gl().glTexImage2D(glUint(target), level, internalformat, width, height, border, glUint(format),
                          glUint(type), nullptr);
        return;
    }
    if (!detail::isStandardBuffer(*pixels))
    {
        detail::refuse("Can't use " + detail::bufferTypeName(pixels) + IMAGE_KINDS);
    }
    // The driver reads as many bytes as size, format, type and the unpack settings call for. A 2x2
    // image of RGBA bytes needs 16; a buffer with fewer remaining is refused here, before the
    // driver could read past its end.
    detail::requireRemainingBytes(
        *pixels, detail::imageBytes(width, height, 1, format, type, detail::unpackLayout(false)));
    gl().glTexImage2D(glUint(target), level, internalformat, width, height, border, glUint(format),
                      glUint(type), pixels->positionAddress());
}

void DesktopGL20::glTexParameterf(int32_t target, int32_t pname, float param)
{
    gl().glTexParameterf(glUint(target), glUint(pname), param);
}

void DesktopGL20::glTexParameterfv(int32_t target, int32_t pname, FloatBuffer& params)
{
    // The driver reads the number of values the name calls for, so a border colour needs four
    // remaining floats.
    detail::requireRemaining(params, detail::texParameterValueCount(pname));
    gl().glTexParameterfv(glUint(target), glUint(pname), floatsAt(params));
}

void DesktopGL20::glTexParameteri(int32_t target, int32_t pname, int32_t param)
{
    gl().glTexParameteri(glUint(target), glUint(pname), param);
}

void DesktopGL20::glTexParameteriv(int32_t target, int32_t pname, IntBuffer& params)
{
    detail::requireRemaining(params, detail::texParameterValueCount(pname));
    gl().glTexParameteriv(glUint(target), glUint(pname), intsAt(params));
}

void DesktopGL20::glTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                  int32_t width, int32_t height, int32_t format, int32_t type, Buffer* pixels)
{
    if (pixels == nullptr)
    {
        // From the bound pixel unpack buffer, from its start.
        gl().glTexSubImage2D(glUint(target), level, xoffset, yoffset, width, height, glUint(format),
                             glUint(type), nullptr);
        return;
    }
    if (!detail::isStandardBuffer(*pixels))
    {
        detail::refuse("Can't use " + detail::bufferTypeName(pixels) + IMAGE_KINDS);
    }
    // Sized by the updated region and not by the texture: a 16x16 region of RGBA bytes needs 1024
    // bytes, however large the level is.
    detail::requireRemainingBytes(
        *pixels, detail::imageBytes(width, height, 1, format, type, detail::unpackLayout(false)));
    gl().glTexSubImage2D(glUint(target), level, xoffset, yoffset, width, height, glUint(format), glUint(type),
                         pixels->positionAddress());
}

// --- shaders and programs ---

void DesktopGL20::glAttachShader(int32_t program, int32_t shader)
{
    gl().glAttachShader(glUint(program), glUint(shader));
}

void DesktopGL20::glBindAttribLocation(int32_t program, int32_t index, std::u16string_view name)
{
    // Kept in a local so that the characters outlive the driver call. The location takes effect at
    // the next glLinkProgram, so bind before linking.
    const std::string ascii = detail::toAscii(name);
    gl().glBindAttribLocation(glUint(program), glUint(index), ascii.c_str());
}

void DesktopGL20::glCompileShader(int32_t shader)
{
    gl().glCompileShader(glUint(shader));
}

int32_t DesktopGL20::glCreateProgram()
{
    return static_cast<int32_t>(gl().glCreateProgram());
}

int32_t DesktopGL20::glCreateShader(int32_t type)
{
    return static_cast<int32_t>(gl().glCreateShader(glUint(type)));
}

void DesktopGL20::glDeleteProgram(int32_t program)
{
    gl().glDeleteProgram(glUint(program));
    // GL keeps a program that is in use until another replaces it, but its number must not stay on
    // record: a later program could get the same one, and its glUseProgram would then be skipped.
    known.forgetProgram(program);
}

void DesktopGL20::glDeleteShader(int32_t shader)
{
    gl().glDeleteShader(glUint(shader));
}

void DesktopGL20::glDetachShader(int32_t program, int32_t shader)
{
    gl().glDetachShader(glUint(program), glUint(shader));
}

std::u16string DesktopGL20::glGetActiveAttrib(int32_t program, int32_t index, IntBuffer& size,
                                              IntBuffer& type)
{
    // Both buffers are checked before the query, so a failure leaves the two of them unchanged.
    detail::requireRemaining(size, 1);
    detail::requireRemaining(type, 1);
    char name[ACTIVE_NAME_SIZE] = {};
    GLsizei length = 0;
    // The locals start with the caller's values. If the driver refuses the index it writes
    // nothing, the same values are put back below, and the name comes back empty.
    GLint attribSize = size.get(size.position());
    GLenum attribType = static_cast<GLenum>(type.get(type.position()));
    gl().glGetActiveAttrib(glUint(program), glUint(index), ACTIVE_NAME_SIZE, &length, &attribSize,
                           &attribType, name);
    // Written at an index and not in sequence, so the position stays and the same buffers can
    // serve the next index of a loop.
    size.put(size.position(), attribSize);
    type.put(type.position(), static_cast<int32_t>(attribType));
    return activeName(name, length);
}

// Works like glGetActiveAttrib, with the old values kept on a refused query. For an array the
// driver reports a name ending in "[0]" and the number of elements as the size, so look for that
// suffix when matching names.
std::u16string DesktopGL20::glGetActiveUniform(int32_t program, int32_t index, IntBuffer& size,
                                               IntBuffer& type)
{
    detail::requireRemaining(size, 1);
    detail::requireRemaining(type, 1);
    char name[ACTIVE_NAME_SIZE] = {};
    GLsizei length = 0;
    GLint uniformSize = size.get(size.position());
    GLenum uniformType = static_cast<GLenum>(type.get(type.position()));
    gl().glGetActiveUniform(glUint(program), glUint(index), ACTIVE_NAME_SIZE, &length, &uniformSize,
                            &uniformType, name);
    size.put(size.position(), uniformSize);
    type.put(type.position(), static_cast<int32_t>(uniformType));
    return activeName(name, length);
}

void DesktopGL20::glGetAttachedShaders(int32_t program, int32_t maxcount, IntBuffer* count,
                                       IntBuffer& shaders)
{
    // Checked before the driver writes to `shaders`, so that a full `count` buffer fails with
    // nothing changed.
    if (count != nullptr)
    {
        detail::requireRemaining(*count, 1);
    }
    // The smaller of what the caller wants and what fits: a `maxcount` of 10 with room for 2 asks
    // for 2. `written` tells how many names really came back, which may be fewer.
    const int32_t room = std::min(maxcount, shaders.remaining());
    GLsizei written = 0;
    gl().glGetAttachedShaders(glUint(program), room, &written, namesAt(shaders));
    if (count != nullptr)
    {
        count->put(count->position(), written);
    }
}

int32_t DesktopGL20::glGetAttribLocation(int32_t program, std::u16string_view name)
{
    const std::string ascii = detail::toAscii(name);
    // The result is -1 when the linked program has no active attribute of this name, which
    // includes one the GLSL compiler removed as unused.
    return gl().glGetAttribLocation(glUint(program), ascii.c_str());
}

void DesktopGL20::glGetProgramiv(int32_t program, int32_t pname, IntBuffer& params)
{
    // A link status is one value, while a compute work group size is three, so the room needed
    // depends on the name.
    detail::queryInto(params, detail::programValueCount(pname),
                      [&](int32_t* values) { gl().glGetProgramiv(glUint(program), glUint(pname), values); });
}

std::u16string DesktopGL20::glGetProgramInfoLog(int32_t program)
{
    return infoLog([&](GLsizei size, GLsizei* length, GLchar* log)
                   { gl().glGetProgramInfoLog(glUint(program), size, length, log); });
}

void DesktopGL20::glGetShaderiv(int32_t shader, int32_t pname, IntBuffer& params)
{
    detail::queryInto(params, 1,
                      [&](int32_t* values) { gl().glGetShaderiv(glUint(shader), glUint(pname), values); });
}

std::u16string DesktopGL20::glGetShaderInfoLog(int32_t shader)
{
    return infoLog([&](GLsizei size, GLsizei* length, GLchar* log)
                   { gl().glGetShaderInfoLog(glUint(shader), size, length, log); });
}

void DesktopGL20::glGetShaderPrecisionFormat(int32_t shadertype, int32_t precisiontype, IntBuffer& range,
                                             IntBuffer& precision)
{
    detail::requireRemaining(range, 2);
    detail::requireRemaining(precision, 1);
    // As in glGetActiveAttrib, the locals start with the caller's values so that a refused query
    // changes nothing. The range takes two places, the low end first and the high end after it.
    GLint rangeValues[2] = {range.get(range.position()), range.get(range.position() + 1)};
    GLint precisionValue = precision.get(precision.position());
    gl().glGetShaderPrecisionFormat(glUint(shadertype), glUint(precisiontype), rangeValues, &precisionValue);
    range.put(range.position(), rangeValues[0]);
    range.put(range.position() + 1, rangeValues[1]);
    precision.put(precision.position(), precisionValue);
}

bool DesktopGL20::glIsProgram(int32_t program)
{
    return gl().glIsProgram(glUint(program)) != 0;
}

bool DesktopGL20::glIsShader(int32_t shader)
{
    return gl().glIsShader(glUint(shader)) != 0;
}

void DesktopGL20::glLinkProgram(int32_t program)
{
    gl().glLinkProgram(glUint(program));
    // Linking sets the program's uniforms back to zero and may move their locations. With the old
    // records kept, setting a sampler to 1 again after a relink could be skipped, and it would
    // stay at 0.
    known.forgetUniformsOf(program);
}

void DesktopGL20::glReleaseShaderCompiler()
{
    // Only a hint: drivers before GL 4.1 have no such function, and then there is nothing to do.
    if (GLFunctions::isAvailable(GLFunctionId::glReleaseShaderCompiler))
    {
        gl().glReleaseShaderCompiler();
    }
}

void DesktopGL20::glShaderBinary(int32_t n, IntBuffer& shaders, int32_t binaryformat, Buffer* binary,
                                 int32_t length)
{
    static_cast<void>(n);
    // A length of 0 needs no data, so `binary` may be null then. With a positive length, a null
    // buffer is reported like one with 0 bytes remaining.
    if (length > 0)
    {
        if (binary == nullptr)
        {
            detail::throwIndexError("bytes", length, ">", "remaining bytes", 0);
        }
        detail::requireRemainingBytes(*binary, length);
    }
    // The number of shaders is what remains in `shaders`; the argument `n` is not read.
    gl().glShaderBinary(shaders.remaining(), namesAt(shaders), glUint(binaryformat),
                        binary != nullptr ? binary->positionAddress() : nullptr, length);
}

void DesktopGL20::glShaderSource(int32_t shader, std::u16string_view string)
{
    const std::string source = toUtf8(string);
    // GL takes the length as a 32-bit int. The test is on UTF-8 bytes, which can be more than the
    // characters given: an "é" in a comment counts as 2.
    if (source.size() > static_cast<size_t>(INT32_MAX))
    {
        throw ArgumentError("shader source too long: " + std::to_string(source.size()) + " bytes");
    }
    const GLchar* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    // With the length passed along, GL does not look for a terminating zero and takes exactly
    // these bytes.
    gl().glShaderSource(glUint(shader), 1, &text, &length);
}

void DesktopGL20::glUseProgram(int32_t program)
{
    // glUniform calls act on the program in use and carry only a location, so the tracker depends
    // on this call to know which program its uniform records belong to.
    if (known.setProgram(program))
    {
        gl().glUseProgram(glUint(program));
    }
}

void DesktopGL20::glValidateProgram(int32_t program)
{
    gl().glValidateProgram(glUint(program));
}

// --- uniforms and attributes ---

void DesktopGL20::glGetUniformfv(int32_t program, int32_t location, FloatBuffer& params)
{
    // A query by location does not say how many values the uniform has, so the count comes from
    // the room in the buffer, held between 1 and 16, the size of a 4x4 matrix. Remaining 3 gives
    // 3, 20 gives 16, and 0 gives 1.
    detail::queryInto(params, std::clamp(params.remaining(), 1, 16),
                      [&](float* values) { gl().glGetUniformfv(glUint(program), location, values); });
}

void DesktopGL20::glGetUniformiv(int32_t program, int32_t location, IntBuffer& params)
{
    detail::queryInto(params, std::clamp(params.remaining(), 1, 16),
                      [&](int32_t* values) { gl().glGetUniformiv(glUint(program), location, values); });
}

int32_t DesktopGL20::glGetUniformLocation(int32_t program, std::u16string_view name)
{
    const std::string ascii = detail::toAscii(name);
    // The result is -1 for a name that is not an active uniform. GL ignores uniform uploads to -1,
    // so a misspelt name shows up only as a value that has no effect.
    return gl().glGetUniformLocation(glUint(program), ascii.c_str());
}

void DesktopGL20::glGetVertexAttribfv(int32_t index, int32_t pname, FloatBuffer& params)
{
    // The current value of an attribute is four numbers, while names such as its stride give one.
    detail::queryInto(params, detail::vertexAttribValueCount(pname),
                      [&](float* values) { gl().glGetVertexAttribfv(glUint(index), glUint(pname), values); });
}

void DesktopGL20::glGetVertexAttribiv(int32_t index, int32_t pname, IntBuffer& params)
{
    detail::queryInto(params, detail::vertexAttribValueCount(pname),
                      [&](int32_t* values)
                      { gl().glGetVertexAttribiv(glUint(index), glUint(pname), values); });
}

void DesktopGL20::glGetVertexAttribPointerv(int32_t index, int32_t pname, Buffer* pointer)
{
    static_cast<void>(index);
    static_cast<void>(pname);
    static_cast<void>(pointer);
    // Thrown on every call: GL would return a bare address, from which the caller's buffer object
    // cannot be found again.
    throw UnsupportedOperationError(
        "glGetVertexAttribPointerv is not supported: GL pointers are not buffers");
}

// Makes two methods for each name: one uploads straight from the caller's buffer, the other copies
// a span through the scratch first. `size` is the values per item, so glUniform3fv with count 2
// reads 6. The product is taken in 64 bits so that scratchCount can judge it before it wraps. The
// record is forgotten after the checks and before the upload: these values are not compared, and
// an old record could make a later glUniform1i at this location be skipped.
#define ZID_UNIFORM_VECTOR(name, Element, BufferType, size, toBuffer, at)                                    \
    void DesktopGL20::name(int32_t location, int32_t count, BufferType& v)                                   \
    {                                                                                                        \
        detail::requireItems(v, count, size);                                                                \
        known.forgetUniform(location);                                                                       \
        gl().name(location, count, at(v));                                                                   \
    }                                                                                                        \
    void DesktopGL20::name(int32_t location, int32_t count, std::span<const Element> v, int32_t offset)      \
    {                                                                                                        \
        BufferType& values = toBuffer(v, offset, static_cast<int64_t>(count) * size);                        \
        known.forgetUniform(location);                                                                       \
        gl().name(location, count, at(values));                                                              \
    }

// The element type, buffer class, scratch function and address function in a row have to belong
// together, and the size must match the digit in the name. With glUniform2fv, count 3 and offset
// 4, the span form uploads elements 4 to 9.
ZID_UNIFORM_VECTOR(glUniform1fv, float, FloatBuffer, 1, toFloatBuffer, floatsAt)
ZID_UNIFORM_VECTOR(glUniform2fv, float, FloatBuffer, 2, toFloatBuffer, floatsAt)
ZID_UNIFORM_VECTOR(glUniform3fv, float, FloatBuffer, 3, toFloatBuffer, floatsAt)
ZID_UNIFORM_VECTOR(glUniform4fv, float, FloatBuffer, 4, toFloatBuffer, floatsAt)
ZID_UNIFORM_VECTOR(glUniform1iv, int32_t, IntBuffer, 1, toIntBuffer, intsAt)
ZID_UNIFORM_VECTOR(glUniform2iv, int32_t, IntBuffer, 2, toIntBuffer, intsAt)
ZID_UNIFORM_VECTOR(glUniform3iv, int32_t, IntBuffer, 3, toIntBuffer, intsAt)
ZID_UNIFORM_VECTOR(glUniform4iv, int32_t, IntBuffer, 4, toIntBuffer, intsAt)
#undef ZID_UNIFORM_VECTOR

#define ZID_UNIFORM_MATRIX(name, size)                                                                       \
    void DesktopGL20::name(int32_t location, int32_t count, bool transpose, FloatBuffer& value)              \
    {                                                                                                        \
        detail::requireItems(value, count, size);                                                            \
        gl().name(location, count, glBool(transpose), floatsAt(value));                                      \
    }                                                                                                        \
    void DesktopGL20::name(int32_t location, int32_t count, bool transpose, std::span<const float> value,    \
                           int32_t offset)                                                                   \
    {                                                                                                        \
        FloatBuffer& values = toFloatBuffer(value, offset, static_cast<int64_t>(count) * size);              \
        gl().name(location, values.remaining() / size, glBool(transpose), floatsAt(values));                 \
    }

ZID_UNIFORM_MATRIX(glUniformMatrix2fv, 4)
ZID_UNIFORM_MATRIX(glUniformMatrix3fv, 9)
#undef ZID_UNIFORM_MATRIX

void DesktopGL20::glUniformMatrix4fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value)
{
    // uniformMatrix4 reads raw floats and relies on this check: count 2 needs 32 remaining.
    detail::requireItems(value, count, 16);
    uniformMatrix4(location, count, transpose, floatsAt(value));
}

void DesktopGL20::glUniformMatrix4fv(int32_t location, int32_t count, bool transpose,
                                     std::span<const float> value, int32_t offset)
{
    FloatBuffer& values = toFloatBuffer(value, offset, static_cast<int64_t>(count) * 16);
    // The scratch holds exactly count * 16 floats, so the division gives the count back.
    uniformMatrix4(location, values.remaining() / 16, transpose, floatsAt(values));
}

// Where both glUniformMatrix4fv forms meet. Only a single matrix that is not transposed is
// compared with the recorded one. Precondition: `values` points to count * 16 readable floats.
void DesktopGL20::uniformMatrix4(int32_t location, int32_t count, bool transpose, const float* values)
{
    if (count == 1 && !transpose)
    {
        // The fixed span of 16 is covered because count is 1 here and both callers have checked
        // for 16 floats per matrix.
        if (!known.setUniformMatrix4(location, std::span<const float, 16>(values, 16)))
        {
            return;
        }
    }
    else
    {
        // Several matrices or a transposed one are not recorded. The old record must go, or a
        // later single upload equal to it would be skipped and leave the values sent here in
        // place.
        known.forgetUniform(location);
    }
    gl().glUniformMatrix4fv(location, count, glBool(transpose), values);
}

void DesktopGL20::glUniform1f(int32_t location, float x)
{
    // Not compared with an earlier value, unlike glUniform1i, so every call reaches the driver.
    gl().glUniform1f(location, x);
}

void DesktopGL20::glUniform1i(int32_t location, int32_t x)
{
    // Suits sampler units, which are often set to the same number draw after draw; the repeats end
    // here when the tracker returns false.
    if (known.setUniformInt(location, x))
    {
        gl().glUniform1i(location, x);
    }
}

void DesktopGL20::glUniform2f(int32_t location, float x, float y)
{
    gl().glUniform2f(location, x, y);
}

void DesktopGL20::glUniform2i(int32_t location, int32_t x, int32_t y)
{
    gl().glUniform2i(location, x, y);
}

void DesktopGL20::glUniform3f(int32_t location, float x, float y, float z)
{
    gl().glUniform3f(location, x, y, z);
}

void DesktopGL20::glUniform3i(int32_t location, int32_t x, int32_t y, int32_t z)
{
    gl().glUniform3i(location, x, y, z);
}

void DesktopGL20::glUniform4f(int32_t location, float x, float y, float z, float w)
{
    gl().glUniform4f(location, x, y, z, w);
}

void DesktopGL20::glUniform4i(int32_t location, int32_t x, int32_t y, int32_t z, int32_t w)
{
    gl().glUniform4i(location, x, y, z, w);
}

void DesktopGL20::glDisableVertexAttribArray(int32_t index)
{
    gl().glDisableVertexAttribArray(glUint(index));
}

void DesktopGL20::glEnableVertexAttribArray(int32_t index)
{
    // An enabled array is read by each draw that follows. Disable it before its buffer or memory
    // goes away, or a draw may read from a stale address.
    gl().glEnableVertexAttribArray(glUint(index));
}

void DesktopGL20::glVertexAttrib1f(int32_t indx, float x)
{
    // Sets the constant used while the array of this index is disabled. GL fills the components
    // not given with 0, 0 and 1, so x alone means (x, 0, 0, 1).
    gl().glVertexAttrib1f(glUint(indx), x);
}

void DesktopGL20::glVertexAttrib2f(int32_t indx, float x, float y)
{
    gl().glVertexAttrib2f(glUint(indx), x, y);
}

void DesktopGL20::glVertexAttrib3f(int32_t indx, float x, float y, float z)
{
    gl().glVertexAttrib3f(glUint(indx), x, y, z);
}

void DesktopGL20::glVertexAttrib4f(int32_t indx, float x, float y, float z, float w)
{
    gl().glVertexAttrib4f(glUint(indx), x, y, z, w);
}

// Checks for `size` floats and passes the address of the first. With glVertexAttrib3fv and a
// buffer at position 2, the floats at 2, 3 and 4 are read, so the limit must be at least 5; the
// position does not move.
#define ZID_VERTEX_ATTRIB_VECTOR(name, size)                                                                 \
    void DesktopGL20::name(int32_t indx, FloatBuffer& values)                                                \
    {                                                                                                        \
        detail::requireRemaining(values, size);                                                              \
        gl().name(glUint(indx), floatsAt(values));                                                           \
    }

ZID_VERTEX_ATTRIB_VECTOR(glVertexAttrib1fv, 1)
ZID_VERTEX_ATTRIB_VECTOR(glVertexAttrib2fv, 2)
ZID_VERTEX_ATTRIB_VECTOR(glVertexAttrib3fv, 3)
ZID_VERTEX_ATTRIB_VECTOR(glVertexAttrib4fv, 4)
#undef ZID_VERTEX_ATTRIB_VECTOR

void DesktopGL20::glVertexAttribPointer(int32_t indx, int32_t size, int32_t type, bool normalized,
                                        int32_t stride, int32_t ptr)
{
    // `ptr` is a byte offset into the array buffer bound at this moment. For a vertex of three
    // position floats followed by a colour, the colour starts at 12. The stride is in bytes too,
    // and 0 means tightly packed.
    gl().glVertexAttribPointer(glUint(indx), size, glUint(type), glBool(normalized), stride,
                               reinterpret_cast<const void*>(static_cast<intptr_t>(ptr)));
}

// Points GL at client memory, which it reads when a draw comes and not during this call. The
// buffer must stay alive and unmoved until then, with its contents in place. Its room is not
// checked here, because the number of vertices is known only at the draw.
void DesktopGL20::glVertexAttribPointer(int32_t indx, int32_t size, int32_t type, bool normalized,
                                        int32_t stride, Buffer* ptr)
{
    // A null `ptr` fails both casts and is refused in the last branch, so it is not dereferenced
    // at the end.
    if (dynamic_cast<ByteBuffer*>(ptr) != nullptr)
    {
        // Bytes, shorts or floats, all read from the byte buffer's position.
        if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT &&
            type != GL_FLOAT)
        {
            detail::refuse(
                "Can't use " + detail::bufferTypeName(ptr) + " with type " + std::to_string(type) +
                " with this method. Use ByteBuffer and one of GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, "
                "GL_UNSIGNED_SHORT or GL_FLOAT for type. Blame TARVIK");
        }
    }
    else if (dynamic_cast<FloatBuffer*>(ptr) != nullptr)
    {
        // The buffer's memory holds floats, so any other type would make GL misread it.
        if (type != GL_FLOAT)
        {
            detail::refuse("Can't use " + detail::bufferTypeName(ptr) + " with type " + std::to_string(type) +
                           " with this method.");
        }
    }
    else
    {
        detail::refuse("Can't use " + detail::bufferTypeName(ptr) +
                       " with this method. Use ByteBuffer instead. Blame TARVIK");
    }
    // Needs array buffer 0 bound; otherwise GL takes the address as an offset into the bound
    // buffer.
    gl().glVertexAttribPointer(glUint(indx), size, glUint(type), glBool(normalized), stride,
                               ptr->positionAddress());
}

} // namespace zid
