/*
 * Compiles and links a GL program in its constructor, then reads the active attributes and
 * uniforms back into name-to-location caches for the later lookups. A failed shader or link
 * travels as -1 up to compileShaders, which turns it into isCompiled_; only a compiled program is
 * entered in the shared shaders map. The GL queries reuse the one-int buffers params and type, and
 * the lookups reuse lookupKey, so each value has to be taken out before the next call overwrites
 * it.
 */
#include "graphics/glutils/ShaderProgram.hpp"

#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "graphics/GL20.hpp"
#include "math/Matrix4.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <span>

namespace zid
{

namespace
{
// GL answers -1 for a name without a location, and that answer is cached too, so a missing entry
// needs a value of its own.
constexpr int32_t NOT_FETCHED = -2;
// Main thread only, as every program is.
uint64_t lastSerial = 0;
} // namespace

ShaderProgram::ShaderProgram(std::u16string_view vertexShader, std::u16string_view fragmentShader)
    : params(std::make_shared<detail::BufferBlock>(sizeof(int32_t)), 0, 1),
      type(std::make_shared<detail::BufferBlock>(sizeof(int32_t)), 0, 1), serial(++lastSerial)
{
    compileShaders(vertexShader, fragmentShader);
    if (isCompiled_)
    {
        fetchAttributes();
        fetchUniforms();
        if (Zid::app != nullptr)
        {
            // The list is edited as a local object and put back under the same key; the empty
            // default serves the first program of an application.
            Array<ShaderProgram*> list = shaders.get(Zid::app, Array<ShaderProgram*>());
            list.add(this);
            shaders.put(Zid::app, std::move(list));
            registeredApp = Zid::app;
        }
    }
}

ShaderProgram::ShaderProgram(const FileHandle& vertexShader, const FileHandle& fragmentShader)
    : ShaderProgram(vertexShader.readString(), fragmentShader.readString())
{
}

ShaderProgram::~ShaderProgram()
{
    // Still set only for a compiled program that was not disposed. It names the application of
    // construction time, as Zid::app may have changed since.
    if (registeredApp != nullptr && shaders.containsKey(registeredApp))
    {
        Array<ShaderProgram*> list = shaders.get(registeredApp);
        list.removeValue(this, true);
        shaders.put(registeredApp, std::move(list));
    }
}

void ShaderProgram::compileShaders(std::u16string_view vertexShader, std::u16string_view fragmentShader)
{
    vertexShaderHandle = loadShader(GL20::GL_VERTEX_SHADER, vertexShader);
    fragmentShaderHandle = loadShader(GL20::GL_FRAGMENT_SHADER, fragmentShader);
    // Both shaders are compiled before either is judged, so the log can hold the errors of both.
    // When only one fails, the other keeps its handle, which dispose() later deletes.
    if (vertexShaderHandle == -1 || fragmentShaderHandle == -1)
    {
        isCompiled_ = false;
        return;
    }
    int32_t created = Zid::gl->glCreateProgram();
    // glCreateProgram reports failure as 0; turned into -1, it passes through linkProgram like a
    // failed link.
    program = linkProgram(created == 0 ? -1 : created);
    isCompiled_ = program != -1;
}

int32_t ShaderProgram::loadShader(int32_t shaderType, std::u16string_view source)
{
    GL20& gl = *Zid::gl;
    const int32_t handle = gl.glCreateShader(shaderType);
    if (handle == 0)
    {
        return -1;
    }
    gl.glShaderSource(handle, source);
    gl.glCompileShader(handle);
    params.clear();
    gl.glGetShaderiv(handle, GL20::GL_COMPILE_STATUS, params);
    if (params.get(0) == 0)
    {
        log += shaderType == GL20::GL_VERTEX_SHADER ? u"Vertex shader\n" : u"Fragment shader:\n";
        log += gl.glGetShaderInfoLog(handle);
        // The handle is replaced by -1, so the failed object is released now rather than lost.
        gl.glDeleteShader(handle);
        return -1;
    }
    return handle;
}

int32_t ShaderProgram::linkProgram(int32_t createdProgram)
{
    if (createdProgram == -1)
    {
        return -1;
    }
    GL20& gl = *Zid::gl;
    gl.glAttachShader(createdProgram, vertexShaderHandle);
    gl.glAttachShader(createdProgram, fragmentShaderHandle);
    gl.glLinkProgram(createdProgram);
    params.clear();
    gl.glGetProgramiv(createdProgram, GL20::GL_LINK_STATUS, params);
    if (params.get(0) == 0)
    {
        // Assigning loses no text: linking is reached only when both shaders compiled, and
        // loadShader writes to the log only on failure.
        log = gl.glGetProgramInfoLog(createdProgram);
        return -1;
    }
    return createdProgram;
}

void ShaderProgram::fetchAttributes()
{
    GL20& gl = *Zid::gl;
    params.clear();
    gl.glGetProgramiv(program, GL20::GL_ACTIVE_ATTRIBUTES, params);
    const int32_t count = params.get(0);
    for (int32_t i = 0; i < count; ++i)
    {
        params.clear();
        type.clear();
        std::u16string name = gl.glGetActiveAttrib(program, i, params, type);
        const int32_t location = gl.glGetAttribLocation(program, name);
        // The list takes a name once, as the map does, so both have equal sizes after
        // construction; getAttributeLocation relies on that. The test must precede the put, which
        // adds the name and takes its text by move.
        if (!attributes.containsKey(name))
        {
            activeAttributes.emplace_back(name, location);
        }
        attributes.put(std::move(name), location);
    }
}

void ShaderProgram::fetchUniforms()
{
    GL20& gl = *Zid::gl;
    params.clear();
    gl.glGetProgramiv(program, GL20::GL_ACTIVE_UNIFORMS, params);
    const int32_t count = params.get(0);
    for (int32_t i = 0; i < count; ++i)
    {
        params.clear();
        type.clear();
        // GL reports a uniform array as one entry whose name ends in [0]. A lookup by the bare
        // name or by another element misses this cache at first and is resolved by
        // fetchUniformLocation.
        std::u16string name = gl.glGetActiveUniform(program, i, params, type);
        const int32_t location = gl.glGetUniformLocation(program, name);
        uniforms.put(std::move(name), location);
    }
}

std::u16string ShaderProgram::getLog()
{
    if (isCompiled_)
    {
        log = Zid::gl->glGetProgramInfoLog(program);
    }
    return log;
}

void ShaderProgram::bind()
{
    Zid::gl->glUseProgram(program);
}

int32_t ShaderProgram::getAttributeLocation(std::u16string_view name) const
{
    for (const auto& [activeName, location] : activeAttributes)
    {
        if (activeName == name)
        {
            return location;
        }
    }
    // Only names fetched after construction are left in the map; with none, the answer is known.
    if (static_cast<size_t>(attributes.size) == activeAttributes.size())
    {
        return -1;
    }
    // Reached when fetchAttributeLocation has added names: with 3 active attributes and 1 such
    // name the sizes are 4 and 3, so the map has to be asked.
    lookupKey.assign(name);
    return attributes.get(lookupKey, -1);
}

int32_t ShaderProgram::fetchAttributeLocation(std::u16string_view name)
{
    lookupKey.assign(name);
    int32_t location = attributes.get(lookupKey, NOT_FETCHED);
    if (location == NOT_FETCHED)
    {
        // A failed program has no GL name to ask about, so its answer is -1. Either answer is
        // cached, and the next call for this name stays out of GL.
        location = isCompiled_ ? Zid::gl->glGetAttribLocation(program, lookupKey) : -1;
        attributes.put(lookupKey, location);
    }
    return location;
}

int32_t ShaderProgram::fetchUniformLocation(std::u16string_view name, bool pedanticLookup)
{
    lookupKey.assign(name);
    int32_t location = uniforms.get(lookupKey, NOT_FETCHED);
    // A cached -1 counts as known and is returned even to a pedantic lookup; the throws below
    // concern only names not yet in the map.
    if (location != NOT_FETCHED)
    {
        return location;
    }
    // A program that failed has no valid GL name to ask about (GL would record an error), and no
    // uniforms either.
    const std::u16string key = lookupKey;
    location = isCompiled_ ? Zid::gl->glGetUniformLocation(program, key) : -1;
    if (location == -1 && pedanticLookup)
    {
        if (isCompiled_)
        {
            throw ArgumentError(u"No uniform with name '" + key + u"' in shader");
        }
        throw StateError(u"An attempted fetch uniform from uncompiled shader \n" + getLog());
    }
    uniforms.put(std::move(key), location);
    return location;
}

// Like the other setters, this one does not bind: glUniform calls write to the program in use, so
// bind() must come first.
void ShaderProgram::setUniformi(std::u16string_view name, int32_t value)
{
    setUniformi(fetchUniformLocation(name, pedantic), value);
}

void ShaderProgram::setUniformf(std::u16string_view name, float value)
{
    const int32_t location = fetchUniformLocation(name, pedantic);
    Zid::gl->glUniform1f(location, value);
}

void ShaderProgram::setUniformMatrix(std::u16string_view name, const Matrix4& matrix)
{
    setUniformMatrix(fetchUniformLocation(name, pedantic), matrix);
}

void ShaderProgram::setUniformi(int32_t location, int32_t value)
{
    Zid::gl->glUniform1i(location, value);
}

void ShaderProgram::setUniformMatrix(int32_t location, const Matrix4& matrix)
{
    // One matrix, sent without transposing: GL reads the 16 floats column by column, and GL ES 2.0
    // accepts only false here.
    Zid::gl->glUniformMatrix4fv(location, 1, false, std::span<const float>(matrix.val), 0);
}

void ShaderProgram::enableVertexAttribute(int32_t location)
{
    Zid::gl->glEnableVertexAttribArray(location);
}

void ShaderProgram::disableVertexAttribute(int32_t location)
{
    Zid::gl->glDisableVertexAttribArray(location);
}

void ShaderProgram::disableVertexAttribute(std::u16string_view name)
{
    const int32_t location = fetchAttributeLocation(name);
    // GL takes the index as unsigned, so -1 would be out of range and record an error.
    if (location == -1)
    {
        return;
    }
    Zid::gl->glDisableVertexAttribArray(location);
}

void ShaderProgram::setVertexAttribute(int32_t location, int32_t size, int32_t glType, bool normalize,
                                       int32_t stride, int32_t offset)
{
    Zid::gl->glVertexAttribPointer(location, size, glType, normalize, stride, offset);
}

void ShaderProgram::setVertexAttribute(int32_t location, int32_t size, int32_t glType, bool normalize,
                                       int32_t stride, Buffer& buffer)
{
    Zid::gl->glVertexAttribPointer(location, size, glType, normalize, stride, &buffer);
}

std::u16string ShaderProgram::toString() const
{
    return u"ShaderProgram " + fromUtf8(std::to_string(program));
}

void ShaderProgram::dispose()
{
    if (disposed)
    {
        return;
    }
    disposed = true;
    GL20& gl = *Zid::gl;
    // GL puts off deleting a program while it is in use. This unbinds whichever program is
    // current, so the caller has to bind again before drawing.
    gl.glUseProgram(0);
    // Handles left at -1 by a failed compile or link, and a program never created, are skipped:
    // GL would only record an error for them.
    if (vertexShaderHandle > 0)
    {
        // A shader still attached to a program is only marked here; GL frees it once the program
        // is deleted below.
        gl.glDeleteShader(vertexShaderHandle);
    }
    if (fragmentShaderHandle > 0)
    {
        gl.glDeleteShader(fragmentShaderHandle);
    }
    if (program > 0)
    {
        gl.glDeleteProgram(program);
    }
    vertexShaderHandle = 0;
    fragmentShaderHandle = 0;
    program = 0;
    if (Zid::app != nullptr && shaders.containsKey(Zid::app))
    {
        Array<ShaderProgram*> list = shaders.get(Zid::app);
        list.removeValue(this, true);
        shaders.put(Zid::app, std::move(list));
    }
    registeredApp = nullptr;
}

} // namespace zid
