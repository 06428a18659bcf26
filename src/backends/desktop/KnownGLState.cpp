/*
 * Filters redundant GL state calls by keeping a copy of what was last set and telling the caller
 * whether the real call is still needed. Most setters go through one helper that compares and then
 * overwrites the copy; uniforms are instead looked up in a list keyed by program, location and
 * kind. Texture binds depend on the recorded active unit, and uniform values on the recorded
 * program, so those must be reported first. The forget methods put entries back to unknown, which
 * makes the next set go through.
 */
#include "backends/desktop/KnownGLState.hpp"

#include <algorithm>
#include <cstring>

namespace zid
{

namespace
{

constexpr int32_t TEXTURE0 = 0x84C0;
constexpr int32_t TEXTURE_2D = 0x0DE1;
constexpr int32_t ARRAY_BUFFER = 0x8892;

// Records `value` in `known`; true when GL must be called.
template <typename T, typename V> bool record(bool tracking, T& known, V value) noexcept
{
    // Compared before the overwrite below. With tracking off the answer is always true, though the
    // value is still stored.
    const bool same = tracking && known == static_cast<T>(value);
    known = static_cast<T>(value);
    return !same;
}

} // namespace

void KnownGLState::begin() noexcept
{
    // Drops values that setters stored while tracking was off, so none of them can suppress a call
    // in this frame.
    forgetAll();
    tracking = true;
}

void KnownGLState::end() noexcept
{
    forgetAll();
    tracking = false;
}

void KnownGLState::forgetAll() noexcept
{
    program_ = UNKNOWN;
    // Neither 0 nor 1, the two values setCapability records, so the first set of each capability
    // reaches GL.
    capabilities.fill(-1);
    blendFunction.fill(UNKNOWN);
    depthMask = -1;
    activeUnit = UNKNOWN;
    textures2D.fill(UNKNOWN);
    arrayBuffer = UNKNOWN;
    uniforms.clear();
}

bool KnownGLState::setProgram(int32_t program) noexcept
{
    // Uniform entries of the previous program stay in the list, so switching back to it finds them
    // again.
    return record(tracking, program_, program);
}

// Slot in the five-element capabilities array, or -1 for one that is not kept; a new case needs a
// larger array.
int32_t KnownGLState::capabilityIndex(int32_t cap) noexcept
{
    switch (cap)
    {
    case 0x0BE2: // GL_BLEND
        return 0;
    case 0x0C11: // GL_SCISSOR_TEST
        return 1;
    case 0x0B71: // GL_DEPTH_TEST
        return 2;
    case 0x0B90: // GL_STENCIL_TEST
        return 3;
    case 0x0B44: // GL_CULL_FACE
        return 4;
    default:
        return -1;
    }
}

bool KnownGLState::setCapability(int32_t cap, bool enabled) noexcept
{
    const int32_t index = capabilityIndex(cap);
    if (index < 0)
    {
        return true;
    }
    return record(tracking, capabilities[static_cast<size_t>(index)], enabled ? 1 : 0);
}

bool KnownGLState::setBlendFunction(int32_t srcRGB, int32_t dstRGB, int32_t srcAlpha,
                                    int32_t dstAlpha) noexcept
{
    // The four factors count as one value: a change in any of them requires the call.
    const std::array<int64_t, 4> wanted{srcRGB, dstRGB, srcAlpha, dstAlpha};
    return record(tracking, blendFunction, wanted);
}

bool KnownGLState::setDepthMask(bool flag) noexcept
{
    return record(tracking, depthMask, flag ? 1 : 0);
}

bool KnownGLState::setActiveTexture(int32_t unit) noexcept
{
    return record(tracking, activeUnit, unit);
}

bool KnownGLState::bindTexture(int32_t target, int32_t texture) noexcept
{
    // The active unit is stored as GL's enum, so 0x84C3 gives slot 3. An unknown unit gives -1 and
    // fails the range check below.
    const int64_t unit = activeUnit == UNKNOWN ? UNKNOWN : activeUnit - TEXTURE0;
    if (target != TEXTURE_2D || unit < 0 || unit >= UNITS)
    {
        // A 2-D binding made while the unit is unknown may land on any unit.
        if (target == TEXTURE_2D)
        {
            textures2D.fill(UNKNOWN);
        }
        return true;
    }
    return record(tracking, textures2D[static_cast<size_t>(unit)], texture);
}

bool KnownGLState::bindBuffer(int32_t target, int32_t buffer) noexcept
{
    if (target != ARRAY_BUFFER)
    {
        return true;
    }
    return record(tracking, arrayBuffer, buffer);
}

KnownGLState::Uniform* KnownGLState::findUniform(int32_t location, bool isMatrix) noexcept
{
    for (Uniform& uniform : uniforms)
    {
        // The program is part of the key because the same location number can mean different
        // uniforms in different programs.
        if (uniform.program == program_ && uniform.location == location && uniform.isMatrix == isMatrix)
        {
            return &uniform;
        }
    }
    return nullptr;
}

bool KnownGLState::setUniformMatrix4(int32_t location, std::span<const float, 16> matrix)
{
    // Without a known program there is no key to store under, so the call goes through unrecorded.
    if (!tracking || program_ == UNKNOWN || location < 0)
    {
        return true;
    }
    // Compared bit for bit: a value that reads as equal (0 and -0) may still differ to the shader.
    Uniform* known = findUniform(location, true);
    if (known != nullptr && std::memcmp(known->values.data(), matrix.data(), sizeof known->values) == 0)
    {
        return false;
    }
    if (known == nullptr)
    {
        known = &addUniform(location, true);
    }
    std::copy(matrix.begin(), matrix.end(), known->values.begin());
    return true;
}

// The integer's raw bytes sit at the start of the float array. Converting to float instead would
// make 16777217 and 16777216 compare equal.
bool KnownGLState::setUniformInt(int32_t location, int32_t value)
{
    if (!tracking || program_ == UNKNOWN || location < 0)
    {
        return true;
    }
    Uniform* known = findUniform(location, false);
    if (known != nullptr && std::memcmp(known->values.data(), &value, sizeof value) == 0)
    {
        return false;
    }
    if (known == nullptr)
    {
        known = &addUniform(location, false);
    }
    std::memcpy(known->values.data(), &value, sizeof value);
    return true;
}

// Callers have checked that the program is known. The reference holds only until the list next
// grows or is erased from.
KnownGLState::Uniform& KnownGLState::addUniform(int32_t location, bool isMatrix)
{
    Uniform& added = uniforms.emplace_back();
    added.program = static_cast<int32_t>(program_);
    added.location = location;
    added.isMatrix = isMatrix;
    return added;
}

void KnownGLState::forgetUniform(int32_t location) noexcept
{
    const int64_t program = program_;
    if (program == UNKNOWN)
    {
        // Set on a program not known: any kept value at that location may be the one changed.
        std::erase_if(uniforms, [location](const Uniform& uniform) { return uniform.location == location; });
        return;
    }
    std::erase_if(uniforms, [program, location](const Uniform& uniform)
                  { return uniform.program == program && uniform.location == location; });
}

void KnownGLState::forgetTextures(std::span<const int32_t> names) noexcept
{
    for (int32_t name : names)
    {
        // One texture may be bound on several units, so every slot is searched.
        std::replace(textures2D.begin(), textures2D.end(), static_cast<int64_t>(name), UNKNOWN);
    }
}

void KnownGLState::forgetBuffers(std::span<const int32_t> names) noexcept
{
    if (std::find(names.begin(), names.end(), arrayBuffer) != names.end())
    {
        arrayBuffer = UNKNOWN;
    }
}

void KnownGLState::forgetProgram(int32_t program) noexcept
{
    forgetUniformsOf(program);
    if (program_ == program)
    {
        // Until the next setProgram, uniform setters then let every call through.
        program_ = UNKNOWN;
    }
}

void KnownGLState::forgetUniformsOf(int32_t program) noexcept
{
    std::erase_if(uniforms, [program](const Uniform& uniform) { return uniform.program == program; });
}

void KnownGLState::forgetCapability(int32_t cap) noexcept
{
    const int32_t index = capabilityIndex(cap);
    // A capability without a slot needs nothing here, since setCapability always answers true for
    // it.
    if (index >= 0)
    {
        capabilities[static_cast<size_t>(index)] = -1;
    }
}

void KnownGLState::forgetBlendFunction() noexcept
{
    blendFunction.fill(UNKNOWN);
}

} // namespace zid
