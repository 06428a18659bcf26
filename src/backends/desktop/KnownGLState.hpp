#pragma once

// What a GL binding last set, in one context, of the few pieces of state that a frame sets over
// and over to the same values: the program in use, the capabilities blending, scissor, depth,
// stencil and face culling, the blend function, depth writes, the active texture unit and the 2-D
// texture of each unit, the array buffer, and the matrix and integer uniforms of the program in
// use. Each `set...` answers whether GL must be called: false only when tracking is on and the
// value is known to be the one asked for; it records the value either way.
//
// Tracking is on only between begin() and end(), which the window brackets its frame's drawing
// with: inside it every call goes through the one binding of the window's context, so what is
// known stays true. Both forget everything, so a frame starts from nothing known: the context
// may have been lost and made again, other code may have set state outside the frame, and a
// call GL refused is taken as made only up to the end of the frame it was made in.
//
// Deleting a texture or buffer that is bound forgets that binding (GL unbinds it, and its name
// may be given out again); deleting or linking a program forgets its uniforms. Uniform values are
// kept in a list that keeps its capacity across frames: a lookup is linear in the handful of
// uniforms a frame sets. Owned by one binding object; main thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zid
{

class KnownGLState
{
public:
    // Texture units whose 2-D binding is kept; higher units are never skipped.
    static constexpr int32_t UNITS = 32;

    void begin() noexcept;
    void end() noexcept;
    bool isTracking() const noexcept { return tracking; }

    bool setProgram(int32_t program) noexcept;
    // glEnable (true) or glDisable (false) of `cap`; capabilities not kept always call GL.
    bool setCapability(int32_t cap, bool enabled) noexcept;
    // glBlendFuncSeparate; glBlendFunc is the same with the alpha factors equal to the colour's.
    bool setBlendFunction(int32_t srcRGB, int32_t dstRGB, int32_t srcAlpha, int32_t dstAlpha) noexcept;
    bool setDepthMask(bool flag) noexcept;
    bool setActiveTexture(int32_t unit) noexcept;
    // glBindTexture; only GL_TEXTURE_2D is kept.
    bool bindTexture(int32_t target, int32_t texture) noexcept;
    // glBindBuffer; only GL_ARRAY_BUFFER is kept (the element buffer belongs to the vertex array).
    bool bindBuffer(int32_t target, int32_t buffer) noexcept;
    // A 4x4 matrix (16 floats) or an int given to `location` of the program in use; only kept
    // while the program in use is known.
    bool setUniformMatrix4(int32_t location, std::span<const float, 16> matrix);
    bool setUniformInt(int32_t location, int32_t value);
    // Any other value given to `location` of the program in use (an array, a transposed matrix).
    void forgetUniform(int32_t location) noexcept;

    void forgetTextures(std::span<const int32_t> names) noexcept;
    void forgetBuffers(std::span<const int32_t> names) noexcept;
    // The program's uniforms, and the program in use if it is this one.
    void forgetProgram(int32_t program) noexcept;
    // Its uniforms only (a new link resets them).
    void forgetUniformsOf(int32_t program) noexcept;
    // After glEnablei/glDisablei or glBlendFunci and the like: the value no longer known.
    void forgetCapability(int32_t cap) noexcept;
    void forgetBlendFunction() noexcept;

private:
    static constexpr int64_t UNKNOWN = -1;

    struct Uniform
    {
        int32_t program = 0;
        int32_t location = 0;
        bool isMatrix = false;
        std::array<float, 16> values{};
    };

    void forgetAll() noexcept;
    static int32_t capabilityIndex(int32_t cap) noexcept;
    Uniform* findUniform(int32_t location, bool isMatrix) noexcept;
    // A new entry for `location` of the program in use, its value still to be written.
    Uniform& addUniform(int32_t location, bool isMatrix);

    bool tracking = false;
    int64_t program_ = UNKNOWN;
    std::array<int8_t, 5> capabilities{};
    std::array<int64_t, 4> blendFunction{};
    int8_t depthMask = -1;
    int64_t activeUnit = UNKNOWN;
    std::array<int64_t, UNITS> textures2D{};
    int64_t arrayBuffer = UNKNOWN;
    std::vector<Uniform> uniforms;
};

} // namespace zid
