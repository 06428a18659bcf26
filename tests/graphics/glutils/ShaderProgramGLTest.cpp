// Shader programs against a real context: compile and link outcomes and their logs, the location
// caches, uniform errors and the managed list. GL calls are counted to show which steps ask GL.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "math/Matrix4.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zid
{
namespace
{

using testing::CountingGLFunctions;

// Both attributes and u_projTrans feed gl_Position or v_color, so a linked program keeps them
// active. The location tests depend on that: a name that main no longer reads could be dropped by
// the linker and looked up as -1.
const char16_t* const VERTEX =
    u"#version 120\n"
    u"attribute vec2 a_position;\n"
    u"attribute vec4 a_color;\n"
    u"varying vec4 v_color;\n"
    u"uniform mat4 u_projTrans;\n"
    u"void main() { v_color = a_color; gl_Position = u_projTrans * vec4(a_position, 0.0, 1.0); }\n";
// main reads u_alpha and leaves u_unused alone, which lets the GLSL compiler drop the latter.
// Using u_unused in main would make it active, and the missing-uniform test would then get a valid
// location instead of an error.
const char16_t* const FRAGMENT = u"#version 120\n"
                                 u"varying vec4 v_color;\n"
                                 u"uniform float u_alpha;\n"
                                 u"uniform int u_unused;\n"
                                 u"void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * u_alpha); }\n";
// The identifier is undeclared, so this fails at the compile step, before any link.
const char16_t* const BROKEN_VERTEX = u"#version 120\nvoid main() { gl_Position = undefinedThing; }\n";
// The stray operator is a syntax error, so this source fails by itself and has its own log next to
// the vertex one.
const char16_t* const BROKEN_FRAGMENT = u"#version 120\nvoid main() { gl_FragColor = vec4(1.0) +; }\n";
// Compiles, but reads a varying the vertex shader never writes: the link fails.
const char16_t* const UNMATCHED_FRAGMENT = u"#version 120\n"
                                           u"varying vec4 v_missing;\n"
                                           u"void main() { gl_FragColor = v_missing; }\n";

// Adds two helpers to the context fixture: one produces the expected log text, the other looks a
// program up in the managed list of the fixture's application.
class ShaderProgramGL : public testing::GLContextTest
{
protected:
    // The info log GL gives for this source alone.
    std::u16string compileLogOf(int32_t type, const char16_t* source)
    {
        // The wording of compile logs differs between drivers, so the expected text is taken from
        // the running one instead of being written into the tests. The log has to be read before
        // the shader is deleted, since the deleted name no longer has one.
        const int32_t shader = gl->glCreateShader(type);
        gl->glShaderSource(shader, source);
        gl->glCompileShader(shader);
        std::u16string text = gl->glGetShaderInfoLog(shader);
        gl->glDeleteShader(shader);
        return text;
    }

    // Gives the program's index in the list kept for app, or a negative number when it is not
    // there, so callers compare with 0.
    int32_t listed(const ShaderProgram& program)
    {
        // The empty array is the fallback for an application that has no list yet; searching it
        // gives a negative index as well.
        const Array<ShaderProgram*> list = ShaderProgram::shaders.get(&app, Array<ShaderProgram*>());
        return list.indexOf(const_cast<ShaderProgram*>(&program), true);
    }
};

TEST_F(ShaderProgramGL, compiledProgramFetchesEveryActiveAttributeAndUniform)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    // An assertion rather than an expectation: with a failed program the lookups below would only
    // add noise, and the log explains the failure.
    ASSERT_TRUE(program.isCompiled()) << toUtf8(program.getLog());
    EXPECT_GT(program.getProgram(), 0);
    EXPECT_GE(program.getAttributeLocation(u"a_position"), 0);
    EXPECT_GE(program.getAttributeLocation(u"a_color"), 0);
    // A cache that stored one value under both names would still pass the two range checks above.
    EXPECT_NE(program.getAttributeLocation(u"a_position"), program.getAttributeLocation(u"a_color"));
    EXPECT_GE(listed(program), 0);
    program.dispose();
}

TEST_F(ShaderProgramGL, failedVertexShaderLeavesNoProgramAndStaysUnlisted)
{
    ShaderProgram program(BROKEN_VERTEX, FRAGMENT);
    EXPECT_FALSE(program.isCompiled());
    // A compile failure leaves the handle at 0, while the link failure test expects -1. The two
    // values tell which step went wrong.
    EXPECT_EQ(program.getProgram(), 0);
    EXPECT_EQ(program.getVertexShaderHandle(), -1);
    // The vertex heading has no colon and the fragment heading has one. The comparison is exact,
    // so changing either heading breaks these tests.
    EXPECT_EQ(toUtf8(program.getLog()),
              "Vertex shader\n" + toUtf8(compileLogOf(GL20::GL_VERTEX_SHADER, BROKEN_VERTEX)));
    EXPECT_LT(listed(program), 0);
    program.dispose();
}

TEST_F(ShaderProgramGL, bothFailuresAreLoggedInOrder)
{
    // The fragment shader has to be compiled even though the vertex shader has already failed, or
    // its part of the log would be absent.
    ShaderProgram program(BROKEN_VERTEX, BROKEN_FRAGMENT);
    EXPECT_FALSE(program.isCompiled());
    const std::string expected =
        "Vertex shader\n" + toUtf8(compileLogOf(GL20::GL_VERTEX_SHADER, BROKEN_VERTEX)) +
        "Fragment shader:\n" + toUtf8(compileLogOf(GL20::GL_FRAGMENT_SHADER, BROKEN_FRAGMENT));
    EXPECT_EQ(toUtf8(program.getLog()), expected);
    // With an empty driver log the comparison above would prove little more than the heading, so
    // this makes sure there is real text behind it.
    EXPECT_FALSE(compileLogOf(GL20::GL_FRAGMENT_SHADER, BROKEN_FRAGMENT).empty());
    program.dispose();
}

TEST_F(ShaderProgramGL, linkFailureLogsTheProgramLogAlone)
{
    // Both sources compile, so neither heading is written and the log holds what the link step
    // reported.
    ShaderProgram program(VERTEX, UNMATCHED_FRAGMENT);
    EXPECT_FALSE(program.isCompiled());
    EXPECT_EQ(program.getProgram(), -1);
    const std::string log = toUtf8(program.getLog());
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("Vertex shader"), std::string::npos);
    EXPECT_EQ(log.find("Fragment shader:"), std::string::npos);
    EXPECT_LT(listed(program), 0);
    program.dispose();
}

TEST_F(ShaderProgramGL, linkedProgramAsksGLForItsLogEachTime)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    ASSERT_TRUE(program.isCompiled());
    // Created after the program, so the calls made by compiling and linking stay out of the count.
    CountingGLFunctions counting;
    const std::u16string first = program.getLog();
    program.getLog();
    // Two calls give two queries: the text is not kept between them. The count is checked before
    // the direct query below, which therefore cannot affect it.
    EXPECT_EQ(counting.count(GLFunctionId::glGetProgramInfoLog), 2);
    EXPECT_EQ(first, gl->glGetProgramInfoLog(program.getProgram()));
    program.dispose();
}

TEST_F(ShaderProgramGL, missingUniformIsAnArgumentErrorAndIsAskedForAgain)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    ASSERT_TRUE(program.isCompiled());
    CountingGLFunctions counting;
    // u_unused is declared but optimised away, so GL never lists it as active.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // FAIL returns from the test without throwing, so a missing exception is reported and not
        // swallowed by the catch.
        try
        {
            program.setUniformi(u"u_unused", 1);
            FAIL() << "missing uniform accepted";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_EQ(std::string(e.what()), "No uniform with name 'u_unused' in shader");
        }
    }
    // One query per attempt shows that a failed strict lookup is not remembered. The lenient
    // lookup below differs: there the second call is answered from the cache.
    EXPECT_EQ(counting.count(GLFunctionId::glGetUniformLocation), 2);
    // The error comes before the upload, so no value is sent to location -1.
    EXPECT_EQ(counting.count(GLFunctionId::glUniform1i), 0);
    program.dispose();
}

TEST_F(ShaderProgramGL, lenientLookupCachesMinusOne)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    ASSERT_TRUE(program.isCompiled());
    CountingGLFunctions counting;
    // Passing false turns a missing name into -1 instead of an exception. The repeat must not
    // reach GL, hence a single query for two calls.
    EXPECT_EQ(program.fetchUniformLocation(u"u_nothing", false), -1);
    EXPECT_EQ(program.fetchUniformLocation(u"u_nothing", false), -1);
    EXPECT_EQ(counting.count(GLFunctionId::glGetUniformLocation), 1);
    program.dispose();
}

TEST_F(ShaderProgramGL, uniformOnFailedProgramIsAStateErrorEndingWithTheLog)
{
    ShaderProgram program(BROKEN_VERTEX, FRAGMENT);
    ASSERT_FALSE(program.isCompiled());
    try
    {
        program.setUniformf(u"u_alpha", 1.0f);
        FAIL() << "uniform on a failed program accepted";
    }
    catch (const StateError& e)
    {
        // The log follows the fixed text after a space and a newline. It is read from the program
        // itself, so the check holds for any driver's wording.
        EXPECT_EQ(std::string(e.what()),
                  "An attempted fetch uniform from uncompiled shader \n" + toUtf8(program.getLog()));
    }
    program.dispose();
}

TEST_F(ShaderProgramGL, uniformSettersReachTheProgram)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    ASSERT_TRUE(program.isCompiled());
    // glUniform calls act on the program in use, so binding has to come before the setters.
    program.bind();
    Matrix4 matrix;
    // Cell 12 lies off the diagonal: a transposed upload would put 0.25 in cell 3 and be noticed
    // below. Cell 5 is on the diagonal and checks the scale.
    matrix.val[12] = 0.25f;
    matrix.val[5] = 2.0f;
    CountingGLFunctions counting;
    program.setUniformf(u"u_alpha", 0.5f);
    program.setUniformMatrix(u"u_projTrans", matrix);
    // Locations come from the cache filled at link time.
    EXPECT_EQ(counting.count(GLFunctionId::glGetUniformLocation), 0);
    EXPECT_EQ(counting.count({GLFunctionId::glUniform1f, GLFunctionId::glUniformMatrix4fv}), 2);

    // Sixteen floats hold a whole mat4; the single float read first uses just cell 0.
    const std::shared_ptr<FloatBuffer> values = BufferUtils::newFloatBuffer(16);
    gl->glGetUniformfv(program.getProgram(), program.fetchUniformLocation(u"u_alpha", true), *values);
    EXPECT_EQ(values->get(0), 0.5f);
    gl->glGetUniformfv(program.getProgram(), program.fetchUniformLocation(u"u_projTrans", true), *values);
    EXPECT_EQ(values->get(12), 0.25f);
    EXPECT_EQ(values->get(5), 2.0f);
    program.dispose();
}

TEST_F(ShaderProgramGL, attributeLookupNeverAsksGL)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    ASSERT_TRUE(program.isCompiled());
    // The link has already filled the attribute cache, so a hit and a miss are both answered
    // without GL, unlike the disable path in the next test.
    CountingGLFunctions counting;
    EXPECT_EQ(program.getAttributeLocation(u"a_normal"), -1);
    EXPECT_GE(program.getAttributeLocation(u"a_position"), 0);
    EXPECT_EQ(counting.total(), 0);
    program.dispose();
}

TEST_F(ShaderProgramGL, disablingAMissingAttributeAsksGLOnceAndDisablesNothing)
{
    ShaderProgram program(VERTEX, FRAGMENT);
    ASSERT_TRUE(program.isCompiled());
    CountingGLFunctions counting;
    // The first call asks GL, gets no location and keeps that answer; the second one finds it.
    // Disabling is skipped both times.
    program.disableVertexAttribute(u"a_normal");
    program.disableVertexAttribute(u"a_normal");
    EXPECT_EQ(counting.count(GLFunctionId::glGetAttribLocation), 1);
    EXPECT_EQ(counting.count(GLFunctionId::glDisableVertexAttribArray), 0);
    // This name is known from link time, so the call goes straight to the disable and the lookup
    // count stays at 1.
    program.disableVertexAttribute(u"a_position");
    EXPECT_EQ(counting.count(GLFunctionId::glDisableVertexAttribArray), 1);
    EXPECT_EQ(counting.count(GLFunctionId::glGetAttribLocation), 1);
    program.dispose();
}

TEST_F(ShaderProgramGL, disposeUnlistsOnlyThatProgramAndIsIdempotent)
{
    ShaderProgram first(VERTEX, FRAGMENT);
    ShaderProgram second(VERTEX, FRAGMENT);
    // Saved first, because the handle is needed for the glIsProgram check after dispose.
    const int32_t handle = first.getProgram();
    first.dispose();
    EXPECT_LT(listed(first), 0);
    EXPECT_GE(listed(second), 0);
    // The program was never bound here, so GL deletes it at once. One still in use would remain a
    // program until replaced.
    EXPECT_FALSE(gl->glIsProgram(handle));
    {
        CountingGLFunctions counting;
        first.dispose();
        EXPECT_EQ(counting.total(), 0);
    }
    second.dispose();
    EXPECT_LT(listed(second), 0);
}

TEST_F(ShaderProgramGL, destroyedProgramLeavesTheListWithoutAGLCall)
{
    const auto listSize = [this] { return ShaderProgram::shaders.get(&app, Array<ShaderProgram*>()).size; };
    // Compared as a difference, so programs already listed by others do not matter.
    const int32_t before = listSize();
    int32_t handle = 0;
    {
        // Declared outside the inner scope so that it outlives the program and sees what the
        // destructor does.
        CountingGLFunctions counting;
        {
            ShaderProgram program(VERTEX, FRAGMENT);
            handle = program.getProgram();
            EXPECT_EQ(listSize(), before + 1);
            // Drops the calls made by the constructor; the destructor runs at the brace that
            // follows, and the total then covers it alone.
            counting.reset();
        }
        EXPECT_EQ(counting.total(), 0);
    }
    EXPECT_EQ(listSize(), before);
    gl->glDeleteProgram(handle); // what the owner's dispose would have released
}

TEST_F(ShaderProgramGL, withoutApplicationNothingIsListed)
{
    // Construction and dispose both run with no application set, and both have to cope with that.
    Zid::app = nullptr;
    ShaderProgram program(VERTEX, FRAGMENT);
    EXPECT_TRUE(program.isCompiled());
    program.dispose();
    // The global is put back before the test ends, so later code does not meet a null application.
    Zid::app = &app;
    EXPECT_LT(listed(program), 0);
}

TEST_F(ShaderProgramGL, readsBothSourcesFromFiles)
{
    // The process id keeps test processes running at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("shader-program-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // handle reads it.
    std::ofstream(dir / "default.vert") << toUtf8(VERTEX);
    std::ofstream(dir / "default.frag") << toUtf8(FRAGMENT);
    const DesktopFileHandle vertexFile(fromUtf8((dir / "default.vert").string()), Files::FileType::Absolute);
    const DesktopFileHandle fragmentFile(fromUtf8((dir / "default.frag").string()),
                                         Files::FileType::Absolute);
    const DesktopFileHandle missing(fromUtf8((dir / "missing.vert").string()), Files::FileType::Absolute);

    ShaderProgram program(vertexFile, fragmentFile);
    EXPECT_TRUE(program.isCompiled()) << toUtf8(program.getLog());
    EXPECT_GE(program.getAttributeLocation(u"a_color"), 0);
    program.dispose();
    {
        CountingGLFunctions counting;
        // The missing file is noticed while the sources are read, before any GL call, so there is
        // no shader object left to release.
        EXPECT_THROW(ShaderProgram(missing, fragmentFile), std::runtime_error);
        EXPECT_EQ(counting.total(), 0);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zid
