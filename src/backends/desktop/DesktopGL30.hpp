/*
 * Declares the desktop class for the GL 3.0 level, one link in a chain of bindings: DesktopGL31
 * derives from it and DesktopGL32 from that. Enums, object names and unsigned values all travel as
 * signed 32-bit ints, and arrays travel as buffer objects. Where GL has one pointer parameter that
 * can also mean an offset into a bound buffer object, there are two overloads, one with a Buffer
 * pointer and one with an integer offset. Most calls act on whatever is bound in the current
 * context, so the order of binds matters.
 */
#pragma once

// The desktop binding of GL30: DesktopGL20 plus the GL 3.0 entry points, through the same table of
// entry points. glGenerateMipmap calls the core GL 3.0 function instead of the extension's.
// Main thread only; not safe for concurrent use (the inherited scratch buffer).

#include "backends/desktop/DesktopGL20.hpp"
#include "graphics/GL30.hpp"

namespace zid
{

// The interface is a virtual base, so an object holds one GL30 however many virtual paths lead to
// it. Without that, a derived binding could end up with two copies and ambiguous calls.
class DesktopGL30 : public DesktopGL20, public virtual GL30
{
public:
    DesktopGL30() = default;
    ~DesktopGL30() override = default;

    // The smaller levels are computed from the base level, so the base image must be uploaded
    // first, and again before this call when it changes.
    void glGenerateMipmap(int32_t target) override;

    void glReadBuffer(int32_t mode) override;
    // start and end are a promise about the index values, both inclusive. A quad drawn with
    // indices 0, 1, 2, 2, 3, 0 has start 0, end 3 and count 6.
    void glDrawRangeElements(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type,
                             Buffer* indices) override;
    // offset counts bytes into the bound element array buffer: to begin at the seventh unsigned
    // short index, pass 12.
    void glDrawRangeElements(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type,
                             int32_t offset) override;
    void glTexImage3D(int32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,
                      int32_t depth, int32_t border, int32_t format, int32_t type, Buffer* pixels) override;
    void glTexImage3D(int32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,
                      int32_t depth, int32_t border, int32_t format, int32_t type, int32_t offset) override;
    // Replaces a box inside a level that already has storage; xoffset + width must stay within the
    // level's width, and likewise for the other two axes.
    void glTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t zoffset,
                         int32_t width, int32_t height, int32_t depth, int32_t format, int32_t type,
                         Buffer* pixels) override;
    void glTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t zoffset,
                         int32_t width, int32_t height, int32_t depth, int32_t format, int32_t type,
                         int32_t offset) override;
    // There is no depth parameter because the source is the flat read framebuffer: one call fills
    // a rectangle in the single slice zoffset.
    void glCopyTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t zoffset,
                             int32_t x, int32_t y, int32_t width, int32_t height) override;
    void glGenQueries(int32_t n, IntBuffer& ids) override;
    void glDeleteQueries(int32_t n, IntBuffer& ids) override;
    // A generated name becomes a query object at its first glBeginQuery, so a fresh name still
    // gives false.
    bool glIsQuery(int32_t id) override;
    // A target can have one active query at a time, so each begin needs its glEndQuery before the
    // next begin on that target.
    void glBeginQuery(int32_t target, int32_t id) override;
    void glEndQuery(int32_t target) override;
    void glGetQueryiv(int32_t target, int32_t pname, IntBuffer& params) override;
    // Asking for GL_QUERY_RESULT waits until the GPU has finished; ask for
    // GL_QUERY_RESULT_AVAILABLE first to avoid a stall.
    void glGetQueryObjectuiv(int32_t id, int32_t pname, IntBuffer& params) override;
    // False means the contents were lost while mapped and must be uploaded again.
    bool glUnmapBuffer(int32_t target) override;
    void glDrawBuffers(int32_t n, IntBuffer& bufs) override;
    // The first digit is columns and the second rows, so a 2x3 matrix takes 6 floats and a count
    // of 4 takes 24.
    void glUniformMatrix2x3fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix3x2fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix2x4fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix4x2fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix3x4fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix4x3fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    // The rectangles are given by corners, not sizes. Swapping the two X values of one rectangle
    // mirrors the image, and depth or stencil bits in the mask allow only GL_NEAREST.
    void glBlitFramebuffer(int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                           int32_t dstY0, int32_t dstX1, int32_t dstY1, int32_t mask,
                           int32_t filter) override;
    void glRenderbufferStorageMultisample(int32_t target, int32_t samples, int32_t internalformat,
                                          int32_t width, int32_t height) override;
    void glFramebufferTextureLayer(int32_t target, int32_t attachment, int32_t texture, int32_t level,
                                   int32_t layer) override;
    // GL ends the mapping at glUnmapBuffer, so mapped memory must not be touched after that, even
    // if the shared pointer is still held.
    std::shared_ptr<ByteBuffer> glMapBufferRange(int32_t target, int32_t offset, int32_t length,
                                                 int32_t access) override;
    // offset is relative to the mapped range, not to the buffer: with a mapping that starts at
    // byte 256, byte 320 is offset 64.
    void glFlushMappedBufferRange(int32_t target, int32_t offset, int32_t length) override;
    // A vertex array records the attribute pointers and the element array binding, but not the
    // GL_ARRAY_BUFFER binding itself.
    void glBindVertexArray(int32_t array) override;
    void glDeleteVertexArrays(int32_t n, IntBuffer& arrays) override;
    void glGenVertexArrays(int32_t n, IntBuffer& arrays) override;
    bool glIsVertexArray(int32_t array) override;
    void glBeginTransformFeedback(int32_t primitiveMode) override;
    void glEndTransformFeedback() override;
    // For uniform buffers the offset must be a multiple of GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT. If
    // that is 256, a second block after one of 80 bytes starts at 256, not 80.
    void glBindBufferRange(int32_t target, int32_t index, int32_t buffer, int32_t offset,
                           int32_t size) override;
    void glBindBufferBase(int32_t target, int32_t index, int32_t buffer) override;
    // The values reach the shader as integers; glVertexAttribPointer would turn them into floats.
    void glVertexAttribIPointer(int32_t index, int32_t size, int32_t type, int32_t stride,
                                int32_t offset) override;
    void glGetVertexAttribIiv(int32_t index, int32_t pname, IntBuffer& params) override;
    void glGetVertexAttribIuiv(int32_t index, int32_t pname, IntBuffer& params) override;
    void glVertexAttribI4i(int32_t index, int32_t x, int32_t y, int32_t z, int32_t w) override;
    void glVertexAttribI4ui(int32_t index, int32_t x, int32_t y, int32_t z, int32_t w) override;
    void glGetUniformuiv(int32_t program, int32_t location, IntBuffer& params) override;
    int32_t glGetFragDataLocation(int32_t program, std::u16string_view name) override;
    void glUniform1uiv(int32_t location, int32_t count, IntBuffer& value) override;
    void glUniform2uiv(int32_t location, int32_t count, IntBuffer& value) override;
    void glUniform3uiv(int32_t location, int32_t count, IntBuffer& value) override;
    void glUniform4uiv(int32_t location, int32_t count, IntBuffer& value) override;
    // drawbuffer is a position in the list set by glDrawBuffers, not an attachment enum.
    void glClearBufferiv(int32_t buffer, int32_t drawbuffer, IntBuffer& value) override;
    void glClearBufferuiv(int32_t buffer, int32_t drawbuffer, IntBuffer& value) override;
    void glClearBufferfv(int32_t buffer, int32_t drawbuffer, FloatBuffer& value) override;
    void glClearBufferfi(int32_t buffer, int32_t drawbuffer, float depth, int32_t stencil) override;
    std::optional<std::u16string> glGetStringi(int32_t name, int32_t index) override;
    void glCopyBufferSubData(int32_t readTarget, int32_t writeTarget, int32_t readOffset, int32_t writeOffset,
                             int32_t size) override;
    // GL reports an unknown block as 0xFFFFFFFF, which is -1 as a signed 32-bit int.
    int32_t glGetUniformBlockIndex(int32_t program, std::u16string_view uniformBlockName) override;
    void glGetActiveUniformBlockiv(int32_t program, int32_t uniformBlockIndex, int32_t pname,
                                   IntBuffer& params) override;
    std::u16string glGetActiveUniformBlockName(int32_t program, int32_t uniformBlockIndex) override;
    // The binding point given here is the index used with glBindBufferBase or glBindBufferRange;
    // linking the program again resets it to 0.
    void glUniformBlockBinding(int32_t program, int32_t uniformBlockIndex,
                               int32_t uniformBlockBinding) override;
    void glDrawArraysInstanced(int32_t mode, int32_t first, int32_t count, int32_t instanceCount) override;
    void glDrawElementsInstanced(int32_t mode, int32_t count, int32_t type, int32_t indicesOffset,
                                 int32_t instanceCount) override;
    void glGenSamplers(int32_t count, IntBuffer& samplers) override;
    void glDeleteSamplers(int32_t count, IntBuffer& samplers) override;
    bool glIsSampler(int32_t sampler) override;
    // unit counts from 0 and is not GL_TEXTURE0 + unit. The sampler overrides the texture's own
    // parameters until 0 is bound.
    void glBindSampler(int32_t unit, int32_t sampler) override;
    void glSamplerParameteri(int32_t sampler, int32_t pname, int32_t param) override;
    void glSamplerParameterf(int32_t sampler, int32_t pname, float param) override;
    void glGetSamplerParameteriv(int32_t sampler, int32_t pname, IntBuffer& params) override;
    void glGetSamplerParameterfv(int32_t sampler, int32_t pname, FloatBuffer& params) override;
    // Divisor 0 advances the attribute per vertex. With divisor 3, instances 0 to 2 share one
    // element and instance 3 takes the next.
    void glVertexAttribDivisor(int32_t index, int32_t divisor) override;
    void glBindTransformFeedback(int32_t target, int32_t id) override;
    void glDeleteTransformFeedbacks(int32_t n, IntBuffer& ids) override;
    void glGenTransformFeedbacks(int32_t n, IntBuffer& ids) override;
    bool glIsTransformFeedback(int32_t id) override;
    void glPauseTransformFeedback() override;
    void glResumeTransformFeedback() override;
    void glProgramParameteri(int32_t program, int32_t pname, int32_t value) override;
    // The listed attachments become undefined, so call it only once their contents are no longer
    // needed.
    void glInvalidateFramebuffer(int32_t target, int32_t numAttachments, IntBuffer& attachments) override;
    void glInvalidateSubFramebuffer(int32_t target, int32_t numAttachments, IntBuffer& attachments, int32_t x,
                                    int32_t y, int32_t width, int32_t height) override;
};

} // namespace zid
