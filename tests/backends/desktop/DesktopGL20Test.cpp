// Binding checks that need no GL context: the whole table of entry points is replaced by a
// recording stand-in, so each test sees exactly which GL functions a binding call reaches, with
// which arguments, and that refusals reach none.

#include "backends/desktop/DesktopGL20.hpp"

#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/DesktopGL31.hpp"
#include "backends/desktop/DesktopGL32.hpp"
#include "backends/desktop/DesktopGLSupport.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::RecordedCall;
using testing::RecordingGLFunctions;

// A buffer kind the binding does not know.
class LongBuffer final : public TypedBuffer<int64_t>
{
public:
    // The block is sized in bytes while the element count is passed on as it is, so LongBuffer(4)
    // gets 32 bytes and a capacity of four. The cast comes before the multiplication so that the
    // product is computed as size_t and not as a 32-bit int. The refusal table expects the text
    // "LongBuffer" in its messages, which ties those strings to this class.
    explicit LongBuffer(int32_t elements)
        : TypedBuffer(std::make_shared<detail::BufferBlock>(static_cast<size_t>(elements) * 8), 0, elements,
                      8)
    {
    }
};

// Arguments for the mapping table. Each mapping test builds its own set, so a position or content
// changed by one row cannot reach another. The sizes are generous on purpose: the binding checks
// that a buffer or array has enough room before it calls GL, and a row that ran into such a check
// would throw instead of recording a call.
struct Buffers
{
    // 1024 bytes leave plenty of room for the largest image in the table, which is 2 x 2 x 2 RGBA
    // bytes, or 32 bytes.
    std::shared_ptr<ByteBuffer> bytes = BufferUtils::newByteBuffer(1024);
    // The argument counts elements, not bytes. List calls such as glGenBuffers hand over
    // everything that remains, here all 64 elements, and not the count given in the row.
    std::shared_ptr<IntBuffer> ints = BufferUtils::newIntBuffer(64);
    // A 4 x 4 matrix takes 16 of these floats, so the single-matrix rows fit four times over.
    std::shared_ptr<FloatBuffer> floats = BufferUtils::newFloatBuffer(64);
    // A short view over 1200 bytes, so 600 elements. The index rows need a buffer of this kind
    // because GL_UNSIGNED_SHORT indices are refused from an IntBuffer.
    std::shared_ptr<ShortBuffer> shorts = BufferUtils::newByteBuffer(1200)->asShortBuffer();
    // The array rows read from offset 1, so the largest of them, one 4 x 4 matrix, needs 1 + 16 =
    // 17 of the 64 elements.
    std::vector<float> floatArray = std::vector<float>(64, 1.0f);
    // The parentheses matter: they make 64 elements of value 1, where braces would make a vector
    // of the two elements 64 and 1.
    std::vector<int32_t> intArray = std::vector<int32_t>(64, 1);
};

// Every binding method reaches the GL function it is named after (the plural form for the
// single-name forms, the double-precision desktop form for glClearDepthf and glDepthRangef), and
// only that one besides state queries: a method that called itself would never return, one wired
// to a neighbour would record the wrong function.
struct MappingCase
{
    // Also becomes the GoogleTest parameter name, so it must be unique within the table and hold
    // only letters, digits and underscores. That is why overloads carry an ending such as Offset,
    // Buffer or Array instead of sharing the plain method name.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they work on through the two parameters. Taking the DesktopGL32 lets one table reach methods
    // that the earlier bindings provide as well as its own.
    void (*call)(DesktopGL32& gl, Buffers& b);
    // The entry point that has to be recorded last. It differs from the method's name for rows
    // such as glDeleteBuffer, which expects glDeleteBuffers, and glClearDepthf, which expects
    // glClearDepth.
    GLFunctionId expected;
};

// Holds no state of its own; the test body creates the recording, the binding and the buffers
// afresh for each row.
class DesktopGLMapping : public ::testing::TestWithParam<MappingCase>
{
};

// Runs one row against the recording table and then looks at the order and identity of what was
// recorded. The arguments are not compared here; the tests further down do that for the calls that
// transform them.
TEST_P(DesktopGLMapping, callsTheFunctionOfItsName)
{
    // Has to exist before the row runs, because the binding reaches GL through the table that this
    // object stands in for. With nothing in place the call would raise "OpenGL function not
    // available" instead of being recorded.
    RecordingGLFunctions recording;
    DesktopGL32 gl;
    Buffers b;
    GetParam().call(gl, b);
    // This is an ASSERT because the next check calls back(), which is undefined on an empty
    // vector.
    ASSERT_FALSE(recording.calls.empty());
    // The wanted function must come last, after any state query the binding makes first. Comparing
    // names and not ids makes a failure readable, and the std::string on one side forces a
    // comparison of the text instead of addresses.
    EXPECT_EQ(GLFunctions::nameOf(recording.calls.back().id),
              std::string(GLFunctions::nameOf(GetParam().expected)));
    // Goes through the whole recording, since a correct last call does not rule out a stray one
    // before it.
    for (const RecordedCall& call : recording.calls)
    {
        // glGetIntegerv is tolerated in every row as a state query. In the glGetIntegerv row it is
        // the expected function itself, so both conditions name the same id there.
        if (call.id != GetParam().expected && call.id != GLFunctionId::glGetIntegerv)
        {
            // A non-fatal failure, so the loop goes on and one run reports each stray function.
            ADD_FAILURE() << "also called " << GLFunctions::nameOf(call.id);
        }
    }
}

// The argument 1 is a filler in rows where the binding passes numbers straight on. Real constants
// appear where the binding inspects them: pixel formats, index types and attribute types that go
// together with a client buffer. Methods that return something are cast to void because only the
// recorded call counts here. The parameter for the buffers is marked maybe_unused since every
// lambda must have the same signature, whether it needs a buffer or not. A new binding method
// needs a row here to be covered.
const MappingCase MAPPING_CASES[] = {
    {"glActiveTexture", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glActiveTexture(1); },
     GLFunctionId::glActiveTexture},
    {"glAttachShader", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glAttachShader(1, 1); },
     GLFunctionId::glAttachShader},
    {"glBindAttribLocation",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindAttribLocation(1, 1, u"name"); },
     GLFunctionId::glBindAttribLocation},
    {"glBindBuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindBuffer(1, 1); },
     GLFunctionId::glBindBuffer},
    {"glBindFramebuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindFramebuffer(1, 1); },
     GLFunctionId::glBindFramebuffer},
    {"glBindRenderbuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindRenderbuffer(1, 1); },
     GLFunctionId::glBindRenderbuffer},
    {"glBindTexture", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindTexture(1, 1); },
     GLFunctionId::glBindTexture},
    {"glBlendColor",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendColor(0.5f, 0.5f, 0.5f, 0.5f); },
     GLFunctionId::glBlendColor},
    {"glBlendEquation", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendEquation(1); },
     GLFunctionId::glBlendEquation},
    {"glBlendEquationSeparate",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendEquationSeparate(1, 1); },
     GLFunctionId::glBlendEquationSeparate},
    {"glBlendFunc", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendFunc(1, 1); },
     GLFunctionId::glBlendFunc},
    {"glBlendFuncSeparate",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendFuncSeparate(1, 1, 1, 1); },
     GLFunctionId::glBlendFuncSeparate},
    {"glBufferData",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBufferData(1, 1, b.bytes.get(), 1); },
     GLFunctionId::glBufferData},
    {"glBufferSubData",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBufferSubData(1, 1, 1, b.bytes.get()); },
     GLFunctionId::glBufferSubData},
    {"glCheckFramebufferStatus",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glCheckFramebufferStatus(1)); },
     GLFunctionId::glCheckFramebufferStatus},
    {"glClear", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClear(1); }, GLFunctionId::glClear},
    {"glClearColor",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearColor(0.5f, 0.5f, 0.5f, 0.5f); },
     GLFunctionId::glClearColor},
    {"glClearDepthf", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearDepthf(0.5f); },
     GLFunctionId::glClearDepth},
    {"glClearStencil", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearStencil(1); },
     GLFunctionId::glClearStencil},
    {"glColorMask",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glColorMask(true, true, true, true); },
     GLFunctionId::glColorMask},
    {"glCompileShader", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glCompileShader(1); },
     GLFunctionId::glCompileShader},
    {"glCompressedTexImage2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glCompressedTexImage2D(1, 1, 1, 1, 1, 1, 1, b.bytes.get()); },
     GLFunctionId::glCompressedTexImage2D},
    {"glCompressedTexSubImage2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glCompressedTexSubImage2D(1, 1, 1, 1, 1, 1, 1, 1, b.bytes.get()); },
     GLFunctionId::glCompressedTexSubImage2D},
    {"glCopyTexImage2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glCopyTexImage2D(1, 1, 1, 1, 1, 1, 1, 1); },
     GLFunctionId::glCopyTexImage2D},
    {"glCopyTexSubImage2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glCopyTexSubImage2D(1, 1, 1, 1, 1, 1, 1, 1); },
     GLFunctionId::glCopyTexSubImage2D},
    {"glCreateProgram",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glCreateProgram()); },
     GLFunctionId::glCreateProgram},
    {"glCreateShader",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glCreateShader(1)); },
     GLFunctionId::glCreateShader},
    {"glCullFace", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glCullFace(1); },
     GLFunctionId::glCullFace},
    {"glDeleteBuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteBuffer(1); },
     GLFunctionId::glDeleteBuffers},
    {"glDeleteBuffers", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteBuffers(1, *b.ints); },
     GLFunctionId::glDeleteBuffers},
    {"glDeleteFramebuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteFramebuffer(1); },
     GLFunctionId::glDeleteFramebuffers},
    {"glDeleteFramebuffers",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteFramebuffers(1, *b.ints); },
     GLFunctionId::glDeleteFramebuffers},
    {"glDeleteProgram", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteProgram(1); },
     GLFunctionId::glDeleteProgram},
    {"glDeleteRenderbuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteRenderbuffer(1); },
     GLFunctionId::glDeleteRenderbuffers},
    {"glDeleteRenderbuffers",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteRenderbuffers(1, *b.ints); },
     GLFunctionId::glDeleteRenderbuffers},
    {"glDeleteShader", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteShader(1); },
     GLFunctionId::glDeleteShader},
    {"glDeleteTexture", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteTexture(1); },
     GLFunctionId::glDeleteTextures},
    {"glDeleteTextures",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteTextures(1, *b.ints); },
     GLFunctionId::glDeleteTextures},
    {"glDepthFunc", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDepthFunc(1); },
     GLFunctionId::glDepthFunc},
    {"glDepthMask", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDepthMask(true); },
     GLFunctionId::glDepthMask},
    {"glDepthRangef", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDepthRangef(0.5f, 0.5f); },
     GLFunctionId::glDepthRange},
    {"glDetachShader", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDetachShader(1, 1); },
     GLFunctionId::glDetachShader},
    {"glDisable", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDisable(1); },
     GLFunctionId::glDisable},
    {"glDisableVertexAttribArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDisableVertexAttribArray(1); },
     GLFunctionId::glDisableVertexAttribArray},
    {"glDrawArrays", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawArrays(1, 1, 1); },
     GLFunctionId::glDrawArrays},
    {"glDrawElementsOffset",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawElements(1, 1, 1, 0); },
     GLFunctionId::glDrawElements},
    {"glDrawElementsBuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT, b.shorts.get()); },
     GLFunctionId::glDrawElements},
    {"glEnable", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glEnable(1); },
     GLFunctionId::glEnable},
    {"glEnableVertexAttribArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glEnableVertexAttribArray(1); },
     GLFunctionId::glEnableVertexAttribArray},
    {"glFinish", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFinish(); }, GLFunctionId::glFinish},
    {"glFlush", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFlush(); }, GLFunctionId::glFlush},
    {"glFramebufferRenderbuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFramebufferRenderbuffer(1, 1, 1, 1); },
     GLFunctionId::glFramebufferRenderbuffer},
    {"glFramebufferTexture2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFramebufferTexture2D(1, 1, 1, 1, 1); },
     GLFunctionId::glFramebufferTexture2D},
    {"glFrontFace", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFrontFace(1); },
     GLFunctionId::glFrontFace},
    {"glGenBuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGenBuffer()); },
     GLFunctionId::glGenBuffers},
    {"glGenBuffers", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenBuffers(1, *b.ints); },
     GLFunctionId::glGenBuffers},
    {"glGenerateMipmap", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenerateMipmap(1); },
     GLFunctionId::glGenerateMipmap},
    {"glGenFramebuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGenFramebuffer()); },
     GLFunctionId::glGenFramebuffers},
    {"glGenFramebuffers",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenFramebuffers(1, *b.ints); },
     GLFunctionId::glGenFramebuffers},
    {"glGenRenderbuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGenRenderbuffer()); },
     GLFunctionId::glGenRenderbuffers},
    {"glGenRenderbuffers",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenRenderbuffers(1, *b.ints); },
     GLFunctionId::glGenRenderbuffers},
    {"glGenTexture",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGenTexture()); },
     GLFunctionId::glGenTextures},
    {"glGenTextures", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenTextures(1, *b.ints); },
     GLFunctionId::glGenTextures},
    {"glGetActiveAttrib",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetActiveAttrib(1, 1, *b.ints, *b.ints)); },
     GLFunctionId::glGetActiveAttrib},
    {"glGetActiveUniform",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetActiveUniform(1, 1, *b.ints, *b.ints)); },
     GLFunctionId::glGetActiveUniform},
    {"glGetAttachedShaders",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glGetAttachedShaders(1, 1, b.ints.get(), *b.ints); },
     GLFunctionId::glGetAttachedShaders},
    {"glGetAttribLocation",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetAttribLocation(1, u"name")); },
     GLFunctionId::glGetAttribLocation},
    {"glGetBooleanv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetBooleanv(1, *b.bytes); },
     GLFunctionId::glGetBooleanv},
    {"glGetBufferParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetBufferParameteriv(1, 1, *b.ints); },
     GLFunctionId::glGetBufferParameteriv},
    {"glGetError", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetError()); },
     GLFunctionId::glGetError},
    {"glGetFloatv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetFloatv(1, *b.floats); },
     GLFunctionId::glGetFloatv},
    {"glGetFramebufferAttachmentParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glGetFramebufferAttachmentParameteriv(1, 1, 1, *b.ints); },
     GLFunctionId::glGetFramebufferAttachmentParameteriv},
    {"glGetIntegerv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetIntegerv(1, *b.ints); },
     GLFunctionId::glGetIntegerv},
    {"glGetProgramiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetProgramiv(1, 1, *b.ints); },
     GLFunctionId::glGetProgramiv},
    {"glGetProgramInfoLog",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetProgramInfoLog(1)); },
     GLFunctionId::glGetProgramInfoLog},
    {"glGetRenderbufferParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetRenderbufferParameteriv(1, 1, *b.ints); },
     GLFunctionId::glGetRenderbufferParameteriv},
    {"glGetShaderiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetShaderiv(1, 1, *b.ints); },
     GLFunctionId::glGetShaderiv},
    {"glGetShaderInfoLog",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetShaderInfoLog(1)); },
     GLFunctionId::glGetShaderInfoLog},
    {"glGetShaderPrecisionFormat",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glGetShaderPrecisionFormat(1, 1, *b.ints, *b.ints); },
     GLFunctionId::glGetShaderPrecisionFormat},
    {"glGetString",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetString(1)); },
     GLFunctionId::glGetString},
    {"glGetTexParameterfv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetTexParameterfv(1, 1, *b.floats); },
     GLFunctionId::glGetTexParameterfv},
    {"glGetTexParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetTexParameteriv(1, 1, *b.ints); },
     GLFunctionId::glGetTexParameteriv},
    {"glGetUniformfv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetUniformfv(1, 1, *b.floats); },
     GLFunctionId::glGetUniformfv},
    {"glGetUniformiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetUniformiv(1, 1, *b.ints); },
     GLFunctionId::glGetUniformiv},
    {"glGetUniformLocation",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetUniformLocation(1, u"name")); },
     GLFunctionId::glGetUniformLocation},
    {"glGetVertexAttribfv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetVertexAttribfv(1, 1, *b.floats); },
     GLFunctionId::glGetVertexAttribfv},
    {"glGetVertexAttribiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetVertexAttribiv(1, 1, *b.ints); },
     GLFunctionId::glGetVertexAttribiv},
    {"glHint", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glHint(1, 1); }, GLFunctionId::glHint},
    {"glIsBuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsBuffer(1)); },
     GLFunctionId::glIsBuffer},
    {"glIsEnabled",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsEnabled(1)); },
     GLFunctionId::glIsEnabled},
    {"glIsFramebuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsFramebuffer(1)); },
     GLFunctionId::glIsFramebuffer},
    {"glIsProgram",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsProgram(1)); },
     GLFunctionId::glIsProgram},
    {"glIsRenderbuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsRenderbuffer(1)); },
     GLFunctionId::glIsRenderbuffer},
    {"glIsShader", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsShader(1)); },
     GLFunctionId::glIsShader},
    {"glIsTexture",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsTexture(1)); },
     GLFunctionId::glIsTexture},
    {"glLineWidth", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glLineWidth(0.5f); },
     GLFunctionId::glLineWidth},
    {"glLinkProgram", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glLinkProgram(1); },
     GLFunctionId::glLinkProgram},
    {"glPixelStorei", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glPixelStorei(1, 1); },
     GLFunctionId::glPixelStorei},
    {"glPolygonOffset", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glPolygonOffset(0.5f, 0.5f); },
     GLFunctionId::glPolygonOffset},
    {"glReadPixels",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glReadPixels(0, 0, 2, 2, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, b.bytes.get()); },
     GLFunctionId::glReadPixels},
    {"glReleaseShaderCompiler",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glReleaseShaderCompiler(); },
     GLFunctionId::glReleaseShaderCompiler},
    {"glRenderbufferStorage",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glRenderbufferStorage(1, 1, 1, 1); },
     GLFunctionId::glRenderbufferStorage},
    {"glSampleCoverage",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glSampleCoverage(0.5f, true); },
     GLFunctionId::glSampleCoverage},
    {"glScissor", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glScissor(1, 1, 1, 1); },
     GLFunctionId::glScissor},
    {"glShaderBinary",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glShaderBinary(1, *b.ints, 1, b.bytes.get(), 1); },
     GLFunctionId::glShaderBinary},
    {"glShaderSource", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glShaderSource(1, u"name"); },
     GLFunctionId::glShaderSource},
    {"glStencilFunc", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glStencilFunc(1, 1, 1); },
     GLFunctionId::glStencilFunc},
    {"glStencilFuncSeparate",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glStencilFuncSeparate(1, 1, 1, 1); },
     GLFunctionId::glStencilFuncSeparate},
    {"glStencilMask", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glStencilMask(1); },
     GLFunctionId::glStencilMask},
    {"glStencilMaskSeparate",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glStencilMaskSeparate(1, 1); },
     GLFunctionId::glStencilMaskSeparate},
    {"glStencilOp", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glStencilOp(1, 1, 1); },
     GLFunctionId::glStencilOp},
    {"glStencilOpSeparate",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glStencilOpSeparate(1, 1, 1, 1); },
     GLFunctionId::glStencilOpSeparate},
    {"glTexImage2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     {
         // A filler of 1 for format and type would not do here: the binding works out how many
         // bytes the image takes from them, and a pair it does not know is refused. Two by two
         // RGBA pixels of one byte per channel take 16 bytes, well inside the 1024 available.
         gl.glTexImage2D(GL20::GL_TEXTURE_2D, 0, GL20::GL_RGBA, 2, 2, 0, GL20::GL_RGBA,
                         GL20::GL_UNSIGNED_BYTE, b.bytes.get());
     },
     GLFunctionId::glTexImage2D},
    {"glTexParameterf", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glTexParameterf(1, 1, 0.5f); },
     GLFunctionId::glTexParameterf},
    {"glTexParameterfv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glTexParameterfv(1, 1, *b.floats); },
     GLFunctionId::glTexParameterfv},
    {"glTexParameteri", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glTexParameteri(1, 1, 1); },
     GLFunctionId::glTexParameteri},
    {"glTexParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glTexParameteriv(1, 1, *b.ints); },
     GLFunctionId::glTexParameteriv},
    {"glTexSubImage2D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     {
         // The four numbers after the target are level, x offset, y offset and then width, so the
         // measured image is again 2 x 2 and needs 16 bytes. The offsets place it in the texture
         // and do not affect how much client memory is read.
         gl.glTexSubImage2D(GL20::GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE,
                            b.bytes.get());
     },
     GLFunctionId::glTexSubImage2D},
    {"glUniform1f", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1f(1, 0.5f); },
     GLFunctionId::glUniform1f},
    {"glUniform1fv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1fv(1, 1, *b.floats); },
     GLFunctionId::glUniform1fv},
    {"glUniform1fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1fv(1, 1, b.floatArray, 1); },
     GLFunctionId::glUniform1fv},
    {"glUniform1i", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1i(1, 1); },
     GLFunctionId::glUniform1i},
    {"glUniform1iv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1iv(1, 1, *b.ints); },
     GLFunctionId::glUniform1iv},
    {"glUniform1ivArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1iv(1, 1, b.intArray, 1); },
     GLFunctionId::glUniform1iv},
    {"glUniform2f", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2f(1, 0.5f, 0.5f); },
     GLFunctionId::glUniform2f},
    {"glUniform2fv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2fv(1, 1, *b.floats); },
     GLFunctionId::glUniform2fv},
    {"glUniform2fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2fv(1, 1, b.floatArray, 1); },
     GLFunctionId::glUniform2fv},
    {"glUniform2i", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2i(1, 1, 1); },
     GLFunctionId::glUniform2i},
    {"glUniform2iv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2iv(1, 1, *b.ints); },
     GLFunctionId::glUniform2iv},
    {"glUniform2ivArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2iv(1, 1, b.intArray, 1); },
     GLFunctionId::glUniform2iv},
    {"glUniform3f", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3f(1, 0.5f, 0.5f, 0.5f); },
     GLFunctionId::glUniform3f},
    {"glUniform3fv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3fv(1, 1, *b.floats); },
     GLFunctionId::glUniform3fv},
    {"glUniform3fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3fv(1, 1, b.floatArray, 1); },
     GLFunctionId::glUniform3fv},
    {"glUniform3i", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3i(1, 1, 1, 1); },
     GLFunctionId::glUniform3i},
    {"glUniform3iv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3iv(1, 1, *b.ints); },
     GLFunctionId::glUniform3iv},
    {"glUniform3ivArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3iv(1, 1, b.intArray, 1); },
     GLFunctionId::glUniform3iv},
    {"glUniform4f",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4f(1, 0.5f, 0.5f, 0.5f, 0.5f); },
     GLFunctionId::glUniform4f},
    {"glUniform4fv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4fv(1, 1, *b.floats); },
     GLFunctionId::glUniform4fv},
    {"glUniform4fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4fv(1, 1, b.floatArray, 1); },
     GLFunctionId::glUniform4fv},
    {"glUniform4i", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4i(1, 1, 1, 1, 1); },
     GLFunctionId::glUniform4i},
    {"glUniform4iv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4iv(1, 1, *b.ints); },
     GLFunctionId::glUniform4iv},
    {"glUniform4ivArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4iv(1, 1, b.intArray, 1); },
     GLFunctionId::glUniform4iv},
    {"glUniformMatrix2fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix2fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix2fv},
    {"glUniformMatrix2fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix2fv(1, 1, true, b.floatArray, 1); },
     GLFunctionId::glUniformMatrix2fv},
    {"glUniformMatrix3fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix3fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix3fv},
    {"glUniformMatrix3fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix3fv(1, 1, true, b.floatArray, 1); },
     GLFunctionId::glUniformMatrix3fv},
    {"glUniformMatrix4fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix4fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix4fv},
    {"glUniformMatrix4fvArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix4fv(1, 1, true, b.floatArray, 1); },
     GLFunctionId::glUniformMatrix4fv},
    {"glUseProgram", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUseProgram(1); },
     GLFunctionId::glUseProgram},
    {"glValidateProgram", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glValidateProgram(1); },
     GLFunctionId::glValidateProgram},
    {"glVertexAttrib1f", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib1f(1, 0.5f); },
     GLFunctionId::glVertexAttrib1f},
    {"glVertexAttrib1fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib1fv(1, *b.floats); },
     GLFunctionId::glVertexAttrib1fv},
    {"glVertexAttrib2f",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib2f(1, 0.5f, 0.5f); },
     GLFunctionId::glVertexAttrib2f},
    {"glVertexAttrib2fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib2fv(1, *b.floats); },
     GLFunctionId::glVertexAttrib2fv},
    {"glVertexAttrib3f",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib3f(1, 0.5f, 0.5f, 0.5f); },
     GLFunctionId::glVertexAttrib3f},
    {"glVertexAttrib3fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib3fv(1, *b.floats); },
     GLFunctionId::glVertexAttrib3fv},
    {"glVertexAttrib4f",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib4f(1, 0.5f, 0.5f, 0.5f, 0.5f); },
     GLFunctionId::glVertexAttrib4f},
    {"glVertexAttrib4fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttrib4fv(1, *b.floats); },
     GLFunctionId::glVertexAttrib4fv},
    {"glVertexAttribPointerOffset",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttribPointer(1, 1, 1, true, 1, 0); },
     GLFunctionId::glVertexAttribPointer},
    {"glVertexAttribPointerBuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glVertexAttribPointer(0, 2, GL20::GL_FLOAT, false, 0, b.bytes.get()); },
     GLFunctionId::glVertexAttribPointer},
    {"glViewport", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glViewport(1, 1, 1, 1); },
     GLFunctionId::glViewport},
    {"glReadBuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glReadBuffer(1); },
     GLFunctionId::glReadBuffer},
    {"glDrawRangeElementsBuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glDrawRangeElements(GL20::GL_TRIANGLES, 0, 3, 6, GL20::GL_UNSIGNED_SHORT, b.shorts.get()); },
     GLFunctionId::glDrawRangeElements},
    {"glDrawRangeElementsOffset",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawRangeElements(1, 1, 1, 1, 1, 0); },
     GLFunctionId::glDrawRangeElements},
    {"glTexImage3DBuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     {
         // Three dimensions of 2 with four bytes per pixel make 32 bytes. The Offset row below can
         // use fillers throughout, because its last argument is a number and there is no client
         // memory to measure.
         gl.glTexImage3D(GL30::GL_TEXTURE_3D, 0, GL20::GL_RGBA, 2, 2, 2, 0, GL20::GL_RGBA,
                         GL20::GL_UNSIGNED_BYTE, b.bytes.get());
     },
     GLFunctionId::glTexImage3D},
    {"glTexImage3DOffset",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glTexImage3D(1, 1, 1, 1, 1, 1, 1, 1, 1, 1); },
     GLFunctionId::glTexImage3D},
    {"glTexSubImage3DBuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     {
         // Three offsets come before the three sizes, so the image is 2 x 2 x 2 at the origin and
         // needs 32 bytes. The pointer as last argument selects the buffer overload, while the
         // Offset row passes a number in that place.
         gl.glTexSubImage3D(GL30::GL_TEXTURE_3D, 0, 0, 0, 0, 2, 2, 2, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE,
                            b.bytes.get());
     },
     GLFunctionId::glTexSubImage3D},
    {"glTexSubImage3DOffset",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glTexSubImage3D(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1); },
     GLFunctionId::glTexSubImage3D},
    {"glCopyTexSubImage3D",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glCopyTexSubImage3D(1, 1, 1, 1, 1, 1, 1, 1, 1); },
     GLFunctionId::glCopyTexSubImage3D},
    {"glGenQueries", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenQueries(1, *b.ints); },
     GLFunctionId::glGenQueries},
    {"glDeleteQueries", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteQueries(1, *b.ints); },
     GLFunctionId::glDeleteQueries},
    {"glIsQuery", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsQuery(1)); },
     GLFunctionId::glIsQuery},
    {"glBeginQuery", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBeginQuery(1, 1); },
     GLFunctionId::glBeginQuery},
    {"glEndQuery", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glEndQuery(1); },
     GLFunctionId::glEndQuery},
    {"glGetQueryiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetQueryiv(1, 1, *b.ints); },
     GLFunctionId::glGetQueryiv},
    {"glGetQueryObjectuiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetQueryObjectuiv(1, 1, *b.ints); },
     GLFunctionId::glGetQueryObjectuiv},
    {"glUnmapBuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glUnmapBuffer(1)); },
     GLFunctionId::glUnmapBuffer},
    {"glDrawBuffers", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawBuffers(1, *b.ints); },
     GLFunctionId::glDrawBuffers},
    {"glUniformMatrix2x3fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix2x3fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix2x3fv},
    {"glUniformMatrix3x2fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix3x2fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix3x2fv},
    {"glUniformMatrix2x4fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix2x4fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix2x4fv},
    {"glUniformMatrix4x2fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix4x2fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix4x2fv},
    {"glUniformMatrix3x4fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix3x4fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix3x4fv},
    {"glUniformMatrix4x3fv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformMatrix4x3fv(1, 1, true, *b.floats); },
     GLFunctionId::glUniformMatrix4x3fv},
    {"glBlitFramebuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlitFramebuffer(1, 1, 1, 1, 1, 1, 1, 1, 1, 1); },
     GLFunctionId::glBlitFramebuffer},
    {"glRenderbufferStorageMultisample",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glRenderbufferStorageMultisample(1, 1, 1, 1, 1); },
     GLFunctionId::glRenderbufferStorageMultisample},
    {"glFramebufferTextureLayer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFramebufferTextureLayer(1, 1, 1, 1, 1); },
     GLFunctionId::glFramebufferTextureLayer},
    {"glMapBufferRange",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glMapBufferRange(1, 1, 1, 1)); },
     GLFunctionId::glMapBufferRange},
    {"glFlushMappedBufferRange",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFlushMappedBufferRange(1, 1, 1); },
     GLFunctionId::glFlushMappedBufferRange},
    {"glBindVertexArray", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindVertexArray(1); },
     GLFunctionId::glBindVertexArray},
    {"glDeleteVertexArrays",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteVertexArrays(1, *b.ints); },
     GLFunctionId::glDeleteVertexArrays},
    {"glGenVertexArrays",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenVertexArrays(1, *b.ints); },
     GLFunctionId::glGenVertexArrays},
    {"glIsVertexArray",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsVertexArray(1)); },
     GLFunctionId::glIsVertexArray},
    {"glBeginTransformFeedback",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBeginTransformFeedback(1); },
     GLFunctionId::glBeginTransformFeedback},
    {"glEndTransformFeedback",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glEndTransformFeedback(); },
     GLFunctionId::glEndTransformFeedback},
    {"glBindBufferRange",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindBufferRange(1, 1, 1, 1, 1); },
     GLFunctionId::glBindBufferRange},
    {"glBindBufferBase", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindBufferBase(1, 1, 1); },
     GLFunctionId::glBindBufferBase},
    {"glVertexAttribIPointer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttribIPointer(1, 1, 1, 1, 1); },
     GLFunctionId::glVertexAttribIPointer},
    {"glGetVertexAttribIiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetVertexAttribIiv(1, 1, *b.ints); },
     GLFunctionId::glGetVertexAttribIiv},
    {"glGetVertexAttribIuiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetVertexAttribIuiv(1, 1, *b.ints); },
     GLFunctionId::glGetVertexAttribIuiv},
    {"glVertexAttribI4i",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttribI4i(1, 1, 1, 1, 1); },
     GLFunctionId::glVertexAttribI4i},
    {"glVertexAttribI4ui",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttribI4ui(1, 1, 1, 1, 1); },
     GLFunctionId::glVertexAttribI4ui},
    {"glGetUniformuiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetUniformuiv(1, 1, *b.ints); },
     GLFunctionId::glGetUniformuiv},
    {"glGetFragDataLocation",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetFragDataLocation(1, u"name")); },
     GLFunctionId::glGetFragDataLocation},
    {"glUniform1uiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform1uiv(1, 1, *b.ints); },
     GLFunctionId::glUniform1uiv},
    {"glUniform2uiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform2uiv(1, 1, *b.ints); },
     GLFunctionId::glUniform2uiv},
    {"glUniform3uiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform3uiv(1, 1, *b.ints); },
     GLFunctionId::glUniform3uiv},
    {"glUniform4uiv", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniform4uiv(1, 1, *b.ints); },
     GLFunctionId::glUniform4uiv},
    {"glClearBufferiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearBufferiv(1, 1, *b.ints); },
     GLFunctionId::glClearBufferiv},
    {"glClearBufferuiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearBufferuiv(1, 1, *b.ints); },
     GLFunctionId::glClearBufferuiv},
    {"glClearBufferfv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearBufferfv(1, 1, *b.floats); },
     GLFunctionId::glClearBufferfv},
    {"glClearBufferfi",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glClearBufferfi(1, 1, 0.5f, 1); },
     GLFunctionId::glClearBufferfi},
    {"glGetStringi",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetStringi(1, 1)); },
     GLFunctionId::glGetStringi},
    {"glCopyBufferSubData",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glCopyBufferSubData(1, 1, 1, 1, 1); },
     GLFunctionId::glCopyBufferSubData},
    {"glGetUniformBlockIndex",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetUniformBlockIndex(1, u"name")); },
     GLFunctionId::glGetUniformBlockIndex},
    {"glGetActiveUniformBlockiv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetActiveUniformBlockiv(1, 1, 1, *b.ints); },
     GLFunctionId::glGetActiveUniformBlockiv},
    {"glGetActiveUniformBlockName",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetActiveUniformBlockName(1, 1)); },
     GLFunctionId::glGetActiveUniformBlockName},
    {"glUniformBlockBinding",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glUniformBlockBinding(1, 1, 1); },
     GLFunctionId::glUniformBlockBinding},
    {"glDrawArraysInstanced",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawArraysInstanced(1, 1, 1, 1); },
     GLFunctionId::glDrawArraysInstanced},
    {"glDrawElementsInstanced",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawElementsInstanced(1, 1, 1, 1, 1); },
     GLFunctionId::glDrawElementsInstanced},
    {"glGenSamplers", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenSamplers(1, *b.ints); },
     GLFunctionId::glGenSamplers},
    {"glDeleteSamplers",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteSamplers(1, *b.ints); },
     GLFunctionId::glDeleteSamplers},
    {"glIsSampler",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsSampler(1)); },
     GLFunctionId::glIsSampler},
    {"glBindSampler", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindSampler(1, 1); },
     GLFunctionId::glBindSampler},
    {"glSamplerParameteri",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glSamplerParameteri(1, 1, 1); },
     GLFunctionId::glSamplerParameteri},
    {"glSamplerParameterf",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glSamplerParameterf(1, 1, 0.5f); },
     GLFunctionId::glSamplerParameterf},
    {"glGetSamplerParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetSamplerParameteriv(1, 1, *b.ints); },
     GLFunctionId::glGetSamplerParameteriv},
    {"glGetSamplerParameterfv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetSamplerParameterfv(1, 1, *b.floats); },
     GLFunctionId::glGetSamplerParameterfv},
    {"glVertexAttribDivisor",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glVertexAttribDivisor(1, 1); },
     GLFunctionId::glVertexAttribDivisor},
    {"glBindTransformFeedback",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBindTransformFeedback(1, 1); },
     GLFunctionId::glBindTransformFeedback},
    {"glDeleteTransformFeedbacks",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDeleteTransformFeedbacks(1, *b.ints); },
     GLFunctionId::glDeleteTransformFeedbacks},
    {"glGenTransformFeedbacks",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGenTransformFeedbacks(1, *b.ints); },
     GLFunctionId::glGenTransformFeedbacks},
    {"glIsTransformFeedback",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsTransformFeedback(1)); },
     GLFunctionId::glIsTransformFeedback},
    {"glPauseTransformFeedback",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glPauseTransformFeedback(); },
     GLFunctionId::glPauseTransformFeedback},
    {"glResumeTransformFeedback",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glResumeTransformFeedback(); },
     GLFunctionId::glResumeTransformFeedback},
    {"glProgramParameteri",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glProgramParameteri(1, 1, 1); },
     GLFunctionId::glProgramParameteri},
    {"glInvalidateFramebuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glInvalidateFramebuffer(1, 1, *b.ints); },
     GLFunctionId::glInvalidateFramebuffer},
    {"glInvalidateSubFramebuffer",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { gl.glInvalidateSubFramebuffer(1, 1, *b.ints, 1, 1, 1, 1); },
     GLFunctionId::glInvalidateSubFramebuffer},
    {"glDispatchCompute", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDispatchCompute(1, 1, 1); },
     GLFunctionId::glDispatchCompute},
    {"glDispatchComputeIndirect",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDispatchComputeIndirect(8); },
     GLFunctionId::glDispatchComputeIndirect},
    {"glMemoryBarrier", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glMemoryBarrier(1); },
     GLFunctionId::glMemoryBarrier},
    {"glMemoryBarrierByRegion",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glMemoryBarrierByRegion(1); },
     GLFunctionId::glMemoryBarrierByRegion},
    {"glGetProgramResourceIndex",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetProgramResourceIndex(1, 1, u"name")); },
     GLFunctionId::glGetProgramResourceIndex},
    {"glGetProgramResourceName",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b)
     { static_cast<void>(gl.glGetProgramResourceName(1, 1, 1)); },
     GLFunctionId::glGetProgramResourceName},
    {"glProgramUniform1i",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glProgramUniform1i(1, 1, 1); },
     GLFunctionId::glProgramUniform1i},
    {"glProgramUniform1f",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glProgramUniform1f(1, 1, 0.5f); },
     GLFunctionId::glProgramUniform1f},
    {"glFramebufferParameteri",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFramebufferParameteri(1, 1, 1); },
     GLFunctionId::glFramebufferParameteri},
    {"glGetFramebufferParameteriv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glGetFramebufferParameteriv(1, 1, *b.ints); },
     GLFunctionId::glGetFramebufferParameteriv},
    {"glSampleMaski", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glSampleMaski(1, 1); },
     GLFunctionId::glSampleMaski},
    {"glDrawArraysIndirect",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawArraysIndirect(1, 8); },
     GLFunctionId::glDrawArraysIndirect},
    {"glDrawElementsIndirect",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDrawElementsIndirect(1, 1, 8); },
     GLFunctionId::glDrawElementsIndirect},
    {"glEnablei", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glEnablei(1, 1); },
     GLFunctionId::glEnablei},
    {"glDisablei", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glDisablei(1, 1); },
     GLFunctionId::glDisablei},
    {"glIsEnabledi",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glIsEnabledi(1, 1)); },
     GLFunctionId::glIsEnabledi},
    {"glBlendEquationi", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendEquationi(1, 1); },
     GLFunctionId::glBlendEquationi},
    {"glBlendFunci", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glBlendFunci(1, 1, 1); },
     GLFunctionId::glBlendFunci},
    {"glColorMaski",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glColorMaski(1, true, true, true, true); },
     GLFunctionId::glColorMaski},
    {"glMinSampleShading", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glMinSampleShading(0.5f); },
     GLFunctionId::glMinSampleShading},
    {"glPatchParameteri", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glPatchParameteri(1, 1); },
     GLFunctionId::glPatchParameteri},
    {"glFramebufferTexture",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glFramebufferTexture(1, 1, 1, 1); },
     GLFunctionId::glFramebufferTexture},
    {"glTexBuffer", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glTexBuffer(1, 1, 1); },
     GLFunctionId::glTexBuffer},
    {"glGetGraphicsResetStatus",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetGraphicsResetStatus()); },
     GLFunctionId::glGetGraphicsResetStatus},
    {"glPushDebugGroup",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glPushDebugGroup(1, 1, u"name"); },
     GLFunctionId::glPushDebugGroup},
    {"glPopDebugGroup", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glPopDebugGroup(); },
     GLFunctionId::glPopDebugGroup},
    {"glObjectLabel", [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { gl.glObjectLabel(1, 1, u"name"); },
     GLFunctionId::glObjectLabel},
    {"glGetPointerv",
     [](DesktopGL32& gl, [[maybe_unused]] Buffers& b) { static_cast<void>(gl.glGetPointerv(1)); },
     GLFunctionId::glGetPointerv},

};

// Without the name function GoogleTest would number the rows. With it a row can be picked by
// filter, for example EveryEntryPoint/DesktopGLMapping.callsTheFunctionOfItsName/glClear.
INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, DesktopGLMapping, ::testing::ValuesIn(MAPPING_CASES),
                         [](const ::testing::TestParamInfo<MappingCase>& param)
                         { return std::string(param.param.name); });

// The base binding goes to the EXT entry point, while the three later bindings go to the core one.
// The mapping table runs on DesktopGL32 alone and so could not notice a change in DesktopGL20, or
// in the two bindings between them.
TEST(DesktopGL20, generateMipmapUsesTheExtensionAndLaterBindingsTheCoreFunction)
{
    // Local to the test, because these rows vary the binding class and not the method.
    struct Case
    {
        // Printed through SCOPED_TRACE, since the four rows share one test and a bare failure
        // would not say which class it concerns.
        const char* name;
        // Returns the binding as a GL20 pointer, which lets four different classes sit in one
        // table and makes the call below go through virtual dispatch, so the most derived override
        // is the one tested.
        std::function<std::unique_ptr<GL20>()> make;
        // The full id is compared, so the EXT and the core function count as different although
        // their purpose is the same.
        GLFunctionId expected;
    };
    // The rows hold factories and not finished objects, so that each binding is created only once
    // the recording of its own pass exists.
    const Case cases[] = {
        {"DesktopGL20", [] { return std::make_unique<DesktopGL20>(); }, GLFunctionId::glGenerateMipmapEXT},
        {"DesktopGL30", [] { return std::make_unique<DesktopGL30>(); }, GLFunctionId::glGenerateMipmap},
        {"DesktopGL31", [] { return std::make_unique<DesktopGL31>(); }, GLFunctionId::glGenerateMipmap},
        {"DesktopGL32", [] { return std::make_unique<DesktopGL32>(); }, GLFunctionId::glGenerateMipmap},
    };
    for (const Case& c : cases)
    {
        // Adds the class name to a failure raised in this pass of the loop.
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each pass starts with an empty list. One recording
        // shared by all rows would break the count of exactly one call from the second row on.
        RecordingGLFunctions recording;
        // The binding is a temporary that is gone at the end of this statement. The checks below
        // read only the recording, which outlives it.
        c.make()->glGenerateMipmap(GL20::GL_TEXTURE_2D);
        // Fatal on purpose, as the next lines index the first element. Exactly one call also means
        // that the binding does not try one function and then fall back to the other.
        ASSERT_EQ(recording.calls.size(), 1u);
        EXPECT_EQ(recording.calls[0].id, c.expected);
        // The target reaches GL unchanged, whichever of the two functions is used.
        EXPECT_EQ(recording.calls[0].ints, std::vector<int64_t>{GL20::GL_TEXTURE_2D});
    }
}

// The one test that runs without a recording. It shows that a missing entry point turns into an
// exception that names the function, and that a function which is merely a hint is passed over
// silently.
TEST(DesktopGL20, withoutLoadedEntryPointsCallsRaiseInsteadOfJumpingToNull)
{
    // A precondition for the rest: if a table were still in place from an earlier test, glClear
    // would find an entry point and the exception below would never come. The check is fatal so
    // that such a leak is reported as what it is.
    ASSERT_FALSE(GLFunctions::isLoaded()) << "no context exists in this program";
    DesktopGL20 gl;
    // Availability is asked per function, and with no table loaded the answer has to be false and
    // not an error.
    EXPECT_FALSE(GLFunctions::isAvailable(GLFunctionId::glClear));
    try
    {
        gl.glClear(GL20::GL_COLOR_BUFFER_BIT);
        // Reached only when glClear returned normally. FAIL ends the test here, so a missing
        // exception cannot pass unnoticed.
        FAIL() << "expected ZidRuntimeException";
    }
    catch (const ZidRuntimeException& e)
    {
        // The message ends in the name of the function, the piece of information that tells a user
        // which entry point the driver lacks.
        EXPECT_STREQ(e.what(), "OpenGL function not available: glClear");
    }
    // glReleaseShaderCompiler is only a hint and is skipped where the driver lacks it.
    EXPECT_NO_THROW(gl.glReleaseShaderCompiler());
}

// Refusals raise the exact message before any GL call.
struct RefusalCase
{
    // Serves as the GoogleTest parameter name and therefore follows the same rule as in the
    // mapping table: unique, with letters, digits and underscores only.
    const char* name;
    // Takes a DesktopGL30 because two rows need methods with three-dimensional images or index
    // ranges, which the base binding's tests do not use. The other rows call methods inherited
    // from GL 2.0.
    std::function<void(DesktopGL30& gl)> call;
    // Compared character by character. The adjacent literals in the table are joined by the
    // compiler, so the spaces at their ends are part of the text.
    const char* message;
};

// Empty like the mapping fixture: recording and binding live in the test body, so no row sees what
// another did.
class DesktopGLRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

// Checks both halves of a refusal: the text of the exception and the fact that GL was not touched.
// Only ZidRuntimeException is caught, so any other type leaves the body and GoogleTest reports it
// as a failure.
TEST_P(DesktopGLRefusal, raisesTheMessageAndCallsNothing)
{
    // In place although no call is expected. Without it a binding that forgot to refuse would
    // raise the "not available" error instead, and the empty list below would prove nothing.
    RecordingGLFunctions recording;
    DesktopGL30 gl;
    try
    {
        GetParam().call(gl);
        FAIL() << "expected ZidRuntimeException";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    // Stricter than a check for the one function concerned: not even a state query may come first.
    // A binding that read the pixel store settings before looking at the buffer kind would fail
    // here.
    EXPECT_TRUE(recording.calls.empty());
}

// The rows fall into three groups: data that is absent, a buffer kind the method does not take,
// and a kind it does take combined with a type that does not match. The buffers are large enough
// for what the call asks wherever a size could matter to the reading of a row, so that kind or
// type is the reason for the refusal. Temporary buffers passed as raw pointers live until the end
// of the full call expression, which covers the whole call.
const RefusalCase REFUSAL_CASES[] = {
    {"bufferSubDataWithoutData",
     [](DesktopGL30& gl) { gl.glBufferSubData(GL20::GL_ARRAY_BUFFER, 0, 16, nullptr); },
     "Using null for the data not possible, blame TARVIK"},
    {"compressedImageFromFloats",
     [](DesktopGL30& gl)
     {
         // Two floats are 8 bytes, the same as the size argument, so the length agrees and only
         // the kind of the buffer is at issue.
         gl.glCompressedTexImage2D(GL20::GL_TEXTURE_2D, 0, 0x8D64, 4, 4, 0, 8,
                                   BufferUtils::newFloatBuffer(2).get());
     },
     "Can't use FloatBuffer with this method. Use ByteBuffer instead."},
    {"compressedSubImageFromInts",
     [](DesktopGL30& gl)
     {
         // Two ints again match the 8 bytes named in the call. The message has the same form as
         // for the full image but names the kind that was passed.
         gl.glCompressedTexSubImage2D(GL20::GL_TEXTURE_2D, 0, 0, 0, 4, 4, 0x8D64, 8,
                                      BufferUtils::newIntBuffer(2).get());
     },
     "Can't use IntBuffer with this method. Use ByteBuffer instead."},
    {"imageFromUnknownKind",
     [](DesktopGL30& gl)
     {
         // Four elements are 32 bytes, twice what the 2 x 2 RGBA image below needs, so the refusal
         // cannot come from the size check.
         LongBuffer pixels(4);
         gl.glTexImage2D(GL20::GL_TEXTURE_2D, 0, GL20::GL_RGBA, 2, 2, 0, GL20::GL_RGBA,
                         GL20::GL_UNSIGNED_BYTE, &pixels);
     },
     "Can't use LongBuffer with this method. Use ByteBuffer, ShortBuffer, IntBuffer, FloatBuffer or "
     "DoubleBuffer "
     "instead. Blame TARVIK"},
    {"image3DFromUnknownKind",
     [](DesktopGL30& gl)
     {
         // One RGBA pixel needs 4 bytes and 32 are there, so once more the kind alone decides.
         LongBuffer pixels(4);
         // glTexImage3D has an overload whose last argument is a numeric offset. The cast to
         // Buffer* spells out that the client memory form is the one tested.
         gl.glTexImage3D(GL30::GL_TEXTURE_3D, 0, GL20::GL_RGBA, 1, 1, 1, 0, GL20::GL_RGBA,
                         GL20::GL_UNSIGNED_BYTE, static_cast<Buffer*>(&pixels));
     },
     "Can't use LongBuffer with this method. Use ByteBuffer, ShortBuffer, IntBuffer, FloatBuffer or "
     "DoubleBuffer "
     "instead. Blame TARVIK"},
    {"indicesFromInts",
     [](DesktopGL30& gl) {
         // Six ints would satisfy a count of six, but int elements are not accepted as index data.
         // The message lists the two kinds that are.
         gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT,
                           BufferUtils::newIntBuffer(6).get());
     },
     "Can't use IntBuffer with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK"},
    {"shortIndicesAsBytes",
     [](DesktopGL30& gl)
     {
         // Twelve bytes give six shorts, enough for the count. A ShortBuffer is an accepted kind,
         // yet only together with GL_UNSIGNED_SHORT, so naming the type as unsigned byte is
         // refused with the same text as a wrong kind.
         gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_BYTE,
                           BufferUtils::newByteBuffer(12)->asShortBuffer().get());
     },
     "Can't use ShortBuffer with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK"},
    {"byteIndicesAsInts",
     [](DesktopGL30& gl) {
         // Twenty-four bytes would hold six 4-byte indices, so the room is there. A ByteBuffer is
         // taken for unsigned byte and unsigned short indices, and the type GL_UNSIGNED_INT is
         // what gets this call refused.
         gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_INT,
                           BufferUtils::newByteBuffer(24).get());
     },
     "Can't use ByteBuffer with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK"},
    {"absentIndices",
     [](DesktopGL30& gl)
     { gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT, static_cast<Buffer*>(nullptr)); },
     "Can't use null with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK"},
    {"rangeIndicesFromFloats",
     [](DesktopGL30& gl)
     {
         // The ranged draw gives the same message as glDrawElements, so a caller sees one rule for
         // index buffers in both methods.
         gl.glDrawRangeElements(GL20::GL_TRIANGLES, 0, 3, 6, GL20::GL_UNSIGNED_SHORT,
                                BufferUtils::newFloatBuffer(6).get());
     },
     "Can't use FloatBuffer with this method. Use ShortBuffer or ByteBuffer instead. Blame TARVIK"},
    {"floatAttributesAsBytes",
     [](DesktopGL30& gl) {
         // The message prints the type as a decimal number: GL_UNSIGNED_BYTE is 0x1401, which is
         // 5121. In the row after it GL_INT, 0x1404, shows up as 5124.
         gl.glVertexAttribPointer(0, 4, GL20::GL_UNSIGNED_BYTE, true, 0,
                                  BufferUtils::newFloatBuffer(8).get());
     },
     "Can't use FloatBuffer with type 5121 with this method."},
    {"byteAttributesAsInts",
     [](DesktopGL30& gl)
     { gl.glVertexAttribPointer(0, 4, GL20::GL_INT, false, 0, BufferUtils::newByteBuffer(8).get()); },
     "Can't use ByteBuffer with type 5124 with this method. Use ByteBuffer and one of GL_BYTE, "
     "GL_UNSIGNED_BYTE, "
     "GL_SHORT, GL_UNSIGNED_SHORT or GL_FLOAT for type. Blame TARVIK"},
    {"attributesFromInts",
     [](DesktopGL30& gl)
     { gl.glVertexAttribPointer(0, 4, GL20::GL_INT, false, 0, BufferUtils::newIntBuffer(8).get()); },
     "Can't use IntBuffer with this method. Use ByteBuffer instead. Blame TARVIK"},
    {"absentAttributes",
     [](DesktopGL30& gl)
     { gl.glVertexAttribPointer(0, 4, GL20::GL_FLOAT, false, 0, static_cast<Buffer*>(nullptr)); },
     "Can't use null with this method. Use ByteBuffer instead. Blame TARVIK"},
};

// The prefix keeps these rows apart in the test list, for example
// Messages/DesktopGLRefusal.raisesTheMessageAndCallsNothing/absentIndices.
INSTANTIATE_TEST_SUITE_P(Messages, DesktopGLRefusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<RefusalCase>& param)
                         { return std::string(param.param.name); });

// Uploads hand GL the remaining bytes from the position, whatever `size` says.
struct UploadCase
{
    // Names the element kind, or the special situation, and is used as the GoogleTest parameter
    // name.
    const char* name;
    // A factory and not a buffer, so that every run gets a new one at position 0 and nothing moves
    // a buffer that other rows could share.
    std::function<std::shared_ptr<Buffer>()> make;
    // Counted in elements of the buffer's own kind, not in bytes. Position 3 in the doubles row
    // therefore lies 24 bytes into the memory.
    int32_t position;
    // Elements left after the position times the element size. For the shorts row, 200 bytes are
    // 100 shorts, 80 remain after position 20, and 80 x 2 gives 160.
    int64_t expectedBytes;
};

// No shared state; the cases differ only in their buffer and its position.
class DesktopGLUpload : public ::testing::TestWithParam<UploadCase>
{
};

// Runs both upload calls on the same buffer. The second would see a different start and length if
// the first had moved the position, so the pair also shows that uploading does not consume the
// data.
TEST_P(DesktopGLUpload, bufferDataAndSubDataSendTheRemainingBytesAtThePosition)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    // Held through the base class because the binding is expected to find out the element size by
    // itself.
    std::shared_ptr<Buffer> data = GetParam().make();
    // Set before either upload, and never reset, so that both calls have to work from it.
    data->position(GetParam().position);
    // The size 7 matches no expected value in the table, so a binding that forwarded it would fail
    // in every row.
    gl.glBufferData(GL20::GL_ARRAY_BUFFER, 7, data.get(), GL20::GL_STATIC_DRAW);
    // Here the offset comes before the size. The 12 is the offset into the GL buffer and has to
    // arrive unchanged, while the 7 is again to be replaced by the remaining byte count.
    gl.glBufferSubData(GL20::GL_ARRAY_BUFFER, 12, 7, data.get());
    ASSERT_EQ(recording.calls.size(), 2u);
    EXPECT_EQ(recording.calls[0].id, GLFunctionId::glBufferData);
    // The recording keeps numbers and pointers in separate lists. The data pointer sits between
    // size and usage in the GL call and so does not appear in this list.
    EXPECT_EQ(recording.calls[0].ints,
              (std::vector<int64_t>{GL20::GL_ARRAY_BUFFER, GetParam().expectedBytes, GL20::GL_STATIC_DRAW}));
    // The address is taken after the upload, which is valid only because the position has not
    // moved. For a position of 10 in the bytes row it lies 10 bytes past the start of the memory.
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{data->positionAddress()});
    EXPECT_EQ(recording.calls[1].id, GLFunctionId::glBufferSubData);
    // Target, offset and then size: the byte count is in the third place here and in the second
    // place for glBufferData.
    EXPECT_EQ(recording.calls[1].ints,
              (std::vector<int64_t>{GL20::GL_ARRAY_BUFFER, 12, GetParam().expectedBytes}));
    EXPECT_EQ(recording.calls[1].pointers, std::vector<const void*>{data->positionAddress()});
    // Callers can upload the same buffer again, or go on filling it, without restoring the
    // position first.
    EXPECT_EQ(data->position(), GetParam().position);
}

// Worked out per row: bytes 100 - 10 = 90; ints (50 - 5) x 4 = 180; floats (100 - 20) x 4 = 320;
// doubles 80 / 8 = 10 elements, less 3, times 8 = 56. The last row puts the position at the end of
// the buffer: nothing remains, and the upload still reaches GL with a size of 0 instead of being
// dropped.
const UploadCase UPLOAD_CASES[] = {
    {"bytes", [] { return std::shared_ptr<Buffer>(BufferUtils::newByteBuffer(100)); }, 10, 90},
    {"shorts", [] { return std::shared_ptr<Buffer>(BufferUtils::newByteBuffer(200)->asShortBuffer()); }, 20,
     160},
    {"ints", [] { return std::shared_ptr<Buffer>(BufferUtils::newIntBuffer(50)); }, 5, 180},
    {"floatsFromTwenty", [] { return std::shared_ptr<Buffer>(BufferUtils::newFloatBuffer(100)); }, 20, 320},
    {"doubles", [] { return std::shared_ptr<Buffer>(BufferUtils::newByteBuffer(80)->asDoubleBuffer()); }, 3,
     56},
    {"emptyRemainder", [] { return std::shared_ptr<Buffer>(BufferUtils::newFloatBuffer(4)); }, 4, 0},
};

// Gives each kind its own entry in the test list, so a failure names the element size that went
// wrong.
INSTANTIATE_TEST_SUITE_P(Kinds, DesktopGLUpload, ::testing::ValuesIn(UPLOAD_CASES),
                         [](const ::testing::TestParamInfo<UploadCase>& param)
                         { return std::string(param.param.name); });

// Covers the two situations the upload table leaves out. With no data the size argument is finally
// used, and with an unknown buffer kind the upload does nothing at all.
TEST(DesktopGL20, bufferDataWithoutDataAllocatesSizeAndUnknownKindsCallNothing)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    // A null pointer is GL's way to reserve storage without filling it. As there is no buffer to
    // take a length from, the 4096 must be passed through.
    gl.glBufferData(GL20::GL_ARRAY_BUFFER, 4096, nullptr, GL20::GL_DYNAMIC_DRAW);
    ASSERT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(recording.calls[0].ints,
              (std::vector<int64_t>{GL20::GL_ARRAY_BUFFER, 4096, GL20::GL_DYNAMIC_DRAW}));
    // The null is handed on as null, not replaced by the address of some substitute memory.
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{nullptr});

    // Eight elements make 64 bytes, the very size named in the calls below, so nothing but the
    // kind stands out.
    LongBuffer unknown(8);
    // Unlike glTexImage2D, which raises for this kind, the buffer uploads return quietly. A caller
    // gets no sign that nothing was stored.
    gl.glBufferData(GL20::GL_ARRAY_BUFFER, 64, &unknown, GL20::GL_DYNAMIC_DRAW);
    gl.glBufferSubData(GL20::GL_ARRAY_BUFFER, 0, 64, &unknown);
    // Still the single call from the allocation above: neither upload of the unknown kind was
    // recorded.
    EXPECT_EQ(recording.calls.size(), 1u);
}

// The compressed upload follows the same rule as the buffer uploads: the image size given by the
// caller yields to what remains in the buffer.
TEST(DesktopGL20, compressedUploadsSendTheRemainingBytesAsTheImageSize)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    auto data = BufferUtils::newByteBuffer(40);
    // Leaves 40 - 8 = 32 bytes, a number that differs from both the capacity and the 999 passed as
    // the size.
    data->position(8);
    // If the 999 were forwarded, GL would read far past the end of a 40-byte buffer.
    gl.glCompressedTexImage2D(GL20::GL_TEXTURE_2D, 0, 0x8D64, 4, 4, 0, 999, data.get());
    ASSERT_EQ(recording.calls.size(), 1u);
    // The image size is the last number, after the border of 0. It is 32, the remaining bytes, and
    // every other number arrives as it was given.
    EXPECT_EQ(recording.calls[0].ints, (std::vector<int64_t>{GL20::GL_TEXTURE_2D, 0, 0x8D64, 4, 4, 0, 32}));
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{data->positionAddress()});
}

// For a ShortBuffer the range to draw is set by the count and the position, not by the limit. The
// marks may be moved on the way to GL but have to be back where they were when the call returns.
TEST(DesktopGL20, clientIndicesDrawCountIndicesAndKeepPositionAndLimit)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    auto indices = BufferUtils::newByteBuffer(1200)->asShortBuffer();
    // Makes the unit clear before the numbers below rely on it: capacity, position and limit of
    // this view count shorts, not bytes.
    ASSERT_EQ(indices->capacity(), 600);

    gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT, indices.get());
    ASSERT_EQ(recording.calls.size(), 1u);
    // The count is passed as the number of indices, 6, and not as the 12 bytes they take up.
    EXPECT_EQ(recording.calls[0].ints,
              (std::vector<int64_t>{GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT}));
    // The position is still 0 here, so the pointer is the start of the memory.
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{indices->address()});
    // A method that narrowed the limit to the count and left it there would show 6 at this point.
    EXPECT_EQ(indices->limit(), 600);

    // A count past the limit but inside the capacity is drawn; both marks come back.
    indices->limit(20);
    // With a limit of 20 and a position of 10 only ten elements remain, fewer than the 30 asked
    // for below. The range drawn is 10 to 40, which lies inside the capacity of 600.
    indices->position(10);
    gl.glDrawElements(GL20::GL_TRIANGLES, 30, GL20::GL_UNSIGNED_SHORT, indices.get());
    ASSERT_EQ(recording.calls.size(), 2u);
    // Position 10 in a view of 2-byte elements is 20 bytes from the start. The cast to char makes
    // the addition count bytes.
    EXPECT_EQ(recording.calls[1].pointers,
              std::vector<const void*>{static_cast<const char*>(indices->address()) + 20});
    // Both marks are checked, since a restore in the wrong order can change one of them: a
    // position has to lie within the limit at the time it is set.
    EXPECT_EQ(indices->position(), 10);
    EXPECT_EQ(indices->limit(), 20);
}

// The counterpart to the previous test: a count that leaves the memory raises before anything
// reaches GL. The range of a ShortBuffer is measured against its capacity, and that of a
// ByteBuffer read as shorts against what remains before its limit.
TEST(DesktopGL20, clientIndicesPastTheBufferAreRefusedByTheBufferBeforeDrawing)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    auto shorts = BufferUtils::newByteBuffer(1200)->asShortBuffer();
    // Six indices from 598 would end at 604, past the capacity of 600.
    shorts->position(598);
    EXPECT_THROW(gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT, shorts.get()),
                 ArgumentError);
    // A failed draw must leave the buffer as it was too, so the caller can correct the count and
    // go on using it.
    EXPECT_EQ(shorts->position(), 598);
    EXPECT_EQ(shorts->limit(), 600);

    // A byte buffer's short view covers its remaining bytes: 12 bytes hold 6 shorts, not 7.
    auto bytes = BufferUtils::newByteBuffer(64);
    // The limit is set first and returns the buffer, which allows the chain. It leaves the 12
    // bytes from 4 to 16.
    bytes->limit(16).position(4);
    // Seven shorts need 14 bytes. The memory behind the limit would have room for them, as the
    // capacity is 64, but a ByteBuffer is held to its limit here.
    EXPECT_THROW(gl.glDrawElements(GL20::GL_TRIANGLES, 7, GL20::GL_UNSIGNED_SHORT, bytes.get()),
                 ArgumentError);
    // Covers both refusals above, the one from the ShortBuffer and the one from the ByteBuffer.
    EXPECT_TRUE(recording.calls.empty());

    // Exactly at the boundary: 6 x 2 = 12 bytes are needed and 12 remain. The buffer that was just
    // refused is used again, which also shows that the refusal did not disturb it.
    gl.glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT, bytes.get());
    // The same 12 bytes read as single-byte indices allow a count of 12, so the type decides how
    // many fit.
    gl.glDrawElements(GL20::GL_TRIANGLES, 12, GL20::GL_UNSIGNED_BYTE, bytes.get());
    ASSERT_EQ(recording.calls.size(), 2u);
    // The short view starts at the byte position 4, not at the beginning of the memory.
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{bytes->positionAddress()});
    EXPECT_EQ(recording.calls[1].ints,
              (std::vector<int64_t>{GL20::GL_TRIANGLES, 12, GL20::GL_UNSIGNED_BYTE}));
    // The view has marks of its own, and drawing through it leaves those of the byte buffer alone.
    EXPECT_EQ(bytes->position(), 4);
    EXPECT_EQ(bytes->limit(), 16);
}

// Client attribute data is passed by address from the buffer's current position, and the overload
// with a number passes an offset instead. GL reads client arrays when it draws and not in this
// call, so the address itself is the whole result to check.
TEST(DesktopGL20, vertexAttributesPointAtThePosition)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    auto bytes = BufferUtils::newByteBuffer(64);
    bytes->position(8);
    auto floats = BufferUtils::newFloatBuffer(16);
    floats->position(3);
    // A ByteBuffer may describe its contents as another type, here shorts, provided the type is
    // one of those the refusal message lists.
    gl.glVertexAttribPointer(1, 2, GL20::GL_SHORT, false, 12, bytes.get());
    // Position 3 counts floats, so the address lies 12 bytes past the start.
    gl.glVertexAttribPointer(2, 3, GL20::GL_FLOAT, false, 0, floats.get());
    // The last argument is a number, which picks the offset overload: 8 is a distance into the
    // bound GL buffer and not an address in client memory.
    gl.glVertexAttribPointer(3, 4, GL20::GL_FLOAT, false, 20, 8);
    ASSERT_EQ(recording.calls.size(), 3u);
    // Index, component count, type, the normalized flag as 0, and a stride of 12. The stride is in
    // bytes and is not adjusted to the position.
    EXPECT_EQ(recording.calls[0].ints, (std::vector<int64_t>{1, 2, GL20::GL_SHORT, 0, 12}));
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{bytes->positionAddress()});
    EXPECT_EQ(recording.calls[1].pointers, std::vector<const void*>{floats->positionAddress()});
    // GL takes offsets in its pointer parameter, so the number 8 has to arrive as the pointer
    // value 8. It is only compared here and never followed.
    EXPECT_EQ(recording.calls[2].pointers, std::vector<const void*>{reinterpret_cast<const void*>(8)});
}

// Array uniforms are copied into a scratch buffer that the binding keeps between calls. It does
// not exist before the first use, grows when a request needs more room, and is kept as it is for
// smaller requests.
TEST(DesktopGL20, matrixUniformsGrowTheScratchToTheLargestRequestOnly)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    // Forty floats are room for the largest request below, which starts at 4 and takes 32, ending
    // at 36.
    std::vector<float> values(40);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Each element holds its own index, so a copied value tells which element it came from.
        values[i] = static_cast<float>(i);
    }
    // Creating a binding allocates no scratch; a program that never passes arrays never pays for
    // one.
    EXPECT_EQ(gl.scratchBuffer(), nullptr);

    // One 4 x 4 matrix is 16 floats of 4 bytes, which explains the 64 bytes checked below.
    gl.glUniformMatrix4fv(3, 1, false, values, 0);
    ASSERT_NE(gl.scratchBuffer(), nullptr);
    // The capacity is in bytes and fits the request exactly, with no spare room added.
    EXPECT_EQ(gl.scratchBuffer()->capacity(), 64);

    // Two matrices are 32 floats, or 128 bytes, so the 64-byte scratch is too small and has to be
    // replaced. The offset of 4 is counted in floats.
    gl.glUniformMatrix4fv(3, 2, true, values, 4);
    const ByteBuffer* grown = gl.scratchBuffer();
    ASSERT_NE(grown, nullptr);
    // Grown to what this request needs, not to the sum of the two requests.
    EXPECT_EQ(grown->capacity(), 128);
    // The scratch is a member, so a regrown one sits at the same address: its memory tells them apart.
    const void* grownMemory = grown->address();
    ASSERT_EQ(recording.calls.size(), 2u);
    // Location, matrix count and the transpose flag as 1. The count is in matrices and not in
    // floats.
    EXPECT_EQ(recording.calls[1].ints, (std::vector<int64_t>{3, 2, 1}));
    // The two matrices reached GL from the scratch, copied from float 4 on.
    const auto* sent = static_cast<const float*>(recording.calls[1].pointers[0]);
    // The scratch is filled from its start each time, so the offset of 4 shows in the copied
    // values and not in the address.
    EXPECT_EQ(static_cast<const void*>(sent), grown->address());
    // The first value sent is 4 and the last 35. This has to be read before the next uniform call,
    // which writes over the same scratch. The pointer recorded for the first call is not followed,
    // as the scratch has been replaced since.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(sent[i], static_cast<float>(i + 4));
    }

    // This needs 64 bytes again, less than the 128 now held.
    gl.glUniformMatrix4fv(3, 1, false, values, 0);
    EXPECT_EQ(gl.scratchBuffer()->capacity(), 128);
    // An equal capacity alone could also come from a new buffer of the same size. The unchanged
    // address shows that the memory itself was reused.
    EXPECT_EQ(gl.scratchBuffer()->address(), grownMemory);
    // Reusing a larger scratch must not change the count: one matrix is sent, although there is
    // room for two.
    EXPECT_EQ(recording.calls[2].ints, (std::vector<int64_t>{3, 1, 0}));
}

// The range is checked before the copy and before GL, so a bad count or offset costs nothing and
// changes nothing. The second half applies the same to buffers, where the position takes the role
// of the offset.
TEST(DesktopGL20, arrayUniformsOutsideTheArrayAreIndexErrorsBeforeAnyCall)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    std::vector<float> floats(20);
    std::vector<int32_t> ints(5);
    // Two matrices need 32 floats and the array has 20.
    EXPECT_THROW(gl.glUniformMatrix4fv(0, 2, false, floats, 0), IndexError);
    // Nine floats from offset 12 end at 21, one past the end. The count alone would fit, so the
    // offset has to enter the sum.
    EXPECT_THROW(gl.glUniformMatrix3fv(0, 1, false, floats, 12), IndexError);
    // Four floats would fit into the array, but a negative offset points before its start.
    EXPECT_THROW(gl.glUniform4fv(0, 1, floats, -1), IndexError);
    // Three pairs need 6 ints of the 5 available, which shows the check for int arrays as well.
    EXPECT_THROW(gl.glUniform2iv(0, 3, ints, 0), IndexError);
    // A negative count gives a negative end, which is below any upper bound, so it needs a check
    // of its own.
    EXPECT_THROW(gl.glUniform1iv(0, -1, ints, 0), IndexError);
    // INT32_MAX x 16 does not fit into 32 bits; wrapped around it would be -16 and pass a simple
    // upper bound check. The product has to be computed in a wider type for this to be refused.
    EXPECT_THROW(gl.glUniformMatrix4fv(0, INT32_MAX, false, floats, 0), IndexError);
    EXPECT_TRUE(recording.calls.empty());
    // None of the refused calls got as far as allocating the scratch.
    EXPECT_EQ(gl.scratchBuffer(), nullptr);

    // The same limits hold for buffers: three vec4 need 12 floats from the position.
    auto buffer = BufferUtils::newFloatBuffer(16);
    // Leaves 16 - 5 = 11 floats, one short of the 12 that three vectors need.
    buffer->position(5);
    EXPECT_THROW(gl.glUniform4fv(0, 3, *buffer), IndexError);
    // A single vec4 has no count argument, yet four floats are still read, and the buffer holds
    // three.
    EXPECT_THROW(gl.glVertexAttrib4fv(0, *BufferUtils::newFloatBuffer(3)), IndexError);
    EXPECT_TRUE(recording.calls.empty());
    // Two vectors take 8 of the 11 remaining floats, so the same buffer is accepted with a smaller
    // count.
    gl.glUniform4fv(0, 2, *buffer);
    ASSERT_EQ(recording.calls.size(), 1u);
    // Buffer forms pass the caller's own memory from the position on and do not go through the
    // scratch, which only the array forms need.
    EXPECT_EQ(recording.calls[0].pointers, std::vector<const void*>{buffer->positionAddress()});
}

// Int arrays go through the same scratch buffer as floats, so the bytes found there have to be the
// ints themselves and not values converted to float.
TEST(DesktopGL20, intArrayUniformsShareTheScratchWithFloats)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    // Falling values, none repeated, so a wrong start or a wrong order would show in the
    // comparison.
    const std::vector<int32_t> ints{9, 8, 7, 6, 5, 4, 3};
    // Two vectors of three ints from offset 1 use elements 1 to 6, the last six of the seven.
    gl.glUniform3iv(2, 2, ints, 1);
    ASSERT_EQ(recording.calls.size(), 1u);
    // Location and vector count, both 2 here; the six ints travel behind the pointer.
    EXPECT_EQ(recording.calls[0].ints, (std::vector<int64_t>{2, 2}));
    const auto* sent = static_cast<const int32_t*>(recording.calls[0].pointers[0]);
    // The leading 9 is missing because the copy starts at offset 1.
    EXPECT_EQ(std::vector<int32_t>(sent, sent + 6), (std::vector<int32_t>{8, 7, 6, 5, 4, 3}));
    // Six ints of 4 bytes, again an exact fit.
    EXPECT_EQ(gl.scratchBuffer()->capacity(), 24);
}

// The number of values a state name has decides how much room the caller must offer, and results
// land from the position on by absolute index. The position itself is neither required to be 0 nor
// moved.
TEST(DesktopGL20, stateQueriesWriteAtThePositionAndNeverPastTheBuffer)
{
    RecordingGLFunctions recording;
    // The recording acts as a driver that writes these four values for each glGetIntegerv call,
    // whichever name is asked. That makes it possible to show what happens to values a name does
    // not have.
    recording.outputs[GLFunctionId::glGetIntegerv] = {11, 22, 33, 44};
    DesktopGL20 gl;
    auto params = BufferUtils::newIntBuffer(8);

    // The viewport is four values: three remaining elements are too few.
    params->position(5);
    // Position 5 of 8 leaves three elements. The room is checked first, as the empty recording
    // below confirms.
    EXPECT_THROW(gl.glGetIntegerv(GL20::GL_VIEWPORT, *params), IndexError);
    EXPECT_TRUE(recording.calls.empty());

    // Leaves six elements, more than the four needed, so there is untouched space on both sides to
    // look at.
    params->position(2);
    gl.glGetIntegerv(GL20::GL_VIEWPORT, *params);
    EXPECT_EQ(params->position(), 2);
    // The element just before the position still holds the 0 it was created with.
    EXPECT_EQ(params->get(1), 0);
    // The first value goes to the position, index 2, and the fourth to index 5.
    EXPECT_EQ(params->get(2), 11);
    EXPECT_EQ(params->get(5), 44);
    // The element after the fourth value is untouched, although the buffer still had room there.
    EXPECT_EQ(params->get(6), 0);

    // A driver writing more values than the name has reaches only the scratch.
    params->clear();
    // One element is left. That is enough for GL_ACTIVE_TEXTURE, which has a single value.
    params->position(7);
    gl.glGetIntegerv(GL20::GL_ACTIVE_TEXTURE, *params);
    EXPECT_EQ(params->get(7), 11);
    // Now there is memory behind the limit, so a value written too far would not leave the block
    // but would still be found by the last check.
    params->limit(1).position(0);
    // Resets the element so that the 11 below can only come from the query that follows.
    params->put(0, 0);
    gl.glGetIntegerv(GL20::GL_ACTIVE_TEXTURE, *params);
    EXPECT_EQ(params->get(0), 11);
    // Raised again because index 1 cannot be read while it lies beyond the limit.
    params->limit(8);
    // The second value, 22, did not get past the limit of one element.
    EXPECT_EQ(params->get(1), 0);
}

// The length of some lists is known only to the driver. The binding asks for the number of entries
// first and compares it with the room left before it asks for the list itself.
TEST(DesktopGL20, listQueriesNeedRoomForTheWholeList)
{
    RecordingGLFunctions recording;
    // The answer to the length query: the driver claims three compressed formats, one more than
    // the buffer below can take.
    recording.outputs[GLFunctionId::glGetIntegerv] = {3};
    DesktopGL20 gl;
    auto params = BufferUtils::newIntBuffer(2);
    try
    {
        // Two queries would normally be needed for this name, one for the length and one for the
        // list. Here the second must not happen.
        gl.glGetIntegerv(GL20::GL_COMPRESSED_TEXTURE_FORMATS, *params);
        FAIL() << "expected IndexError";
    }
    catch (const IndexError& e)
    {
        // The driver's count comes first and the elements left in the buffer second.
        EXPECT_STREQ(e.what(), "count can't be > remaining: 3 > 2");
    }
    // One call in all: the list was never requested, so nothing could be written past the two
    // elements.
    ASSERT_EQ(recording.calls.size(), 1u);
    // The name asked for is the one for the count and not the one the caller passed.
    EXPECT_EQ(recording.calls[0].ints[0], GL20::GL_NUM_COMPRESSED_TEXTURE_FORMATS);
}

// Generating and deleting names ignores the count argument and uses the elements between position
// and limit. DesktopGL30 is used because vertex arrays belong to that binding.
TEST(DesktopGL20, namesListsAreTheRemainingElements)
{
    RecordingGLFunctions recording;
    DesktopGL30 gl;
    auto names = BufferUtils::newIntBuffer(10);
    // Elements 2, 3 and 4 remain, so the count sent to GL must be 3 in every call below.
    names->limit(5).position(2);
    // The counts 99, 0 and 1 are too large, empty and too small for the three remaining elements.
    // None of them may show up in the recording.
    gl.glGenBuffers(99, *names);
    gl.glDeleteTextures(0, *names);
    gl.glGenVertexArrays(1, *names);
    ASSERT_EQ(recording.calls.size(), 3u);
    for (const RecordedCall& call : recording.calls)
    {
        // Even the call with a count of 0 reaches GL with all three names.
        EXPECT_EQ(call.ints, std::vector<int64_t>{3});
        // Generated names are written to the buffer's own memory and deleted names are read from
        // it, in both cases from the position and without moving it.
        EXPECT_EQ(call.pointers, std::vector<const void*>{names->positionAddress()});
    }
}

// A null string from GL becomes an empty optional, which a caller can tell apart from an empty
// string. Any other string is decoded from UTF-8 to UTF-16.
TEST(DesktopGL20, stringsAreAbsentWhenGLHasNone)
{
    RecordingGLFunctions recording;
    DesktopGL30 gl;
    EXPECT_EQ(gl.glGetString(0x1234), std::nullopt);
    EXPECT_EQ(gl.glGetStringi(GL20::GL_EXTENSIONS, 999), std::nullopt);
    // The two bytes at the end are the UTF-8 form of U+00E9. They have to come out as one
    // character; a byte by byte conversion would give two. The array is static so that the pointer
    // stored below stays valid.
    static const char version[] = "4.5 (Compatibility Profile) Mesa \xc3\xa9";
    recording.returnPointer = version;
    EXPECT_EQ(gl.glGetString(GL20::GL_VERSION), std::u16string(u"4.5 (Compatibility Profile) Mesa \u00e9"));
}

// Names on their way to GL are reduced to ASCII, and log queries pass a fixed buffer size. Four
// calls for four methods also show that the logs are read without a preceding query for their
// length.
TEST(DesktopGL20, namesReachGLAsAsciiAndLogsAskForTheFullBuffer)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    // The accented letter is one UTF-16 unit outside ASCII and arrives as a single question mark,
    // so the length of the name stays the same.
    gl.glGetUniformLocation(4, u"u_proj\u00e9Trans");
    gl.glBindAttribLocation(4, 2, u"a_position");
    EXPECT_EQ(gl.glGetShaderInfoLog(7), u"");
    EXPECT_EQ(gl.glGetProgramInfoLog(4), u"");
    ASSERT_EQ(recording.calls.size(), 4u);
    EXPECT_EQ(recording.calls[0].texts, std::vector<std::string>{"u_proj?Trans"});
    EXPECT_EQ(recording.calls[1].texts, std::vector<std::string>{"a_position"});
    // The object's name followed by the buffer size of 10240. The program log below uses the same
    // size.
    EXPECT_EQ(recording.calls[2].ints, (std::vector<int64_t>{7, 10240}));
    EXPECT_EQ(recording.calls[3].ints, (std::vector<int64_t>{4, 10240}));
}

// The query is refused outright with an error of its own type, without asking GL. This is why the
// mapping table has no row for it.
TEST(DesktopGL20, vertexAttribPointersAreNotHandedOut)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    EXPECT_THROW(gl.glGetVertexAttribPointerv(0, GL20::GL_VERTEX_ATTRIB_ARRAY_POINTER,
                                              BufferUtils::newByteBuffer(8).get()),
                 UnsupportedOperationError);
    EXPECT_TRUE(recording.calls.empty());
}

// An image has to fit between the position and the end of what remains, both for uploads, which
// read the buffer, and for glReadPixels, which writes to it. The test looks up single functions
// through callsOf, because the binding may query state before it knows the size.
TEST(DesktopGL20, imagesMustFitTheBufferFromItsPosition)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    auto pixels = BufferUtils::newByteBuffer(20);
    // Leaves 15 bytes, one less than the 16 that 2 x 2 RGBA pixels need.
    pixels->position(5);
    try
    {
        gl.glTexImage2D(GL20::GL_TEXTURE_2D, 0, GL20::GL_RGBA, 2, 2, 0, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE,
                        pixels.get());
        FAIL() << "expected IndexError";
    }
    catch (const IndexError& e)
    {
        // Both numbers are bytes: first what the image takes, then what is left after the
        // position.
        EXPECT_STREQ(e.what(), "bytes can't be > remaining bytes: 16 > 15");
    }
    // Asks about the upload alone. A check for an entirely empty recording would also forbid state
    // queries.
    EXPECT_TRUE(recording.callsOf(GLFunctionId::glTexImage2D).empty());
    // Here too little room would mean that GL writes behind the buffer, so the same check has to
    // come before the call.
    EXPECT_THROW(gl.glReadPixels(0, 0, 2, 2, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, pixels.get()),
                 IndexError);
    EXPECT_TRUE(recording.callsOf(GLFunctionId::glReadPixels).empty());

    // Now exactly 16 bytes remain, which shows that the boundary itself is accepted.
    pixels->position(4);
    gl.glTexImage2D(GL20::GL_TEXTURE_2D, 0, GL20::GL_RGBA, 2, 2, 0, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE,
                    pixels.get());
    // Only the accepted attempt may be in this list, which is why its size of 1 also covers the
    // refused one above.
    const std::vector<RecordedCall> uploads = recording.callsOf(GLFunctionId::glTexImage2D);
    ASSERT_EQ(uploads.size(), 1u);
    // The pixels start at byte 4, where the position is, and not at the start of the memory.
    EXPECT_EQ(uploads[0].pointers, std::vector<const void*>{pixels->positionAddress()});

    // Absent pixels allocate the level without reading client memory.
    gl.glTexImage2D(GL20::GL_TEXTURE_2D, 1, GL20::GL_RGBA, 64, 64, 0, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE,
                    nullptr);
    // A 64 x 64 image would need 16384 bytes, but with no buffer there is nothing to measure, and
    // the null goes on to GL.
    EXPECT_EQ(recording.callsOf(GLFunctionId::glTexImage2D).back().pointers,
              std::vector<const void*>{nullptr});
}

// Bytes from the start of client memory through the last pixel.
struct ImageCase
{
    // Says which rule of the layout the row is about, and is used as the GoogleTest parameter
    // name.
    const char* name;
    int32_t width;
    int32_t height;
    // Is 1 for a flat image. Only above 1 does the distance between layers enter the result.
    int32_t depth;
    // Together with the type it gives the size of one pixel. Packed types hold all channels in one
    // unit, so RGB with 5_6_5 takes 2 bytes, not three times something.
    int32_t format;
    int32_t type;
    // The six numbers are used in this order: row alignment, row length, rows skipped, pixels
    // skipped, image height and images skipped. A 0 for row length or image height means that the
    // width or height of the image itself applies.
    detail::PixelLayout layout;
    // The end of the last pixel, so padding after the last row is not counted. Empty or negative
    // sizes give 0, and a result too large for 64 bits gives INT64_MAX, which no buffer can
    // satisfy.
    int64_t expected;
};

// Tests a free function, so neither a recording nor a binding is needed.
class PixelLayoutSize : public ::testing::TestWithParam<ImageCase>
{
};

// The layout is passed in directly, which allows values to be tried here without a driver that
// reports them as pixel store state.
TEST_P(PixelLayoutSize, countsPaddedRowsAndSkips)
{
    const ImageCase& c = GetParam();
    // The result adds up the skipped part, the full layers and rows before the last, and the last
    // row without padding. For rowLengthAndSkips a row is 10 x 4 = 40 bytes: 40 for one row
    // skipped, 12 for three pixels skipped, 40 for the first row and 8 for the second make 100.
    EXPECT_EQ(detail::imageBytes(c.width, c.height, c.depth, c.format, c.type, c.layout), c.expected);
}

// A few more rows worked out: RGB of width 3 is 9 bytes, padded to 12, so two rows end at 12 + 9 =
// 21, or at 18 with alignment 1. Alpha of width 3 aligned to 8 gives 8 + 8 + 3 = 19. The 4444 row
// pads 6 bytes to 8 and ends at 14. For layersWithImageHeight a layer is 4 rows of 2 bytes: 8 for
// the skipped image, 16 for two full layers, then 2 + 2 in the last, 28 in all.
const ImageCase IMAGE_CASES[] = {
    {"rgbaTightRows", 2, 2, 1, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, {4, 0, 0, 0, 0, 0}, 16},
    {"rgbRowsPaddedToFour", 3, 2, 1, GL20::GL_RGB, GL20::GL_UNSIGNED_BYTE, {4, 0, 0, 0, 0, 0}, 21},
    {"rgbRowsUnpadded", 3, 2, 1, GL20::GL_RGB, GL20::GL_UNSIGNED_BYTE, {1, 0, 0, 0, 0, 0}, 18},
    {"alphaRowsPaddedToEight", 3, 3, 1, GL20::GL_ALPHA, GL20::GL_UNSIGNED_BYTE, {8, 0, 0, 0, 0, 0}, 19},
    {"packed565", 5, 1, 1, GL20::GL_RGB, GL20::GL_UNSIGNED_SHORT_5_6_5, {4, 0, 0, 0, 0, 0}, 10},
    {"packed4444Rows", 3, 2, 1, GL20::GL_RGBA, GL20::GL_UNSIGNED_SHORT_4_4_4_4, {4, 0, 0, 0, 0, 0}, 14},
    {"floats", 2, 2, 1, GL20::GL_RGBA, GL20::GL_FLOAT, {4, 0, 0, 0, 0, 0}, 64},
    {"rowLengthAndSkips", 2, 2, 1, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, {4, 10, 1, 3, 0, 0}, 100},
    {"layersWithImageHeight", 2, 2, 3, GL20::GL_LUMINANCE, GL20::GL_UNSIGNED_BYTE, {1, 0, 0, 0, 4, 1}, 28},
    {"depthStencil", 4, 1, 1, GL30::GL_DEPTH_STENCIL, GL30::GL_UNSIGNED_INT_24_8, {4, 0, 0, 0, 0, 0}, 16},
    {"zeroWidth", 0, 5, 1, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, {4, 0, 0, 0, 0, 0}, 0},
    {"negativeHeight", 4, -1, 1, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, {4, 0, 0, 0, 0, 0}, 0},
    {"hugeSaturates",
     INT32_MAX,
     INT32_MAX,
     INT32_MAX,
     GL20::GL_RGBA,
     GL20::GL_FLOAT,
     {4, 0, 0, 0, 0, 0},
     INT64_MAX},
};

// The prefix makes these rows part of Layouts/PixelLayoutSize, so the plain test below can use the
// name PixelLayoutSize without clashing with them.
INSTANTIATE_TEST_SUITE_P(Layouts, PixelLayoutSize, ::testing::ValuesIn(IMAGE_CASES),
                         [](const ::testing::TestParamInfo<ImageCase>& param)
                         { return std::string(param.param.name); });

// A format and type whose pixel size is unknown must raise instead of giving some number, since
// callers compare the result with the bytes they have, and a wrong size would let a bad image
// through.
TEST(PixelLayoutSize, unknownPairsAreRefused)
{
    try
    {
        // The default layout is enough, as the pair is refused whatever the row settings are. The
        // result is not used because only the exception matters.
        detail::imageBytes(2, 2, 1, GL20::GL_RGBA, GL20::GL_FIXED, detail::PixelLayout{});
        FAIL() << "expected ArgumentError";
    }
    catch (const ArgumentError& e)
    {
        // Both constants are printed in decimal: GL_RGBA is 0x1908, or 6408, and GL_FIXED is
        // 0x140C, or 5132.
        EXPECT_STREQ(e.what(), "Unknown pixel format 6408 with type 5132");
    }
}

} // namespace
} // namespace zid
