#pragma once

// Shared checks and conversions of the desktop GL binding classes: buffer kinds and their names,
// room checks before GL reads or writes client memory, the byte size of pixel rectangles, and
// text conversions. Internal to DesktopGL20 and its subclasses.

#include "backends/desktop/GLFunctions.hpp"
#include "utils/Buffers.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace zid::detail
{

#if ZID_GL_ERROR_CHECKS
// ZidRuntimeException "GL error GL_INVALID_ENUM (0x500) after glEnable": the error's name and code
// and the entry point whose call left it.
[[noreturn]] void throwGLError(GLFunctionId id, gltypes::GLenum error);

// One entry point of the table called through the checks: the call, then the driver's own
// glGetError. The entry is read from the table at each call, so stand-ins installed by tests are
// honoured, and the check goes to the driver directly, so it neither counts as a call of the table
// nor reads a stand-in's answer; with no driver loaded nothing is checked.
template <auto Member, GLFunctionId Id, typename F> struct CheckedGLCall;
template <auto Member, GLFunctionId Id, typename R, typename... A>
struct CheckedGLCall<Member, Id, R (*)(A...)>
{
    R operator()(A... args) const
    {
        GLFunctions& table = GLFunctions::table();
        if constexpr (std::is_void_v<R>)
        {
            (table.*Member)(args...);
            check();
        }
        else
        {
            R result = (table.*Member)(args...);
            check();
            return result;
        }
    }

    static void check()
    {
        if constexpr (Id != GLFunctionId::glGetError)
        {
            if (driverGlGetError != nullptr)
            {
                if (const gltypes::GLenum error = driverGlGetError(); error != 0)
                {
                    throwGLError(Id, error);
                }
            }
        }
    }
};

// Every entry point of the table, each called through the checks.
struct CheckedGLFunctions
{
#define ZID_GL_CHECKED_FIELD(ret, name, params)                                                              \
    CheckedGLCall<&GLFunctions::name, GLFunctionId::name, GLFunctions::name##_t> name;
    ZID_GL_FUNCTIONS(ZID_GL_CHECKED_FIELD)
#undef ZID_GL_CHECKED_FIELD
};

// Debug builds: the binding's calls, each followed by a check of glGetError.
inline CheckedGLFunctions& gl() noexcept
{
    static CheckedGLFunctions checked;
    return checked;
}
#else
// The binding's calls, straight to the table.
inline GLFunctions& gl() noexcept
{
    return GLFunctions::table();
}
#endif

inline gltypes::GLuint glUint(int32_t value) noexcept
{
    return static_cast<gltypes::GLuint>(value);
}

inline gltypes::GLboolean glBool(bool value) noexcept
{
    return value ? 1 : 0;
}

// The names from a buffer's position to its limit, as the generate and delete calls take them.
inline gltypes::GLuint* namesAt(IntBuffer& names) noexcept
{
    return static_cast<gltypes::GLuint*>(names.positionAddress());
}

inline gltypes::GLint* intsAt(IntBuffer& values) noexcept
{
    return static_cast<gltypes::GLint*>(values.positionAddress());
}

inline gltypes::GLfloat* floatsAt(FloatBuffer& values) noexcept
{
    return static_cast<gltypes::GLfloat*>(values.positionAddress());
}

// Restores a buffer's position and limit when the scope ends, also when a call raised.
class PositionAndLimitGuard
{
public:
    explicit PositionAndLimitGuard(Buffer& buffer_)
        : buffer(buffer_), position(buffer_.position()), limit(buffer_.limit())
    {
    }
    ~PositionAndLimitGuard()
    {
        buffer.limit(limit);
        buffer.position(position);
    }
    PositionAndLimitGuard(const PositionAndLimitGuard&) = delete;
    PositionAndLimitGuard& operator=(const PositionAndLimitGuard&) = delete;

private:
    Buffer& buffer;
    int32_t position;
    int32_t limit;
};

// The generate and delete pairs of every kind of GL name (buffers, framebuffers, renderbuffers,
// textures, queries, samplers, vertex arrays, transform feedbacks): one name, or the names of a
// buffer from its position to its limit (the count argument of the array forms is not used; the
// buffer says how many).
template <typename Generate> int32_t generateName(Generate entry)
{
    gltypes::GLuint name = 0;
    entry(1, &name);
    return static_cast<int32_t>(name);
}

template <typename Delete> void deleteName(Delete entry, int32_t name)
{
    const gltypes::GLuint one = glUint(name);
    entry(1, &one);
}

template <typename Entry> void eachName(Entry entry, IntBuffer& names)
{
    entry(names.remaining(), namesAt(names));
}

// The name of a buffer's kind for refusal messages ("FloatBuffer"; "null" for an absent one).
std::string bufferTypeName(const Buffer* buffer);

// Whether the buffer is one of ByteBuffer, ShortBuffer, IntBuffer, FloatBuffer, DoubleBuffer.
bool isStandardBuffer(const Buffer& buffer) noexcept;

// Remaining elements times the element size.
inline int64_t remainingBytes(const Buffer& buffer) noexcept
{
    return static_cast<int64_t>(buffer.remaining()) * buffer.elementSize();
}

// Throws ZidRuntimeException with the message.
[[noreturn]] void refuse(const std::string& message);

// IndexError "count can't be > remaining: " + needed + " > " + remaining unless
// the buffer has `needed` elements from its position.
void requireRemaining(const Buffer& buffer, int64_t needed);
// The same in bytes: "bytes can't be > remaining bytes: ...".
void requireRemainingBytes(const Buffer& buffer, int64_t neededBytes);
// `count` items of `size` elements each must fit the buffer's remaining elements; a count of 0
// or less reads nothing and passes.
void requireItems(const Buffer& buffer, int32_t count, int32_t size);
// IndexError unless [offset, offset + length) lies inside an array of `arraySize`.
void requireArrayRange(int64_t offset, int64_t length, size_t arraySize);

// How many values a state query writes for `pname` (glGet*, glGetTexParameter*, ...): the
// multi-value names the engine knows, else 1. At most 16.
int32_t stateValueCount(int32_t pname) noexcept;
int32_t texParameterValueCount(int32_t pname) noexcept;
int32_t vertexAttribValueCount(int32_t pname) noexcept;
int32_t programValueCount(int32_t pname) noexcept;

// GL writes a query result into a 16-value scratch that starts as the buffer's current contents;
// then `count` values are copied to the buffer's position. So GL never writes past the buffer,
// even for a name that yields more values than expected, and the position does not move.
template <typename T, typename Call> void queryInto(TypedBuffer<T>& out, int32_t count, Call call)
{
    requireRemaining(out, count);
    T values[16] = {};
    const int32_t prefill = out.remaining() < 16 ? out.remaining() : 16;
    std::memcpy(values, out.positionAddress(), static_cast<size_t>(prefill) * sizeof(T));
    call(values);
    std::memcpy(out.positionAddress(), values, static_cast<size_t>(count) * sizeof(T));
}

// The bytes of one pixel of `format` and `type`, or -1 when the pair is unknown.
int32_t pixelBytes(int32_t format, int32_t type) noexcept;

// Row and image layout of client pixel memory (the pack or unpack settings of the context).
struct PixelLayout
{
    int32_t alignment = 4;
    int32_t rowLength = 0;
    int32_t skipRows = 0;
    int32_t skipPixels = 0;
    int32_t imageHeight = 0;
    int32_t skipImages = 0;
};

// The unpack (uploads) and pack (reads) settings of the current context. Image height and skipped
// images apply to 3-D uploads only and stay 0 otherwise.
PixelLayout unpackLayout(bool images3D);
PixelLayout packLayout();

// Bytes from the start of client memory through the last pixel of a width x height x depth
// block; 0 when any size is 0 or less (GL reads nothing then). Throws ArgumentError
// "Unknown pixel format " + format + " with type " + type for a pair it cannot size.
int64_t imageBytes(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t type,
                   const PixelLayout& layout);

// NUL-terminated ASCII for GL names; characters outside ASCII become '?'.
std::string toAscii(std::u16string_view text);

} // namespace zid::detail
