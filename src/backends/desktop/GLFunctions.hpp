#pragma once

// The one table of OpenGL entry points through which the desktop GL binding reaches the driver.
//
// Every binding call goes through `GLFunctions::table()`, never through a function of the system
// GL library, so a binding method named like a GL function (DesktopGL20::glClear) can never call
// itself. The table is filled by `load()` with glfwGetProcAddress for the context current on the
// calling thread; the desktop binding loads it when its first object is created while a context
// is current. Until then, and for every entry point the driver does not offer, the entry holds a
// stand-in that raises ZidRuntimeException "OpenGL function not available: " + name instead of
// jumping through a null pointer.
//
// The pointers are loaded once per process. With GLX (and with the single context this program
// creates) they serve every context of the same driver.
//
// The entries are public so that tests can replace them with recording stand-ins; engine code
// only calls them. Main thread only.
//
// This header spells the GL scalar types out itself so that engine headers never include the
// system GL headers. The pointer types carry no calling-convention mark: 64-bit targets have a
// single C calling convention, which GL drivers use.

#include <cstddef>
#include <cstdint>

namespace zid
{

namespace gltypes
{
using GLenum = uint32_t;
using GLboolean = uint8_t;
using GLbitfield = uint32_t;
using GLint = int32_t;
using GLuint = uint32_t;
using GLsizei = int32_t;
using GLfloat = float;
using GLdouble = double;
using GLchar = char;
using GLubyte = uint8_t;
using GLintptr = ptrdiff_t;
using GLsizeiptr = ptrdiff_t;
} // namespace gltypes

// X(return type, name, parameter list): every entry point of the table, in one list from which
// the fields, their names and their stand-ins are made.
// clang-format off
#define ZID_GL_FUNCTIONS(X) \
    X(void, glActiveTexture, (GLenum texture)) \
    X(void, glAttachShader, (GLuint program, GLuint shader)) \
    X(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name)) \
    X(void, glBindBuffer, (GLenum target, GLuint buffer)) \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer)) \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer)) \
    X(void, glBindTexture, (GLenum target, GLuint texture)) \
    X(void, glBlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(void, glBlendEquation, (GLenum mode)) \
    X(void, glBlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha)) \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor)) \
    X(void, glBlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)) \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage)) \
    X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data)) \
    X(GLenum, glCheckFramebufferStatus, (GLenum target)) \
    X(void, glClear, (GLbitfield mask)) \
    X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(void, glClearDepth, (GLdouble depth)) \
    X(void, glClearStencil, (GLint s)) \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)) \
    X(void, glCompileShader, (GLuint shader)) \
    X(void, glCompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data)) \
    X(void, glCompressedTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void* data)) \
    X(void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)) \
    X(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(GLuint, glCreateProgram, ()) \
    X(GLuint, glCreateShader, (GLenum type)) \
    X(void, glCullFace, (GLenum mode)) \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers)) \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers)) \
    X(void, glDeleteProgram, (GLuint program)) \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers)) \
    X(void, glDeleteShader, (GLuint shader)) \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures)) \
    X(void, glDepthFunc, (GLenum func)) \
    X(void, glDepthMask, (GLboolean flag)) \
    X(void, glDepthRange, (GLdouble nearVal, GLdouble farVal)) \
    X(void, glDetachShader, (GLuint program, GLuint shader)) \
    X(void, glDisable, (GLenum cap)) \
    X(void, glDisableVertexAttribArray, (GLuint index)) \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count)) \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices)) \
    X(void, glEnable, (GLenum cap)) \
    X(void, glEnableVertexAttribArray, (GLuint index)) \
    X(void, glFinish, ()) \
    X(void, glFlush, ()) \
    X(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)) \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
    X(void, glFrontFace, (GLenum mode)) \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers)) \
    X(void, glGenerateMipmap, (GLenum target)) \
    X(void, glGenerateMipmapEXT, (GLenum target)) \
    X(void, glGenFramebuffers, (GLsizei n, GLuint* framebuffers)) \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint* renderbuffers)) \
    X(void, glGenTextures, (GLsizei n, GLuint* textures)) \
    X(void, glGetActiveAttrib, (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name)) \
    X(void, glGetActiveUniform, (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name)) \
    X(void, glGetAttachedShaders, (GLuint program, GLsizei maxCount, GLsizei* count, GLuint* shaders)) \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name)) \
    X(void, glGetBooleanv, (GLenum pname, GLboolean* data)) \
    X(void, glGetBufferParameteriv, (GLenum target, GLenum pname, GLint* params)) \
    X(GLenum, glGetError, ()) \
    X(void, glGetFloatv, (GLenum pname, GLfloat* data)) \
    X(void, glGetFramebufferAttachmentParameteriv, (GLenum target, GLenum attachment, GLenum pname, GLint* params)) \
    X(void, glGetIntegerv, (GLenum pname, GLint* data)) \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params)) \
    X(void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog)) \
    X(void, glGetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint* params)) \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params)) \
    X(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog)) \
    X(void, glGetShaderPrecisionFormat, (GLenum shadertype, GLenum precisiontype, GLint* range, GLint* precision)) \
    X(const GLubyte*, glGetString, (GLenum name)) \
    X(void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
    X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params)) \
    X(void, glGetUniformfv, (GLuint program, GLint location, GLfloat* params)) \
    X(void, glGetUniformiv, (GLuint program, GLint location, GLint* params)) \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name)) \
    X(void, glGetVertexAttribfv, (GLuint index, GLenum pname, GLfloat* params)) \
    X(void, glGetVertexAttribiv, (GLuint index, GLenum pname, GLint* params)) \
    X(void, glHint, (GLenum target, GLenum mode)) \
    X(GLboolean, glIsBuffer, (GLuint buffer)) \
    X(GLboolean, glIsEnabled, (GLenum cap)) \
    X(GLboolean, glIsFramebuffer, (GLuint framebuffer)) \
    X(GLboolean, glIsProgram, (GLuint program)) \
    X(GLboolean, glIsRenderbuffer, (GLuint renderbuffer)) \
    X(GLboolean, glIsShader, (GLuint shader)) \
    X(GLboolean, glIsTexture, (GLuint texture)) \
    X(void, glLineWidth, (GLfloat width)) \
    X(void, glLinkProgram, (GLuint program)) \
    X(void, glPixelStorei, (GLenum pname, GLint param)) \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units)) \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)) \
    X(void, glReleaseShaderCompiler, ()) \
    X(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height)) \
    X(void, glSampleCoverage, (GLfloat value, GLboolean invert)) \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, glShaderBinary, (GLsizei count, const GLuint* shaders, GLenum binaryformat, const void* binary, GLsizei length)) \
    X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)) \
    X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask)) \
    X(void, glStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask)) \
    X(void, glStencilMask, (GLuint mask)) \
    X(void, glStencilMaskSeparate, (GLenum face, GLuint mask)) \
    X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass)) \
    X(void, glStencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass)) \
    X(void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)) \
    X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param)) \
    X(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params)) \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param)) \
    X(void, glTexParameteriv, (GLenum target, GLenum pname, const GLint* params)) \
    X(void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels)) \
    X(void, glUniform1f, (GLint location, GLfloat v0)) \
    X(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value)) \
    X(void, glUniform1i, (GLint location, GLint v0)) \
    X(void, glUniform1iv, (GLint location, GLsizei count, const GLint* value)) \
    X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1)) \
    X(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value)) \
    X(void, glUniform2i, (GLint location, GLint v0, GLint v1)) \
    X(void, glUniform2iv, (GLint location, GLsizei count, const GLint* value)) \
    X(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2)) \
    X(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value)) \
    X(void, glUniform3i, (GLint location, GLint v0, GLint v1, GLint v2)) \
    X(void, glUniform3iv, (GLint location, GLsizei count, const GLint* value)) \
    X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)) \
    X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value)) \
    X(void, glUniform4i, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3)) \
    X(void, glUniform4iv, (GLint location, GLsizei count, const GLint* value)) \
    X(void, glUniformMatrix2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUseProgram, (GLuint program)) \
    X(void, glValidateProgram, (GLuint program)) \
    X(void, glVertexAttrib1f, (GLuint index, GLfloat x)) \
    X(void, glVertexAttrib1fv, (GLuint index, const GLfloat* v)) \
    X(void, glVertexAttrib2f, (GLuint index, GLfloat x, GLfloat y)) \
    X(void, glVertexAttrib2fv, (GLuint index, const GLfloat* v)) \
    X(void, glVertexAttrib3f, (GLuint index, GLfloat x, GLfloat y, GLfloat z)) \
    X(void, glVertexAttrib3fv, (GLuint index, const GLfloat* v)) \
    X(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
    X(void, glVertexAttrib4fv, (GLuint index, const GLfloat* v)) \
    X(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer)) \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, glReadBuffer, (GLenum src)) \
    X(void, glDrawRangeElements, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)) \
    X(void, glTexImage3D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels)) \
    X(void, glTexSubImage3D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels)) \
    X(void, glCopyTexSubImage3D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, glGenQueries, (GLsizei n, GLuint* ids)) \
    X(void, glDeleteQueries, (GLsizei n, const GLuint* ids)) \
    X(GLboolean, glIsQuery, (GLuint id)) \
    X(void, glBeginQuery, (GLenum target, GLuint id)) \
    X(void, glEndQuery, (GLenum target)) \
    X(void, glGetQueryiv, (GLenum target, GLenum pname, GLint* params)) \
    X(void, glGetQueryObjectuiv, (GLuint id, GLenum pname, GLuint* params)) \
    X(GLboolean, glUnmapBuffer, (GLenum target)) \
    X(void, glDrawBuffers, (GLsizei n, const GLenum* bufs)) \
    X(void, glUniformMatrix2x3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix3x2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix2x4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix4x2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix3x4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glUniformMatrix4x3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(void, glBlitFramebuffer, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)) \
    X(void, glRenderbufferStorageMultisample, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height)) \
    X(void, glFramebufferTextureLayer, (GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer)) \
    X(void*, glMapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)) \
    X(void, glFlushMappedBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length)) \
    X(void, glBindVertexArray, (GLuint array)) \
    X(void, glDeleteVertexArrays, (GLsizei n, const GLuint* arrays)) \
    X(void, glGenVertexArrays, (GLsizei n, GLuint* arrays)) \
    X(GLboolean, glIsVertexArray, (GLuint array)) \
    X(void, glBeginTransformFeedback, (GLenum primitiveMode)) \
    X(void, glEndTransformFeedback, ()) \
    X(void, glBindBufferRange, (GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size)) \
    X(void, glBindBufferBase, (GLenum target, GLuint index, GLuint buffer)) \
    X(void, glVertexAttribIPointer, (GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer)) \
    X(void, glGetVertexAttribIiv, (GLuint index, GLenum pname, GLint* params)) \
    X(void, glGetVertexAttribIuiv, (GLuint index, GLenum pname, GLuint* params)) \
    X(void, glVertexAttribI4i, (GLuint index, GLint x, GLint y, GLint z, GLint w)) \
    X(void, glVertexAttribI4ui, (GLuint index, GLuint x, GLuint y, GLuint z, GLuint w)) \
    X(void, glGetUniformuiv, (GLuint program, GLint location, GLuint* params)) \
    X(GLint, glGetFragDataLocation, (GLuint program, const GLchar* name)) \
    X(void, glUniform1uiv, (GLint location, GLsizei count, const GLuint* value)) \
    X(void, glUniform2uiv, (GLint location, GLsizei count, const GLuint* value)) \
    X(void, glUniform3uiv, (GLint location, GLsizei count, const GLuint* value)) \
    X(void, glUniform4uiv, (GLint location, GLsizei count, const GLuint* value)) \
    X(void, glClearBufferiv, (GLenum buffer, GLint drawbuffer, const GLint* value)) \
    X(void, glClearBufferuiv, (GLenum buffer, GLint drawbuffer, const GLuint* value)) \
    X(void, glClearBufferfv, (GLenum buffer, GLint drawbuffer, const GLfloat* value)) \
    X(void, glClearBufferfi, (GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil)) \
    X(const GLubyte*, glGetStringi, (GLenum name, GLuint index)) \
    X(void, glCopyBufferSubData, (GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size)) \
    X(GLuint, glGetUniformBlockIndex, (GLuint program, const GLchar* uniformBlockName)) \
    X(void, glGetActiveUniformBlockiv, (GLuint program, GLuint uniformBlockIndex, GLenum pname, GLint* params)) \
    X(void, glGetActiveUniformBlockName, (GLuint program, GLuint uniformBlockIndex, GLsizei bufSize, GLsizei* length, GLchar* uniformBlockName)) \
    X(void, glUniformBlockBinding, (GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding)) \
    X(void, glDrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei instancecount)) \
    X(void, glDrawElementsInstanced, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instancecount)) \
    X(void, glGenSamplers, (GLsizei count, GLuint* samplers)) \
    X(void, glDeleteSamplers, (GLsizei count, const GLuint* samplers)) \
    X(GLboolean, glIsSampler, (GLuint sampler)) \
    X(void, glBindSampler, (GLuint unit, GLuint sampler)) \
    X(void, glSamplerParameteri, (GLuint sampler, GLenum pname, GLint param)) \
    X(void, glSamplerParameterf, (GLuint sampler, GLenum pname, GLfloat param)) \
    X(void, glGetSamplerParameteriv, (GLuint sampler, GLenum pname, GLint* params)) \
    X(void, glGetSamplerParameterfv, (GLuint sampler, GLenum pname, GLfloat* params)) \
    X(void, glVertexAttribDivisor, (GLuint index, GLuint divisor)) \
    X(void, glBindTransformFeedback, (GLenum target, GLuint id)) \
    X(void, glDeleteTransformFeedbacks, (GLsizei n, const GLuint* ids)) \
    X(void, glGenTransformFeedbacks, (GLsizei n, GLuint* ids)) \
    X(GLboolean, glIsTransformFeedback, (GLuint id)) \
    X(void, glPauseTransformFeedback, ()) \
    X(void, glResumeTransformFeedback, ()) \
    X(void, glProgramParameteri, (GLuint program, GLenum pname, GLint value)) \
    X(void, glInvalidateFramebuffer, (GLenum target, GLsizei numAttachments, const GLenum* attachments)) \
    X(void, glInvalidateSubFramebuffer, (GLenum target, GLsizei numAttachments, const GLenum* attachments, GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, glDispatchCompute, (GLuint numGroupsX, GLuint numGroupsY, GLuint numGroupsZ)) \
    X(void, glDispatchComputeIndirect, (GLintptr indirect)) \
    X(void, glMemoryBarrier, (GLbitfield barriers)) \
    X(void, glMemoryBarrierByRegion, (GLbitfield barriers)) \
    X(GLuint, glGetProgramResourceIndex, (GLuint program, GLenum programInterface, const GLchar* name)) \
    X(void, glGetProgramResourceName, (GLuint program, GLenum programInterface, GLuint index, GLsizei bufSize, GLsizei* length, GLchar* name)) \
    X(void, glProgramUniform1i, (GLuint program, GLint location, GLint v0)) \
    X(void, glProgramUniform1f, (GLuint program, GLint location, GLfloat v0)) \
    X(void, glFramebufferParameteri, (GLenum target, GLenum pname, GLint param)) \
    X(void, glGetFramebufferParameteriv, (GLenum target, GLenum pname, GLint* params)) \
    X(void, glSampleMaski, (GLuint maskNumber, GLbitfield mask)) \
    X(void, glDrawArraysIndirect, (GLenum mode, const void* indirect)) \
    X(void, glDrawElementsIndirect, (GLenum mode, GLenum type, const void* indirect)) \
    X(void, glEnablei, (GLenum target, GLuint index)) \
    X(void, glDisablei, (GLenum target, GLuint index)) \
    X(GLboolean, glIsEnabledi, (GLenum target, GLuint index)) \
    X(void, glBlendEquationi, (GLuint buf, GLenum mode)) \
    X(void, glBlendFunci, (GLuint buf, GLenum src, GLenum dst)) \
    X(void, glColorMaski, (GLuint index, GLboolean r, GLboolean g, GLboolean b, GLboolean a)) \
    X(void, glMinSampleShading, (GLfloat value)) \
    X(void, glPatchParameteri, (GLenum pname, GLint value)) \
    X(void, glFramebufferTexture, (GLenum target, GLenum attachment, GLuint texture, GLint level)) \
    X(void, glTexBuffer, (GLenum target, GLenum internalformat, GLuint buffer)) \
    X(GLenum, glGetGraphicsResetStatus, ()) \
    X(void, glPushDebugGroup, (GLenum source, GLuint id, GLsizei length, const GLchar* message)) \
    X(void, glPopDebugGroup, ()) \
    X(void, glObjectLabel, (GLenum identifier, GLuint name, GLsizei length, const GLchar* label)) \
    X(void, glGetPointerv, (GLenum pname, void** params))
// clang-format on

// One enumerator per entry point, in the order of the list.
enum class GLFunctionId : int32_t
{
// Keeps only the name of a row and drops its return type and parameter list. The enum stands at
// namespace scope, where GLenum and the other scalar names of gltypes are not visible, so a macro
// that also expanded the parameters here would not compile. The comma separates the enumerators,
// and the one left after the last row is allowed in an enum. Because the enum is scoped,
// GLFunctionId::glClear does not clash with the field glClear of GLFunctions, and both can carry
// the plain GL name.
#define ZID_GL_FUNCTION_ID(ret, name, params) name,
    // No enumerator has an explicit value, so the ids run from 0 in list order: glActiveTexture is
    // 0, glAttachShader 1, glBindAttribLocation 2. nameOf() relies on this, as it uses the id as
    // an index into an array of names expanded from the same list, so id 1 gives "glAttachShader".
    // Moving a row renumbers ids and names together, but a number kept outside the program would
    // then mean another function. A name listed twice stops the build here as a repeated
    // enumerator.
    ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_ID)
#undef ZID_GL_FUNCTION_ID
};

namespace detail
{

// ZidRuntimeException "OpenGL function not available: " + the entry point's name.
[[noreturn]] void throwGLFunctionMissing(GLFunctionId id);

// The stand-in of an entry point the driver has not given (yet).
template <GLFunctionId Id, typename F> struct MissingGLFunction;
template <GLFunctionId Id, typename R, typename... A> struct MissingGLFunction<Id, R (*)(A...)>
{
    // Being static, it has an ordinary function address that fits the table field and is a
    // constant expression, which the constant initialisation of the table in GLFunctions.cpp
    // requires. The arguments are unnamed because they are ignored. No return statement is needed
    // even where R is a value, as for glGetError, because throwGLFunctionMissing() is declared
    // noreturn. The exception leaves through the caller in place of a result, so output arguments
    // such as the array given to glGenBuffers stay unwritten.
    static R call(A...) { throwGLFunctionMissing(Id); }
};

} // namespace detail

class GLFunctions
{
public:
    using GLenum = gltypes::GLenum;
    using GLboolean = gltypes::GLboolean;
    using GLbitfield = gltypes::GLbitfield;
    using GLint = gltypes::GLint;
    using GLuint = gltypes::GLuint;
    using GLsizei = gltypes::GLsizei;
    using GLfloat = gltypes::GLfloat;
    using GLdouble = gltypes::GLdouble;
    using GLchar = gltypes::GLchar;
    using GLubyte = gltypes::GLubyte;
    using GLintptr = gltypes::GLintptr;
    using GLsizeiptr = gltypes::GLsizeiptr;

    // Each row of the list expands to +1, so a list of three rows would read 0 +1 +1 +1 and give
    // 3. Valid ids are therefore 0 to COUNT - 1, the bound nameOf() checks before it indexes the
    // names; any other value cast to GLFunctionId yields "unknown". GLFunctions.cpp also asserts
    // at compile time that its array of names has this length. The semicolon has a line to itself
    // because the #undef before it must end its own line while the initialiser is still open.
    static constexpr int32_t COUNT = 0
#define ZID_GL_FUNCTION_COUNT(ret, name, params) +1
        ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_COUNT)
#undef ZID_GL_FUNCTION_COUNT
        ;

#define ZID_GL_FUNCTION_FIELD(ret, name, params)                                                             \
    using name##_t = ret(*) params;                                                                          \
    name##_t name = &detail::MissingGLFunction<GLFunctionId::name, name##_t>::call;
    // The parameter lists are expanded for real here, so the scalar aliases at the top of the
    // class must come before this line. To add an entry point, add one row to the list: the id,
    // name, field, loading, unloading and availability test all follow from it. The row must match
    // the GL prototype exactly, because load() casts the driver's address with reinterpret_cast
    // and the compiler cannot notice a wrong type or a missing parameter. Fields are reached by
    // name, so their order in memory carries no meaning for the code.
    ZID_GL_FUNCTIONS(ZID_GL_FUNCTION_FIELD)
#undef ZID_GL_FUNCTION_FIELD

    // The process-wide table.
    static GLFunctions& table() noexcept;

    // Fills the table for the context current on this thread, once per process. Returns false,
    // changing nothing, when no context is current (or GLFW has not started); true once loaded.
    static bool load();
    // Puts every entry back to its stand-in and forgets the load, so that the next load() fills the
    // table again. Called before GLFW terminates: the driver's code may be unloaded with it.
    static void unload() noexcept;
    // Whether load() has filled the table.
    static bool isLoaded() noexcept;
    // Whether the driver gave the entry point (false before loading).
    static bool isAvailable(GLFunctionId id) noexcept;
    // The entry point's GL name, e.g. "glClear".
    static const char* nameOf(GLFunctionId id) noexcept;
};

namespace detail
{
extern GLFunctions glFunctionTable;
// The driver's own glGetError while the table is loaded, else null: what the binding's Debug
// checks call, whatever stand-in a test has put in the table in its place.
extern GLFunctions::glGetError_t driverGlGetError;
} // namespace detail

// Defined after the class because the body names glFunctionTable, which can only be declared once
// GLFunctions is known. It is inline so that every source file including this header may contain
// the definition, and so that the compiler can reduce a binding call to reading one pointer and
// jumping through it. The reference is not const: load(), unload() and tests write through it, and
// the change is seen by the next call from anywhere in the program.
inline GLFunctions& GLFunctions::table() noexcept
{
    return detail::glFunctionTable;
}

} // namespace zid
