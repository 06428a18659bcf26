// The binding's frame state, without a GL context: inside a frame a call that sets what the
// binding last set does not reach GL, and everything that may have changed the state behind the
// binding's back (a deletion, a link, another form of the call, a new frame) makes the next call
// reach it again. The whole table is a recording stand-in, so each case sees exactly which calls
// got through.

#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/DesktopGL32.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/GL20.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::RecordedCall;
using testing::RecordingGLFunctions;

// 0x0BD0 is the 3024 of the expected text. This capability stands for those whose state the
// binding does not keep, so a repeated glEnable of it must get through.
constexpr int32_t DITHER = 0x0BD0;
// 0x8513 is the 34067 of the expected text, a texture target whose binding is not remembered,
// unlike GL_TEXTURE_2D.
constexpr int32_t TEXTURE_CUBE_MAP = 0x8513;

// The two matrices differ only in elements 0 and 5, so telling one upload from the other takes a
// comparison of the values, not just of location and count.
const std::array<float, 16> IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const std::array<float, 16> SCALED{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The calls that reached GL, each as its name and its first integer argument.
std::string reached(const RecordingGLFunctions& recording)
{
    // Only the first integer argument is written, so calls that differ in a later one look alike:
    // binding texture 5 or 6 to GL_TEXTURE_2D both give "glBindTexture(3553)". An empty recording
    // gives an empty string.
    std::string text;
    for (const RecordedCall& call : recording.calls)
    {
        if (!text.empty())
        {
            text += ' ';
        }
        text += GLFunctions::nameOf(call.id);
        text += '(';
        // A call recorded without integer arguments is written as "name()"; reading ints[0] of an
        // empty vector would be undefined.
        if (!call.ints.empty())
        {
            text += std::to_string(call.ints[0]);
        }
        text += ')';
    }
    return text;
}

// One row of the table. The calls are a plain function pointer, so a row's lambda can capture
// nothing and works only on the binding it is given.
struct FrameCase
{
    const char* name;
    void (*calls)(DesktopGL32& gl);
    const char* reached;
};

class DesktopGLFrameState : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(DesktopGLFrameState, reachesGLOnlyWhenTheStateMayDiffer)
{
    // Declared before the binding, so it is destroyed after it. Both are new for each row, so no
    // row depends on what another one set.
    RecordingGLFunctions recording;
    DesktopGL32 gl;
    // Calls are filtered only between begin and end, so the whole row runs inside a single frame.
    gl.beginFrameState();
    GetParam().calls(gl);
    gl.endFrameState();
    EXPECT_EQ(reached(recording), GetParam().reached);
}

const FrameCase FRAME_CASES[] = {
    {"programInUse",
     [](DesktopGL32& gl)
     {
         gl.glUseProgram(3);
         gl.glUseProgram(3);
         gl.glUseProgram(4);
         // Only the latest program is remembered: 3 was in use earlier, but 4 has replaced it, so
         // this call must get through.
         gl.glUseProgram(3);
     },
     "glUseProgram(3) glUseProgram(4) glUseProgram(3)"},
    {"deletingTheProgramInUse",
     [](DesktopGL32& gl)
     {
         gl.glUseProgram(3);
         gl.glDeleteProgram(3);
         gl.glUseProgram(3);
     },
     "glUseProgram(3) glDeleteProgram(3) glUseProgram(3)"},
    {"capabilities",
     [](DesktopGL32& gl)
     {
         gl.glEnable(GL20::GL_BLEND);
         gl.glEnable(GL20::GL_BLEND);
         gl.glDisable(GL20::GL_BLEND);
         gl.glDisable(GL20::GL_BLEND);
         // Each capability has its own state. What is known of blending (3042) says nothing of the
         // scissor test (3089), so the first enable here gets through and the second does not.
         gl.glEnable(GL20::GL_SCISSOR_TEST);
         gl.glEnable(GL20::GL_SCISSOR_TEST);
     },
     "glEnable(3042) glDisable(3042) glEnable(3089)"},
    {"capabilitiesNotKept",
     [](DesktopGL32& gl)
     {
         gl.glEnable(DITHER);
         gl.glEnable(DITHER);
     },
     "glEnable(3024) glEnable(3024)"},
    {"capabilityOfOneDrawBuffer",
     [](DesktopGL32& gl)
     {
         gl.glEnable(GL20::GL_BLEND);
         // The indexed form changes one draw buffer, after which a single on or off no longer
         // describes blending. The kept state is dropped, and the next glEnable gets through
         // although it repeats the first.
         gl.glDisablei(GL20::GL_BLEND, 0);
         gl.glEnable(GL20::GL_BLEND);
     },
     "glEnable(3042) glDisablei(3042) glEnable(3042)"},
    {"blendFunctions",
     [](DesktopGL32& gl)
     {
         gl.glBlendFuncSeparate(GL20::GL_SRC_ALPHA, GL20::GL_ONE_MINUS_SRC_ALPHA, GL20::GL_SRC_ALPHA,
                                GL20::GL_ONE_MINUS_SRC_ALPHA);
         gl.glBlendFuncSeparate(GL20::GL_SRC_ALPHA, GL20::GL_ONE_MINUS_SRC_ALPHA, GL20::GL_SRC_ALPHA,
                                GL20::GL_ONE_MINUS_SRC_ALPHA);
         // The same four factors.
         gl.glBlendFunc(GL20::GL_SRC_ALPHA, GL20::GL_ONE_MINUS_SRC_ALPHA);
         // Only the third factor differs from the calls above, so all four have to be compared.
         // The text shows just the first one, 770, for both calls.
         gl.glBlendFuncSeparate(GL20::GL_SRC_ALPHA, GL20::GL_ONE_MINUS_SRC_ALPHA, GL20::GL_ONE,
                                GL20::GL_ONE_MINUS_SRC_ALPHA);
         // Setting the factors of one draw buffer makes the kept ones unreliable, so the repeat of
         // the previous separate call below gets through.
         gl.glBlendFunci(0, GL20::GL_ONE, GL20::GL_ONE);
         gl.glBlendFuncSeparate(GL20::GL_SRC_ALPHA, GL20::GL_ONE_MINUS_SRC_ALPHA, GL20::GL_ONE,
                                GL20::GL_ONE_MINUS_SRC_ALPHA);
     },
     "glBlendFuncSeparate(770) glBlendFuncSeparate(770) glBlendFunci(0) glBlendFuncSeparate(770)"},
    {"depthWrites",
     [](DesktopGL32& gl)
     {
         gl.glDepthMask(false);
         gl.glDepthMask(false);
         gl.glDepthMask(true);
     },
     "glDepthMask(0) glDepthMask(1)"},
    {"texturesOfEachUnit",
     [](DesktopGL32& gl)
     {
         gl.glActiveTexture(GL20::GL_TEXTURE0);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         gl.glActiveTexture(GL20::GL_TEXTURE0 + 1);
         gl.glActiveTexture(GL20::GL_TEXTURE0 + 1);
         // Texture 5 is known to be bound on unit 0 only; unit 1 needs its own bind.
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         gl.glActiveTexture(GL20::GL_TEXTURE0);
         // Unit 0 still holds 5 from before the switch, so this bind is dropped, while the
         // glActiveTexture before it was needed.
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         gl.glBindTexture(TEXTURE_CUBE_MAP, 5);
         gl.glBindTexture(TEXTURE_CUBE_MAP, 5);
     },
     "glActiveTexture(33984) glBindTexture(3553) glActiveTexture(33985) glBindTexture(3553) "
     "glActiveTexture(33984) glBindTexture(34067) glBindTexture(34067)"},
    {"textureOfAnUnknownUnit",
     [](DesktopGL32& gl)
     {
         // No glActiveTexture has come in this frame, so the binding cannot tell which unit this
         // changes and keeps nothing. The same bind after unit 0 is selected gets through, and
         // only the one after that is dropped.
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         gl.glActiveTexture(GL20::GL_TEXTURE0);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
     },
     "glBindTexture(3553) glActiveTexture(33984) glBindTexture(3553)"},
    {"deletedTexture",
     [](DesktopGL32& gl)
     {
         gl.glActiveTexture(GL20::GL_TEXTURE0);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
         // Reaches GL as glDeleteTextures with a count of 1, which is the number in the expected
         // text.
         gl.glDeleteTexture(5);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 5);
     },
     "glActiveTexture(33984) glBindTexture(3553) glDeleteTextures(1) glBindTexture(3553)"},
    {"deletedTextures",
     [](DesktopGL32& gl)
     {
         gl.glActiveTexture(GL20::GL_TEXTURE0);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 6);
         std::shared_ptr<IntBuffer> names = BufferUtils::newIntBuffer(2);
         // The bound texture, 6, is the second name, so a deletion that looked only at the first
         // would miss it. The flip sets the position back to 0 and the limit to 2, so both names
         // can be read.
         names->put(5).put(6).flip();
         gl.glDeleteTextures(2, *names);
         gl.glBindTexture(GL20::GL_TEXTURE_2D, 6);
     },
     "glActiveTexture(33984) glBindTexture(3553) glDeleteTextures(2) glBindTexture(3553)"},
    {"arrayAndElementBuffers",
     [](DesktopGL32& gl)
     {
         gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, 7);
         gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, 7);
         // The element buffer belongs to the vertex array bound: always bound again.
         gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, 8);
         gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, 8);
         // Deleting a buffer unbinds it in GL, so the kept 7 has to be forgotten for the next bind
         // to get through.
         gl.glDeleteBuffer(7);
         gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, 7);
     },
     "glBindBuffer(34962) glBindBuffer(34963) glBindBuffer(34963) glDeleteBuffers(1) glBindBuffer(34962)"},
    {"uniformsOfEachProgram",
     [](DesktopGL32& gl)
     {
         gl.glUseProgram(3);
         gl.glUniformMatrix4fv(0, 1, false, IDENTITY, 0);
         gl.glUniformMatrix4fv(0, 1, false, IDENTITY, 0);
         gl.glUniformMatrix4fv(0, 1, false, SCALED, 0);
         gl.glUniform1i(1, 0);
         gl.glUniform1i(1, 0);
         gl.glUseProgram(4);
         // Uniform values belong to a program: SCALED was last set at location 0 of program 3, but
         // program 4 has not received it yet.
         gl.glUniformMatrix4fv(0, 1, false, SCALED, 0);
         gl.glUniform1i(1, 0);
         // Program 3 still holds its values.
         gl.glUseProgram(3);
         // This and the next call repeat what program 3 was last given and are dropped. Only the
         // change of location 1 from 0 to 2 gets through.
         gl.glUniformMatrix4fv(0, 1, false, SCALED, 0);
         gl.glUniform1i(1, 0);
         gl.glUniform1i(1, 2);
     },
     "glUseProgram(3) glUniformMatrix4fv(0) glUniformMatrix4fv(0) glUniform1i(1) glUseProgram(4) "
     "glUniformMatrix4fv(0) glUniform1i(1) glUseProgram(3) glUniform1i(1)"},
    {"uniformsOfAProgramNotKnown",
     [](DesktopGL32& gl)
     {
         // Without a glUseProgram in the frame the program in use is unknown, so there is nothing
         // to file the value under and both calls get through.
         gl.glUniform1i(1, 0);
         gl.glUniform1i(1, 0);
     },
     "glUniform1i(1) glUniform1i(1)"},
    {"uniformsAfterALink",
     [](DesktopGL32& gl)
     {
         gl.glUseProgram(3);
         gl.glUniform1i(1, 0);
         // Linking resets a program's uniforms in GL, so its kept values are dropped even though
         // the program stays in use.
         gl.glLinkProgram(3);
         gl.glUniform1i(1, 0);
     },
     "glUseProgram(3) glUniform1i(1) glLinkProgram(3) glUniform1i(1)"},
    {"uniformsOfADeletedProgram",
     [](DesktopGL32& gl)
     {
         gl.glUseProgram(3);
         gl.glUniform1i(1, 0);
         // Program 4 is put in use first, so the deletion concerns a program that is not current;
         // its kept uniforms must go all the same.
         gl.glUseProgram(4);
         // Its name may come back with a new program.
         gl.glDeleteProgram(3);
         gl.glUseProgram(3);
         gl.glUniform1i(1, 0);
     },
     "glUseProgram(3) glUniform1i(1) glUseProgram(4) glDeleteProgram(3) glUseProgram(3) glUniform1i(1)"},
    {"uniformsSetInAnotherForm",
     [](DesktopGL32& gl)
     {
         gl.glUseProgram(3);
         gl.glUniform1i(1, 0);
         const std::array<int32_t, 1> value{5};
         // The array form writes 5 to location 1, so the 0 kept from glUniform1i no longer holds
         // and setting 0 again must get through.
         gl.glUniform1iv(1, 1, value, 0);
         gl.glUniform1i(1, 0);
         gl.glUniformMatrix4fv(0, 1, false, IDENTITY, 0);
         // The transposed upload replaces the matrix at location 0, so the identity kept from
         // before may not suppress the last call.
         gl.glUniformMatrix4fv(0, 1, true, SCALED, 0);
         gl.glUniformMatrix4fv(0, 1, false, IDENTITY, 0);
     },
     "glUseProgram(3) glUniform1i(1) glUniform1iv(1) glUniform1i(1) glUniformMatrix4fv(0) "
     "glUniformMatrix4fv(0) glUniformMatrix4fv(0)"},
};

// The row's name becomes part of the test's name, so names must be unique and use only letters,
// digits and underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Calls, DesktopGLFrameState, ::testing::ValuesIn(FRAME_CASES),
                         [](const ::testing::TestParamInfo<FrameCase>& param)
                         { return std::string(param.param.name); });

TEST(DesktopGLFrameState, outsideAFrameAndInANewOneEveryCallReachesGL)
{
    RecordingGLFunctions recording;
    DesktopGL30 gl;
    // Outside a frame even an immediate repeat gets through, so these two give the first two of
    // the five expected calls.
    gl.glUseProgram(3);
    gl.glUseProgram(3);
    gl.beginFrameState();
    // A frame starts knowing nothing: this gets through although 3 is already in use, and only the
    // repeat after it is dropped.
    gl.glUseProgram(3);
    gl.glUseProgram(3);
    gl.endFrameState();
    gl.glUseProgram(3);
    gl.beginFrameState();
    // The second frame does not take over what the first one knew, so this is the fifth call to
    // get through.
    gl.glUseProgram(3);
    gl.endFrameState();
    EXPECT_EQ(reached(recording),
              "glUseProgram(3) glUseProgram(3) glUseProgram(3) glUseProgram(3) glUseProgram(3)");
}

} // namespace
} // namespace zid
