#pragma once

// A vertex sink that takes vertices one at a time (a colour, then a position) and draws everything
// queued with one GL draw call when flushed. The shape renderer is its user: it reserves room for a
// whole primitive before writing it, so a batch never outgrows the budget. Main thread only, with
// the GL context current.

#include <cstdint>

namespace zid
{

class Matrix4;

class ImmediateModeRenderer
{
public:
    virtual ~ImmediateModeRenderer() = default;

    // Sets the matrix (copied) and the GL primitive of the next draw; draws nothing and keeps
    // what is queued.
    virtual void begin(const Matrix4& projModelView, int32_t primitiveType) = 0;
    // Draws the queued vertices with one draw call and empties the queue; nothing when empty.
    virtual void flush() = 0;
    // The colour of the vertex about to be written, packed from four components in 0..1.
    virtual void color(float r, float g, float b, float a) = 0;
    // The colour of the vertex about to be written, already packed.
    virtual void color(float colorBits) = 0;
    // Queues one vertex.
    virtual void vertex(float x, float y, float z) = 0;
    // The same as flush().
    virtual void end() = 0;
    virtual int32_t getNumVertices() const = 0;
    virtual int32_t getMaxVertices() const = 0;
    virtual void dispose() = 0;
};

} // namespace zid
