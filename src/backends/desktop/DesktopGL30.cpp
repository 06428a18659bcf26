/*
 * Forwards OpenGL ES 3.0 style calls to the desktop GL functions reached through gl(). Arguments
 * arrive as signed 32-bit integers and buffer objects, and are turned into the unsigned values and
 * raw pointers that GL expects. GL cannot see how long a buffer is, so calls that pass one either
 * check its size first, take the element count from it, or hand it to a detail helper that does
 * the call. Apart from the bindings and objects GL itself holds, no state is kept between calls,
 * so the usual GL order applies: bind, begin or map first, then use, then end or unmap.
 */
#include "backends/desktop/DesktopGL30.hpp"

#include "backends/desktop/DesktopGLSupport.hpp"
#include "utils/Buffers.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <string>

namespace zid
{

using detail::floatsAt;
using detail::gl;
using detail::glBool;
using detail::glUint;
using detail::intsAt;
using detail::namesAt;
using detail::PositionAndLimitGuard;
using GLuint = gltypes::GLuint;
using GLint = gltypes::GLint;
using GLsizei = gltypes::GLsizei;

namespace
{

// GL takes a byte offset into the bound buffer object through a pointer parameter. Widening to
// intptr_t first keeps the integer the same width as a pointer, so offset 12 becomes the address
// value 12 and offset 0 becomes a null pointer. The result must not be dereferenced here.
const void* byteOffset(int32_t offset)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
}

// A colour buffer takes four values, GL_DEPTH and GL_STENCIL one.
int32_t clearValueCount(int32_t buffer)
{
    // Anything other than GL_COLOR falls through to one value, including enums that GL itself will
    // reject.
    return buffer == GL30::GL_COLOR ? 4 : 1;
}

// Draws count indices starting at the buffer's position. The limit is narrowed to the end of the
// range first: position 6 with count 12 gives limit 18. Only the address reaches GL, so setting
// the limit is the one place where count meets the buffer's own bounds.
void drawRange(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type, Buffer& indices)
{
    // Must be constructed before the limit is changed, so that it sees the caller's position and
    // limit.
    PositionAndLimitGuard guard(indices);
    // The sum is done in 64 bits because position plus count can overflow an int32_t: 2147483000 +
    // 1000 is 2147484000, which is then cut to INT32_MAX (2147483647) instead of wrapping to a
    // negative limit.
    const int64_t last = static_cast<int64_t>(indices.position()) + count;
    indices.limit(last > INT32_MAX ? INT32_MAX : static_cast<int32_t>(last));
    gl().glDrawRangeElements(glUint(mode), glUint(start), glUint(end), count, glUint(type),
                             indices.positionAddress());
}

// Checks client pixel data before GL reads it through a bare pointer. The pointer is dereferenced
// at once, so callers must filter out null first.
void checkImage(Buffer* pixels, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t type)
{
    if (!detail::isStandardBuffer(*pixels))
    {
        detail::refuse(
            "Can't use " + detail::bufferTypeName(pixels) +
            " with this method. Use ByteBuffer, ShortBuffer, IntBuffer, FloatBuffer or DoubleBuffer "
            "instead. Blame TARVIK");
    }
    // The size depends on the unpack layout as well as the dimensions, format and type, since row
    // alignment and similar pixel store settings change how many bytes GL reads.
    detail::requireRemainingBytes(
        *pixels, detail::imageBytes(width, height, depth, format, type, detail::unpackLayout(true)));
}

} // namespace

void DesktopGL30::glGenerateMipmap(int32_t target)
{
    gl().glGenerateMipmap(glUint(target));
}

void DesktopGL30::glReadBuffer(int32_t mode)
{
    gl().glReadBuffer(glUint(mode));
}

// Chooses how to read the indices from both the buffer's class and the index type, as the two must
// agree. A ShortBuffer works only with GL_UNSIGNED_SHORT, while a ByteBuffer works with that or
// GL_UNSIGNED_BYTE; every other pairing is refused before GL is called.
void DesktopGL30::glDrawRangeElements(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type,
                                      Buffer* indices)
{
    auto* shorts = dynamic_cast<ShortBuffer*>(indices);
    auto* bytes = dynamic_cast<ByteBuffer*>(indices);
    if (shorts != nullptr && type == GL_UNSIGNED_SHORT)
    {
        drawRange(mode, start, end, count, type, *shorts);
    }
    else if (bytes != nullptr && type == GL_UNSIGNED_SHORT)
    {
        // count is in indices, not bytes, so the bytes are viewed as shorts before the limit is
        // computed: 6 indices are 6 shorts but 12 bytes. The temporary view lives until the end of
        // the full expression, which covers the whole draw call.
        drawRange(mode, start, end, count, type, *bytes->asShortBuffer());
    }
    else if (bytes != nullptr && type == GL_UNSIGNED_BYTE)
    {
        drawRange(mode, start, end, count, type, *bytes);
    }
    else
    {
        detail::refuse("Can't use " + detail::bufferTypeName(indices) +
                       " with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK");
    }
}

// Takes the indices from the bound element array buffer, so there is no client memory to check.
// offset is in bytes: skipping 6 unsigned short indices means passing 12.
void DesktopGL30::glDrawRangeElements(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type,
                                      int32_t offset)
{
    gl().glDrawRangeElements(glUint(mode), glUint(start), glUint(end), count, glUint(type),
                             byteOffset(offset));
}

void DesktopGL30::glTexImage3D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                               int32_t height, int32_t depth, int32_t border, int32_t format, int32_t type,
                               Buffer* pixels)
{
    // Null is a legal argument: with no pixel unpack buffer bound, GL allocates the texture
    // storage and leaves its contents undefined. The size check is skipped because there is
    // nothing to measure.
    if (pixels != nullptr)
    {
        checkImage(pixels, width, height, depth, format, type);
    }
    // internalformat stays signed because GL declares it as GLint in this call, unlike format and
    // type, which are enums.
    gl().glTexImage3D(glUint(target), level, internalformat, width, height, depth, border, glUint(format),
                      glUint(type), pixels != nullptr ? pixels->positionAddress() : nullptr);
}

void DesktopGL30::glTexImage3D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                               int32_t height, int32_t depth, int32_t border, int32_t format, int32_t type,
                               int32_t offset)
{
    // With a pixel unpack buffer bound, GL reads the image from that buffer at this byte offset.
    gl().glTexImage3D(glUint(target), level, internalformat, width, height, depth, border, glUint(format),
                      glUint(type), byteOffset(offset));
}

// Replaces a box inside an existing 3D image. The size check covers only the width, height and
// depth of that box, because the x, y and z offsets move the destination and do not change how
// much is read from pixels.
void DesktopGL30::glTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                  int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                                  int32_t format, int32_t type, Buffer* pixels)
{
    if (pixels != nullptr)
    {
        checkImage(pixels, width, height, depth, format, type);
    }
    gl().glTexSubImage3D(glUint(target), level, xoffset, yoffset, zoffset, width, height, depth,
                         glUint(format), glUint(type),
                         pixels != nullptr ? pixels->positionAddress() : nullptr);
}

void DesktopGL30::glTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                  int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                                  int32_t format, int32_t type, int32_t offset)
{
    gl().glTexSubImage3D(glUint(target), level, xoffset, yoffset, zoffset, width, height, depth,
                         glUint(format), glUint(type), byteOffset(offset));
}

void DesktopGL30::glCopyTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                      int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height)
{
    gl().glCopyTexSubImage3D(glUint(target), level, xoffset, yoffset, zoffset, x, y, width, height);
}

// The count argument is unnamed and ignored; the ids buffer alone is handed on, so callers control
// the number of names through the buffer. The other methods here that use eachName work the same
// way.
void DesktopGL30::glGenQueries(int32_t, IntBuffer& ids)
{
    detail::eachName(gl().glGenQueries, ids);
}

void DesktopGL30::glDeleteQueries(int32_t, IntBuffer& ids)
{
    detail::eachName(gl().glDeleteQueries, ids);
}

bool DesktopGL30::glIsQuery(int32_t id)
{
    // A name from glGenQueries does not become a query object until its first glBeginQuery, so
    // this is false for a freshly generated id.
    return gl().glIsQuery(glUint(id)) != 0;
}

void DesktopGL30::glBeginQuery(int32_t target, int32_t id)
{
    gl().glBeginQuery(glUint(target), glUint(id));
}

void DesktopGL30::glEndQuery(int32_t target)
{
    // Takes a target rather than an id because GL tracks the active query per target.
    gl().glEndQuery(glUint(target));
}

void DesktopGL30::glGetQueryiv(int32_t target, int32_t pname, IntBuffer& params)
{
    // A query target parameter is a single integer, hence the count of 1. The lambda writes to
    // whatever pointer the helper supplies, which keeps the GL call apart from the buffer
    // handling.
    detail::queryInto(params, 1,
                      [&](int32_t* values) { gl().glGetQueryiv(glUint(target), glUint(pname), values); });
}

void DesktopGL30::glGetQueryObjectuiv(int32_t id, int32_t pname, IntBuffer& params)
{
    // GL writes an unsigned result into signed storage without changing the bits, so a result of
    // 4294967295 reads back as -1. Asking for GL_QUERY_RESULT can block until the GPU has
    // finished.
    detail::queryInto(
        params, 1,
        [&](int32_t* values)
        { gl().glGetQueryObjectuiv(glUint(id), glUint(pname), reinterpret_cast<GLuint*>(values)); });
}

bool DesktopGL30::glUnmapBuffer(int32_t target)
{
    // False means the contents were lost while the buffer was mapped and have to be uploaded
    // again. Unmapping also ends the life of the memory behind the ByteBuffer returned by
    // glMapBufferRange.
    return gl().glUnmapBuffer(glUint(target)) != 0;
}

void DesktopGL30::glDrawBuffers(int32_t n, IntBuffer& bufs)
{
    static_cast<void>(n);
    // The buffer decides the count, not n: position 1 and limit 3 give two draw buffers whatever n
    // says.
    gl().glDrawBuffers(bufs.remaining(), namesAt(bufs));
}

// Defines one matrix upload method per use. size is the number of floats in one matrix, so the
// check runs on count matrices of that size before GL gets the pointer.
#define ZID_UNIFORM_MATRIX(name, size)                                                                       \
    void DesktopGL30::name(int32_t location, int32_t count, bool transpose, FloatBuffer& value)              \
    {                                                                                                        \
        detail::requireItems(value, count, size);                                                            \
        gl().name(location, count, glBool(transpose), floatsAt(value));                                      \
    }

// The last argument is columns times rows: a 2x3 matrix has 6 floats, so count 4 reads 24. A wrong
// size here would make the check disagree with what GL reads.
ZID_UNIFORM_MATRIX(glUniformMatrix2x3fv, 6)
ZID_UNIFORM_MATRIX(glUniformMatrix3x2fv, 6)
ZID_UNIFORM_MATRIX(glUniformMatrix2x4fv, 8)
ZID_UNIFORM_MATRIX(glUniformMatrix4x2fv, 8)
ZID_UNIFORM_MATRIX(glUniformMatrix3x4fv, 12)
ZID_UNIFORM_MATRIX(glUniformMatrix4x3fv, 12)
#undef ZID_UNIFORM_MATRIX

void DesktopGL30::glBlitFramebuffer(int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                                    int32_t dstY0, int32_t dstX1, int32_t dstY1, int32_t mask, int32_t filter)
{
    gl().glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, glUint(mask),
                           glUint(filter));
}

void DesktopGL30::glRenderbufferStorageMultisample(int32_t target, int32_t samples, int32_t internalformat,
                                                   int32_t width, int32_t height)
{
    gl().glRenderbufferStorageMultisample(glUint(target), samples, glUint(internalformat), width, height);
}

void DesktopGL30::glFramebufferTextureLayer(int32_t target, int32_t attachment, int32_t texture,
                                            int32_t level, int32_t layer)
{
    gl().glFramebufferTextureLayer(glUint(target), glUint(attachment), glUint(texture), level, layer);
}

// Maps part of the bound buffer object and wraps it without taking ownership, since the memory
// belongs to GL. With offset 256 and length 64, byte 0 of the result is byte 256 of the buffer
// object. Callers must handle a null result and must stop using the wrapper once glUnmapBuffer is
// called.
std::shared_ptr<ByteBuffer> DesktopGL30::glMapBufferRange(int32_t target, int32_t offset, int32_t length,
                                                          int32_t access)
{
    void* mapped = gl().glMapBufferRange(glUint(target), offset, length, glUint(access));
    // GL returns null when the mapping fails. The length test keeps a negative size from reaching
    // the wrapper.
    if (mapped == nullptr || length < 0)
    {
        return nullptr;
    }
    return ByteBuffer::wrapUnowned(mapped, length);
}

void DesktopGL30::glFlushMappedBufferRange(int32_t target, int32_t offset, int32_t length)
{
    // offset counts from the start of the mapped range, not of the buffer object: after mapping at
    // 256, flushing at 16 starts at byte 272.
    gl().glFlushMappedBufferRange(glUint(target), offset, length);
}

void DesktopGL30::glBindVertexArray(int32_t array)
{
    gl().glBindVertexArray(glUint(array));
}

void DesktopGL30::glDeleteVertexArrays(int32_t, IntBuffer& arrays)
{
    detail::eachName(gl().glDeleteVertexArrays, arrays);
}

void DesktopGL30::glGenVertexArrays(int32_t, IntBuffer& arrays)
{
    detail::eachName(gl().glGenVertexArrays, arrays);
}

bool DesktopGL30::glIsVertexArray(int32_t array)
{
    return gl().glIsVertexArray(glUint(array)) != 0;
}

void DesktopGL30::glBeginTransformFeedback(int32_t primitiveMode)
{
    // The buffers that receive the output must already be bound, through glBindBufferBase or
    // glBindBufferRange, when capture begins.
    gl().glBeginTransformFeedback(glUint(primitiveMode));
}

void DesktopGL30::glEndTransformFeedback()
{
    gl().glEndTransformFeedback();
}

void DesktopGL30::glBindBufferRange(int32_t target, int32_t index, int32_t buffer_, int32_t offset,
                                    int32_t size)
{
    gl().glBindBufferRange(glUint(target), glUint(index), glUint(buffer_), offset, size);
}

void DesktopGL30::glBindBufferBase(int32_t target, int32_t index, int32_t buffer_)
{
    gl().glBindBufferBase(glUint(target), glUint(index), glUint(buffer_));
}

void DesktopGL30::glVertexAttribIPointer(int32_t index, int32_t size, int32_t type, int32_t stride,
                                         int32_t offset)
{
    // Unlike glVertexAttribPointer, this keeps integer data as integers in the shader. The offset
    // is resolved against the array buffer bound at the time of this call.
    gl().glVertexAttribIPointer(glUint(index), size, glUint(type), stride, byteOffset(offset));
}

void DesktopGL30::glGetVertexAttribIiv(int32_t index, int32_t pname, IntBuffer& params)
{
    // The value count depends on pname, because GL returns four values for the current attribute
    // and one for other parameters.
    detail::queryInto(params, detail::vertexAttribValueCount(pname),
                      [&](int32_t* values)
                      { gl().glGetVertexAttribIiv(glUint(index), glUint(pname), values); });
}

void DesktopGL30::glGetVertexAttribIuiv(int32_t index, int32_t pname, IntBuffer& params)
{
    detail::queryInto(
        params, detail::vertexAttribValueCount(pname),
        [&](int32_t* values)
        { gl().glGetVertexAttribIuiv(glUint(index), glUint(pname), reinterpret_cast<GLuint*>(values)); });
}

void DesktopGL30::glVertexAttribI4i(int32_t index, int32_t x, int32_t y, int32_t z, int32_t w)
{
    gl().glVertexAttribI4i(glUint(index), x, y, z, w);
}

void DesktopGL30::glVertexAttribI4ui(int32_t index, int32_t x, int32_t y, int32_t z, int32_t w)
{
    gl().glVertexAttribI4ui(glUint(index), glUint(x), glUint(y), glUint(z), glUint(w));
}

void DesktopGL30::glGetUniformuiv(int32_t program, int32_t location, IntBuffer& params)
{
    // The count comes from the room in params, not from the uniform's type: 4 remaining gives 4, 0
    // gives 1 and 64 gives 16.
    detail::queryInto(params, std::clamp(params.remaining(), 1, 16),
                      [&](int32_t* values) {
                          gl().glGetUniformuiv(glUint(program), location, reinterpret_cast<GLuint*>(values));
                      });
}

int32_t DesktopGL30::glGetFragDataLocation(int32_t program, std::u16string_view name)
{
    // A string view need not end in a zero, which GL relies on to find the end of the name. The
    // named local also keeps the characters alive during the call.
    const std::string ascii = detail::toAscii(name);
    return gl().glGetFragDataLocation(glUint(program), ascii.c_str());
}

// The unsigned counterpart of the matrix macro, with size as the components per vector:
// glUniform3uiv with count 2 covers 6 integers.
#define ZID_UNIFORM_UVECTOR(name, size)                                                                      \
    void DesktopGL30::name(int32_t location, int32_t count, IntBuffer& value)                                \
    {                                                                                                        \
        detail::requireItems(value, count, size);                                                            \
        gl().name(location, count, namesAt(value));                                                          \
    }

ZID_UNIFORM_UVECTOR(glUniform1uiv, 1)
ZID_UNIFORM_UVECTOR(glUniform2uiv, 2)
ZID_UNIFORM_UVECTOR(glUniform3uiv, 3)
ZID_UNIFORM_UVECTOR(glUniform4uiv, 4)
#undef ZID_UNIFORM_UVECTOR

void DesktopGL30::glClearBufferiv(int32_t buffer_, int32_t drawbuffer, IntBuffer& value)
{
    // GL reads four values for a colour buffer and one otherwise without knowing the buffer's
    // size, so the room is checked first.
    detail::requireRemaining(value, clearValueCount(buffer_));
    gl().glClearBufferiv(glUint(buffer_), drawbuffer, intsAt(value));
}

void DesktopGL30::glClearBufferuiv(int32_t buffer_, int32_t drawbuffer, IntBuffer& value)
{
    detail::requireRemaining(value, clearValueCount(buffer_));
    gl().glClearBufferuiv(glUint(buffer_), drawbuffer, namesAt(value));
}

void DesktopGL30::glClearBufferfv(int32_t buffer_, int32_t drawbuffer, FloatBuffer& value)
{
    detail::requireRemaining(value, clearValueCount(buffer_));
    gl().glClearBufferfv(glUint(buffer_), drawbuffer, floatsAt(value));
}

// Clears depth and stencil together. Both values are passed directly, so no buffer check applies.
void DesktopGL30::glClearBufferfi(int32_t buffer_, int32_t drawbuffer, float depth, int32_t stencil)
{
    gl().glClearBufferfi(glUint(buffer_), drawbuffer, depth, stencil);
}

std::optional<std::u16string> DesktopGL30::glGetStringi(int32_t name, int32_t index)
{
    const gltypes::GLubyte* text = gl().glGetStringi(glUint(name), glUint(index));
    // GL returns null for an invalid name or an index out of range. This has to be caught before
    // the conversion, which reads the text through the pointer.
    if (text == nullptr)
    {
        return std::nullopt;
    }
    return fromUtf8(reinterpret_cast<const char*>(text));
}

void DesktopGL30::glCopyBufferSubData(int32_t readTarget, int32_t writeTarget, int32_t readOffset,
                                      int32_t writeOffset, int32_t size)
{
    gl().glCopyBufferSubData(glUint(readTarget), glUint(writeTarget), readOffset, writeOffset, size);
}

int32_t DesktopGL30::glGetUniformBlockIndex(int32_t program, std::u16string_view uniformBlockName)
{
    const std::string ascii = detail::toAscii(uniformBlockName);
    // GL reports an unknown block as GL_INVALID_INDEX, 0xFFFFFFFF, which this cast turns into -1
    // for callers.
    return static_cast<int32_t>(gl().glGetUniformBlockIndex(glUint(program), ascii.c_str()));
}

// Most parameters yield one integer, but the list of uniform indices has a length that must be
// asked for first. A block with 3 active uniforms needs room for 3 integers in params.
void DesktopGL30::glGetActiveUniformBlockiv(int32_t program, int32_t uniformBlockIndex, int32_t pname,
                                            IntBuffer& params)
{
    if (pname == GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES)
    {
        // One index per active uniform of the block.
        GLint count = 0;
        // If this query fails, GL leaves count at its initial 0, so the second query is skipped
        // and params is left unwritten.
        gl().glGetActiveUniformBlockiv(glUint(program), glUint(uniformBlockIndex),
                                       glUint(GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS), &count);
        detail::requireRemaining(params, count);
        if (count > 0)
        {
            gl().glGetActiveUniformBlockiv(glUint(program), glUint(uniformBlockIndex), glUint(pname),
                                           intsAt(params));
        }
        return;
    }
    detail::queryInto(params, 1,
                      [&](int32_t* values) {
                          gl().glGetActiveUniformBlockiv(glUint(program), glUint(uniformBlockIndex),
                                                         glUint(pname), values);
                      });
}

// Reads the name into a fixed buffer of 256 bytes that includes the terminating zero, so a name of
// 300 characters comes back as its first 255. On a GL error length stays 0 and the result is
// empty.
std::u16string DesktopGL30::glGetActiveUniformBlockName(int32_t program, int32_t uniformBlockIndex)
{
    char name[256] = {};
    GLsizei length = 0;
    gl().glGetActiveUniformBlockName(glUint(program), glUint(uniformBlockIndex), 256, &length, name);
    // length excludes the terminator; the clamp keeps the view within the array and the cast to
    // size_t free of negative values.
    return fromLatin1(std::string_view(name, static_cast<size_t>(std::clamp<GLsizei>(length, 0, 255))));
}

void DesktopGL30::glUniformBlockBinding(int32_t program, int32_t uniformBlockIndex,
                                        int32_t uniformBlockBinding)
{
    gl().glUniformBlockBinding(glUint(program), glUint(uniformBlockIndex), glUint(uniformBlockBinding));
}

void DesktopGL30::glDrawArraysInstanced(int32_t mode, int32_t first, int32_t count, int32_t instanceCount)
{
    gl().glDrawArraysInstanced(glUint(mode), first, count, instanceCount);
}

void DesktopGL30::glDrawElementsInstanced(int32_t mode, int32_t count, int32_t type, int32_t indicesOffset,
                                          int32_t instanceCount)
{
    // The indices come from the bound element array buffer, at a byte offset rather than an index
    // number.
    gl().glDrawElementsInstanced(glUint(mode), count, glUint(type), byteOffset(indicesOffset), instanceCount);
}

void DesktopGL30::glGenSamplers(int32_t count, IntBuffer& samplers)
{
    static_cast<void>(count);
    // One sampler name is written per remaining element and count is ignored, so the limit must be
    // set before the call: position 0 and limit 4 create four samplers.
    gl().glGenSamplers(samplers.remaining(), namesAt(samplers));
}

void DesktopGL30::glDeleteSamplers(int32_t count, IntBuffer& samplers)
{
    static_cast<void>(count);
    gl().glDeleteSamplers(samplers.remaining(), namesAt(samplers));
}

bool DesktopGL30::glIsSampler(int32_t sampler)
{
    return gl().glIsSampler(glUint(sampler)) != 0;
}

void DesktopGL30::glBindSampler(int32_t unit, int32_t sampler)
{
    gl().glBindSampler(glUint(unit), glUint(sampler));
}

void DesktopGL30::glSamplerParameteri(int32_t sampler, int32_t pname, int32_t param)
{
    gl().glSamplerParameteri(glUint(sampler), glUint(pname), param);
}

void DesktopGL30::glSamplerParameterf(int32_t sampler, int32_t pname, float param)
{
    gl().glSamplerParameterf(glUint(sampler), glUint(pname), param);
}

void DesktopGL30::glGetSamplerParameteriv(int32_t sampler, int32_t pname, IntBuffer& params)
{
    // The border colour has four components while the other sampler parameters have one, so pname
    // selects the count.
    detail::queryInto(params, detail::texParameterValueCount(pname),
                      [&](int32_t* values)
                      { gl().glGetSamplerParameteriv(glUint(sampler), glUint(pname), values); });
}

void DesktopGL30::glGetSamplerParameterfv(int32_t sampler, int32_t pname, FloatBuffer& params)
{
    detail::queryInto(params, detail::texParameterValueCount(pname),
                      [&](float* values)
                      { gl().glGetSamplerParameterfv(glUint(sampler), glUint(pname), values); });
}

void DesktopGL30::glVertexAttribDivisor(int32_t index, int32_t divisor)
{
    // Divisor 0 advances the attribute per vertex; 1 advances it once per instance, and 2 once
    // every two instances. It matters for the instanced draw calls above.
    gl().glVertexAttribDivisor(glUint(index), glUint(divisor));
}

void DesktopGL30::glBindTransformFeedback(int32_t target, int32_t id)
{
    gl().glBindTransformFeedback(glUint(target), glUint(id));
}

void DesktopGL30::glDeleteTransformFeedbacks(int32_t, IntBuffer& ids)
{
    detail::eachName(gl().glDeleteTransformFeedbacks, ids);
}

void DesktopGL30::glGenTransformFeedbacks(int32_t, IntBuffer& ids)
{
    detail::eachName(gl().glGenTransformFeedbacks, ids);
}

bool DesktopGL30::glIsTransformFeedback(int32_t id)
{
    // Like queries, a generated name counts as a transform feedback object only after it has first
    // been bound.
    return gl().glIsTransformFeedback(glUint(id)) != 0;
}

void DesktopGL30::glPauseTransformFeedback()
{
    // Valid only while capture is active and not already paused. Pausing lets other draws run, or
    // another feedback object be bound, without ending this capture.
    gl().glPauseTransformFeedback();
}

void DesktopGL30::glResumeTransformFeedback()
{
    gl().glResumeTransformFeedback();
}

void DesktopGL30::glProgramParameteri(int32_t program, int32_t pname, int32_t value)
{
    gl().glProgramParameteri(glUint(program), glUint(pname), value);
}

void DesktopGL30::glInvalidateFramebuffer(int32_t target, int32_t numAttachments, IntBuffer& attachments)
{
    static_cast<void>(numAttachments);
    // Tells GL that these attachments' contents may be discarded, so they are undefined
    // afterwards. The number of attachments is what remains in the buffer, not numAttachments.
    gl().glInvalidateFramebuffer(glUint(target), attachments.remaining(), namesAt(attachments));
}

void DesktopGL30::glInvalidateSubFramebuffer(int32_t target, int32_t numAttachments, IntBuffer& attachments,
                                             int32_t x, int32_t y, int32_t width, int32_t height)
{
    static_cast<void>(numAttachments);
    // Discards only the given rectangle; pixels outside it keep their contents. The attachment
    // count again comes from the buffer.
    gl().glInvalidateSubFramebuffer(glUint(target), attachments.remaining(), namesAt(attachments), x, y,
                                    width, height);
}

} // namespace zid
