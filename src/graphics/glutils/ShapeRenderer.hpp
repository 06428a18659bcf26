#pragma once

// Lines, rectangles, thick lines and circles drawn as batches of GL points, lines or triangles with
// one packed colour per vertex, through an immediate-mode renderer of 5000 vertices that the shape
// renderer owns.
//
// Every primitive first runs the type check: it needs an open batch, a batch type it can be drawn
// in (or autoShapeType, which switches the type), and room for all its vertices, so a primitive is
// never split across two draws. A batch is drawn only at a type change, a matrix change, an
// explicit flush() or end(), or a full budget. A primitive that needs more vertices than the whole
// budget raises an ArgumentError before anything changes. An error leaves the open
// batch and its queued vertices as they were.
//
// Coordinates are world units, y up; the projection at construction maps the window's size at that
// moment. The renderer sets no blending or depth state. Nothing allocates per primitive. Main
// thread only, with the GL context current; the destructor makes no GL call (call dispose()).

#include "graphics/Color.hpp"
#include "math/Matrix4.hpp"
#include "math/Vector2.hpp"
#include "utils/Disposable.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zid
{

class ImmediateModeRenderer;

class ShapeRenderer : public Disposable
{
public:
    // The batch types, each drawn with one GL primitive (glType).
    enum class ShapeType : int32_t
    {
        Point,
        Line,
        Filled,
    };

    // The vertex budget of one batch.
    static constexpr int32_t MAX_VERTICES = 5000;

    // Builds the immediate-mode renderer (positions and packed colours, its own shader; a shader
    // that does not compile raises ZidRuntimeException "Error compiling shader: " + log) and an
    // orthographic projection over the window size that Zid::graphics reports now (the identity
    // when no graphics is set).
    ShapeRenderer();
    // Draws through the given sink, which the shape renderer then owns; the projection as above.
    explicit ShapeRenderer(std::unique_ptr<ImmediateModeRenderer> renderer);
    ~ShapeRenderer() override;
    ShapeRenderer(const ShapeRenderer&) = delete;
    ShapeRenderer& operator=(const ShapeRenderer&) = delete;

    // Copies the components; read by each primitive as it is drawn.
    void setColor(const Color& color_) noexcept { color.set(color_); }
    void setColor(float r, float g, float b, float a) noexcept { color.set(r, g, b, a); }
    const Color& getColor() const noexcept { return color; }

    // Copy the values; the change reaches the sink at the next begin, flush, type switch or
    // primitive.
    void setProjectionMatrix(const Matrix4& matrix) noexcept;
    void setTransformMatrix(const Matrix4& matrix) noexcept;
    const Matrix4& getProjectionMatrix() const noexcept { return projectionMatrix; }
    // The renderer's own transform; callers copy it before changing it.
    const Matrix4& getTransformMatrix() const noexcept { return transformMatrix; }

    void setAutoShapeType(bool flag) noexcept { autoShapeType = flag; }
    bool getAutoShapeType() const noexcept { return autoShapeType; }

    // A Line batch. Throws StateError "autoShapeType must be true to use this method."
    // when autoShapeType is off.
    void begin();
    // Throws StateError "Call end() before beginning a new shape batch." while a batch
    // is open.
    void begin(ShapeType type);
    // Nothing when that type is open; else end() and begin(type). Throws StateError
    // "begin must be called first." with no open batch and "autoShapeType must be enabled." when
    // autoShapeType is off.
    void set(ShapeType type);
    // Draws what is queued and closes the batch; nothing when no batch is open.
    void end();
    // Draws what is queued and reopens the same type; nothing when no batch is open.
    void flush();
    bool isDrawing() const noexcept { return hasShapeType; }
    // The open batch's type; Line when none is open (see isDrawing).
    ShapeType getCurrentType() const noexcept { return shapeType; }

    // A line with a colour at each end; drawn 0.75 wide as a thick line in a Filled batch.
    void line(float x, float y, float x2, float y2, const Color& color1, const Color& color2);
    void line(float x, float y, float z, float x2, float y2, float z2, const Color& color1,
              const Color& color2);
    // An axis-aligned rectangle in the current colour: its outline or two triangles.
    void rect(float x, float y, float width, float height);
    // Scaled by (scaleX, scaleY) and rotated by degrees (counter-clockwise) about
    // (x + originX, y + originY), in the current colour.
    void rect(float x, float y, float originX, float originY, float width, float height, float scaleX,
              float scaleY, float degrees);
    // As above, col1 at the first corner up to col4 at the fourth.
    void rect(float x, float y, float originX, float originY, float width, float height, float scaleX,
              float scaleY, float degrees, const Color& col1, const Color& col2, const Color& col3,
              const Color& col4);
    // A line of the given width as a quadrilateral, a colour at each end.
    void rectLine(float x1, float y1, float x2, float y2, float width, const Color& color1,
                  const Color& color2);
    // 6 x cbrt(radius) segments, at least 1.
    void circle(float x, float y, float radius);
    // Throws ArgumentError "segments must be > 0." for segments of 0 or less.
    void circle(float x, float y, float radius, int32_t segments);

    // The segment count circle(x, y, radius) uses.
    static int32_t segmentsFor(float radius) noexcept;

    ImmediateModeRenderer& getRenderer() noexcept { return *renderer; }

    // Idempotent: disposes the sink (its shader program and mesh).
    void dispose() override;

protected:
    // The type check run by every primitive before it writes a vertex: `other` is used only when
    // hasOther is set.
    void check(ShapeType preferred, bool hasOther, ShapeType other, int64_t vertices);

private:
    void initProjection();
    void typeError(ShapeType preferred, bool hasOther, ShapeType other) const;

    std::unique_ptr<ImmediateModeRenderer> renderer;
    bool matrixDirty = false;
    Matrix4 projectionMatrix;
    Matrix4 transformMatrix;
    Matrix4 combinedMatrix;
    Vector2 tmp;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // The open batch's type, meaningful while hasShapeType is set.
    ShapeType shapeType = ShapeType::Line;
    bool hasShapeType = false;
    bool autoShapeType = false;
    float defaultRectLineWidth = 0.75f;
    bool disposed = false;
};

// GL_POINTS, GL_LINES or GL_TRIANGLES.
constexpr int32_t glType(ShapeRenderer::ShapeType type) noexcept
{
    return type == ShapeRenderer::ShapeType::Point ? 0 : type == ShapeRenderer::ShapeType::Line ? 1 : 4;
}
// "Point", "Line" or "Filled" (the word used in messages); "unknown" outside the members.
std::u16string_view toString(ShapeRenderer::ShapeType type) noexcept;

} // namespace zid
