#pragma once

// A GLSL program made of one vertex and one fragment shader, with caches from attribute and
// uniform names to their GL locations. Bad source never raises: isCompiled() and getLog() tell the
// outcome. Compiled programs stand in the managed list of the application current at their
// construction until they are disposed.
//
// Main thread only, with the GL context current; all GL calls go through Zid::gl. The program is
// registered by address, so it is neither copied nor moved. The destructor makes no GL call: the
// owner calls dispose() while the context lives.

#include "utils/Array.hpp"
#include "utils/Buffers.hpp"
#include "utils/Disposable.hpp"
#include "utils/ObjectIntMap.hpp"
#include "utils/ObjectMap.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zid
{

class Application;
class FileHandle;
class Matrix4;

class ShaderProgram : public Disposable
{
public:
    static constexpr std::u16string_view POSITION_ATTRIBUTE = u"a_position";
    static constexpr std::u16string_view NORMAL_ATTRIBUTE = u"a_normal";
    static constexpr std::u16string_view COLOR_ATTRIBUTE = u"a_color";
    // Followed by the texture unit number: "a_texCoord0".
    static constexpr std::u16string_view TEXCOORD_ATTRIBUTE = u"a_texCoord";

    // Strictness of the uniform lookup by name: a missing uniform raises while set.
    static inline bool pedantic = true;
    // Live compiled programs per application. A program built while no application is set is not
    // recorded (a null key has no list).
    static inline ObjectMap<Application*, Array<ShaderProgram*>> shaders;

    ShaderProgram(std::u16string_view vertexShader, std::u16string_view fragmentShader);
    // Reads both files whole (vertex file first); a read error propagates before any GL call.
    ShaderProgram(const FileHandle& vertexShader, const FileHandle& fragmentShader);
    // Makes no GL call; a program never disposed only leaves the managed list, so that the list
    // never holds a destroyed object.
    ~ShaderProgram() override;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    bool isCompiled() const noexcept { return isCompiled_; }
    // A compiled program asks GL for its current program info log; a failed one returns the
    // compile or link log kept at construction.
    std::u16string getLog();

    void bind();

    // The cached location, or -1 for a name the program does not have; never asks GL.
    int32_t getAttributeLocation(std::u16string_view name) const;
    // Throws ArgumentError "No uniform with name '" + name + "' in shader" (compiled)
    // or StateError "An attempted fetch uniform from uncompiled shader \n" + log when
    // GL answers -1 and pedantic is set; such an answer is not cached.
    int32_t fetchUniformLocation(std::u16string_view name, bool pedanticLookup);

    // Each looks the location up with the class-wide pedantic, then makes one GL call.
    void setUniformi(std::u16string_view name, int32_t value);
    void setUniformf(std::u16string_view name, float value);
    void setUniformMatrix(std::u16string_view name, const Matrix4& matrix);
    // The same GL calls at a location the caller fetched before (-1 sets nothing, as in GL).
    void setUniformi(int32_t location, int32_t value);
    void setUniformMatrix(int32_t location, const Matrix4& matrix);

    void enableVertexAttribute(int32_t location);
    void disableVertexAttribute(int32_t location);
    // Asks GL at most once per name (caching -1 too); does nothing for a name without location.
    void disableVertexAttribute(std::u16string_view name);
    // `offset` is a byte offset into the buffer bound to GL_ARRAY_BUFFER.
    void setVertexAttribute(int32_t location, int32_t size, int32_t type, bool normalize, int32_t stride,
                            int32_t offset);
    // Client memory from the buffer's position; the buffer must outlive the draws that use it.
    void setVertexAttribute(int32_t location, int32_t size, int32_t type, bool normalize, int32_t stride,
                            Buffer& buffer);

    // Idempotent: deletes the shaders and the program and leaves the managed list.
    void dispose() override;
    bool isDisposed() const noexcept { return disposed; }

    // "ShaderProgram " + program handle, the text form in lists.
    std::u16string toString() const;

    int32_t getProgram() const noexcept { return program; }
    // Distinct for every program constructed in this process, never 0. A cache of locations keyed
    // on it cannot take a new program built at a freed program's address (and perhaps given its
    // reused GL name) for the old one.
    uint64_t getSerial() const noexcept { return serial; }
    int32_t getVertexShaderHandle() const noexcept { return vertexShaderHandle; }
    int32_t getFragmentShaderHandle() const noexcept { return fragmentShaderHandle; }

private:
    void compileShaders(std::u16string_view vertexShader, std::u16string_view fragmentShader);
    int32_t loadShader(int32_t type, std::u16string_view source);
    int32_t linkProgram(int32_t createdProgram);
    void fetchAttributes();
    void fetchUniforms();
    int32_t fetchAttributeLocation(std::u16string_view name);

    std::u16string log;
    bool isCompiled_ = false;
    ObjectIntMap<std::u16string> uniforms;
    ObjectIntMap<std::u16string> attributes;
    // The program's active attributes again, in GL's order: a mesh checks its few attribute
    // locations at every bind, and comparing against a handful of names costs less than copying
    // and hashing the name for the map. Fixed after construction; names fetched later live only
    // in the map, so the map is larger than this exactly when it has names this list lacks.
    std::vector<std::pair<std::u16string, int32_t>> activeAttributes;
    // Reused key for the location lookups, so that a lookup of a name already fetched (every
    // bind of a mesh, every uniform set per frame) allocates nothing once its capacity suffices.
    mutable std::u16string lookupKey;
    int32_t program = 0;
    int32_t vertexShaderHandle = 0;
    int32_t fragmentShaderHandle = 0;
    // One-int scratch for the status and active-variable queries.
    IntBuffer params;
    IntBuffer type;
    bool disposed = false;
    uint64_t serial = 0;
    // The application whose list holds this program, null when none does.
    Application* registeredApp = nullptr;
};

} // namespace zid
