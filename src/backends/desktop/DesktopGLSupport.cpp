/*
 * Shared helpers for the desktop bindings: they describe and check buffers before GL touches their
 * memory, and work out how much data a call will read or write. Value counts for queries come from
 * switches on the parameter name. Image sizes are built in steps: the pixel store state is read
 * from GL into a PixelLayout, pixelBytes gives the size of one pixel, and imageBytes combines the
 * two. Failed checks throw, so the GL call that would follow is not reached.
 */
#include "backends/desktop/DesktopGLSupport.hpp"

#include "graphics/GL30.hpp"
#include "graphics/GL31.hpp"
#include "utils/Errors.hpp"

#include <cstdio>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
// Set only where the header exists; elsewhere the raw typeid name is used as it is.
#define ZID_HAVE_CXXABI 1
#endif

namespace zid::detail
{

// Tests the five standard kinds with dynamic_cast, so a subclass is reported under its standard
// base.
std::string bufferTypeName(const Buffer* buffer)
{
    // Must come first: typeid on a dereferenced null pointer, further down, would throw
    // std::bad_typeid.
    if (buffer == nullptr)
    {
        return "null";
    }
    if (dynamic_cast<const ByteBuffer*>(buffer) != nullptr)
    {
        return "ByteBuffer";
    }
    if (dynamic_cast<const ShortBuffer*>(buffer) != nullptr)
    {
        return "ShortBuffer";
    }
    if (dynamic_cast<const IntBuffer*>(buffer) != nullptr)
    {
        return "IntBuffer";
    }
    if (dynamic_cast<const FloatBuffer*>(buffer) != nullptr)
    {
        return "FloatBuffer";
    }
    if (dynamic_cast<const DoubleBuffer*>(buffer) != nullptr)
    {
        return "DoubleBuffer";
    }
    // Another kind: its class name without namespaces.
    std::string name = typeid(*buffer).name();
#ifdef ZID_HAVE_CXXABI
    int status = 0;
    // The result is allocated with malloc, so it is copied into name and then released with free,
    // not delete.
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr)
    {
        name = demangled;
    }
    std::free(demangled);
#endif
    // For zid::Foo the last colon pair is at 3, and skipping two more characters leaves Foo.
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Lists the same five kinds as bufferTypeName, so a new standard kind must be added to both. The
// pointer form of dynamic_cast gives null on a mismatch instead of throwing, which suits noexcept.
bool isStandardBuffer(const Buffer& buffer) noexcept
{
    return dynamic_cast<const ByteBuffer*>(&buffer) != nullptr ||
           dynamic_cast<const ShortBuffer*>(&buffer) != nullptr ||
           dynamic_cast<const IntBuffer*>(&buffer) != nullptr ||
           dynamic_cast<const FloatBuffer*>(&buffer) != nullptr ||
           dynamic_cast<const DoubleBuffer*>(&buffer) != nullptr;
}

#if ZID_GL_ERROR_CHECKS
// Does not return. An invalid enum gives a message that starts with GL error GL_INVALID_ENUM
// (0x500); a code not listed keeps the unknown name, but its hex value still shows.
void throwGLError(GLFunctionId id, gltypes::GLenum error)
{
    const char* name = "GL_UNKNOWN_ERROR";
    switch (error)
    {
    case GL20::GL_INVALID_ENUM:
        name = "GL_INVALID_ENUM";
        break;
    case GL20::GL_INVALID_VALUE:
        name = "GL_INVALID_VALUE";
        break;
    case GL20::GL_INVALID_OPERATION:
        name = "GL_INVALID_OPERATION";
        break;
    case GL20::GL_OUT_OF_MEMORY:
        name = "GL_OUT_OF_MEMORY";
        break;
    case GL20::GL_INVALID_FRAMEBUFFER_OPERATION:
        name = "GL_INVALID_FRAMEBUFFER_OPERATION";
        break;
    default:
        break;
    }
    // The longest text, 0x with eight digits and the terminator, takes 11 bytes.
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(error));
    throw ZidRuntimeException(std::string("GL error ") + name + " (" + code + ") after " +
                              GLFunctions::nameOf(id));
}
#endif

void refuse(const std::string& message)
{
    throw ZidRuntimeException(message);
}

// Counts elements, not bytes. The 64-bit parameter lets callers pass a product that would overflow
// an int.
void requireRemaining(const Buffer& buffer, int64_t needed)
{
    if (needed > buffer.remaining())
    {
        throwIndexError("count", needed, ">", "remaining", buffer.remaining());
    }
}

// The same check in bytes, for calls where the element type of the buffer need not match the GL
// type.
void requireRemainingBytes(const Buffer& buffer, int64_t neededBytes)
{
    if (neededBytes > remainingBytes(buffer))
    {
        throwIndexError("bytes", neededBytes, ">", "remaining bytes", remainingBytes(buffer));
    }
}

// A zero or negative count passes without a check. The widening comes before the multiplication:
// 1,000,000,000 items of 4 would overflow 32 bits.
void requireItems(const Buffer& buffer, int32_t count, int32_t size)
{
    if (count > 0)
    {
        requireRemaining(buffer, static_cast<int64_t>(count) * size);
    }
}

void requireArrayRange(int64_t offset, int64_t length, size_t arraySize)
{
    // The signs are tested first because a negative value would turn huge as unsigned; two
    // non-negative 64-bit values cannot wrap when added unsigned. With size 6, offset 4 and length
    // 3 fail, while offset 6 and length 0 pass.
    if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > arraySize)
    {
        throwArrayRange(offset, length, arraySize);
    }
}

// Tells how many values a state query yields, so that room can be checked beforehand. Anything not
// listed counts as one, so a parameter with more values needs its own case.
int32_t stateValueCount(int32_t pname) noexcept
{
    switch (pname)
    {
    case GL20::GL_VIEWPORT:
    case GL20::GL_SCISSOR_BOX:
    case GL20::GL_COLOR_CLEAR_VALUE:
    case GL20::GL_COLOR_WRITEMASK:
    case GL20::GL_BLEND_COLOR:
    case 0x0B00: // current colour (compatibility contexts)
    case 0x0B03: // current texture coordinates
    case 0x0B07: // current raster position
    case 0x0B66: // fog colour
    case 0x0B53: // light model ambient
    case 0x0B80: // accumulation clear value
        return 4;
    case 0x0B02: // current normal
        return 3;
    case GL20::GL_DEPTH_RANGE:
    case GL20::GL_ALIASED_LINE_WIDTH_RANGE:
    case GL20::GL_ALIASED_POINT_SIZE_RANGE:
    case GL20::GL_MAX_VIEWPORT_DIMS:
    case 0x0B12: // point size range
    case 0x0B22: // line width range
    case 0x0B40: // polygon mode
    case 0x825C: // viewport bounds range
        return 2;
    case 0x0BA6: // modelview matrix
    case 0x0BA7: // projection matrix
    case 0x0BA8: // texture matrix
    case 0x84E3: // transpose modelview, projection, texture and colour matrices
    case 0x84E4:
    case 0x84E5:
    case 0x84E6:
    case 0x80B1: // colour matrix
        return 16;
    default:
        return 1;
    }
}

int32_t texParameterValueCount(int32_t pname) noexcept
{
    return pname == 0x1004 /* border colour */ || pname == 0x8E46 /* swizzle RGBA */ ? 4 : 1;
}

int32_t vertexAttribValueCount(int32_t pname) noexcept
{
    // The current value is a four-component vector; the other attribute parameters are single
    // values.
    return pname == GL20::GL_CURRENT_VERTEX_ATTRIB ? 4 : 1;
}

int32_t programValueCount(int32_t pname) noexcept
{
    // The work group size has one value each for x, y and z.
    return pname == GL31::GL_COMPUTE_WORK_GROUP_SIZE ? 3 : 1;
}

namespace
{

// Number of components per pixel, or -1 for an unknown format. It matters only for types that
// store components separately, since pixelBytes settles packed types before asking.
int32_t componentCount(int32_t format) noexcept
{
    switch (format)
    {
    case GL20::GL_ALPHA:
    case GL20::GL_LUMINANCE:
    case GL20::GL_DEPTH_COMPONENT:
    case GL20::GL_STENCIL_INDEX:
    case GL30::GL_RED:
    case GL30::GL_GREEN:
    case GL30::GL_BLUE:
    case GL30::GL_RED_INTEGER:
    case 0x8D95: // green integer
    case 0x8D96: // blue integer
        return 1;
    case GL20::GL_LUMINANCE_ALPHA:
    case GL30::GL_RG:
    case GL30::GL_RG_INTEGER:
    case GL30::GL_DEPTH_STENCIL:
        return 2;
    case GL20::GL_RGB:
    case GL30::GL_RGB_INTEGER:
    case 0x80E0: // BGR
    case 0x8D9A: // BGR integer
        return 3;
    case GL20::GL_RGBA:
    case GL30::GL_RGBA_INTEGER:
    case 0x80E1: // BGRA
    case 0x8D9B: // BGRA integer
        return 4;
    default:
        return -1;
    }
}

} // namespace

// Size of one pixel in client memory, or -1 if the pair is unknown. GL_RGB gives 3 bytes with
// GL_UNSIGNED_BYTE but 2 with GL_UNSIGNED_SHORT_5_6_5; GL_RGBA with GL_FLOAT gives 16.
int32_t pixelBytes(int32_t format, int32_t type) noexcept
{
    // Packed types hold a whole pixel.
    switch (type)
    {
    case 0x8032: // 3_3_2
    case 0x8362: // 2_3_3_REV
        return 1;
    case GL20::GL_UNSIGNED_SHORT_5_6_5:
    case 0x8364: // 5_6_5_REV
    case GL20::GL_UNSIGNED_SHORT_4_4_4_4:
    case 0x8365: // 4_4_4_4_REV
    case GL20::GL_UNSIGNED_SHORT_5_5_5_1:
    case 0x8366: // 1_5_5_5_REV
        return 2;
    case 0x8035: // 8_8_8_8
    case 0x8367: // 8_8_8_8_REV
    case 0x8036: // 10_10_10_2
    case GL30::GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL30::GL_UNSIGNED_INT_24_8:
    case GL30::GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL30::GL_UNSIGNED_INT_5_9_9_9_REV:
        return 4;
    case GL30::GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 8;
    default:
        break;
    }
    // Reached only by unpacked types, so a packed type gets its size even when the format is
    // unknown.
    const int32_t components = componentCount(format);
    if (components < 0)
    {
        return -1;
    }
    switch (type)
    {
    case GL20::GL_UNSIGNED_BYTE:
    case GL20::GL_BYTE:
        return components;
    case GL20::GL_UNSIGNED_SHORT:
    case GL20::GL_SHORT:
    case GL30::GL_HALF_FLOAT:
    case 0x8D61: // half float of the OES extension
        return components * 2;
    case GL20::GL_UNSIGNED_INT:
    case GL20::GL_INT:
    case GL20::GL_FLOAT:
        return components * 4;
    default:
        return -1;
    }
}

namespace
{

int32_t stateInt(gltypes::GLenum pname, int32_t fallback)
{
    // Starts at the fallback, which stands if GL leaves the variable unwritten.
    gltypes::GLint value = fallback;
    gl().glGetIntegerv(pname, &value);
    return value;
}

} // namespace

// Asks GL anew on each call, so it needs a current context and sees the state at that moment. The
// two image fields are queried only for 3D uploads, as 2D uploads ignore them.
PixelLayout unpackLayout(bool images3D)
{
    PixelLayout layout;
    layout.alignment = stateInt(GL20::GL_UNPACK_ALIGNMENT, 4);
    layout.rowLength = stateInt(GL30::GL_UNPACK_ROW_LENGTH, 0);
    layout.skipRows = stateInt(GL30::GL_UNPACK_SKIP_ROWS, 0);
    layout.skipPixels = stateInt(GL30::GL_UNPACK_SKIP_PIXELS, 0);
    if (images3D)
    {
        layout.imageHeight = stateInt(GL30::GL_UNPACK_IMAGE_HEIGHT, 0);
        layout.skipImages = stateInt(GL30::GL_UNPACK_SKIP_IMAGES, 0);
    }
    return layout;
}

// The counterpart for reading pixels back; imageHeight and skipImages keep the defaults of
// PixelLayout.
PixelLayout packLayout()
{
    PixelLayout layout;
    layout.alignment = stateInt(GL20::GL_PACK_ALIGNMENT, 4);
    layout.rowLength = stateInt(GL30::GL_PACK_ROW_LENGTH, 0);
    layout.skipRows = stateInt(GL30::GL_PACK_SKIP_ROWS, 0);
    layout.skipPixels = stateInt(GL30::GL_PACK_SKIP_PIXELS, 0);
    return layout;
}

// Bytes from the start of the data to the end of the last pixel touched. A 3 by 2 image in GL_RGB
// with GL_UNSIGNED_BYTE and alignment 4 has 9-byte rows padded to 12, and needs 12 + 9 = 21 bytes.
int64_t imageBytes(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t type,
                   const PixelLayout& layout)
{
    // An empty image needs no data, and its format and type are not looked at.
    if (width <= 0 || height <= 0 || depth <= 0)
    {
        return 0;
    }
    const int32_t pixel = pixelBytes(format, type);
    if (pixel < 0)
    {
        throw ArgumentError("Unknown pixel format " + std::to_string(format) + " with type " +
                            std::to_string(type));
    }
    // At least 1, because the rounding below divides by it.
    const int64_t alignment = layout.alignment > 0 ? layout.alignment : 1;
    // A set row length replaces the width as the distance between rows, for taking a part out of a
    // larger image.
    const int64_t rowPixels = layout.rowLength > 0 ? layout.rowLength : width;
    // Rows start on multiples of the alignment.
    const int64_t rowBytes = (rowPixels * pixel + alignment - 1) / alignment * alignment;
    const int64_t imageRows = layout.imageHeight > 0 ? layout.imageHeight : height;
    const int64_t skipImages = layout.skipImages > 0 ? layout.skipImages : 0;
    const int64_t skipRows = layout.skipRows > 0 ? layout.skipRows : 0;
    const int64_t skipPixels = layout.skipPixels > 0 ? layout.skipPixels : 0;
    // Sizes near the int limits would overflow 64 bits; no buffer is that large anyway.
    const double estimate = (static_cast<double>(skipImages) + depth) * static_cast<double>(rowBytes) *
                                static_cast<double>(imageRows) +
                            (static_cast<double>(skipRows) + height) * static_cast<double>(rowBytes) +
                            (static_cast<double>(skipPixels) + width) * pixel;
    // The limit lies well under the 64-bit maximum of about 9.2e18, which leaves room for rounding
    // in the double. The returned maximum then fails a comparison with any real buffer size.
    if (estimate > 4.0e18)
    {
        return INT64_MAX;
    }
    const int64_t imageStride = rowBytes * imageRows;
    // The last row is counted without its padding, so a tightly sized buffer is accepted. In the
    // example above, skipping one row gives 2 * 12 + 9 = 33.
    return (skipImages + depth - 1) * imageStride + (skipRows + height - 1) * rowBytes +
           (skipPixels + width) * static_cast<int64_t>(pixel);
}

std::string toAscii(std::u16string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text)
    {
        // One byte per UTF-16 unit, so the length is kept and a character outside the basic plane
        // becomes two question marks.
        ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return ascii;
}

} // namespace zid::detail
