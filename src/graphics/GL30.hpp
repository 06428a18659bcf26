/*
 * Declares constants and pure virtual calls only, so GL state lives behind whatever class
 * implements them. Most calls act on the current context's bindings: an object is named by a glGen
 * call, bound, configured or drawn with, and later deleted. Some families must be bracketed:
 * queries and transform feedback by begin and end, mapped ranges by glMapBufferRange and
 * glUnmapBuffer. Uniform blocks join two paths, since glUniformBlockBinding and glBindBufferRange
 * or glBindBufferBase must name the same binding index. The constants carry the numeric values GL
 * itself defines and are passed to these calls and to the inherited ones.
 */
#pragma once

// The engine's OpenGL ES 3.0 interface: GL20 and the 3.0 additions the engine can reach (vertex
// arrays, 3-D and array textures, queries, samplers, uniform blocks, instancing, transform
// feedback, mapped buffer ranges). The engine uses it only when a window was made with GL 3
// emulation (Zid::gl30 is null otherwise). The argument rules of GL20 hold here too.

#include "graphics/GL20.hpp"

#include <memory>

namespace zid
{

// Virtual inheritance lets an implementation derive from both a GL20 implementation and this
// interface while holding a single GL20 base. With plain inheritance there would be two GL20
// subobjects, conversion to GL20 would be ambiguous, and the GL20 methods reached through this
// class would stay unimplemented. A consequence is that a GL20 pointer can be turned into a GL30
// pointer only by dynamic_cast, as static_cast cannot go down from a virtual base.
class GL30 : public virtual GL20
{
public:
    static constexpr int32_t GL_READ_BUFFER = 0x0C02;
    // Pixel store state is sticky and affects later uploads until it is reset. Zero means rows are
    // as long as the upload is wide; with 256 set, a 64-wide upload takes 64 pixels from each row
    // and then steps on to the next 256-pixel row, which cuts a tile out of a larger image.
    static constexpr int32_t GL_UNPACK_ROW_LENGTH = 0x0CF2;
    static constexpr int32_t GL_UNPACK_SKIP_ROWS = 0x0CF3;
    static constexpr int32_t GL_UNPACK_SKIP_PIXELS = 0x0CF4;
    static constexpr int32_t GL_PACK_ROW_LENGTH = 0x0D02;
    static constexpr int32_t GL_PACK_SKIP_ROWS = 0x0D03;
    static constexpr int32_t GL_PACK_SKIP_PIXELS = 0x0D04;
    static constexpr int32_t GL_COLOR = 0x1800;
    static constexpr int32_t GL_DEPTH = 0x1801;
    static constexpr int32_t GL_STENCIL = 0x1802;
    static constexpr int32_t GL_RED = 0x1903;
    static constexpr int32_t GL_RGB8 = 0x8051;
    static constexpr int32_t GL_RGBA8 = 0x8058;
    static constexpr int32_t GL_RGB10_A2 = 0x8059;
    static constexpr int32_t GL_TEXTURE_BINDING_3D = 0x806A;
    // The image skip and image height apply to 3-D and array uploads only; 2-D uploads ignore
    // them.
    static constexpr int32_t GL_UNPACK_SKIP_IMAGES = 0x806D;
    static constexpr int32_t GL_UNPACK_IMAGE_HEIGHT = 0x806E;
    static constexpr int32_t GL_TEXTURE_3D = 0x806F;
    static constexpr int32_t GL_TEXTURE_WRAP_R = 0x8072;
    static constexpr int32_t GL_MAX_3D_TEXTURE_SIZE = 0x8073;
    // In the REV packed types the first component sits in the lowest bits: red in bits 0 to 9,
    // green in 10 to 19, blue in 20 to 29 and alpha in the top two.
    static constexpr int32_t GL_UNSIGNED_INT_2_10_10_10_REV = 0x8368;
    static constexpr int32_t GL_MAX_ELEMENTS_VERTICES = 0x80E8;
    static constexpr int32_t GL_MAX_ELEMENTS_INDICES = 0x80E9;
    static constexpr int32_t GL_TEXTURE_MIN_LOD = 0x813A;
    static constexpr int32_t GL_TEXTURE_MAX_LOD = 0x813B;
    // These two limit which mip levels GL looks at when it decides whether a texture is complete.
    // A 256x256 texture given only levels 0 to 3 is incomplete under a mipmapping filter until the
    // maximum level is set to 3.
    static constexpr int32_t GL_TEXTURE_BASE_LEVEL = 0x813C;
    static constexpr int32_t GL_TEXTURE_MAX_LEVEL = 0x813D;
    // Blend equations. Unlike the additive ones, they ignore the blend factors and compare source
    // and destination directly.
    static constexpr int32_t GL_MIN = 0x8007;
    static constexpr int32_t GL_MAX = 0x8008;
    static constexpr int32_t GL_DEPTH_COMPONENT24 = 0x81A6;
    static constexpr int32_t GL_MAX_TEXTURE_LOD_BIAS = 0x84FD;
    // Must be GL_COMPARE_REF_TO_TEXTURE for the shadow sampler types to give defined results; an
    // ordinary sampler needs it off.
    static constexpr int32_t GL_TEXTURE_COMPARE_MODE = 0x884C;
    static constexpr int32_t GL_TEXTURE_COMPARE_FUNC = 0x884D;
    static constexpr int32_t GL_CURRENT_QUERY = 0x8865;
    // Asking for the result makes the caller wait until the GPU has produced it. Poll
    // GL_QUERY_RESULT_AVAILABLE first, usually in a later frame, to avoid the stall.
    static constexpr int32_t GL_QUERY_RESULT = 0x8866;
    static constexpr int32_t GL_QUERY_RESULT_AVAILABLE = 0x8867;
    static constexpr int32_t GL_BUFFER_MAPPED = 0x88BC;
    static constexpr int32_t GL_BUFFER_MAP_POINTER = 0x88BD;
    static constexpr int32_t GL_STREAM_READ = 0x88E1;
    static constexpr int32_t GL_STREAM_COPY = 0x88E2;
    static constexpr int32_t GL_STATIC_READ = 0x88E5;
    static constexpr int32_t GL_STATIC_COPY = 0x88E6;
    static constexpr int32_t GL_DYNAMIC_READ = 0x88E9;
    static constexpr int32_t GL_DYNAMIC_COPY = 0x88EA;
    static constexpr int32_t GL_MAX_DRAW_BUFFERS = 0x8824;
    // These values are consecutive, so buffer i can be computed as GL_DRAW_BUFFER0 + i: 0x8825 +
    // 15 gives 0x8834. They are names to query with, and GL_MAX_DRAW_BUFFERS limits how many exist
    // on a device.
    static constexpr int32_t GL_DRAW_BUFFER0 = 0x8825;
    static constexpr int32_t GL_DRAW_BUFFER1 = 0x8826;
    static constexpr int32_t GL_DRAW_BUFFER2 = 0x8827;
    static constexpr int32_t GL_DRAW_BUFFER3 = 0x8828;
    static constexpr int32_t GL_DRAW_BUFFER4 = 0x8829;
    static constexpr int32_t GL_DRAW_BUFFER5 = 0x882A;
    static constexpr int32_t GL_DRAW_BUFFER6 = 0x882B;
    static constexpr int32_t GL_DRAW_BUFFER7 = 0x882C;
    static constexpr int32_t GL_DRAW_BUFFER8 = 0x882D;
    static constexpr int32_t GL_DRAW_BUFFER9 = 0x882E;
    static constexpr int32_t GL_DRAW_BUFFER10 = 0x882F;
    static constexpr int32_t GL_DRAW_BUFFER11 = 0x8830;
    static constexpr int32_t GL_DRAW_BUFFER12 = 0x8831;
    static constexpr int32_t GL_DRAW_BUFFER13 = 0x8832;
    static constexpr int32_t GL_DRAW_BUFFER14 = 0x8833;
    static constexpr int32_t GL_DRAW_BUFFER15 = 0x8834;
    static constexpr int32_t GL_MAX_FRAGMENT_UNIFORM_COMPONENTS = 0x8B49;
    static constexpr int32_t GL_MAX_VERTEX_UNIFORM_COMPONENTS = 0x8B4A;
    static constexpr int32_t GL_SAMPLER_3D = 0x8B5F;
    static constexpr int32_t GL_SAMPLER_2D_SHADOW = 0x8B62;
    static constexpr int32_t GL_FRAGMENT_SHADER_DERIVATIVE_HINT = 0x8B8B;
    static constexpr int32_t GL_PIXEL_PACK_BUFFER = 0x88EB;
    // While a buffer is bound here, texture uploads read from it and treat their last argument as
    // an offset. Unbind it before uploading from client memory, or the pointer is taken for an
    // offset.
    static constexpr int32_t GL_PIXEL_UNPACK_BUFFER = 0x88EC;
    static constexpr int32_t GL_PIXEL_PACK_BUFFER_BINDING = 0x88ED;
    static constexpr int32_t GL_PIXEL_UNPACK_BUFFER_BINDING = 0x88EF;
    // In these names the first digit is the number of columns and the second the number of rows,
    // so a 2x3 matrix is two columns of three floats.
    static constexpr int32_t GL_FLOAT_MAT2x3 = 0x8B65;
    static constexpr int32_t GL_FLOAT_MAT2x4 = 0x8B66;
    static constexpr int32_t GL_FLOAT_MAT3x2 = 0x8B67;
    static constexpr int32_t GL_FLOAT_MAT3x4 = 0x8B68;
    static constexpr int32_t GL_FLOAT_MAT4x2 = 0x8B69;
    static constexpr int32_t GL_FLOAT_MAT4x3 = 0x8B6A;
    static constexpr int32_t GL_SRGB = 0x8C40;
    static constexpr int32_t GL_SRGB8 = 0x8C41;
    static constexpr int32_t GL_SRGB8_ALPHA8 = 0x8C43;
    static constexpr int32_t GL_COMPARE_REF_TO_TEXTURE = 0x884E;
    static constexpr int32_t GL_MAJOR_VERSION = 0x821B;
    static constexpr int32_t GL_MINOR_VERSION = 0x821C;
    // The bound for glGetStringi with GL_EXTENSIONS: valid indices run from 0 to this count minus
    // one.
    static constexpr int32_t GL_NUM_EXTENSIONS = 0x821D;
    // Float formats can be sampled in ES 3.0, but rendering to them depends on an extension, so
    // check framebuffer completeness before relying on one as a target.
    static constexpr int32_t GL_RGBA32F = 0x8814;
    static constexpr int32_t GL_RGB32F = 0x8815;
    static constexpr int32_t GL_RGBA16F = 0x881A;
    static constexpr int32_t GL_RGB16F = 0x881B;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_INTEGER = 0x88FD;
    static constexpr int32_t GL_MAX_ARRAY_TEXTURE_LAYERS = 0x88FF;
    static constexpr int32_t GL_MIN_PROGRAM_TEXEL_OFFSET = 0x8904;
    static constexpr int32_t GL_MAX_PROGRAM_TEXEL_OFFSET = 0x8905;
    static constexpr int32_t GL_MAX_VARYING_COMPONENTS = 0x8B4B;
    static constexpr int32_t GL_TEXTURE_2D_ARRAY = 0x8C1A;
    static constexpr int32_t GL_TEXTURE_BINDING_2D_ARRAY = 0x8C1D;
    // The three packed floats have no sign bit, so negative colours cannot be stored in this
    // format.
    static constexpr int32_t GL_R11F_G11F_B10F = 0x8C3A;
    static constexpr int32_t GL_UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B;
    static constexpr int32_t GL_RGB9_E5 = 0x8C3D;
    static constexpr int32_t GL_UNSIGNED_INT_5_9_9_9_REV = 0x8C3E;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH = 0x8C76;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_BUFFER_MODE = 0x8C7F;
    static constexpr int32_t GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS = 0x8C80;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_VARYINGS = 0x8C83;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_BUFFER_START = 0x8C84;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_BUFFER_SIZE = 0x8C85;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN = 0x8C88;
    // A capability for glEnable. While it is on, primitives are dropped before rasterization, and
    // clears are ignored too, so turn it off after a capture-only pass.
    static constexpr int32_t GL_RASTERIZER_DISCARD = 0x8C89;
    static constexpr int32_t GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS = 0x8C8A;
    static constexpr int32_t GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS = 0x8C8B;
    // Interleaved capture writes all varyings into one buffer; separate capture writes each to its
    // own indexed binding. The choice is part of the program and takes effect at link time.
    static constexpr int32_t GL_INTERLEAVED_ATTRIBS = 0x8C8C;
    static constexpr int32_t GL_SEPARATE_ATTRIBS = 0x8C8D;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_BUFFER = 0x8C8E;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_BUFFER_BINDING = 0x8C8F;
    // Integer formats hold raw integers, not values scaled to 0..1. They must be uploaded with one
    // of the _INTEGER formats, read through a matching integer sampler, and filtered with nearest;
    // linear filtering makes the texture incomplete.
    static constexpr int32_t GL_RGBA32UI = 0x8D70;
    static constexpr int32_t GL_RGB32UI = 0x8D71;
    static constexpr int32_t GL_RGBA16UI = 0x8D76;
    static constexpr int32_t GL_RGB16UI = 0x8D77;
    static constexpr int32_t GL_RGBA8UI = 0x8D7C;
    static constexpr int32_t GL_RGB8UI = 0x8D7D;
    static constexpr int32_t GL_RGBA32I = 0x8D82;
    static constexpr int32_t GL_RGB32I = 0x8D83;
    static constexpr int32_t GL_RGBA16I = 0x8D88;
    static constexpr int32_t GL_RGB16I = 0x8D89;
    static constexpr int32_t GL_RGBA8I = 0x8D8E;
    static constexpr int32_t GL_RGB8I = 0x8D8F;
    static constexpr int32_t GL_RED_INTEGER = 0x8D94;
    static constexpr int32_t GL_RGB_INTEGER = 0x8D98;
    static constexpr int32_t GL_RGBA_INTEGER = 0x8D99;
    static constexpr int32_t GL_SAMPLER_2D_ARRAY = 0x8DC1;
    static constexpr int32_t GL_SAMPLER_2D_ARRAY_SHADOW = 0x8DC4;
    static constexpr int32_t GL_SAMPLER_CUBE_SHADOW = 0x8DC5;
    static constexpr int32_t GL_UNSIGNED_INT_VEC2 = 0x8DC6;
    static constexpr int32_t GL_UNSIGNED_INT_VEC3 = 0x8DC7;
    static constexpr int32_t GL_UNSIGNED_INT_VEC4 = 0x8DC8;
    static constexpr int32_t GL_INT_SAMPLER_2D = 0x8DCA;
    static constexpr int32_t GL_INT_SAMPLER_3D = 0x8DCB;
    static constexpr int32_t GL_INT_SAMPLER_CUBE = 0x8DCC;
    static constexpr int32_t GL_INT_SAMPLER_2D_ARRAY = 0x8DCF;
    static constexpr int32_t GL_UNSIGNED_INT_SAMPLER_2D = 0x8DD2;
    static constexpr int32_t GL_UNSIGNED_INT_SAMPLER_3D = 0x8DD3;
    static constexpr int32_t GL_UNSIGNED_INT_SAMPLER_CUBE = 0x8DD4;
    static constexpr int32_t GL_UNSIGNED_INT_SAMPLER_2D_ARRAY = 0x8DD7;
    static constexpr int32_t GL_BUFFER_ACCESS_FLAGS = 0x911F;
    static constexpr int32_t GL_BUFFER_MAP_LENGTH = 0x9120;
    static constexpr int32_t GL_BUFFER_MAP_OFFSET = 0x9121;
    static constexpr int32_t GL_DEPTH_COMPONENT32F = 0x8CAC;
    static constexpr int32_t GL_DEPTH32F_STENCIL8 = 0x8CAD;
    static constexpr int32_t GL_FLOAT_32_UNSIGNED_INT_24_8_REV = 0x8DAD;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING = 0x8210;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE = 0x8211;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE = 0x8212;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE = 0x8213;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE = 0x8214;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE = 0x8215;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE = 0x8216;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE = 0x8217;
    static constexpr int32_t GL_FRAMEBUFFER_DEFAULT = 0x8218;
    static constexpr int32_t GL_FRAMEBUFFER_UNDEFINED = 0x8219;
    static constexpr int32_t GL_DEPTH_STENCIL_ATTACHMENT = 0x821A;
    static constexpr int32_t GL_DEPTH_STENCIL = 0x84F9;
    // Depth fills the high 24 bits of each 32-bit pixel and stencil the low 8, so depth 0xFFFFFF
    // with stencil 1 is 0xFFFFFF01.
    static constexpr int32_t GL_UNSIGNED_INT_24_8 = 0x84FA;
    static constexpr int32_t GL_DEPTH24_STENCIL8 = 0x88F0;
    static constexpr int32_t GL_UNSIGNED_NORMALIZED = 0x8C17;
    static constexpr int32_t GL_DRAW_FRAMEBUFFER_BINDING = 0x8CA6;
    // Reading and drawing have separate framebuffer bindings, which is what lets glBlitFramebuffer
    // copy from one to another. Binding to the plain GL_FRAMEBUFFER target replaces both.
    static constexpr int32_t GL_READ_FRAMEBUFFER = 0x8CA8;
    static constexpr int32_t GL_DRAW_FRAMEBUFFER = 0x8CA9;
    static constexpr int32_t GL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
    static constexpr int32_t GL_RENDERBUFFER_SAMPLES = 0x8CAB;
    static constexpr int32_t GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER = 0x8CD4;
    static constexpr int32_t GL_MAX_COLOR_ATTACHMENTS = 0x8CDF;
    // Consecutive values again: attachment i is 0x8CE0 + i, so 15 is 0x8CEF.
    // GL_MAX_COLOR_ATTACHMENTS gives the number a device really accepts, which can be well below
    // 16.
    static constexpr int32_t GL_COLOR_ATTACHMENT1 = 0x8CE1;
    static constexpr int32_t GL_COLOR_ATTACHMENT2 = 0x8CE2;
    static constexpr int32_t GL_COLOR_ATTACHMENT3 = 0x8CE3;
    static constexpr int32_t GL_COLOR_ATTACHMENT4 = 0x8CE4;
    static constexpr int32_t GL_COLOR_ATTACHMENT5 = 0x8CE5;
    static constexpr int32_t GL_COLOR_ATTACHMENT6 = 0x8CE6;
    static constexpr int32_t GL_COLOR_ATTACHMENT7 = 0x8CE7;
    static constexpr int32_t GL_COLOR_ATTACHMENT8 = 0x8CE8;
    static constexpr int32_t GL_COLOR_ATTACHMENT9 = 0x8CE9;
    static constexpr int32_t GL_COLOR_ATTACHMENT10 = 0x8CEA;
    static constexpr int32_t GL_COLOR_ATTACHMENT11 = 0x8CEB;
    static constexpr int32_t GL_COLOR_ATTACHMENT12 = 0x8CEC;
    static constexpr int32_t GL_COLOR_ATTACHMENT13 = 0x8CED;
    static constexpr int32_t GL_COLOR_ATTACHMENT14 = 0x8CEE;
    static constexpr int32_t GL_COLOR_ATTACHMENT15 = 0x8CEF;
    static constexpr int32_t GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE = 0x8D56;
    static constexpr int32_t GL_MAX_SAMPLES = 0x8D57;
    static constexpr int32_t GL_HALF_FLOAT = 0x140B;
    // Access flags for glMapBufferRange, combined with bitwise or. At least read or write must be
    // set; the invalidate and unsynchronized flags cannot go with read, and explicit flushing
    // needs write. Write plus invalidate range is 0x0002 | 0x0004 = 0x0006.
    static constexpr int32_t GL_MAP_READ_BIT = 0x0001;
    static constexpr int32_t GL_MAP_WRITE_BIT = 0x0002;
    static constexpr int32_t GL_MAP_INVALIDATE_RANGE_BIT = 0x0004;
    static constexpr int32_t GL_MAP_INVALIDATE_BUFFER_BIT = 0x0008;
    static constexpr int32_t GL_MAP_FLUSH_EXPLICIT_BIT = 0x0010;
    // With this flag GL does not wait for pending draws that use the range, so the caller must be
    // sure that the GPU has finished with those bytes.
    static constexpr int32_t GL_MAP_UNSYNCHRONIZED_BIT = 0x0020;
    static constexpr int32_t GL_RG = 0x8227;
    static constexpr int32_t GL_RG_INTEGER = 0x8228;
    static constexpr int32_t GL_R8 = 0x8229;
    static constexpr int32_t GL_RG8 = 0x822B;
    static constexpr int32_t GL_R16F = 0x822D;
    static constexpr int32_t GL_R32F = 0x822E;
    static constexpr int32_t GL_RG16F = 0x822F;
    static constexpr int32_t GL_RG32F = 0x8230;
    static constexpr int32_t GL_R8I = 0x8231;
    static constexpr int32_t GL_R8UI = 0x8232;
    static constexpr int32_t GL_R16I = 0x8233;
    static constexpr int32_t GL_R16UI = 0x8234;
    static constexpr int32_t GL_R32I = 0x8235;
    static constexpr int32_t GL_R32UI = 0x8236;
    static constexpr int32_t GL_RG8I = 0x8237;
    static constexpr int32_t GL_RG8UI = 0x8238;
    static constexpr int32_t GL_RG16I = 0x8239;
    static constexpr int32_t GL_RG16UI = 0x823A;
    static constexpr int32_t GL_RG32I = 0x823B;
    static constexpr int32_t GL_RG32UI = 0x823C;
    static constexpr int32_t GL_VERTEX_ARRAY_BINDING = 0x85B5;
    // Signed normalized bytes map -127..127 to -1..1; -128 is clamped to -1 as well.
    static constexpr int32_t GL_R8_SNORM = 0x8F94;
    static constexpr int32_t GL_RG8_SNORM = 0x8F95;
    static constexpr int32_t GL_RGB8_SNORM = 0x8F96;
    static constexpr int32_t GL_RGBA8_SNORM = 0x8F97;
    static constexpr int32_t GL_SIGNED_NORMALIZED = 0x8F9C;
    // When enabled, the largest value of the index type ends the current strip or fan and starts a
    // new one: 0xFF for bytes, 0xFFFF for shorts. That index then no longer names a vertex.
    static constexpr int32_t GL_PRIMITIVE_RESTART_FIXED_INDEX = 0x8D69;
    static constexpr int32_t GL_COPY_READ_BUFFER = 0x8F36;
    static constexpr int32_t GL_COPY_WRITE_BUFFER = 0x8F37;
    // The same number as the target itself: GL uses one value both to bind the buffer and to query
    // the binding.
    static constexpr int32_t GL_COPY_READ_BUFFER_BINDING = 0x8F36;
    static constexpr int32_t GL_COPY_WRITE_BUFFER_BINDING = 0x8F37;
    static constexpr int32_t GL_UNIFORM_BUFFER = 0x8A11;
    static constexpr int32_t GL_UNIFORM_BUFFER_BINDING = 0x8A28;
    static constexpr int32_t GL_UNIFORM_BUFFER_START = 0x8A29;
    static constexpr int32_t GL_UNIFORM_BUFFER_SIZE = 0x8A2A;
    static constexpr int32_t GL_MAX_VERTEX_UNIFORM_BLOCKS = 0x8A2B;
    static constexpr int32_t GL_MAX_FRAGMENT_UNIFORM_BLOCKS = 0x8A2D;
    static constexpr int32_t GL_MAX_COMBINED_UNIFORM_BLOCKS = 0x8A2E;
    static constexpr int32_t GL_MAX_UNIFORM_BUFFER_BINDINGS = 0x8A2F;
    static constexpr int32_t GL_MAX_UNIFORM_BLOCK_SIZE = 0x8A30;
    static constexpr int32_t GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS = 0x8A31;
    static constexpr int32_t GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS = 0x8A33;
    // Offsets given to glBindBufferRange for uniform buffers must be multiples of this device
    // value. If it is 256, 80-byte blocks packed into one buffer have to start at 0, 256, 512 and
    // so on.
    static constexpr int32_t GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT = 0x8A34;
    static constexpr int32_t GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH = 0x8A35;
    static constexpr int32_t GL_ACTIVE_UNIFORM_BLOCKS = 0x8A36;
    static constexpr int32_t GL_UNIFORM_TYPE = 0x8A37;
    static constexpr int32_t GL_UNIFORM_SIZE = 0x8A38;
    static constexpr int32_t GL_UNIFORM_NAME_LENGTH = 0x8A39;
    static constexpr int32_t GL_UNIFORM_BLOCK_INDEX = 0x8A3A;
    static constexpr int32_t GL_UNIFORM_OFFSET = 0x8A3B;
    static constexpr int32_t GL_UNIFORM_ARRAY_STRIDE = 0x8A3C;
    static constexpr int32_t GL_UNIFORM_MATRIX_STRIDE = 0x8A3D;
    static constexpr int32_t GL_UNIFORM_IS_ROW_MAJOR = 0x8A3E;
    static constexpr int32_t GL_UNIFORM_BLOCK_BINDING = 0x8A3F;
    static constexpr int32_t GL_UNIFORM_BLOCK_DATA_SIZE = 0x8A40;
    static constexpr int32_t GL_UNIFORM_BLOCK_NAME_LENGTH = 0x8A41;
    static constexpr int32_t GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS = 0x8A42;
    static constexpr int32_t GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES = 0x8A43;
    static constexpr int32_t GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER = 0x8A44;
    static constexpr int32_t GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER = 0x8A46;
    static constexpr int32_t GL_MAX_VERTEX_OUTPUT_COMPONENTS = 0x9122;
    static constexpr int32_t GL_MAX_FRAGMENT_INPUT_COMPONENTS = 0x9125;
    static constexpr int32_t GL_VERTEX_ATTRIB_ARRAY_DIVISOR = 0x88FE;
    // The occlusion queries here answer only whether any sample passed, not how many. The
    // conservative form may be cheaper but can report true when nothing was visible.
    static constexpr int32_t GL_ANY_SAMPLES_PASSED = 0x8C2F;
    static constexpr int32_t GL_ANY_SAMPLES_PASSED_CONSERVATIVE = 0x8D6A;
    static constexpr int32_t GL_SAMPLER_BINDING = 0x8919;
    static constexpr int32_t GL_RGB10_A2UI = 0x906F;
    // Swizzles choose which stored channel a shader sees in each component. For a one-channel
    // texture, setting G and B to GL_RED makes it read as grey.
    static constexpr int32_t GL_TEXTURE_SWIZZLE_R = 0x8E42;
    static constexpr int32_t GL_TEXTURE_SWIZZLE_G = 0x8E43;
    static constexpr int32_t GL_TEXTURE_SWIZZLE_B = 0x8E44;
    static constexpr int32_t GL_TEXTURE_SWIZZLE_A = 0x8E45;
    static constexpr int32_t GL_GREEN = 0x1904;
    static constexpr int32_t GL_BLUE = 0x1905;
    static constexpr int32_t GL_INT_2_10_10_10_REV = 0x8D9F;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK = 0x8E22;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_PAUSED = 0x8E23;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_ACTIVE = 0x8E24;
    static constexpr int32_t GL_TRANSFORM_FEEDBACK_BINDING = 0x8E25;
    // Set through glProgramParameteri before linking, since it influences how the program is
    // linked.
    static constexpr int32_t GL_PROGRAM_BINARY_RETRIEVABLE_HINT = 0x8257;
    static constexpr int32_t GL_PROGRAM_BINARY_LENGTH = 0x8741;
    static constexpr int32_t GL_NUM_PROGRAM_BINARY_FORMATS = 0x87FE;
    static constexpr int32_t GL_PROGRAM_BINARY_FORMATS = 0x87FF;
    // The ETC2 and EAC formats store 4x4 blocks. R11, RGB8 and punch-through alpha blocks take 8
    // bytes; RG11 and RGBA8 blocks take 16. A 256x256 image has 64 x 64 blocks, so 32768 bytes as
    // RGB8 and 65536 as RGBA8.
    static constexpr int32_t GL_COMPRESSED_R11_EAC = 0x9270;
    static constexpr int32_t GL_COMPRESSED_SIGNED_R11_EAC = 0x9271;
    static constexpr int32_t GL_COMPRESSED_RG11_EAC = 0x9272;
    static constexpr int32_t GL_COMPRESSED_SIGNED_RG11_EAC = 0x9273;
    static constexpr int32_t GL_COMPRESSED_RGB8_ETC2 = 0x9274;
    static constexpr int32_t GL_COMPRESSED_SRGB8_ETC2 = 0x9275;
    static constexpr int32_t GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9276;
    static constexpr int32_t GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9277;
    static constexpr int32_t GL_COMPRESSED_RGBA8_ETC2_EAC = 0x9278;
    static constexpr int32_t GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC = 0x9279;
    static constexpr int32_t GL_TEXTURE_IMMUTABLE_FORMAT = 0x912F;
    static constexpr int32_t GL_MAX_ELEMENT_INDEX = 0x8D6B;
    static constexpr int32_t GL_NUM_SAMPLE_COUNTS = 0x9380;
    static constexpr int32_t GL_TEXTURE_IMMUTABLE_LEVELS = 0x82DF;
    // 0xFFFFFFFF, the index GL reports for a name it does not know.
    static constexpr int32_t GL_INVALID_INDEX = -1;

    // `override` compiles only while GL20's destructor is virtual, which is also what makes
    // deleting an implementation through either interface run its full destructor.
    ~GL30() override = default;

    // Selects the colour buffer that later pixel reads, framebuffer copies and blits take from;
    // the setting belongs to the bound read framebuffer.
    virtual void glReadBuffer(int32_t mode) = 0;
    // Indices from client memory, as GL20::glDrawElements takes them.
    virtual void glDrawRangeElements(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type,
                                     Buffer* indices) = 0;
    // `offset` is a byte offset into the bound element array buffer.
    virtual void glDrawRangeElements(int32_t mode, int32_t start, int32_t end, int32_t count, int32_t type,
                                     int32_t offset) = 0;
    // As GL20::glTexImage2D, for every layer.
    virtual void glTexImage3D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                              int32_t height, int32_t depth, int32_t border, int32_t format, int32_t type,
                              Buffer* pixels) = 0;
    // `offset` is a byte offset into the bound pixel unpack buffer.
    virtual void glTexImage3D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                              int32_t height, int32_t depth, int32_t border, int32_t format, int32_t type,
                              int32_t offset) = 0;
    // Replaces a box of texels in a level that already has storage; the box must lie inside it.
    // For an array texture, `zoffset` and `depth` count layers: 2 and 3 update layers 2, 3 and 4.
    virtual void glTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                 int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                                 int32_t format, int32_t type, Buffer* pixels) = 0;
    // The type of the last argument picks the overload: a literal 0 is an int32_t and lands here
    // as offset zero, while nullptr selects the Buffer form. The offset has meaning only with a
    // pixel unpack buffer bound.
    virtual void glTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                 int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                                 int32_t format, int32_t type, int32_t offset) = 0;
    // Copies a rectangle of the read framebuffer into one slice or layer, the one at `zoffset`;
    // there is no depth because one call fills one slice.
    virtual void glCopyTexSubImage3D(int32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                                     int32_t zoffset, int32_t x, int32_t y, int32_t width,
                                     int32_t height) = 0;
    // Writes `n` new names, so `ids` needs room for that many. A name becomes a query object only
    // at its first glBeginQuery, and glIsQuery is false until then.
    virtual void glGenQueries(int32_t n, IntBuffer& ids) = 0;
    virtual void glDeleteQueries(int32_t n, IntBuffer& ids) = 0;
    virtual bool glIsQuery(int32_t id) = 0;
    // Only one query per target can be active, so queries of the same target cannot nest. End it
    // before asking for its result.
    virtual void glBeginQuery(int32_t target, int32_t id) = 0;
    virtual void glEndQuery(int32_t target) = 0;
    virtual void glGetQueryiv(int32_t target, int32_t pname, IntBuffer& params) = 0;
    // The results are unsigned but arrive in signed ints: a count of 2147483648 or more reads as
    // negative.
    virtual void glGetQueryObjectuiv(int32_t id, int32_t pname, IntBuffer& params) = 0;
    // False means the contents were lost while mapped and must be written again. In either case
    // the buffer returned by glMapBufferRange must not be touched afterwards.
    virtual bool glUnmapBuffer(int32_t target) = 0;
    // Maps fragment outputs to attachments. For a framebuffer object, entry i may only be GL_NONE
    // or colour attachment i, so writing to 0 and 2 takes three entries with GL_NONE in the
    // middle.
    virtual void glDrawBuffers(int32_t n, IntBuffer& bufs) = 0;
    // Each matrix takes columns times rows floats: 6 here and for 3x2, 8 for 2x4 and 4x2, 12 for
    // 3x4 and 4x3. With a `count` of 4 this call reads 24.
    virtual void glUniformMatrix2x3fv(int32_t location, int32_t count, bool transpose,
                                      FloatBuffer& value) = 0;
    virtual void glUniformMatrix3x2fv(int32_t location, int32_t count, bool transpose,
                                      FloatBuffer& value) = 0;
    virtual void glUniformMatrix2x4fv(int32_t location, int32_t count, bool transpose,
                                      FloatBuffer& value) = 0;
    virtual void glUniformMatrix4x2fv(int32_t location, int32_t count, bool transpose,
                                      FloatBuffer& value) = 0;
    virtual void glUniformMatrix3x4fv(int32_t location, int32_t count, bool transpose,
                                      FloatBuffer& value) = 0;
    virtual void glUniformMatrix4x3fv(int32_t location, int32_t count, bool transpose,
                                      FloatBuffer& value) = 0;
    // Corners, not sizes, so swapping two X or Y values on one side mirrors the image. Depth and
    // stencil can be copied only with nearest filtering, and resolving a multisampled source needs
    // source and destination rectangles that are the same.
    virtual void glBlitFramebuffer(int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                                   int32_t dstY0, int32_t dstX1, int32_t dstY1, int32_t mask,
                                   int32_t filter) = 0;
    // All attachments of a framebuffer must agree on the sample count, otherwise it is reported as
    // GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE.
    virtual void glRenderbufferStorageMultisample(int32_t target, int32_t samples, int32_t internalformat,
                                                  int32_t width, int32_t height) = 0;
    virtual void glFramebufferTextureLayer(int32_t target, int32_t attachment, int32_t texture, int32_t level,
                                           int32_t layer) = 0;
    // A byte buffer over the mapped range, valid until glUnmapBuffer; null when GL maps nothing.
    virtual std::shared_ptr<ByteBuffer> glMapBufferRange(int32_t target, int32_t offset, int32_t length,
                                                         int32_t access) = 0;
    // Needed only for ranges mapped with GL_MAP_FLUSH_EXPLICIT_BIT. `offset` counts from the start
    // of the mapped range, not of the buffer: with a mapping at 256, changing buffer bytes 272 to
    // 287 is flushed with offset 16 and length 16.
    virtual void glFlushMappedBufferRange(int32_t target, int32_t offset, int32_t length) = 0;
    // The vertex array records the attribute setup and the element array buffer binding, but not
    // the array buffer binding. Changing the index buffer while one is bound therefore changes
    // that array. Zero selects the default one.
    virtual void glBindVertexArray(int32_t array) = 0;
    virtual void glDeleteVertexArrays(int32_t n, IntBuffer& arrays) = 0;
    virtual void glGenVertexArrays(int32_t n, IntBuffer& arrays) = 0;
    virtual bool glIsVertexArray(int32_t array) = 0;
    // Needs a linked program with capture varyings and a buffer at every binding it writes. Until
    // the matching end, unless paused, draws must use a mode that fits `primitiveMode`, and the
    // program cannot be switched.
    virtual void glBeginTransformFeedback(int32_t primitiveMode) = 0;
    virtual void glEndTransformFeedback() = 0;
    // Also replaces the target's ordinary binding, not just the indexed one, so later buffer calls
    // on `target` act on `buffer`.
    virtual void glBindBufferRange(int32_t target, int32_t index, int32_t buffer, int32_t offset,
                                   int32_t size) = 0;
    virtual void glBindBufferBase(int32_t target, int32_t index, int32_t buffer) = 0;
    // `offset` is a byte offset into the bound array buffer.
    virtual void glVertexAttribIPointer(int32_t index, int32_t size, int32_t type, int32_t stride,
                                        int32_t offset) = 0;
    virtual void glGetVertexAttribIiv(int32_t index, int32_t pname, IntBuffer& params) = 0;
    virtual void glGetVertexAttribIuiv(int32_t index, int32_t pname, IntBuffer& params) = 0;
    // Sets the constant used while the attribute's array is disabled. The shader input must be a
    // signed integer type; glVertexAttribI4ui serves unsigned ones.
    virtual void glVertexAttribI4i(int32_t index, int32_t x, int32_t y, int32_t z, int32_t w) = 0;
    // Unsigned values travel as the same 32 bits in signed ints, so pass -1 for 4294967295.
    virtual void glVertexAttribI4ui(int32_t index, int32_t x, int32_t y, int32_t z, int32_t w) = 0;
    virtual void glGetUniformuiv(int32_t program, int32_t location, IntBuffer& params) = 0;
    // Gives -1 when the name is not an active output; the program must be linked first.
    virtual int32_t glGetFragDataLocation(int32_t program, std::u16string_view name) = 0;
    // `count` is the number of array elements, not ints: the 1, 2, 3 and 4 forms read that many
    // ints per element, so glUniform3uiv with 5 reads 15.
    virtual void glUniform1uiv(int32_t location, int32_t count, IntBuffer& value) = 0;
    virtual void glUniform2uiv(int32_t location, int32_t count, IntBuffer& value) = 0;
    virtual void glUniform3uiv(int32_t location, int32_t count, IntBuffer& value) = 0;
    virtual void glUniform4uiv(int32_t location, int32_t count, IntBuffer& value) = 0;
    // One value for GL_STENCIL, four for a colour buffer.
    virtual void glClearBufferiv(int32_t buffer, int32_t drawbuffer, IntBuffer& value) = 0;
    virtual void glClearBufferuiv(int32_t buffer, int32_t drawbuffer, IntBuffer& value) = 0;
    // One value for GL_DEPTH, four for a colour buffer.
    virtual void glClearBufferfv(int32_t buffer, int32_t drawbuffer, FloatBuffer& value) = 0;
    // Clears depth and stencil together; `buffer` must be GL_DEPTH_STENCIL and `drawbuffer` zero.
    virtual void glClearBufferfi(int32_t buffer, int32_t drawbuffer, float depth, int32_t stencil) = 0;
    // The indexed GL string, absent when GL has none.
    virtual std::optional<std::u16string> glGetStringi(int32_t name, int32_t index) = 0;
    // Copies inside GL without passing through client memory. Both targets may name the same
    // buffer, but then the two ranges must not overlap. The GL_COPY_ targets leave the bindings
    // used for drawing alone.
    virtual void glCopyBufferSubData(int32_t readTarget, int32_t writeTarget, int32_t readOffset,
                                     int32_t writeOffset, int32_t size) = 0;
    // Returns GL_INVALID_INDEX for a block that is not active, which includes one the linker
    // removed as unused; check before passing the index on.
    virtual int32_t glGetUniformBlockIndex(int32_t program, std::u16string_view uniformBlockName) = 0;
    virtual void glGetActiveUniformBlockiv(int32_t program, int32_t uniformBlockIndex, int32_t pname,
                                           IntBuffer& params) = 0;
    virtual std::u16string glGetActiveUniformBlockName(int32_t program, int32_t uniformBlockIndex) = 0;
    // Joins a block to a binding point, not to a buffer. With block 0 set to binding 3, the shader
    // reads whatever buffer is bound at index 3 of GL_UNIFORM_BUFFER. Linking again resets the
    // binding.
    virtual void glUniformBlockBinding(int32_t program, int32_t uniformBlockIndex,
                                       int32_t uniformBlockBinding) = 0;
    virtual void glDrawArraysInstanced(int32_t mode, int32_t first, int32_t count, int32_t instanceCount) = 0;
    // `indicesOffset` is a byte offset into the bound element array buffer.
    virtual void glDrawElementsInstanced(int32_t mode, int32_t count, int32_t type, int32_t indicesOffset,
                                         int32_t instanceCount) = 0;
    virtual void glGenSamplers(int32_t count, IntBuffer& samplers) = 0;
    virtual void glDeleteSamplers(int32_t count, IntBuffer& samplers) = 0;
    virtual bool glIsSampler(int32_t sampler) = 0;
    // `unit` is a plain index from zero, not GL_TEXTURE0 plus an index. A bound sampler overrides
    // the filter, wrap and compare settings of the texture on that unit, until zero is bound.
    virtual void glBindSampler(int32_t unit, int32_t sampler) = 0;
    virtual void glSamplerParameteri(int32_t sampler, int32_t pname, int32_t param) = 0;
    virtual void glSamplerParameterf(int32_t sampler, int32_t pname, float param) = 0;
    virtual void glGetSamplerParameteriv(int32_t sampler, int32_t pname, IntBuffer& params) = 0;
    virtual void glGetSamplerParameterfv(int32_t sampler, int32_t pname, FloatBuffer& params) = 0;
    // Zero advances the attribute per vertex, and N advances it once every N instances. With 2,
    // instances 0 and 1 read element 0, and instances 2 and 3 read element 1.
    virtual void glVertexAttribDivisor(int32_t index, int32_t divisor) = 0;
    // Not allowed while the current transform feedback is active, unless it is paused first.
    virtual void glBindTransformFeedback(int32_t target, int32_t id) = 0;
    virtual void glDeleteTransformFeedbacks(int32_t n, IntBuffer& ids) = 0;
    virtual void glGenTransformFeedbacks(int32_t n, IntBuffer& ids) = 0;
    virtual bool glIsTransformFeedback(int32_t id) = 0;
    virtual void glPauseTransformFeedback() = 0;
    virtual void glResumeTransformFeedback() = 0;
    virtual void glProgramParameteri(int32_t program, int32_t pname, int32_t value) = 0;
    // Tells GL the contents may be discarded, which can save tile-based GPUs a write to memory;
    // treat them as undefined afterwards. The default framebuffer takes GL_COLOR, GL_DEPTH and
    // GL_STENCIL here, while framebuffer objects take attachment names.
    virtual void glInvalidateFramebuffer(int32_t target, int32_t numAttachments, IntBuffer& attachments) = 0;
    virtual void glInvalidateSubFramebuffer(int32_t target, int32_t numAttachments, IntBuffer& attachments,
                                            int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

} // namespace zid
