/*
 * Gives drawing code one abstract class to call for OpenGL ES 2.0, with the standard's constants
 * inside it, so that callers need no GL library header. Shaders are created, given source,
 * compiled, attached to a program and linked; buffers and textures are generated, bound and
 * filled; a draw call then uses whatever program, buffers, textures and attributes are current.
 * State lives in the GL context and not in this class, so the order of calls matters and a binding
 * lasts until it is replaced. Compile, link and GL errors are not returned by the calls that cause
 * them but are asked for afterwards.
 */
#pragma once

// The engine's OpenGL ES 2.0 interface. All engine drawing goes through it (Zid::gl, Zid::gl20),
// never through OpenGL directly; the desktop backend implements it with DesktopGL20.
//
// Argument kinds: ints for enums, names and sizes, floats, bools, engine text, typed buffers and
// float or int arrays with a start offset.
// - A buffer handed to GL is read or written from the element at its position; where GL needs a
//   byte size, it is the remaining elements times the element size. Calls never move the
//   position. A buffer pointer may be null where the entry point allows absent data.
// - Lists of names (glGenBuffers, glDeleteTextures, ...) are the buffer's remaining elements; the
//   count argument `n` is not used.
// - Reads and writes stay inside the buffers and arrays given: a buffer or array too short for
//   what the call reads or writes raises IndexError before any GL call.
//
// Objects of this interface belong to the main thread and act on the GL context current there.
//
// The system GL headers define the GL_ names as macros, which would break these constants: a
// file that includes GLFW defines GLFW_INCLUDE_NONE first, and no file includes <GL/gl.h>
// together with this header.

#if defined(GL_TRUE) || defined(GL_VERSION)
#error "a system GL header came first: include GLFW with GLFW_INCLUDE_NONE defined"
#endif

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zid
{

// Forward declarations are enough here because the signatures use buffers just by pointer or
// reference. A file that creates a buffer or reaches into one needs that buffer's own header.
class Buffer;
class ByteBuffer;
class FloatBuffer;
class IntBuffer;

// The entry points are all pure virtual and the class holds no data, so an implementation must
// override the whole set before it can be instantiated. Several names are overloaded; a derived
// class that declares one overload hides the others when called through the derived type, unless
// it declares them too.
class GL20
{
public:
    // The clear masks are separate bits made to be combined for glClear: GL_COLOR_BUFFER_BIT |
    // GL_DEPTH_BUFFER_BIT is 0x4000 | 0x0100 = 0x4100, which clears both in one call.
    static constexpr int32_t GL_DEPTH_BUFFER_BIT = 0x00000100;
    static constexpr int32_t GL_STENCIL_BUFFER_BIT = 0x00000400;
    static constexpr int32_t GL_COLOR_BUFFER_BIT = 0x00004000;
    // Integer forms of the booleans, for comparing with results of integer queries such as
    // GL_COMPILE_STATUS. Parameters of this interface that are true or false take a C++ bool
    // instead.
    static constexpr int32_t GL_FALSE = 0;
    static constexpr int32_t GL_TRUE = 1;
    // Primitive modes for the draw calls decide how vertices are grouped. Six vertices make 3
    // lines with GL_LINES, 5 with GL_LINE_STRIP and 6 with GL_LINE_LOOP; they make 2 triangles
    // with GL_TRIANGLES but 4 with a strip or a fan.
    static constexpr int32_t GL_POINTS = 0x0000;
    static constexpr int32_t GL_LINES = 0x0001;
    static constexpr int32_t GL_LINE_LOOP = 0x0002;
    static constexpr int32_t GL_LINE_STRIP = 0x0003;
    static constexpr int32_t GL_TRIANGLES = 0x0004;
    static constexpr int32_t GL_TRIANGLE_STRIP = 0x0005;
    static constexpr int32_t GL_TRIANGLE_FAN = 0x0006;
    // Blend factors begin here. GL_ZERO and GL_ONE have the same values as GL_POINTS and GL_LINES,
    // or GL_FALSE and GL_TRUE. Since the constants are plain int32_t, the compiler does not notice
    // one passed in place of another kind.
    static constexpr int32_t GL_ZERO = 0;
    static constexpr int32_t GL_ONE = 1;
    static constexpr int32_t GL_SRC_COLOR = 0x0300;
    static constexpr int32_t GL_ONE_MINUS_SRC_COLOR = 0x0301;
    // The usual transparency pair is GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA: a source alpha of
    // 0.25 gives 0.25 of the new colour plus 0.75 of the colour already there.
    static constexpr int32_t GL_SRC_ALPHA = 0x0302;
    static constexpr int32_t GL_ONE_MINUS_SRC_ALPHA = 0x0303;
    static constexpr int32_t GL_DST_ALPHA = 0x0304;
    static constexpr int32_t GL_ONE_MINUS_DST_ALPHA = 0x0305;
    static constexpr int32_t GL_DST_COLOR = 0x0306;
    static constexpr int32_t GL_ONE_MINUS_DST_COLOR = 0x0307;
    // Scales colour by the smaller of source alpha and one minus destination alpha, and alpha by
    // 1. ES 2.0 accepts it as a source factor but not as a destination factor.
    static constexpr int32_t GL_SRC_ALPHA_SATURATE = 0x0308;
    static constexpr int32_t GL_FUNC_ADD = 0x8006;
    // This name and GL_BLEND_EQUATION_RGB share the value 0x8009, so a query with either one
    // reports the colour equation; the alpha equation has its own name.
    static constexpr int32_t GL_BLEND_EQUATION = 0x8009;
    static constexpr int32_t GL_BLEND_EQUATION_RGB = 0x8009;
    static constexpr int32_t GL_BLEND_EQUATION_ALPHA = 0x883D;
    // Subtract takes source minus destination and the reverse form destination minus source, both
    // after the blend factors have been applied.
    static constexpr int32_t GL_FUNC_SUBTRACT = 0x800A;
    static constexpr int32_t GL_FUNC_REVERSE_SUBTRACT = 0x800B;
    // These four are state names for the glGet queries, not factors to pass to glBlendFunc.
    static constexpr int32_t GL_BLEND_DST_RGB = 0x80C8;
    static constexpr int32_t GL_BLEND_SRC_RGB = 0x80C9;
    static constexpr int32_t GL_BLEND_DST_ALPHA = 0x80CA;
    static constexpr int32_t GL_BLEND_SRC_ALPHA = 0x80CB;
    // The constant factors take their value from glBlendColor, so that colour has to be set for
    // them to have a useful effect.
    static constexpr int32_t GL_CONSTANT_COLOR = 0x8001;
    static constexpr int32_t GL_ONE_MINUS_CONSTANT_COLOR = 0x8002;
    static constexpr int32_t GL_CONSTANT_ALPHA = 0x8003;
    static constexpr int32_t GL_ONE_MINUS_CONSTANT_ALPHA = 0x8004;
    static constexpr int32_t GL_BLEND_COLOR = 0x8005;
    // Vertex data is bound to GL_ARRAY_BUFFER and indices to GL_ELEMENT_ARRAY_BUFFER. The two
    // _BINDING names below query which buffer is bound there, with 0 for none.
    static constexpr int32_t GL_ARRAY_BUFFER = 0x8892;
    static constexpr int32_t GL_ELEMENT_ARRAY_BUFFER = 0x8893;
    static constexpr int32_t GL_ARRAY_BUFFER_BINDING = 0x8894;
    static constexpr int32_t GL_ELEMENT_ARRAY_BUFFER_BINDING = 0x8895;
    // Usage values for glBufferData are hints about how often the data changes. They may affect
    // speed but do not limit what can be done with the buffer.
    static constexpr int32_t GL_STREAM_DRAW = 0x88E0;
    static constexpr int32_t GL_STATIC_DRAW = 0x88E4;
    static constexpr int32_t GL_DYNAMIC_DRAW = 0x88E8;
    static constexpr int32_t GL_BUFFER_SIZE = 0x8764;
    static constexpr int32_t GL_BUFFER_USAGE = 0x8765;
    static constexpr int32_t GL_CURRENT_VERTEX_ATTRIB = 0x8626;
    // Face selectors for glCullFace and the separate stencil calls. Culling GL_FRONT_AND_BACK
    // drops triangles, while points and lines are still drawn.
    static constexpr int32_t GL_FRONT = 0x0404;
    static constexpr int32_t GL_BACK = 0x0405;
    static constexpr int32_t GL_FRONT_AND_BACK = 0x0408;
    // In ES 2.0 this is a texture target for binding and uploading, not a capability to enable;
    // whether a texture is sampled is up to the shader.
    static constexpr int32_t GL_TEXTURE_2D = 0x0DE1;
    // Capabilities for glEnable, glDisable and glIsEnabled run from here to GL_SAMPLE_COVERAGE. In
    // a new context GL_DITHER is on and the others in this run are off.
    static constexpr int32_t GL_CULL_FACE = 0x0B44;
    static constexpr int32_t GL_BLEND = 0x0BE2;
    static constexpr int32_t GL_DITHER = 0x0BD0;
    static constexpr int32_t GL_STENCIL_TEST = 0x0B90;
    static constexpr int32_t GL_DEPTH_TEST = 0x0B71;
    static constexpr int32_t GL_SCISSOR_TEST = 0x0C11;
    static constexpr int32_t GL_POLYGON_OFFSET_FILL = 0x8037;
    static constexpr int32_t GL_SAMPLE_ALPHA_TO_COVERAGE = 0x809E;
    static constexpr int32_t GL_SAMPLE_COVERAGE = 0x80A0;
    // Results of glGetError. Apart from GL_OUT_OF_MEMORY, a call that causes an error is ignored
    // and leaves GL state as it was. GL_INVALID_FRAMEBUFFER_OPERATION belongs to the same set but
    // is declared further down.
    static constexpr int32_t GL_NO_ERROR = 0;
    static constexpr int32_t GL_INVALID_ENUM = 0x0500;
    static constexpr int32_t GL_INVALID_VALUE = 0x0501;
    static constexpr int32_t GL_INVALID_OPERATION = 0x0502;
    static constexpr int32_t GL_OUT_OF_MEMORY = 0x0505;
    // Winding orders for glFrontFace, counter-clockwise being the initial one. A projection that
    // mirrors one axis reverses the winding on screen, so front and back swap for culling.
    static constexpr int32_t GL_CW = 0x0900;
    static constexpr int32_t GL_CCW = 0x0901;
    // State names for the glGet queries start here. The params buffer needs room for the full
    // answer: GL_LINE_WIDTH gives one value, the two ranges after it give two, and GL_VIEWPORT,
    // GL_SCISSOR_BOX and GL_COLOR_CLEAR_VALUE give four.
    static constexpr int32_t GL_LINE_WIDTH = 0x0B21;
    static constexpr int32_t GL_ALIASED_POINT_SIZE_RANGE = 0x846D;
    static constexpr int32_t GL_ALIASED_LINE_WIDTH_RANGE = 0x846E;
    static constexpr int32_t GL_CULL_FACE_MODE = 0x0B45;
    static constexpr int32_t GL_FRONT_FACE = 0x0B46;
    static constexpr int32_t GL_DEPTH_RANGE = 0x0B70;
    static constexpr int32_t GL_DEPTH_WRITEMASK = 0x0B72;
    static constexpr int32_t GL_DEPTH_CLEAR_VALUE = 0x0B73;
    static constexpr int32_t GL_DEPTH_FUNC = 0x0B74;
    static constexpr int32_t GL_STENCIL_CLEAR_VALUE = 0x0B91;
    static constexpr int32_t GL_STENCIL_FUNC = 0x0B92;
    static constexpr int32_t GL_STENCIL_FAIL = 0x0B94;
    static constexpr int32_t GL_STENCIL_PASS_DEPTH_FAIL = 0x0B95;
    static constexpr int32_t GL_STENCIL_PASS_DEPTH_PASS = 0x0B96;
    static constexpr int32_t GL_STENCIL_REF = 0x0B97;
    static constexpr int32_t GL_STENCIL_VALUE_MASK = 0x0B93;
    static constexpr int32_t GL_STENCIL_WRITEMASK = 0x0B98;
    // Back faces keep their own stencil state. glStencilFunc, glStencilOp and glStencilMask set
    // both sides at once, whereas the Separate calls can make them differ.
    static constexpr int32_t GL_STENCIL_BACK_FUNC = 0x8800;
    static constexpr int32_t GL_STENCIL_BACK_FAIL = 0x8801;
    static constexpr int32_t GL_STENCIL_BACK_PASS_DEPTH_FAIL = 0x8802;
    static constexpr int32_t GL_STENCIL_BACK_PASS_DEPTH_PASS = 0x8803;
    static constexpr int32_t GL_STENCIL_BACK_REF = 0x8CA3;
    static constexpr int32_t GL_STENCIL_BACK_VALUE_MASK = 0x8CA4;
    static constexpr int32_t GL_STENCIL_BACK_WRITEMASK = 0x8CA5;
    static constexpr int32_t GL_VIEWPORT = 0x0BA2;
    static constexpr int32_t GL_SCISSOR_BOX = 0x0C10;
    static constexpr int32_t GL_COLOR_CLEAR_VALUE = 0x0C22;
    static constexpr int32_t GL_COLOR_WRITEMASK = 0x0C23;
    // Row alignment in bytes for uploads (unpack) and reads (pack), initially 4. A row of three
    // GL_RGB pixels with unsigned bytes is 9 bytes, so it takes up 12 at alignment 4 and 9 at
    // alignment 1. This padding counts when checking whether a pixel buffer is large enough.
    static constexpr int32_t GL_UNPACK_ALIGNMENT = 0x0CF5;
    static constexpr int32_t GL_PACK_ALIGNMENT = 0x0D05;
    static constexpr int32_t GL_MAX_TEXTURE_SIZE = 0x0D33;
    static constexpr int32_t GL_MAX_VIEWPORT_DIMS = 0x0D3A;
    static constexpr int32_t GL_SUBPIXEL_BITS = 0x0D50;
    static constexpr int32_t GL_RED_BITS = 0x0D52;
    static constexpr int32_t GL_GREEN_BITS = 0x0D53;
    static constexpr int32_t GL_BLUE_BITS = 0x0D54;
    static constexpr int32_t GL_ALPHA_BITS = 0x0D55;
    static constexpr int32_t GL_DEPTH_BITS = 0x0D56;
    static constexpr int32_t GL_STENCIL_BITS = 0x0D57;
    static constexpr int32_t GL_POLYGON_OFFSET_UNITS = 0x2A00;
    static constexpr int32_t GL_POLYGON_OFFSET_FACTOR = 0x8038;
    // Reports the 2D texture bound to the active texture unit, so the answer depends on the last
    // glActiveTexture.
    static constexpr int32_t GL_TEXTURE_BINDING_2D = 0x8069;
    static constexpr int32_t GL_SAMPLE_BUFFERS = 0x80A8;
    static constexpr int32_t GL_SAMPLES = 0x80A9;
    static constexpr int32_t GL_SAMPLE_COVERAGE_VALUE = 0x80AA;
    static constexpr int32_t GL_SAMPLE_COVERAGE_INVERT = 0x80AB;
    // Ask for the number first and size the buffer from it before querying
    // GL_COMPRESSED_TEXTURE_FORMATS, which writes that many values.
    static constexpr int32_t GL_NUM_COMPRESSED_TEXTURE_FORMATS = 0x86A2;
    static constexpr int32_t GL_COMPRESSED_TEXTURE_FORMATS = 0x86A3;
    static constexpr int32_t GL_DONT_CARE = 0x1100;
    static constexpr int32_t GL_FASTEST = 0x1101;
    static constexpr int32_t GL_NICEST = 0x1102;
    static constexpr int32_t GL_GENERATE_MIPMAP_HINT = 0x8192;
    // Component types for vertex attributes, indices and pixels. They set the byte size of an
    // element: 1 for the byte types, 2 for the shorts, 4 for int, float and fixed. Three floats
    // per vertex thus take 12 bytes.
    static constexpr int32_t GL_BYTE = 0x1400;
    static constexpr int32_t GL_UNSIGNED_BYTE = 0x1401;
    static constexpr int32_t GL_SHORT = 0x1402;
    static constexpr int32_t GL_UNSIGNED_SHORT = 0x1403;
    static constexpr int32_t GL_INT = 0x1404;
    // As an index type for glDrawElements this needs an extension in ES 2.0, whose core index
    // types are unsigned byte and unsigned short.
    static constexpr int32_t GL_UNSIGNED_INT = 0x1405;
    static constexpr int32_t GL_FLOAT = 0x1406;
    static constexpr int32_t GL_FIXED = 0x140C;
    // Pixel formats name the components stored per pixel. A luminance value L is sampled as (L, L,
    // L, 1), luminance with alpha as (L, L, L, A), and GL_ALPHA as (0, 0, 0, A), which matters to
    // a shader that reads the red channel.
    static constexpr int32_t GL_DEPTH_COMPONENT = 0x1902;
    static constexpr int32_t GL_ALPHA = 0x1906;
    static constexpr int32_t GL_RGB = 0x1907;
    static constexpr int32_t GL_RGBA = 0x1908;
    static constexpr int32_t GL_LUMINANCE = 0x1909;
    static constexpr int32_t GL_LUMINANCE_ALPHA = 0x190A;
    // Packed types hold a whole pixel in one 16-bit value, with red in the highest bits. Opaque
    // red is 0xF00F in 4_4_4_4 and 0xF801 in 5_5_5_1; pure red is 0xF800 in 5_6_5.
    static constexpr int32_t GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033;
    static constexpr int32_t GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
    static constexpr int32_t GL_UNSIGNED_SHORT_5_6_5 = 0x8363;
    // Kinds of shader for glCreateShader. An ES 2.0 program needs one of each attached to link.
    static constexpr int32_t GL_FRAGMENT_SHADER = 0x8B30;
    static constexpr int32_t GL_VERTEX_SHADER = 0x8B31;
    // Limits that vary with the GL implementation and are read through glGetIntegerv. The number
    // of vertex texture units may be 0, in which case vertex shaders cannot sample textures.
    static constexpr int32_t GL_MAX_VERTEX_ATTRIBS = 0x8869;
    static constexpr int32_t GL_MAX_VERTEX_UNIFORM_VECTORS = 0x8DFB;
    static constexpr int32_t GL_MAX_VARYING_VECTORS = 0x8DFC;
    static constexpr int32_t GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D;
    static constexpr int32_t GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS = 0x8B4C;
    static constexpr int32_t GL_MAX_TEXTURE_IMAGE_UNITS = 0x8872;
    static constexpr int32_t GL_MAX_FRAGMENT_UNIFORM_VECTORS = 0x8DFD;
    // Parameters for glGetShaderiv or glGetProgramiv. GL_DELETE_STATUS and the info-log length
    // apply to both kinds of object, while link, validate and active-variable queries are for
    // programs.
    static constexpr int32_t GL_SHADER_TYPE = 0x8B4F;
    static constexpr int32_t GL_DELETE_STATUS = 0x8B80;
    static constexpr int32_t GL_LINK_STATUS = 0x8B82;
    static constexpr int32_t GL_VALIDATE_STATUS = 0x8B83;
    static constexpr int32_t GL_ATTACHED_SHADERS = 0x8B85;
    static constexpr int32_t GL_ACTIVE_UNIFORMS = 0x8B86;
    // The maximum lengths count the terminating null character, so a longest name of 7 characters
    // is reported as 8.
    static constexpr int32_t GL_ACTIVE_UNIFORM_MAX_LENGTH = 0x8B87;
    static constexpr int32_t GL_ACTIVE_ATTRIBUTES = 0x8B89;
    static constexpr int32_t GL_ACTIVE_ATTRIBUTE_MAX_LENGTH = 0x8B8A;
    static constexpr int32_t GL_SHADING_LANGUAGE_VERSION = 0x8B8C;
    static constexpr int32_t GL_CURRENT_PROGRAM = 0x8B8D;
    // Comparison functions for depth and stencil tests. The incoming value stands on the left:
    // GL_LESS passes a fragment nearer than the stored depth, while GL_LEQUAL also passes an equal
    // one, as when the same geometry is drawn twice.
    static constexpr int32_t GL_NEVER = 0x0200;
    static constexpr int32_t GL_LESS = 0x0201;
    static constexpr int32_t GL_EQUAL = 0x0202;
    static constexpr int32_t GL_LEQUAL = 0x0203;
    static constexpr int32_t GL_GREATER = 0x0204;
    static constexpr int32_t GL_NOTEQUAL = 0x0205;
    static constexpr int32_t GL_GEQUAL = 0x0206;
    static constexpr int32_t GL_ALWAYS = 0x0207;
    // What happens to the stored stencil value after a test. With 8 stencil bits GL_INCR stays at
    // 255, whereas GL_INCR_WRAP goes from 255 to 0; the decrement pair does the same at the other
    // end.
    static constexpr int32_t GL_KEEP = 0x1E00;
    static constexpr int32_t GL_REPLACE = 0x1E01;
    static constexpr int32_t GL_INCR = 0x1E02;
    static constexpr int32_t GL_DECR = 0x1E03;
    static constexpr int32_t GL_INVERT = 0x150A;
    static constexpr int32_t GL_INCR_WRAP = 0x8507;
    static constexpr int32_t GL_DECR_WRAP = 0x8508;
    // Names for glGetString, which may yield no text, so the optional has to be checked before it
    // is used.
    static constexpr int32_t GL_VENDOR = 0x1F00;
    static constexpr int32_t GL_RENDERER = 0x1F01;
    static constexpr int32_t GL_VERSION = 0x1F02;
    static constexpr int32_t GL_EXTENSIONS = 0x1F03;
    // GL_NEAREST and GL_LINEAR serve both filters; the four mipmap values are for
    // GL_TEXTURE_MIN_FILTER alone. A new texture starts with a mipmap minifying filter, so one
    // that has just level 0 is incomplete until the filter is changed or mipmaps are generated.
    static constexpr int32_t GL_NEAREST = 0x2600;
    static constexpr int32_t GL_LINEAR = 0x2601;
    static constexpr int32_t GL_NEAREST_MIPMAP_NEAREST = 0x2700;
    static constexpr int32_t GL_LINEAR_MIPMAP_NEAREST = 0x2701;
    static constexpr int32_t GL_NEAREST_MIPMAP_LINEAR = 0x2702;
    static constexpr int32_t GL_LINEAR_MIPMAP_LINEAR = 0x2703;
    static constexpr int32_t GL_TEXTURE_MAG_FILTER = 0x2800;
    static constexpr int32_t GL_TEXTURE_MIN_FILTER = 0x2801;
    static constexpr int32_t GL_TEXTURE_WRAP_S = 0x2802;
    static constexpr int32_t GL_TEXTURE_WRAP_T = 0x2803;
    // Not a bind target: it is an answer to GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, telling that a
    // texture is attached.
    static constexpr int32_t GL_TEXTURE = 0x1702;
    // The cube map as a whole is bound and given parameters under this target, but images are
    // uploaded to the six face targets. Those are consecutive, so a face can be computed from an
    // index: GL_TEXTURE_CUBE_MAP_POSITIVE_X + 4 is 0x8519, the positive Z face.
    static constexpr int32_t GL_TEXTURE_CUBE_MAP = 0x8513;
    static constexpr int32_t GL_TEXTURE_BINDING_CUBE_MAP = 0x8514;
    static constexpr int32_t GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
    static constexpr int32_t GL_TEXTURE_CUBE_MAP_NEGATIVE_X = 0x8516;
    static constexpr int32_t GL_TEXTURE_CUBE_MAP_POSITIVE_Y = 0x8517;
    static constexpr int32_t GL_TEXTURE_CUBE_MAP_NEGATIVE_Y = 0x8518;
    static constexpr int32_t GL_TEXTURE_CUBE_MAP_POSITIVE_Z = 0x8519;
    static constexpr int32_t GL_TEXTURE_CUBE_MAP_NEGATIVE_Z = 0x851A;
    static constexpr int32_t GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C;
    // Texture units are consecutive, so unit i is GL_TEXTURE0 + i; unit 5 is 0x84C0 + 5 = 0x84C5.
    // A sampler uniform takes the plain index 5 and not this constant. How many units can really
    // be used is given by GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS.
    static constexpr int32_t GL_TEXTURE0 = 0x84C0;
    static constexpr int32_t GL_TEXTURE1 = 0x84C1;
    static constexpr int32_t GL_TEXTURE2 = 0x84C2;
    static constexpr int32_t GL_TEXTURE3 = 0x84C3;
    static constexpr int32_t GL_TEXTURE4 = 0x84C4;
    static constexpr int32_t GL_TEXTURE5 = 0x84C5;
    static constexpr int32_t GL_TEXTURE6 = 0x84C6;
    static constexpr int32_t GL_TEXTURE7 = 0x84C7;
    static constexpr int32_t GL_TEXTURE8 = 0x84C8;
    static constexpr int32_t GL_TEXTURE9 = 0x84C9;
    static constexpr int32_t GL_TEXTURE10 = 0x84CA;
    static constexpr int32_t GL_TEXTURE11 = 0x84CB;
    static constexpr int32_t GL_TEXTURE12 = 0x84CC;
    static constexpr int32_t GL_TEXTURE13 = 0x84CD;
    static constexpr int32_t GL_TEXTURE14 = 0x84CE;
    static constexpr int32_t GL_TEXTURE15 = 0x84CF;
    static constexpr int32_t GL_TEXTURE16 = 0x84D0;
    static constexpr int32_t GL_TEXTURE17 = 0x84D1;
    static constexpr int32_t GL_TEXTURE18 = 0x84D2;
    static constexpr int32_t GL_TEXTURE19 = 0x84D3;
    static constexpr int32_t GL_TEXTURE20 = 0x84D4;
    static constexpr int32_t GL_TEXTURE21 = 0x84D5;
    static constexpr int32_t GL_TEXTURE22 = 0x84D6;
    static constexpr int32_t GL_TEXTURE23 = 0x84D7;
    static constexpr int32_t GL_TEXTURE24 = 0x84D8;
    static constexpr int32_t GL_TEXTURE25 = 0x84D9;
    static constexpr int32_t GL_TEXTURE26 = 0x84DA;
    static constexpr int32_t GL_TEXTURE27 = 0x84DB;
    static constexpr int32_t GL_TEXTURE28 = 0x84DC;
    static constexpr int32_t GL_TEXTURE29 = 0x84DD;
    static constexpr int32_t GL_TEXTURE30 = 0x84DE;
    static constexpr int32_t GL_TEXTURE31 = 0x84DF;
    // The query for this state answers with the unit's constant, so subtract GL_TEXTURE0 to get an
    // index.
    static constexpr int32_t GL_ACTIVE_TEXTURE = 0x84E0;
    // Wrap modes for coordinates outside 0 to 1. A coordinate of 1.25 becomes 0.25 with GL_REPEAT,
    // 0.75 with GL_MIRRORED_REPEAT, and the edge texel with GL_CLAMP_TO_EDGE. Core ES 2.0 needs
    // clamping and a filter without mipmaps for textures whose sides are not powers of two.
    static constexpr int32_t GL_REPEAT = 0x2901;
    static constexpr int32_t GL_CLAMP_TO_EDGE = 0x812F;
    static constexpr int32_t GL_MIRRORED_REPEAT = 0x8370;
    // Type codes that glGetActiveAttrib and glGetActiveUniform write into `type`. Attributes use
    // the float ones; the integer, boolean and sampler types appear for uniforms.
    static constexpr int32_t GL_FLOAT_VEC2 = 0x8B50;
    static constexpr int32_t GL_FLOAT_VEC3 = 0x8B51;
    static constexpr int32_t GL_FLOAT_VEC4 = 0x8B52;
    static constexpr int32_t GL_INT_VEC2 = 0x8B53;
    static constexpr int32_t GL_INT_VEC3 = 0x8B54;
    static constexpr int32_t GL_INT_VEC4 = 0x8B55;
    static constexpr int32_t GL_BOOL = 0x8B56;
    static constexpr int32_t GL_BOOL_VEC2 = 0x8B57;
    static constexpr int32_t GL_BOOL_VEC3 = 0x8B58;
    static constexpr int32_t GL_BOOL_VEC4 = 0x8B59;
    static constexpr int32_t GL_FLOAT_MAT2 = 0x8B5A;
    static constexpr int32_t GL_FLOAT_MAT3 = 0x8B5B;
    static constexpr int32_t GL_FLOAT_MAT4 = 0x8B5C;
    static constexpr int32_t GL_SAMPLER_2D = 0x8B5E;
    static constexpr int32_t GL_SAMPLER_CUBE = 0x8B60;
    // Parameters for the glGetVertexAttrib queries, describing how one attribute's array was set
    // up by glVertexAttribPointer.
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_ENABLED = 0x8622;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_SIZE = 0x8623;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_STRIDE = 0x8624;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_TYPE = 0x8625;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_NORMALIZED = 0x886A;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_POINTER = 0x8645;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING = 0x889F;
    // GL_RGBA with GL_UNSIGNED_BYTE can be read from a normal colour buffer; this type and the
    // format below name one further pair that the implementation accepts in glReadPixels.
    static constexpr int32_t GL_IMPLEMENTATION_COLOR_READ_TYPE = 0x8B9A;
    static constexpr int32_t GL_IMPLEMENTATION_COLOR_READ_FORMAT = 0x8B9B;
    static constexpr int32_t GL_COMPILE_STATUS = 0x8B81;
    static constexpr int32_t GL_INFO_LOG_LENGTH = 0x8B84;
    static constexpr int32_t GL_SHADER_SOURCE_LENGTH = 0x8B88;
    static constexpr int32_t GL_SHADER_COMPILER = 0x8DFA;
    static constexpr int32_t GL_SHADER_BINARY_FORMATS = 0x8DF8;
    static constexpr int32_t GL_NUM_SHADER_BINARY_FORMATS = 0x8DF9;
    // Precision kinds for glGetShaderPrecisionFormat, which answers for one shader type and one of
    // these at a time.
    static constexpr int32_t GL_LOW_FLOAT = 0x8DF0;
    static constexpr int32_t GL_MEDIUM_FLOAT = 0x8DF1;
    static constexpr int32_t GL_HIGH_FLOAT = 0x8DF2;
    static constexpr int32_t GL_LOW_INT = 0x8DF3;
    static constexpr int32_t GL_MEDIUM_INT = 0x8DF4;
    static constexpr int32_t GL_HIGH_INT = 0x8DF5;
    static constexpr int32_t GL_FRAMEBUFFER = 0x8D40;
    static constexpr int32_t GL_RENDERBUFFER = 0x8D41;
    // Sized formats for glRenderbufferStorage. They state the bits kept per component, unlike the
    // unsized GL_RGB and GL_RGBA used for textures.
    static constexpr int32_t GL_RGBA4 = 0x8056;
    static constexpr int32_t GL_RGB5_A1 = 0x8057;
    static constexpr int32_t GL_RGB565 = 0x8D62;
    static constexpr int32_t GL_DEPTH_COMPONENT16 = 0x81A5;
    static constexpr int32_t GL_STENCIL_INDEX = 0x1901;
    static constexpr int32_t GL_STENCIL_INDEX8 = 0x8D48;
    static constexpr int32_t GL_RENDERBUFFER_WIDTH = 0x8D42;
    static constexpr int32_t GL_RENDERBUFFER_HEIGHT = 0x8D43;
    static constexpr int32_t GL_RENDERBUFFER_INTERNAL_FORMAT = 0x8D44;
    static constexpr int32_t GL_RENDERBUFFER_RED_SIZE = 0x8D50;
    static constexpr int32_t GL_RENDERBUFFER_GREEN_SIZE = 0x8D51;
    static constexpr int32_t GL_RENDERBUFFER_BLUE_SIZE = 0x8D52;
    static constexpr int32_t GL_RENDERBUFFER_ALPHA_SIZE = 0x8D53;
    static constexpr int32_t GL_RENDERBUFFER_DEPTH_SIZE = 0x8D54;
    static constexpr int32_t GL_RENDERBUFFER_STENCIL_SIZE = 0x8D55;
    // Parameters for glGetFramebufferAttachmentParameteriv. The object type decides which of the
    // others make sense: the texture level and cube face apply when a texture is attached.
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE = 0x8CD0;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME = 0x8CD1;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL = 0x8CD2;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE = 0x8CD3;
    // ES 2.0 has this one colour attachment point per framebuffer, next to one for depth and one
    // for stencil.
    static constexpr int32_t GL_COLOR_ATTACHMENT0 = 0x8CE0;
    static constexpr int32_t GL_DEPTH_ATTACHMENT = 0x8D00;
    static constexpr int32_t GL_STENCIL_ATTACHMENT = 0x8D20;
    static constexpr int32_t GL_NONE = 0;
    // Any other answer from glCheckFramebufferStatus means that drawing to or reading from the
    // framebuffer fails with GL_INVALID_FRAMEBUFFER_OPERATION.
    static constexpr int32_t GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
    static constexpr int32_t GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT = 0x8CD6;
    static constexpr int32_t GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT = 0x8CD7;
    static constexpr int32_t GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS = 0x8CD9;
    static constexpr int32_t GL_FRAMEBUFFER_UNSUPPORTED = 0x8CDD;
    static constexpr int32_t GL_FRAMEBUFFER_BINDING = 0x8CA6;
    static constexpr int32_t GL_RENDERBUFFER_BINDING = 0x8CA7;
    static constexpr int32_t GL_MAX_RENDERBUFFER_SIZE = 0x84E8;
    static constexpr int32_t GL_INVALID_FRAMEBUFFER_OPERATION = 0x0506;
    // A desktop GL capability, not part of ES 2.0: once enabled, the point size comes from what
    // the vertex shader writes to gl_PointSize. ES 2.0 behaves that way without a switch.
    static constexpr int32_t GL_VERTEX_PROGRAM_POINT_SIZE = 0x8642;
    // The anisotropy names come from an extension, so look for it in the GL_EXTENSIONS text before
    // using them, and keep the value within the maximum that the next name queries.
    static constexpr int32_t GL_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
    static constexpr int32_t GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;

    // Virtual, so that an implementation can be destroyed through a GL20 pointer.
    virtual ~GL20() = default;

    // Selects the unit that later glBindTexture and texture upload calls act on. It takes
    // GL_TEXTURE0 + i, and the selection lasts until the next call.
    virtual void glActiveTexture(int32_t texture) = 0;
    virtual void glAttachShader(int32_t program, int32_t shader) = 0;
    // Takes effect at the next glLinkProgram, so it must come before linking; an already linked
    // program keeps its old locations.
    virtual void glBindAttribLocation(int32_t program, int32_t index, std::u16string_view name) = 0;
    // Name 0 unbinds. The binding to GL_ARRAY_BUFFER is captured for an attribute when
    // glVertexAttribPointer is called, so changing it later does not redirect that attribute.
    virtual void glBindBuffer(int32_t target, int32_t buffer) = 0;
    // Name 0 returns to the framebuffer supplied by the window system.
    virtual void glBindFramebuffer(int32_t target, int32_t framebuffer) = 0;
    virtual void glBindRenderbuffer(int32_t target, int32_t renderbuffer) = 0;
    virtual void glBindTexture(int32_t target, int32_t texture) = 0;
    virtual void glBlendColor(float red, float green, float blue, float alpha) = 0;
    virtual void glBlendEquation(int32_t mode) = 0;
    virtual void glBlendEquationSeparate(int32_t modeRGB, int32_t modeAlpha) = 0;
    virtual void glBlendFunc(int32_t sfactor, int32_t dfactor) = 0;
    // Lets alpha be blended differently from colour. With GL_ONE and GL_ONE_MINUS_SRC_ALPHA for
    // alpha, source 0.5 over destination 0.5 stores 0.5 + 0.5 * 0.5 = 0.75.
    virtual void glBlendFuncSeparate(int32_t srcRGB, int32_t dstRGB, int32_t srcAlpha, int32_t dstAlpha) = 0;
    // Absent data allocates `size` bytes; a byte, short, int, float or double buffer uploads its
    // remaining bytes (`size` is not used); any other kind of buffer calls nothing.
    virtual void glBufferData(int32_t target, int32_t size, Buffer* data, int32_t usage) = 0;
    // As glBufferData at byte `offset`. Absent data raises ZidRuntimeException.
    virtual void glBufferSubData(int32_t target, int32_t offset, int32_t size, Buffer* data) = 0;
    // Call this after the attachments are in place and before drawing; compare the result with
    // GL_FRAMEBUFFER_COMPLETE.
    virtual int32_t glCheckFramebufferStatus(int32_t target) = 0;
    // The scissor box and the colour, depth and stencil write masks also limit a clear. With
    // glDepthMask(false) in force, GL_DEPTH_BUFFER_BIT clears nothing.
    virtual void glClear(int32_t mask) = 0;
    // Stores the colour for later clears and draws nothing itself.
    virtual void glClearColor(float red, float green, float blue, float alpha) = 0;
    virtual void glClearDepthf(float depth) = 0;
    virtual void glClearStencil(int32_t s) = 0;
    virtual void glColorMask(bool red, bool green, bool blue, bool alpha) = 0;
    // Failure is not reported here: query GL_COMPILE_STATUS with glGetShaderiv, then read
    // glGetShaderInfoLog for the reason.
    virtual void glCompileShader(int32_t shader) = 0;
    // Uploads the byte buffer's remaining bytes (`imageSize` is not used); other buffers raise
    // ZidRuntimeException.
    virtual void glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                        int32_t height, int32_t border, int32_t imageSize, Buffer* data) = 0;
    // Replaces part of a level that already exists, so glCompressedTexImage2D has to come first
    // and `format` must match the format it was given.
    virtual void glCompressedTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                           int32_t width, int32_t height, int32_t format, int32_t imageSize,
                                           Buffer* data) = 0;
    // Defines a texture level from the pixels of the current framebuffer, with x and y as the
    // lower left corner. The Sub form below overwrites part of an existing level instead.
    virtual void glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x, int32_t y,
                                  int32_t width, int32_t height, int32_t border) = 0;
    virtual void glCopyTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                     int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Gives 0 when no program could be created; glCreateShader does the same for shaders.
    virtual int32_t glCreateProgram() = 0;
    virtual int32_t glCreateShader(int32_t type) = 0;
    virtual void glCullFace(int32_t mode) = 0;
    // The singular delete and generate forms handle one name without the caller needing an
    // IntBuffer.
    virtual void glDeleteBuffer(int32_t buffer) = 0;
    // Zeros and names that are not in use are ignored. A buffer that is bound when deleted is
    // unbound, so the binding goes back to 0.
    virtual void glDeleteBuffers(int32_t n, IntBuffer& buffers) = 0;
    virtual void glDeleteFramebuffer(int32_t framebuffer) = 0;
    virtual void glDeleteFramebuffers(int32_t n, IntBuffer& framebuffers) = 0;
    // A program in use is merely marked and goes away once it is no longer current. Likewise, a
    // deleted shader lives on until it is detached from its programs, so it may be deleted
    // straight after linking.
    virtual void glDeleteProgram(int32_t program) = 0;
    virtual void glDeleteRenderbuffer(int32_t renderbuffer) = 0;
    virtual void glDeleteRenderbuffers(int32_t n, IntBuffer& renderbuffers) = 0;
    virtual void glDeleteShader(int32_t shader) = 0;
    virtual void glDeleteTexture(int32_t texture) = 0;
    virtual void glDeleteTextures(int32_t n, IntBuffer& textures) = 0;
    virtual void glDepthFunc(int32_t func) = 0;
    // Turns depth writes on or off without touching the depth test, as is common when drawing
    // transparent surfaces over opaque ones.
    virtual void glDepthMask(bool flag) = 0;
    virtual void glDepthRangef(float zNear, float zFar) = 0;
    virtual void glDetachShader(int32_t program, int32_t shader) = 0;
    virtual void glDisable(int32_t cap) = 0;
    // With its array disabled, an attribute gives all vertices the constant value set by the
    // glVertexAttrib calls.
    virtual void glDisableVertexAttribArray(int32_t index) = 0;
    // Reads `count` vertices starting at index `first` from the enabled attribute arrays: first 4
    // and count 6 use vertices 4 to 9.
    virtual void glDrawArrays(int32_t mode, int32_t first, int32_t count) = 0;
    // `indices` is a byte offset into the bound element array buffer.
    virtual void glDrawElements(int32_t mode, int32_t count, int32_t type, int32_t indices) = 0;
    // Indices from client memory: a short buffer with GL_UNSIGNED_SHORT, or a byte buffer with
    // GL_UNSIGNED_SHORT or GL_UNSIGNED_BYTE; anything else raises ZidRuntimeException. `count`
    // indices are read from the position; a count reaching past the buffer (its capacity for a
    // short buffer, its remaining bytes for a byte buffer) raises ArgumentError. The
    // position and limit are the same afterwards.
    virtual void glDrawElements(int32_t mode, int32_t count, int32_t type, Buffer* indices) = 0;
    virtual void glEnable(int32_t cap) = 0;
    virtual void glEnableVertexAttribArray(int32_t index) = 0;
    // Waits until earlier commands are complete, whereas glFlush just sees that they get started.
    virtual void glFinish() = 0;
    virtual void glFlush() = 0;
    virtual void glFramebufferRenderbuffer(int32_t target, int32_t attachment, int32_t renderbuffertarget,
                                           int32_t renderbuffer) = 0;
    // Attaches one texture level to the bound framebuffer; `textarget` is GL_TEXTURE_2D or a cube
    // face, and in core ES 2.0 `level` must be 0. Texture 0 detaches.
    virtual void glFramebufferTexture2D(int32_t target, int32_t attachment, int32_t textarget,
                                        int32_t texture, int32_t level) = 0;
    virtual void glFrontFace(int32_t mode) = 0;
    virtual int32_t glGenBuffer() = 0;
    // Fills the buffer's remaining elements with new names, so its limit decides how many are
    // created. A name becomes a real buffer object when it is first bound.
    virtual void glGenBuffers(int32_t n, IntBuffer& buffers) = 0;
    // Builds the smaller levels from level 0 of the bound texture, so upload that level first and
    // call again after changing it. A 256 by 256 image gets levels down to 1 by 1, nine in all.
    virtual void glGenerateMipmap(int32_t target) = 0;
    virtual int32_t glGenFramebuffer() = 0;
    virtual void glGenFramebuffers(int32_t n, IntBuffer& framebuffers) = 0;
    virtual int32_t glGenRenderbuffer() = 0;
    virtual void glGenRenderbuffers(int32_t n, IntBuffer& renderbuffers) = 0;
    virtual int32_t glGenTexture() = 0;
    virtual void glGenTextures(int32_t n, IntBuffer& textures) = 0;
    // The attribute's name (at most 255 characters); its size and type are written into the
    // element at the position of `size` and `type`.
    virtual std::u16string glGetActiveAttrib(int32_t program, int32_t index, IntBuffer& size,
                                             IntBuffer& type) = 0;
    // Works like glGetActiveAttrib, for uniforms. `index` runs from 0 to GL_ACTIVE_UNIFORMS - 1
    // and is not a location; get that with glGetUniformLocation. An array is reported with "[0]"
    // after its name.
    virtual std::u16string glGetActiveUniform(int32_t program, int32_t index, IntBuffer& size,
                                              IntBuffer& type) = 0;
    // Up to `maxcount` shader names (no more than `shaders` has remaining), and their number into
    // `count` when it is given.
    virtual void glGetAttachedShaders(int32_t program, int32_t maxcount, IntBuffer* count,
                                      IntBuffer& shaders) = 0;
    // Gives -1 when the linked program has no active attribute of that name, which includes one
    // the shader declares but does not use.
    virtual int32_t glGetAttribLocation(int32_t program, std::u16string_view name) = 0;
    virtual void glGetBooleanv(int32_t pname, ByteBuffer& params) = 0;
    virtual void glGetBufferParameteriv(int32_t target, int32_t pname, IntBuffer& params) = 0;
    // Returns a recorded error and resets it, so a second call may already report GL_NO_ERROR. The
    // error may stem from any earlier call since the last check, not necessarily the latest.
    virtual int32_t glGetError() = 0;
    virtual void glGetFloatv(int32_t pname, FloatBuffer& params) = 0;
    virtual void glGetFramebufferAttachmentParameteriv(int32_t target, int32_t attachment, int32_t pname,
                                                       IntBuffer& params) = 0;
    // How many values are written depends on `pname`, and the buffer must have room for them: two
    // for GL_MAX_VIEWPORT_DIMS, for example, and one for GL_MAX_TEXTURE_SIZE.
    virtual void glGetIntegerv(int32_t pname, IntBuffer& params) = 0;
    // After glLinkProgram, ask here for GL_LINK_STATUS; the value is written into the buffer and
    // not returned.
    virtual void glGetProgramiv(int32_t program, int32_t pname, IntBuffer& params) = 0;
    // The program's info log; empty text for an empty log.
    virtual std::u16string glGetProgramInfoLog(int32_t program) = 0;
    virtual void glGetRenderbufferParameteriv(int32_t target, int32_t pname, IntBuffer& params) = 0;
    virtual void glGetShaderiv(int32_t shader, int32_t pname, IntBuffer& params) = 0;
    // The shader's info log; empty text for an empty log.
    virtual std::u16string glGetShaderInfoLog(int32_t shader) = 0;
    // Two range values and one precision value.
    virtual void glGetShaderPrecisionFormat(int32_t shadertype, int32_t precisiontype, IntBuffer& range,
                                            IntBuffer& precision) = 0;
    // The text of a GL string, absent when GL has none under that name.
    virtual std::optional<std::u16string> glGetString(int32_t name) = 0;
    virtual void glGetTexParameterfv(int32_t target, int32_t pname, FloatBuffer& params) = 0;
    virtual void glGetTexParameteriv(int32_t target, int32_t pname, IntBuffer& params) = 0;
    // At most 16 values, and no more than the buffer has remaining (at least one is needed); the
    // rest of a longer uniform is not written.
    virtual void glGetUniformfv(int32_t program, int32_t location, FloatBuffer& params) = 0;
    virtual void glGetUniformiv(int32_t program, int32_t location, IntBuffer& params) = 0;
    // Gives -1 for a name that is not an active uniform, and the glUniform calls silently ignore
    // location -1. Linking again may move locations, so look them up anew afterwards.
    virtual int32_t glGetUniformLocation(int32_t program, std::u16string_view name) = 0;
    virtual void glGetVertexAttribfv(int32_t index, int32_t pname, FloatBuffer& params) = 0;
    virtual void glGetVertexAttribiv(int32_t index, int32_t pname, IntBuffer& params) = 0;
    // Pointers cannot be handed out as engine buffers: raises UnsupportedOperationError.
    virtual void glGetVertexAttribPointerv(int32_t index, int32_t pname, Buffer* pointer) = 0;
    virtual void glHint(int32_t target, int32_t mode) = 0;
    // Tells whether the name belongs to an existing object. A name that has been generated but not
    // yet bound still gives false.
    virtual bool glIsBuffer(int32_t buffer) = 0;
    virtual bool glIsEnabled(int32_t cap) = 0;
    virtual bool glIsFramebuffer(int32_t framebuffer) = 0;
    virtual bool glIsProgram(int32_t program) = 0;
    virtual bool glIsRenderbuffer(int32_t renderbuffer) = 0;
    virtual bool glIsShader(int32_t shader) = 0;
    virtual bool glIsTexture(int32_t texture) = 0;
    virtual void glLineWidth(float width) = 0;
    // Check GL_LINK_STATUS afterwards, as failure is not reported here. A successful link resets
    // the program's uniforms to 0, so values set before it must be sent again.
    virtual void glLinkProgram(int32_t program) = 0;
    // Sets GL_UNPACK_ALIGNMENT or GL_PACK_ALIGNMENT to 1, 2, 4 or 8. It stays in force for later
    // transfers, so tightly packed rows need 1 unless their byte length happens to be a multiple
    // of the alignment.
    virtual void glPixelStorei(int32_t pname, int32_t param) = 0;
    // Shifts depth by factor times the polygon's slope plus units times the smallest resolvable
    // step, which keeps coplanar surfaces from flickering. GL_POLYGON_OFFSET_FILL must be enabled.
    virtual void glPolygonOffset(float factor, float units) = 0;
    // Writes the pixels at the position of `pixels`, which must have room for the whole image as
    // the pack settings lay it out.
    virtual void glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                              int32_t type, Buffer* pixels) = 0;
    virtual void glReleaseShaderCompiler() = 0;
    virtual void glRenderbufferStorage(int32_t target, int32_t internalformat, int32_t width,
                                       int32_t height) = 0;
    virtual void glSampleCoverage(float value, bool invert) = 0;
    // x and y give the lower left corner in pixels, counted upwards from the bottom. The box has
    // no effect until GL_SCISSOR_TEST is enabled.
    virtual void glScissor(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // `length` bytes of `binary` (no more than it has remaining).
    virtual void glShaderBinary(int32_t n, IntBuffer& shaders, int32_t binaryformat, Buffer* binary,
                                int32_t length) = 0;
    // Replaces the shader's whole source and does not compile it; glCompileShader has to follow.
    virtual void glShaderSource(int32_t shader, std::u16string_view string) = 0;
    // `mask` is applied to both the reference and the stored value before they are compared. As it
    // is a signed int, -1 stands for all bits set.
    virtual void glStencilFunc(int32_t func, int32_t ref, int32_t mask) = 0;
    virtual void glStencilFuncSeparate(int32_t face, int32_t func, int32_t ref, int32_t mask) = 0;
    virtual void glStencilMask(int32_t mask) = 0;
    virtual void glStencilMaskSeparate(int32_t face, int32_t mask) = 0;
    // The arguments follow the order of the tests: stencil fails, stencil passes but depth fails,
    // both pass.
    virtual void glStencilOp(int32_t fail, int32_t zfail, int32_t zpass) = 0;
    virtual void glStencilOpSeparate(int32_t face, int32_t fail, int32_t zfail, int32_t zpass) = 0;
    // Absent pixels allocate the level without data; a byte, short, int, float or double buffer
    // is read from its position and must hold the whole image as the unpack settings lay it out;
    // any other buffer raises ZidRuntimeException.
    virtual void glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                              int32_t height, int32_t border, int32_t format, int32_t type,
                              Buffer* pixels) = 0;
    // Parameters belong to the texture bound to `target` on the active unit, not to the unit, so
    // they stay with the texture when it is bound elsewhere.
    virtual void glTexParameterf(int32_t target, int32_t pname, float param) = 0;
    virtual void glTexParameterfv(int32_t target, int32_t pname, FloatBuffer& params) = 0;
    virtual void glTexParameteri(int32_t target, int32_t pname, int32_t param) = 0;
    virtual void glTexParameteriv(int32_t target, int32_t pname, IntBuffer& params) = 0;
    // Overwrites a rectangle of a level that glTexImage2D has already defined; the rectangle must
    // lie inside that level. For a 64 wide level, xoffset 48 allows a width of up to 16.
    virtual void glTexSubImage2D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                 int32_t width, int32_t height, int32_t format, int32_t type,
                                 Buffer* pixels) = 0;
    // The glUniform calls act on the program made current by glUseProgram, so that call must come
    // first. Values stay with the program when another one is used.
    virtual void glUniform1f(int32_t location, float x) = 0;
    // The vector forms read `count` vectors: from the buffer's position, or from `v` at `offset`.
    virtual void glUniform1fv(int32_t location, int32_t count, FloatBuffer& v) = 0;
    virtual void glUniform1fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) = 0;
    // Also the way to point a sampler at a texture unit: pass the unit's index, such as 0 for
    // GL_TEXTURE0.
    virtual void glUniform1i(int32_t location, int32_t x) = 0;
    virtual void glUniform1iv(int32_t location, int32_t count, IntBuffer& v) = 0;
    virtual void glUniform1iv(int32_t location, int32_t count, std::span<const int32_t> v,
                              int32_t offset) = 0;
    virtual void glUniform2f(int32_t location, float x, float y) = 0;
    virtual void glUniform2fv(int32_t location, int32_t count, FloatBuffer& v) = 0;
    // `offset` counts array elements, not vectors: count 2 at offset 3 uses elements 3 to 6, so
    // the array needs at least 7.
    virtual void glUniform2fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) = 0;
    virtual void glUniform2i(int32_t location, int32_t x, int32_t y) = 0;
    virtual void glUniform2iv(int32_t location, int32_t count, IntBuffer& v) = 0;
    virtual void glUniform2iv(int32_t location, int32_t count, std::span<const int32_t> v,
                              int32_t offset) = 0;
    virtual void glUniform3f(int32_t location, float x, float y, float z) = 0;
    virtual void glUniform3fv(int32_t location, int32_t count, FloatBuffer& v) = 0;
    // Count 2 at offset 3 uses 2 * 3 = 6 floats, elements 3 to 8.
    virtual void glUniform3fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) = 0;
    virtual void glUniform3i(int32_t location, int32_t x, int32_t y, int32_t z) = 0;
    virtual void glUniform3iv(int32_t location, int32_t count, IntBuffer& v) = 0;
    virtual void glUniform3iv(int32_t location, int32_t count, std::span<const int32_t> v,
                              int32_t offset) = 0;
    virtual void glUniform4f(int32_t location, float x, float y, float z, float w) = 0;
    virtual void glUniform4fv(int32_t location, int32_t count, FloatBuffer& v) = 0;
    virtual void glUniform4fv(int32_t location, int32_t count, std::span<const float> v, int32_t offset) = 0;
    virtual void glUniform4i(int32_t location, int32_t x, int32_t y, int32_t z, int32_t w) = 0;
    virtual void glUniform4iv(int32_t location, int32_t count, IntBuffer& v) = 0;
    // One vector takes four ints here, so count 3 at offset 0 needs 12 elements.
    virtual void glUniform4iv(int32_t location, int32_t count, std::span<const int32_t> v,
                              int32_t offset) = 0;
    // The matrix forms read `count` matrices (4, 9 or 16 floats each).
    virtual void glUniformMatrix2fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) = 0;
    // In the array forms `offset` is the index of the first float of the first matrix; 2 matrices
    // at offset 4 use elements 4 to 11.
    virtual void glUniformMatrix2fv(int32_t location, int32_t count, bool transpose,
                                    std::span<const float> value, int32_t offset) = 0;
    virtual void glUniformMatrix3fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) = 0;
    // Nine floats are read per matrix with no padding between columns, so a second matrix starts
    // nine elements after the first.
    virtual void glUniformMatrix3fv(int32_t location, int32_t count, bool transpose,
                                    std::span<const float> value, int32_t offset) = 0;
    // Without transposing, the floats are taken column by column, which puts a translation in
    // elements 12, 13 and 14. ES 2.0 itself requires `transpose` to be false.
    virtual void glUniformMatrix4fv(int32_t location, int32_t count, bool transpose, FloatBuffer& value) = 0;
    virtual void glUniformMatrix4fv(int32_t location, int32_t count, bool transpose,
                                    std::span<const float> value, int32_t offset) = 0;
    // Name 0 leaves no program current. The program must have been linked successfully.
    virtual void glUseProgram(int32_t program) = 0;
    // Checks whether the program can run with the present GL state, such as its sampler units; the
    // outcome is read as GL_VALIDATE_STATUS.
    virtual void glValidateProgram(int32_t program) = 0;
    // Sets the constant used while the attribute's array is disabled. Components not given are
    // filled in as y = 0, z = 0 and w = 1, so this form stores (x, 0, 0, 1).
    virtual void glVertexAttrib1f(int32_t indx, float x) = 0;
    virtual void glVertexAttrib1fv(int32_t indx, FloatBuffer& values) = 0;
    virtual void glVertexAttrib2f(int32_t indx, float x, float y) = 0;
    virtual void glVertexAttrib2fv(int32_t indx, FloatBuffer& values) = 0;
    virtual void glVertexAttrib3f(int32_t indx, float x, float y, float z) = 0;
    virtual void glVertexAttrib3fv(int32_t indx, FloatBuffer& values) = 0;
    virtual void glVertexAttrib4f(int32_t indx, float x, float y, float z, float w) = 0;
    virtual void glVertexAttrib4fv(int32_t indx, FloatBuffer& values) = 0;
    // `ptr` is a byte offset into the bound array buffer.
    virtual void glVertexAttribPointer(int32_t indx, int32_t size, int32_t type, bool normalized,
                                       int32_t stride, int32_t ptr) = 0;
    // Attributes from client memory at the buffer's position: a byte buffer with GL_BYTE,
    // GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT or GL_FLOAT, or a float buffer with GL_FLOAT;
    // anything else raises ZidRuntimeException. GL reads the memory when drawing, so the buffer
    // must stay alive while the attribute is used.
    virtual void glVertexAttribPointer(int32_t indx, int32_t size, int32_t type, bool normalized,
                                       int32_t stride, Buffer* ptr) = 0;
    // Maps the drawing area to a pixel rectangle whose x and y are its lower left corner. It does
    // not follow a change of window or framebuffer size, so set it again after either; unlike the
    // scissor box, it does not limit glClear.
    virtual void glViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

} // namespace zid
