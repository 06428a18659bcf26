// The immediate-mode renderer's generated shader texts and vertex layouts: plain text and value
// checks that need no GL context.

#include "graphics/glutils/ImmediateModeRenderer20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "graphics/glutils/VertexAttributes.hpp"
#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Usage = VertexAttributes::Usage;

TEST(ImmediateModeRendererShaders, positionsAndColoursGiveTheTextsTheShapeRendererCompiles)
{
    // The whole text is compared, so even a changed space fails. The alpha line undoes the bit
    // lost in packing: 254 / 255 * 255 / 254 = 1. The position attribute is a vec4 fed with three
    // floats; GL fills in w = 1, which lets the matrix translate it.
    EXPECT_EQ(toUtf8(ImmediateModeRenderer20::createVertexShader(false, true, 0)),
              "attribute vec4 a_position;\n"
              "attribute vec4 a_color;\n"
              "uniform mat4 u_projModelView;\n"
              "varying vec4 v_col;\n"
              "void main() {\n"
              "   gl_Position = u_projModelView * a_position;\n"
              "   v_col = a_color;\n"
              "   v_col.a *= 255.0 / 254.0;\n"
              "   gl_PointSize = 1.0;\n"
              "}\n");
    // The precision line is guarded because GL ES fragment shaders have no default float
    // precision. Unlike the vertex text, this one ends without a newline.
    EXPECT_EQ(toUtf8(ImmediateModeRenderer20::createFragmentShader(false, true, 0)),
              "#ifdef GL_ES\n"
              "precision mediump float;\n"
              "#endif\n"
              "varying vec4 v_col;\n"
              "void main() {\n"
              "   gl_FragColor = v_col;\n"
              "}");
}

TEST(ImmediateModeRendererShaders, withoutColoursTheFragmentIsWhiteAndNoTextDeclaresTheVarying)
{
    // Both stages are built from the same flags, because a varying that the fragment shader reads
    // must also be written by the vertex shader.
    const std::string vertex = toUtf8(ImmediateModeRenderer20::createVertexShader(false, false, 0));
    const std::string fragment = toUtf8(ImmediateModeRenderer20::createFragmentShader(false, false, 0));
    EXPECT_EQ(vertex.find("v_col"), std::string::npos);
    EXPECT_EQ(vertex.find("a_color"), std::string::npos);
    EXPECT_EQ(fragment.find("v_col"), std::string::npos);
    // The match runs up to the closing brace, so nothing may be multiplied onto the white.
    EXPECT_NE(fragment.find("   gl_FragColor = vec4(1, 1, 1, 1);\n}"), std::string::npos) << fragment;
}

TEST(ImmediateModeRendererShaders, normalsAndTwoTextureSets)
{
    // The count of 2 produces names numbered from 0. Normals come before colours and texture
    // coordinates last, the same order as the vertex layout checked further down.
    EXPECT_EQ(toUtf8(ImmediateModeRenderer20::createVertexShader(true, true, 2)),
              "attribute vec4 a_position;\n"
              "attribute vec3 a_normal;\n"
              "attribute vec4 a_color;\n"
              "attribute vec2 a_texCoord0;\n"
              "attribute vec2 a_texCoord1;\n"
              "uniform mat4 u_projModelView;\n"
              "varying vec4 v_col;\n"
              "varying vec2 v_tex0;\n"
              "varying vec2 v_tex1;\n"
              "void main() {\n"
              "   gl_Position = u_projModelView * a_position;\n"
              "   v_col = a_color;\n"
              "   v_col.a *= 255.0 / 254.0;\n"
              "   v_tex0 = a_texCoord0;\n"
              "   v_tex1 = a_texCoord1;\n"
              "   gl_PointSize = 1.0;\n"
              "}\n");
    // The normals flag does not change the fragment text.
    EXPECT_EQ(toUtf8(ImmediateModeRenderer20::createFragmentShader(true, true, 2)),
              toUtf8(ImmediateModeRenderer20::createFragmentShader(false, true, 2)));
    // Each set declares its varying and then its sampler. The colour is multiplied by one lookup
    // per set, joined by stars with none after the last, so the expression stays valid for any
    // count.
    EXPECT_EQ(toUtf8(ImmediateModeRenderer20::createFragmentShader(true, true, 2)),
              "#ifdef GL_ES\n"
              "precision mediump float;\n"
              "#endif\n"
              "varying vec4 v_col;\n"
              "varying vec2 v_tex0;\n"
              "uniform sampler2D u_sampler0;\n"
              "varying vec2 v_tex1;\n"
              "uniform sampler2D u_sampler1;\n"
              "void main() {\n"
              "   gl_FragColor = v_col *  texture2D(u_sampler0,  v_tex0) * texture2D(u_sampler1,  v_tex1);\n"
              "}");
}

// One combination of flags with the attributes it must produce. The two expected lists run in
// parallel: entry i of each describes attribute i.
struct LayoutCase
{
    const char* name;
    bool normals;
    bool colors;
    int32_t texCoords;
    std::vector<int32_t> usages;
    // Must hold as many entries as usages, because the test checks only the length of usages
    // before indexing both.
    std::vector<const char16_t*> aliases;
};

class ImmediateModeRendererLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ImmediateModeRendererLayouts, attributesComeInLayoutOrder)
{
    const LayoutCase& c = GetParam();
    const std::vector<VertexAttribute> attributes =
        ImmediateModeRenderer20::buildVertexAttributes(c.normals, c.colors, c.texCoords);
    // A fatal check, since the loop indexes the expected lists by the position in the actual one.
    ASSERT_EQ(attributes.size(), c.usages.size());
    for (size_t i = 0; i < attributes.size(); ++i)
    {
        // The order matters beyond the names: it decides where each part lies in a vertex, as with
        // the colour at offset 3 without normals and 6 with them.
        EXPECT_EQ(attributes[i].usage, c.usages[i]) << i;
        // Wrapped in a string so that the text is compared and not a pointer.
        EXPECT_EQ(attributes[i].alias, std::u16string(c.aliases[i])) << i;
    }
}

// In the last case both texture sets share one usage, so their aliases alone tell them apart and
// show that they are numbered in order. The case names become test names and so must be
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImmediateModeRendererLayouts,
    ::testing::Values(LayoutCase{"positionsOnly", false, false, 0, {Usage::Position}, {u"a_position"}},
                      LayoutCase{"positionsAndColours",
                                 false,
                                 true,
                                 0,
                                 {Usage::Position, Usage::ColorPacked},
                                 {u"a_position", u"a_color"}},
                      LayoutCase{"everything",
                                 true,
                                 true,
                                 2,
                                 {Usage::Position, Usage::Normal, Usage::ColorPacked,
                                  Usage::TextureCoordinates, Usage::TextureCoordinates},
                                 {u"a_position", u"a_normal", u"a_color", u"a_texCoord0", u"a_texCoord1"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

} // namespace
} // namespace zid
