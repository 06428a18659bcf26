// The desktop binding against a real context: a hidden GLFW window with Mesa's software renderer
// (run under Xvfb). Drawing goes into a small framebuffer object and is read back.

// GLFW without the system GL header, whose macros would hide the engine's GL constants.
#define GLFW_INCLUDE_NONE

#include "backends/desktop/DesktopGL20.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/DesktopGL32.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/glutils/GLVersion.hpp"
#include "support/FramebufferReadback.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Edge of the square framebuffer in pixels, so a full read-back is 8 * 8 * 4 = 256 bytes.
constexpr int32_t SIZE = 8;

// Passes positions through unchanged as clip coordinates, so corners at -1 and 1 reach exactly the
// edges of the viewport.
const char16_t* const VERTEX_SHADER = u"#version 120\n"
                                      u"attribute vec2 a_position;\n"
                                      u"void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
// The uniform has to contribute to the output: a linker may remove an unused one, and its location
// would then be -1.
const char16_t* const FRAGMENT_SHADER = u"#version 120\n"
                                        u"uniform vec4 u_color;\n"
                                        u"void main() { gl_FragColor = u_color; }\n";

// One hidden window and its context serve all tests, while each test gets its own binding,
// framebuffer and renderbuffer. Context state such as the viewport, the pack alignment and the
// bindings carries over from one test to the next, so a test that changes it has to put it back.
class DesktopGL20GL : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(glfwInit(), GLFW_TRUE) << "needs a display (run under Xvfb)";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "gl binding", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // GL calls act on the context current on the calling thread, so this must precede the
        // first binding object that SetUp creates.
        glfwMakeContextCurrent(window);
    }

    static void TearDownTestSuite()
    {
        if (window != nullptr)
        {
            glfwMakeContextCurrent(nullptr);
            glfwDestroyWindow(window);
            window = nullptr;
        }
        // GLFW stays initialised until the process ends: terminating it unloads the GL driver,
        // whose own allocations would then show as leaks to the leak checker.
    }

    void SetUp() override
    {
        // Stops each test early if the suite's setup failed to make a window.
        ASSERT_NE(window, nullptr);
        gl = std::make_unique<DesktopGL30>();
        framebuffer = gl->glGenFramebuffer();
        renderbuffer = gl->glGenRenderbuffer();
        gl->glBindRenderbuffer(GL20::GL_RENDERBUFFER, renderbuffer);
        // Storage goes to the renderbuffer that is bound, so the bind above has to come first.
        // Without storage the framebuffer would not be complete.
        gl->glRenderbufferStorage(GL20::GL_RENDERBUFFER, GL30::GL_RGBA8, SIZE, SIZE);
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferRenderbuffer(GL20::GL_FRAMEBUFFER, GL20::GL_COLOR_ATTACHMENT0, GL20::GL_RENDERBUFFER,
                                      renderbuffer);
        ASSERT_EQ(gl->glCheckFramebufferStatus(GL20::GL_FRAMEBUFFER), GL20::GL_FRAMEBUFFER_COMPLETE);
        // A new context starts with a viewport the size of its window, here 64 x 64, which does
        // not fit the small framebuffer.
        gl->glViewport(0, 0, SIZE, SIZE);
    }

    void TearDown() override
    {
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffer(framebuffer);
        gl->glDeleteRenderbuffer(renderbuffer);
        // Picks up any GL error that the test left unread, so a test that provokes one on purpose
        // must fetch it itself.
        EXPECT_EQ(gl->glGetError(), GL20::GL_NO_ERROR);
    }

    int32_t intState(int32_t pname)
    {
        // Room for four values, although only the first is returned, because some states, such as
        // the viewport, write four.
        auto value = BufferUtils::newIntBuffer(4);
        gl->glGetIntegerv(pname, *value);
        return value->get(0);
    }

    // Returns the shader without looking at the compile status, because one test needs a shader
    // that fails. Callers ask through shaderInt and delete the shader themselves.
    int32_t compile(int32_t type, const char16_t* source)
    {
        const int32_t shader = gl->glCreateShader(type);
        gl->glShaderSource(shader, source);
        gl->glCompileShader(shader);
        return shader;
    }

    int32_t shaderInt(int32_t shader, int32_t pname)
    {
        auto value = BufferUtils::newIntBuffer(1);
        gl->glGetShaderiv(shader, pname, *value);
        return value->get(0);
    }

    // The framebuffer's pixels, RGBA bytes, bottom row first.
    std::vector<uint8_t> readBack() { return testing::readFramebuffer(*gl, SIZE, SIZE).rgba; }

    static inline GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    int32_t framebuffer = 0;
    int32_t renderbuffer = 0;
};

TEST_F(DesktopGL20GL, firstBindingWithAContextLoadsTheEntryPoints)
{
    // Loading was triggered by the DesktopGL30 that SetUp created; nothing in this test loads
    // anything.
    EXPECT_TRUE(GLFunctions::isLoaded());
    EXPECT_TRUE(GLFunctions::isAvailable(GLFunctionId::glClear));
    EXPECT_TRUE(GLFunctions::isAvailable(GLFunctionId::glGenerateMipmapEXT));
}

TEST_F(DesktopGL20GL, stringsArePresentForKnownNamesAndAbsentOtherwise)
{
    const std::optional<std::u16string> version = gl->glGetString(GL20::GL_VERSION);
    ASSERT_TRUE(version.has_value());
    EXPECT_FALSE(version->empty());
    EXPECT_TRUE(gl->glGetString(GL20::GL_RENDERER).has_value());
#if ZID_GL_ERROR_CHECKS
    // Debug builds raise the error the call leaves, naming the call.
    EXPECT_THROW(gl->glGetString(0x1234), ZidRuntimeException);
#else
    EXPECT_EQ(gl->glGetString(0x1234), std::nullopt);
    // Fetching the error also clears it, which the check in TearDown depends on.
    EXPECT_EQ(gl->glGetError(), GL20::GL_INVALID_ENUM);
#endif
}

TEST_F(DesktopGL20GL, versionRecordReadsTheDriversVersionText)
{
    const GLVersion version(Application::ApplicationType::Desktop, gl->glGetString(GL20::GL_VERSION),
                            gl->glGetString(GL20::GL_VENDOR), gl->glGetString(GL20::GL_RENDERER));
    EXPECT_EQ(version.getType(), GLVersion::Type::OpenGL);
    // The numbers parsed from the version text are compared with those the driver reports as
    // integers, so no particular version is assumed.
    EXPECT_EQ(version.getMajorVersion(), intState(GL30::GL_MAJOR_VERSION));
    EXPECT_EQ(version.getMinorVersion(), intState(GL30::GL_MINOR_VERSION));
    EXPECT_TRUE(version.isVersionEqualToOrHigher(2, 0));
    EXPECT_EQ(version.getVersionString(), *gl->glGetString(GL20::GL_VERSION));
}

TEST_F(DesktopGL20GL, bufferDataUploadsTheRemainingFloatsWhateverSizeSays)
{
    const int32_t name = gl->glGenBuffer();
    gl->glBindBuffer(GL20::GL_ARRAY_BUFFER, name);
    auto floats = BufferUtils::newFloatBuffer(100);
    for (int32_t i = 0; i < 100; ++i)
    {
        floats->put(i, static_cast<float>(i));
    }
    floats->position(20);
    // The size of 5 has no effect when a buffer is given. From position 20, 80 of the 100 floats
    // remain, which makes 80 * 4 = 320 bytes, and the position itself stays where it was.
    gl->glBufferData(GL20::GL_ARRAY_BUFFER, 5, floats.get(), GL20::GL_STATIC_DRAW);
    auto size = BufferUtils::newIntBuffer(1);
    gl->glGetBufferParameteriv(GL20::GL_ARRAY_BUFFER, GL20::GL_BUFFER_SIZE, *size);
    EXPECT_EQ(size->get(0), 320);
    EXPECT_EQ(floats->position(), 20);

    // Replace two floats at byte 8 and read everything back through a mapping.
    auto ints = BufferUtils::newByteBuffer(8)->asFloatBuffer();
    ints->put(0, -1.0f).put(1, -2.0f);
    // The 999 is ignored in the same way: the two remaining floats, 8 bytes, are written. Byte
    // offset 8 is float index 2.
    gl->glBufferSubData(GL20::GL_ARRAY_BUFFER, 8, 999, ints.get());
    std::shared_ptr<ByteBuffer> mapped =
        gl->glMapBufferRange(GL20::GL_ARRAY_BUFFER, 0, 320, GL30::GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::shared_ptr<FloatBuffer> contents = mapped->asFloatBuffer();
    // Index i holds 20 + i, because the upload began at the float 20: index 79 holds 99. Indices 2
    // and 3 held 22 and 23 before they were replaced.
    EXPECT_EQ(contents->get(0), 20.0f);
    EXPECT_EQ(contents->get(2), -1.0f);
    EXPECT_EQ(contents->get(3), -2.0f);
    EXPECT_EQ(contents->get(79), 99.0f);
    // The views above look into the mapped memory, so all reading has to be done before this call.
    EXPECT_TRUE(gl->glUnmapBuffer(GL20::GL_ARRAY_BUFFER));

    // With no buffer given, the size argument does count and reserves that many bytes.
    gl->glBufferData(GL20::GL_ARRAY_BUFFER, 4096, nullptr, GL20::GL_DYNAMIC_DRAW);
    gl->glGetBufferParameteriv(GL20::GL_ARRAY_BUFFER, GL20::GL_BUFFER_SIZE, *size);
    EXPECT_EQ(size->get(0), 4096);

    gl->glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
    gl->glDeleteBuffer(name);
    EXPECT_FALSE(gl->glIsBuffer(name));
}

TEST_F(DesktopGL20GL, drawsSixClientIndicesAndKeepsTheLimit)
{
    const int32_t vertex = compile(GL20::GL_VERTEX_SHADER, VERTEX_SHADER);
    const int32_t fragment = compile(GL20::GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    ASSERT_EQ(shaderInt(vertex, GL20::GL_COMPILE_STATUS), GL20::GL_TRUE)
        << toUtf8(gl->glGetShaderInfoLog(vertex));
    ASSERT_EQ(shaderInt(fragment, GL20::GL_COMPILE_STATUS), GL20::GL_TRUE);
    const int32_t program = gl->glCreateProgram();
    gl->glAttachShader(program, vertex);
    gl->glAttachShader(program, fragment);
    gl->glLinkProgram(program);
    auto status = BufferUtils::newIntBuffer(1);
    gl->glGetProgramiv(program, GL20::GL_LINK_STATUS, *status);
    ASSERT_EQ(status->get(0), GL20::GL_TRUE) << toUtf8(gl->glGetProgramInfoLog(program));
    gl->glUseProgram(program);

    auto attribSize = BufferUtils::newIntBuffer(2);
    auto attribType = BufferUtils::newIntBuffer(2);
    // Results are written at each buffer's position, so the type lands at index 1 while the size
    // lands at index 0.
    attribType->position(1);
    EXPECT_EQ(gl->glGetActiveAttrib(program, 0, *attribSize, *attribType), u"a_position");
    // The size counts array elements, not components, so a single vec2 gives 1.
    EXPECT_EQ(attribSize->get(0), 1);
    EXPECT_EQ(attribType->get(1), GL20::GL_FLOAT_VEC2);
    const int32_t location = gl->glGetAttribLocation(program, u"a_position");
    ASSERT_GE(location, 0);

    // The colour comes from an array, four floats from offset 2.
    const int32_t color = gl->glGetUniformLocation(program, u"u_color");
    ASSERT_GE(color, 0);
    const std::vector<float> colors{9, 9, 1, 0, 0, 1, 9};
    // Offset 2 selects 1, 0, 0, 1, an opaque red. The nines around it would show up in the
    // read-back below if the offset were wrong.
    gl->glUniform4fv(color, 1, colors, 2);
    // Reading the vec4 back into two remaining floats writes those two and nothing beyond.
    auto readColor = BufferUtils::newFloatBuffer(4);
    // The sevens are markers behind the limit; they must survive a query that has four components
    // to give.
    readColor->put(2, 7.0f).put(3, 7.0f);
    readColor->limit(2);
    gl->glGetUniformfv(program, color, *readColor);
    readColor->limit(4);
    EXPECT_EQ(readColor->get(0), 1.0f);
    EXPECT_EQ(readColor->get(1), 0.0f);
    EXPECT_EQ(readColor->get(2), 7.0f);
    EXPECT_EQ(readColor->get(3), 7.0f);

    // A full-screen quad from client memory.
    auto corners = BufferUtils::newFloatBuffer(8);
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    corners->put(std::span<const float>(quad));
    // Filling the buffer moved its position to the end, and the binding reads from the position,
    // so it has to go back to the start.
    corners->position(0);
    // With a buffer bound, GL would take the vertex pointer as an offset into that buffer and not
    // as client memory.
    gl->glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
    gl->glEnableVertexAttribArray(location);
    // GL keeps the address and reads the corners only when drawing, so the buffer must stay alive
    // until glDrawElements has run.
    gl->glVertexAttribPointer(location, 2, GL20::GL_FLOAT, false, 0, corners.get());

    auto indices = BufferUtils::newByteBuffer(1200)->asShortBuffer();
    // Two triangles share the diagonal from corner 0 to corner 2 and together cover the square.
    const int16_t triangles[] = {0, 1, 2, 0, 2, 3};
    indices->put(std::span<const int16_t>(triangles));
    indices->position(0);
    // 1200 bytes make 600 shorts, far more than the 6 drawn, so the draw has to go by its count,
    // and a changed limit would be noticed afterwards.
    ASSERT_EQ(indices->limit(), 600);

    // Cleared to blue, so a pixel that the quad misses fails both the red and the blue comparison.
    gl->glClearColor(0, 0, 1, 1);
    gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    gl->glDrawElements(GL20::GL_TRIANGLES, 6, GL20::GL_UNSIGNED_SHORT, indices.get());
    EXPECT_EQ(indices->limit(), 600);
    EXPECT_EQ(indices->position(), 0);

    const std::vector<uint8_t> pixels = readBack();
    // Steps by one RGBA pixel of four bytes. Alpha is not compared.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 1], 0);
        ASSERT_EQ(pixels[i + 2], 0);
    }

    // The attribute still refers to the client memory of the corners, which is freed at the end of
    // this test, so it must not stay enabled for later draws.
    gl->glDisableVertexAttribArray(location);
    gl->glUseProgram(0);
    gl->glDeleteProgram(program);
    gl->glDeleteShader(vertex);
    gl->glDeleteShader(fragment);
}

TEST_F(DesktopGL20GL, infoLogsAreEmptyForGoodShadersAndExplainBadOnes)
{
    const int32_t good = compile(GL20::GL_VERTEX_SHADER, VERTEX_SHADER);
    EXPECT_EQ(shaderInt(good, GL20::GL_COMPILE_STATUS), GL20::GL_TRUE);
    EXPECT_EQ(gl->glGetShaderInfoLog(good), u"");

    const int32_t bad =
        compile(GL20::GL_FRAGMENT_SHADER, u"#version 120\nvoid main() { this is not glsl; }\n");
    EXPECT_EQ(shaderInt(bad, GL20::GL_COMPILE_STATUS), GL20::GL_FALSE);
    const std::u16string log = gl->glGetShaderInfoLog(bad);
    EXPECT_FALSE(log.empty());
    // GL counts the closing zero byte in the log length, hence the one added to the UTF-8 size.
    EXPECT_EQ(static_cast<int32_t>(toUtf8(log).size()) + 1, shaderInt(bad, GL20::GL_INFO_LOG_LENGTH));

    const int32_t program = gl->glCreateProgram();
    gl->glAttachShader(program, good);
    gl->glAttachShader(program, bad);
    gl->glLinkProgram(program);
    // A program with a shader that did not compile cannot link, and the reason appears in the
    // program's log.
    EXPECT_FALSE(gl->glGetProgramInfoLog(program).empty());
    gl->glDeleteProgram(program);
    gl->glDeleteShader(good);
    gl->glDeleteShader(bad);
}

TEST_F(DesktopGL20GL, readPixelsNeedsRoomForPaddedRows)
{
    gl->glClearColor(0, 1, 0, 1);
    gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    // Three RGB pixels are 9 bytes, padded to 12 per row under the default alignment of 4.
    auto tooSmall = BufferUtils::newByteBuffer(20);
    EXPECT_THROW(gl->glReadPixels(0, 0, 3, 2, GL20::GL_RGB, GL20::GL_UNSIGNED_BYTE, tooSmall.get()),
                 IndexError);
    // The last row needs no padding, so two rows take 12 + 9 = 21 bytes; the 20 tried above are
    // one short.
    auto pixels = BufferUtils::newByteBuffer(21);
    gl->glReadPixels(0, 0, 3, 2, GL20::GL_RGB, GL20::GL_UNSIGNED_BYTE, pixels.get());
    EXPECT_EQ(pixels->get(0), 0);
    EXPECT_EQ(pixels->get(1), 255);
    // The second row starts at byte 12, its third pixel 6 bytes later, and green is the byte after
    // that.
    EXPECT_EQ(pixels->get(12 + 7), 255);
    EXPECT_EQ(pixels->get(20), 0);

    // With an alignment of 1 the rows are not padded, so 2 * 9 = 18 bytes are enough, and the
    // second row starts at byte 9.
    gl->glPixelStorei(GL20::GL_PACK_ALIGNMENT, 1);
    auto tight = BufferUtils::newByteBuffer(18);
    EXPECT_NO_THROW(gl->glReadPixels(0, 0, 3, 2, GL20::GL_RGB, GL20::GL_UNSIGNED_BYTE, tight.get()));
    EXPECT_EQ(tight->get(9 + 4), 255);
    // Puts the default back for the following tests, since this setting belongs to the shared
    // context.
    gl->glPixelStorei(GL20::GL_PACK_ALIGNMENT, 4);
}

TEST_F(DesktopGL20GL, textureUploadsReadFromThePositionAndMipmapsGenerateBothWays)
{
    const int32_t texture = gl->glGenTexture();
    gl->glBindTexture(GL20::GL_TEXTURE_2D, texture);
    // Four bytes of something else, then 4 x 4 opaque yellow pixels.
    auto pixels = BufferUtils::newByteBuffer(4 + 4 * 4 * 4);
    pixels->put(0, 9).put(1, 9).put(2, 9).put(3, 9);
    for (int32_t i = 4; i < pixels->capacity(); i += 4)
    {
        pixels->put(i, 255).put(i + 1, 255).put(i + 2, 0).put(i + 3, 255);
    }
    // Skips the four nines. An upload that began at byte 0 would put them into the first texel and
    // shift all the others by one.
    pixels->position(4);
    gl->glTexImage2D(GL20::GL_TEXTURE_2D, 0, GL20::GL_RGBA, 4, 4, 0, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE,
                     pixels.get());
    // A second binding acts on the same current context, so it finds the texture bound through gl.
    DesktopGL20 extensionBinding;
    extensionBinding.glGenerateMipmap(GL20::GL_TEXTURE_2D);
    EXPECT_EQ(gl->glGetError(), GL20::GL_NO_ERROR);
    gl->glGenerateMipmap(GL20::GL_TEXTURE_2D);
    EXPECT_EQ(gl->glGetError(), GL20::GL_NO_ERROR);

    // Read the smallest level back through the framebuffer.
    gl->glFramebufferTexture2D(GL20::GL_FRAMEBUFFER, GL20::GL_COLOR_ATTACHMENT0, GL20::GL_TEXTURE_2D, texture,
                               2);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL20::GL_FRAMEBUFFER), GL20::GL_FRAMEBUFFER_COMPLETE);
    const std::array<int, 4> texel = testing::readFramebuffer(*gl, 1, 1).pixel(0, 0);
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[1], 255);
    EXPECT_EQ(texel[2], 0);

    // Puts the renderbuffer back in place of the texture before that is deleted, so the
    // framebuffer keeps a valid attachment.
    gl->glFramebufferRenderbuffer(GL20::GL_FRAMEBUFFER, GL20::GL_COLOR_ATTACHMENT0, GL20::GL_RENDERBUFFER,
                                  renderbuffer);
    gl->glDeleteTexture(texture);
}

TEST_F(DesktopGL20GL, stateQueriesFillFromThePosition)
{
    gl->glViewport(1, 2, 5, 6);
    auto viewport = BufferUtils::newIntBuffer(6);
    // One slot is left free before the four viewport values and one after them. Both must still be
    // 0 afterwards, which shows that the query wrote only indices 1 to 4.
    viewport->position(1);
    gl->glGetIntegerv(GL20::GL_VIEWPORT, *viewport);
    EXPECT_EQ(viewport->get(0), 0);
    EXPECT_EQ(viewport->get(1), 1);
    EXPECT_EQ(viewport->get(2), 2);
    EXPECT_EQ(viewport->get(3), 5);
    EXPECT_EQ(viewport->get(4), 6);
    EXPECT_EQ(viewport->get(5), 0);

    auto clearColor = BufferUtils::newFloatBuffer(4);
    // These fractions are exact in binary, so the values read back can be compared without a
    // tolerance.
    gl->glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    gl->glGetFloatv(GL20::GL_COLOR_CLEAR_VALUE, *clearColor);
    EXPECT_EQ(clearColor->get(0), 0.25f);
    EXPECT_EQ(clearColor->get(3), 1.0f);
    gl->glViewport(0, 0, SIZE, SIZE);
}

TEST_F(DesktopGL20GL, vertexArraysUseTheRemainingNames)
{
    auto arrays = BufferUtils::newIntBuffer(4);
    arrays->position(1).limit(3);
    // The count of 7 is ignored: position 1 and limit 3 leave room for two names, so index 0 stays
    // 0. The deletion below ignores its count of 0 likewise and works on the same two names.
    gl->glGenVertexArrays(7, *arrays);
    EXPECT_EQ(arrays->get(0), 0);
    EXPECT_NE(arrays->get(1), 0);
    EXPECT_NE(arrays->get(2), 0);
    // A generated name becomes a vertex array object only when it is first bound; before that
    // glIsVertexArray would answer false.
    gl->glBindVertexArray(arrays->get(1));
    EXPECT_TRUE(gl->glIsVertexArray(arrays->get(1)));
    gl->glBindVertexArray(0);
    gl->glDeleteVertexArrays(0, *arrays);
    EXPECT_FALSE(gl->glIsVertexArray(arrays->get(1)));
}

TEST_F(DesktopGL20GL, laterBindingsReachTheirEntryPointsThroughTheClassWideScratch)
{
    // Shares the context with gl, so the shader compiled through that binding can be attached to a
    // program made by this one.
    DesktopGL32 gl32;
    const int32_t vertex = compile(GL20::GL_VERTEX_SHADER, VERTEX_SHADER);
    const int32_t program = gl32.glCreateProgram();
    gl32.glAttachShader(program, vertex);
    gl32.glLinkProgram(program);
    const int32_t input = gl32.glGetProgramResourceIndex(program, GL31::GL_PROGRAM_INPUT, u"a_position");
    ASSERT_GE(input, 0);
    EXPECT_EQ(gl32.glGetProgramResourceName(program, GL31::GL_PROGRAM_INPUT, input), u"a_position");

    // No debug callback is installed, so GL keeps a null pointer for it.
    EXPECT_EQ(gl32.glGetPointerv(GL32::GL_DEBUG_CALLBACK_FUNCTION), 0);
    // The label has a character outside ASCII, which takes two bytes in UTF-8, so its byte length
    // differs from its number of UTF-16 units.
    gl32.glPushDebugGroup(GL32::GL_DEBUG_SOURCE_APPLICATION, 1, u"group \u00e9");
    gl32.glObjectLabel(GL32::GL_PROGRAM, program, u"sprite program");
    // Balances the push above, so that no group stays open in the shared context.
    gl32.glPopDebugGroup();
    // Switches blending for draw buffer 0 alone, and the matching disable below leaves it off for
    // later tests.
    gl32.glEnablei(GL20::GL_BLEND, 0);
    EXPECT_TRUE(gl32.glIsEnabledi(GL20::GL_BLEND, 0));
    gl32.glDisablei(GL20::GL_BLEND, 0);
    EXPECT_FALSE(gl32.glIsEnabledi(GL20::GL_BLEND, 0));
    EXPECT_EQ(gl32.glGetError(), GL20::GL_NO_ERROR);
    gl32.glDeleteProgram(program);
    gl32.glDeleteShader(vertex);
}

} // namespace
} // namespace zid
