#pragma once

// The desktop binding of GL20: each call goes to the OpenGL function of the same name in the
// context current on the calling thread, through the one table of entry points (GLFunctions),
// converting the engine's buffers, arrays and text to what OpenGL takes.
//
// Creating the first binding object while a context is current loads the table. The object holds
// no GL object and needs no disposal; it owns a scratch buffer that array conversions share
// (made by the first conversion, grown to exactly the largest request so far, never shrunk), so
// it is not safe for concurrent use. Main thread only.
//
// Desktop notes: glClearDepthf and glDepthRangef call the double-precision desktop functions;
// glGenerateMipmap calls the framebuffer-object extension's glGenerateMipmapEXT (DesktopGL30 and
// its subclasses call the core function); glReleaseShaderCompiler does nothing where the driver
// lacks it. The binding never reads GL's error state.
//
// While the window's frame is drawn (beginFrameState() to endFrameState()), the binding skips a
// call that sets the program, a capability, the blend function, depth writes, the texture unit,
// a 2-D texture, the array buffer or a matrix or integer uniform to what it last set itself
// (KnownGLState); outside a frame every call reaches GL.

#include "backends/desktop/KnownGLState.hpp"
#include "graphics/GL20.hpp"
#include "utils/Buffers.hpp"

#include <optional>

namespace zid
{

class DesktopGL20 : public virtual GL20
{
public:
    DesktopGL20();
    DesktopGL20(const DesktopGL20&) = delete;
    DesktopGL20& operator=(const DesktopGL20&) = delete;
    ~DesktopGL20() override = default;

    void glActiveTexture(int32_t texture) override;
    void glAttachShader(int32_t program, int32_t shader) override;
    void glBindAttribLocation(int32_t program, int32_t index, std::u16string_view name) override;
    void glBindBuffer(int32_t target, int32_t buffer) override;
    void glBindFramebuffer(int32_t target, int32_t framebuffer) override;
    void glBindRenderbuffer(int32_t target, int32_t renderbuffer) override;
    void glBindTexture(int32_t target, int32_t texture) override;
    void glBlendColor(float red, float green, float blue, float alpha) override;
    void glBlendEquation(int32_t mode) override;
    void glBlendEquationSeparate(int32_t modeRGB, int32_t modeAlpha) override;
    void glBlendFunc(int32_t sfactor, int32_t dfactor) override;
    void glBlendFuncSeparate(int32_t srcRGB, int32_t dstRGB, int32_t srcAlpha, int32_t dstAlpha) override;
    void glBufferData(int32_t target, int32_t size, Buffer* data, int32_t usage) override;
    void glBufferSubData(int32_t target, int32_t offset, int32_t size, Buffer* data) override;
    int32_t glCheckFramebufferStatus(int32_t target) override;
    void glClear(int32_t mask) override;
    void glClearColor(float red, float green, float blue, float alpha) override;
    void glClearDepthf(float depth) override;
    void glClearStencil(int32_t s) override;
    void glColorMask(bool red, bool green, bool blue, bool alpha) override;
    void glCompileShader(int32_t shader) override;
    void glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                int32_t height, int32_t border, int32_t imageSize, Buffer* data) override;
    void glCompressedTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                   int32_t width, int32_t height, int32_t format, int32_t imageSize,
                                   Buffer* data) override;
    void glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t border) override;
    void glCopyTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t x,
                             int32_t y, int32_t width, int32_t height) override;
    int32_t glCreateProgram() override;
    int32_t glCreateShader(int32_t type) override;
    void glCullFace(int32_t mode) override;
    void glDeleteBuffer(int32_t buffer) override;
    void glDeleteBuffers(int32_t n, IntBuffer& buffers) override;
    void glDeleteFramebuffer(int32_t framebuffer) override;
    void glDeleteFramebuffers(int32_t n, IntBuffer& framebuffers) override;
    void glDeleteProgram(int32_t program) override;
    void glDeleteRenderbuffer(int32_t renderbuffer) override;
    void glDeleteRenderbuffers(int32_t n, IntBuffer& renderbuffers) override;
    void glDeleteShader(int32_t shader) override;
    void glDeleteTexture(int32_t texture) override;
    void glDeleteTextures(int32_t n, IntBuffer& textures) override;
    void glDepthFunc(int32_t func) override;
    void glDepthMask(bool flag) override;
    void glDepthRangef(float zNear, float zFar) override;
    void glDetachShader(int32_t program, int32_t shader) override;
    void glDisable(int32_t cap) override;
    void glDisableVertexAttribArray(int32_t index) override;
    void glDrawArrays(int32_t mode, int32_t first, int32_t count) override;
    void glDrawElements(int32_t mode, int32_t count, int32_t type, int32_t indices) override;
    void glDrawElements(int32_t mode, int32_t count, int32_t type, Buffer* indices) override;
    void glEnable(int32_t cap) override;
    void glEnableVertexAttribArray(int32_t index) override;
    void glFinish() override;
    void glFlush() override;
    void glFramebufferRenderbuffer(int32_t target, int32_t attachment, int32_t renderbuffertarget,
                                   int32_t renderbuffer) override;
    void glFramebufferTexture2D(int32_t target, int32_t attachment, int32_t textarget, int32_t texture,
                                int32_t level) override;
    void glFrontFace(int32_t mode) override;
    int32_t glGenBuffer() override;
    void glGenBuffers(int32_t n, IntBuffer& buffers) override;
    void glGenerateMipmap(int32_t target) override;
    int32_t glGenFramebuffer() override;
    void glGenFramebuffers(int32_t n, IntBuffer& framebuffers) override;
    int32_t glGenRenderbuffer() override;
    void glGenRenderbuffers(int32_t n, IntBuffer& renderbuffers) override;
    int32_t glGenTexture() override;
    void glGenTextures(int32_t n, IntBuffer& textures) override;
    std::u16string glGetActiveAttrib(int32_t program, int32_t index, IntBuffer& size,
                                     IntBuffer& type) override;
    std::u16string glGetActiveUniform(int32_t program, int32_t index, IntBuffer& size,
                                      IntBuffer& type) override;
    void glGetAttachedShaders(int32_t program, int32_t maxcount, IntBuffer* count,
                              IntBuffer& shaders) override;
    int32_t glGetAttribLocation(int32_t program, std::u16string_view name) override;
    void glGetBooleanv(int32_t pname, ByteBuffer& params) override;
    void glGetBufferParameteriv(int32_t target, int32_t pname, IntBuffer& params) override;
    int32_t glGetError() override;
    void glGetFloatv(int32_t pname, FloatBuffer& params) override;
    void glGetFramebufferAttachmentParameteriv(int32_t target, int32_t attachment, int32_t pname,
                                               IntBuffer& params) override;
    void glGetIntegerv(int32_t pname, IntBuffer& params) override;
    void glGetProgramiv(int32_t program, int32_t pname, IntBuffer& params) override;
    std::u16string glGetProgramInfoLog(int32_t program) override;
    void glGetRenderbufferParameteriv(int32_t target, int32_t pname, IntBuffer& params) override;
    void glGetShaderiv(int32_t shader, int32_t pname, IntBuffer& params) override;
    std::u16string glGetShaderInfoLog(int32_t shader) override;
    void glGetShaderPrecisionFormat(int32_t shadertype, int32_t precisiontype, IntBuffer& range,
                                    IntBuffer& precision) override;
    std::optional<std::u16string> glGetString(int32_t name) override;
    void glGetTexParameterfv(int32_t target, int32_t pname, FloatBuffer& params) override;
    void glGetTexParameteriv(int32_t target, int32_t pname, IntBuffer& params) override;
    void glGetUniformfv(int32_t program, int32_t location, FloatBuffer& params) override;
    void glGetUniformiv(int32_t program, int32_t location, IntBuffer& params) override;
    int32_t glGetUniformLocation(int32_t program, std::u16string_view name) override;
    void glGetVertexAttribfv(int32_t index, int32_t pname, FloatBuffer& params) override;
    void glGetVertexAttribiv(int32_t index, int32_t pname, IntBuffer& params) override;
    void glGetVertexAttribPointerv(int32_t index, int32_t pname, Buffer* pointer) override;
    void glHint(int32_t target, int32_t mode) override;
    bool glIsBuffer(int32_t buffer) override;
    bool glIsEnabled(int32_t cap) override;
    bool glIsFramebuffer(int32_t framebuffer) override;
    bool glIsProgram(int32_t program) override;
    bool glIsRenderbuffer(int32_t renderbuffer) override;
    bool glIsShader(int32_t shader) override;
    bool glIsTexture(int32_t texture) override;
    void glLineWidth(float width) override;
    void glLinkProgram(int32_t program) override;
    void glPixelStorei(int32_t pname, int32_t param) override;
    void glPolygonOffset(float factor, float units) override;
    void glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, int32_t type,
                      Buffer* pixels) override;
    void glReleaseShaderCompiler() override;
    void glRenderbufferStorage(int32_t target, int32_t internalformat, int32_t width,
                               int32_t height) override;
    void glSampleCoverage(float value, bool invert) override;
    void glScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void glShaderBinary(int32_t n, IntBuffer& shaders, int32_t binaryformat, Buffer* binary,
                        int32_t length) override;
    void glShaderSource(int32_t shader, std::u16string_view string) override;
    void glStencilFunc(int32_t func, int32_t ref, int32_t mask) override;
    void glStencilFuncSeparate(int32_t face, int32_t func, int32_t ref, int32_t mask) override;
    void glStencilMask(int32_t mask) override;
    void glStencilMaskSeparate(int32_t face, int32_t mask) override;
    void glStencilOp(int32_t fail, int32_t zfail, int32_t zpass) override;
    void glStencilOpSeparate(int32_t face, int32_t fail, int32_t zfail, int32_t zpass) override;
    void glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,
                      int32_t border, int32_t format, int32_t type, Buffer* pixels) override;
    void glTexParameterf(int32_t target, int32_t pname, float param) override;
    void glTexParameterfv(int32_t target, int32_t pname, FloatBuffer& params) override;
    void glTexParameteri(int32_t target, int32_t pname, int32_t param) override;
    void glTexParameteriv(int32_t target, int32_t pname, IntBuffer& params) override;
    void glTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,
                         int32_t height, int32_t format, int32_t type, Buffer* pixels) override;
    void glUniform1f(int32_t location, float x) override;
    void glUniform1fv(int32_t location, int32_t count, FloatBuffer& v) override;
    void glUniform1fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) override;
    void glUniform1i(int32_t location, int32_t x) override;
    void glUniform1iv(int32_t location, int32_t count, IntBuffer& v) override;
    void glUniform1iv(int32_t location, int32_t count, std::span<const int32_t> v, int32_t offset) override;
    void glUniform2f(int32_t location, float x, float y) override;
    void glUniform2fv(int32_t location, int32_t count, FloatBuffer& v) override;
    void glUniform2fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) override;
    void glUniform2i(int32_t location, int32_t x, int32_t y) override;
    void glUniform2iv(int32_t location, int32_t count, IntBuffer& v) override;
    void glUniform2iv(int32_t location, int32_t count, std::span<const int32_t> v, int32_t offset) override;
    void glUniform3f(int32_t location, float x, float y, float z) override;
    void glUniform3fv(int32_t location, int32_t count, FloatBuffer& v) override;
    void glUniform3fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) override;
    void glUniform3i(int32_t location, int32_t x, int32_t y, int32_t z) override;
    void glUniform3iv(int32_t location, int32_t count, IntBuffer& v) override;
    void glUniform3iv(int32_t location, int32_t count, std::span<const int32_t> v, int32_t offset) override;
    void glUniform4f(int32_t location, float x, float y, float z, float w) override;
    void glUniform4fv(int32_t location, int32_t count, FloatBuffer& v) override;
    void glUniform4fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) override;
    void glUniform4i(int32_t location, int32_t x, int32_t y, int32_t z, int32_t w) override;
    void glUniform4iv(int32_t location, int32_t count, IntBuffer& v) override;
    void glUniform4iv(int32_t location, int32_t count, std::span<const int32_t> v, int32_t offset) override;
    void glUniformMatrix2fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix2fv(int32_t location, int32_t count, bool transpose, std::span<const float> value,
                            int32_t offset) override;
    void glUniformMatrix3fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix3fv(int32_t location, int32_t count, bool transpose, std::span<const float> value,
                            int32_t offset) override;
    void glUniformMatrix4fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) override;
    void glUniformMatrix4fv(int32_t location, int32_t count, bool transpose, std::span<const float> value,
                            int32_t offset) override;
    void glUseProgram(int32_t program) override;
    void glValidateProgram(int32_t program) override;
    void glVertexAttrib1f(int32_t indx, float x) override;
    void glVertexAttrib1fv(int32_t indx, FloatBuffer& values) override;
    void glVertexAttrib2f(int32_t indx, float x, float y) override;
    void glVertexAttrib2fv(int32_t indx, FloatBuffer& values) override;
    void glVertexAttrib3f(int32_t indx, float x, float y, float z) override;
    void glVertexAttrib3fv(int32_t indx, FloatBuffer& values) override;
    void glVertexAttrib4f(int32_t indx, float x, float y, float z, float w) override;
    void glVertexAttrib4fv(int32_t indx, FloatBuffer& values) override;
    void glVertexAttribPointer(int32_t indx, int32_t size, int32_t type, bool normalized, int32_t stride,
                               int32_t ptr) override;
    void glVertexAttribPointer(int32_t indx, int32_t size, int32_t type, bool normalized, int32_t stride,
                               Buffer* ptr) override;
    void glViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;

    // Starts skipping calls that set what the binding last set in this frame, from nothing known;
    // the context must be current and stay current until endFrameState().
    void beginFrameState() noexcept { known.begin(); }
    // Every call reaches GL again, and nothing is known.
    void endFrameState() noexcept { known.end(); }

    // The scratch memory of array conversions (null until the first one); for inspection.
    const ByteBuffer* scratchBuffer() const noexcept { return buffer ? &*buffer : nullptr; }

protected:
    // Copies `count` floats of `v` from `offset` into the scratch, ready at position 0 with limit
    // `count`. Throws IndexError, copying nothing, when the range lies outside `v`,
    // and ArgumentError for more than 2^29 values (beyond a buffer's int sizes).
    FloatBuffer& toFloatBuffer(std::span<const float> v, int32_t offset, int64_t count);
    // What this binding last set in the frame; the subclasses' calls that change it forget it.
    KnownGLState known;
    // The same for ints.
    IntBuffer& toIntBuffer(std::span<const int32_t> v, int32_t offset, int64_t count);

private:
    // Makes the scratch at least numBytes large: a new buffer of exactly numBytes when it is
    // absent or smaller, with float and int views of all of it; otherwise nothing.
    void ensureBufferCapacity(int32_t numBytes);
    // glUniformMatrix4fv of `count` matrices at `values`, skipped when it is the one kept.
    void uniformMatrix4(int32_t location, int32_t count, bool transpose, const float* values);

    // Absent until the first conversion; the float and int views cover the whole byte buffer.
    std::optional<ByteBuffer> buffer;
    std::optional<FloatBuffer> floatBuffer;
    std::optional<IntBuffer> intBuffer;
};

} // namespace zid
