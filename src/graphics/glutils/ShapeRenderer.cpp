/*
 * Draws lines, rectangles and circles as coloured vertices handed to an ImmediateModeRenderer, in
 * batches of a single shape type. A batch runs from begin to end. Each shape in between first has
 * check prepare the batch, which may end it and begin another when the type, the matrix or the
 * remaining room calls for it, and then emits its vertices, setting the colour before each one.
 * The matrix setters only store and mark; the combined matrix is rebuilt by the next begin.
 */
#include "graphics/glutils/ShapeRenderer.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/glutils/ImmediateModeRenderer20.hpp"
#include "math/MathUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zid
{
namespace
{

// Channels are clamped to 0..1 so that a component out of range cannot spill into its neighbours.
float pack(const Color& c) noexcept
{
    return Color::toFloatBits(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                              std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

} // namespace

std::u16string_view toString(ShapeRenderer::ShapeType type) noexcept
{
    switch (type)
    {
    case ShapeRenderer::ShapeType::Point:
        return u"Point";
    case ShapeRenderer::ShapeType::Line:
        return u"Line";
    case ShapeRenderer::ShapeType::Filled:
        return u"Filled";
    }
    return u"unknown";
}

ShapeRenderer::ShapeRenderer()
    : ShapeRenderer(std::make_unique<ImmediateModeRenderer20>(MAX_VERTICES, false, true, 0))
{
}

ShapeRenderer::ShapeRenderer(std::unique_ptr<ImmediateModeRenderer> renderer_)
    : renderer(std::move(renderer_))
{
    if (!renderer)
    {
        throw ArgumentError(u"renderer cannot be null.");
    }
    initProjection();
}

// Defined here, where the renderer's type is complete, as the unique_ptr needs that to delete it.
// It does not call dispose(); the owner does.
ShapeRenderer::~ShapeRenderer() = default;

void ShapeRenderer::initProjection()
{
    // Without graphics the projection matrix is left as it was. A size of 640 by 480 gives a view
    // of x 0 to 640 and y 0 to 480; a later resize is not followed, so the caller then sets a new
    // matrix.
    if (Zid::graphics != nullptr)
    {
        projectionMatrix.setToOrtho2D(0.0f, 0.0f, static_cast<float>(Zid::graphics->getWidth()),
                                      static_cast<float>(Zid::graphics->getHeight()));
    }
    matrixDirty = true;
}

void ShapeRenderer::setProjectionMatrix(const Matrix4& matrix) noexcept
{
    projectionMatrix.set(matrix);
    // An open batch is not touched here: the check of the next shape sees the flag, ends the batch
    // under the old matrix and begins one with the new.
    matrixDirty = true;
}

void ShapeRenderer::setTransformMatrix(const Matrix4& matrix) noexcept
{
    transformMatrix.set(matrix);
    matrixDirty = true;
}

void ShapeRenderer::begin()
{
    if (!autoShapeType)
    {
        throw StateError("autoShapeType must be true to use this method.");
    }
    begin(ShapeType::Line);
}

void ShapeRenderer::begin(ShapeType type)
{
    if (hasShapeType)
    {
        throw StateError("Call end() before beginning a new shape batch.");
    }
    shapeType = type;
    hasShapeType = true;
    if (matrixDirty)
    {
        // The product is formed in combinedMatrix, so projectionMatrix and transformMatrix stay as
        // set and either can be replaced alone.
        combinedMatrix.set(projectionMatrix);
        Matrix4::mul(combinedMatrix.val, transformMatrix.val);
        matrixDirty = false;
    }
    renderer->begin(combinedMatrix, glType(type));
}

void ShapeRenderer::set(ShapeType type)
{
    // Asking for the type already open is accepted even without autoShapeType, and costs no new
    // batch.
    if (hasShapeType && shapeType == type)
    {
        return;
    }
    if (!hasShapeType)
    {
        throw StateError("begin must be called first.");
    }
    if (!autoShapeType)
    {
        throw StateError("autoShapeType must be enabled.");
    }
    end();
    begin(type);
}

void ShapeRenderer::end()
{
    renderer->end();
    // shapeType keeps its value after the end, so it is meaningful only while hasShapeType is
    // true.
    hasShapeType = false;
}

void ShapeRenderer::flush()
{
    if (!hasShapeType)
    {
        return;
    }
    const ShapeType type = shapeType;
    end();
    begin(type);
}

void ShapeRenderer::typeError(ShapeType preferred, bool hasOther, ShapeType other) const
{
    std::u16string message = u"Must call begin(ShapeType.";
    message += toString(preferred);
    if (hasOther)
    {
        message += u") or begin(ShapeType.";
        message += toString(other);
    }
    message += u").";
    throw StateError(message);
}

// Makes the open batch ready for a shape of up to `vertices` vertices, or throws. A batch of
// neither accepted type is switched to `preferred`, so callers must read shapeType after this
// call, not before, to choose what they emit.
void ShapeRenderer::check(ShapeType preferred, bool hasOther, ShapeType other, int64_t vertices)
{
    if (!hasShapeType)
    {
        throw StateError("begin must be called first.");
    }
    // Checked before anything is drawn or switched, so the open batch stays as it was.
    const int32_t maxVertices = renderer->getMaxVertices();
    if (vertices > maxVertices)
    {
        throw ArgumentError(u"A primitive of " + fromLatin1(std::to_string(vertices)) +
                            u" vertices does not fit the vertex budget of " +
                            fromLatin1(std::to_string(maxVertices)) + u".");
    }
    if (shapeType != preferred && (!hasOther || shapeType != other))
    {
        if (!autoShapeType)
        {
            typeError(preferred, hasOther, other);
        }
        end();
        begin(preferred);
        // The new batch starts empty and the budget was tested above, so the shape fits; begin has
        // also taken up a changed matrix.
        return;
    }
    if (matrixDirty)
    {
        const ShapeType type = shapeType;
        end();
        begin(type);
        return;
    }
    // The vertices of a shape must not be split over two batches. If the budget is 5000 and 4996
    // are used, a rect asking for 8 finds room for 4 and starts a new batch.
    if (maxVertices - renderer->getNumVertices() < vertices)
    {
        const ShapeType type = shapeType;
        end();
        begin(type);
    }
}

void ShapeRenderer::line(float x, float y, float x2, float y2, const Color& color1, const Color& color2)
{
    line(x, y, 0.0f, x2, y2, 0.0f, color1, color2);
}

void ShapeRenderer::line(float x, float y, float z, float x2, float y2, float z2, const Color& color1,
                         const Color& color2)
{
    // A Filled batch is made of triangles, which two vertices cannot form, so the line becomes a
    // quad of defaultRectLineWidth.
    if (hasShapeType && shapeType == ShapeType::Filled)
    {
        rectLine(x, y, x2, y2, defaultRectLineWidth, color1, color2);
        return;
    }
    check(ShapeType::Line, false, ShapeType::Line, 2);
    renderer->color(pack(color1));
    renderer->vertex(x, y, z);
    renderer->color(pack(color2));
    renderer->vertex(x2, y2, z2);
}

void ShapeRenderer::rect(float x, float y, float width, float height)
{
    // Four edges of 2 vertices need 8 and two triangles need 6, so one reservation of 8 serves
    // both types.
    check(ShapeType::Line, true, ShapeType::Filled, 8);
    const float colorBits = pack(color);
    const float x2 = x + width;
    const float y2 = y + height;
    ImmediateModeRenderer& r = *renderer;
    auto put = [&r, colorBits](float px, float py)
    {
        r.color(colorBits);
        r.vertex(px, py, 0.0f);
    };
    if (shapeType == ShapeType::Line)
    {
        put(x, y);
        put(x2, y);
        put(x2, y);
        put(x2, y2);
        put(x2, y2);
        put(x, y2);
        put(x, y2);
        put(x, y);
    }
    else
    {
        put(x, y);
        put(x2, y);
        put(x2, y2);
        put(x2, y2);
        put(x, y2);
        put(x, y);
    }
}

void ShapeRenderer::rect(float x, float y, float originX, float originY, float width, float height,
                         float scaleX, float scaleY, float degrees)
{
    rect(x, y, originX, originY, width, height, scaleX, scaleY, degrees, color, color, color, color);
}

// Corners are taken relative to the origin point, scaled, rotated and moved back. For x 10, y 20,
// origin 0,0, size 4 by 2, scale 1 and 90 degrees (cosine 0, sine 1) they become (10,20), (10,24),
// (8,24) and (8,20).
void ShapeRenderer::rect(float x, float y, float originX, float originY, float width, float height,
                         float scaleX, float scaleY, float degrees, const Color& col1, const Color& col2,
                         const Color& col3, const Color& col4)
{
    check(ShapeType::Line, true, ShapeType::Filled, 8);
    const float cosine = MathUtils::cosDeg(degrees);
    const float sine = MathUtils::sinDeg(degrees);
    float fx = -originX;
    float fy = -originY;
    float fx2 = width - originX;
    float fy2 = height - originY;
    // Scaling comes before the rotation, so it acts along the rectangle's own sides and leaves the
    // origin point fixed.
    if (scaleX != 1.0f || scaleY != 1.0f)
    {
        fx *= scaleX;
        fy *= scaleY;
        fx2 *= scaleX;
        fy2 *= scaleY;
    }
    const float worldOriginX = x + originX;
    const float worldOriginY = y + originY;
    const float x1 = cosine * fx - sine * fy + worldOriginX;
    const float y1 = sine * fx + cosine * fy + worldOriginY;
    const float x2 = cosine * fx2 - sine * fy + worldOriginX;
    const float y2 = sine * fx2 + cosine * fy + worldOriginY;
    const float x3 = cosine * fx2 - sine * fy2 + worldOriginX;
    const float y3 = sine * fx2 + cosine * fy2 + worldOriginY;
    // The fourth corner follows from the other three, because opposite sides of the turned
    // rectangle are equal: corner 1 plus the step from corner 2 to corner 3.
    const float x4 = x1 + (x3 - x2);
    const float y4 = y3 - (y2 - y1);
    ImmediateModeRenderer& r = *renderer;
    auto put = [&r](const Color& c, float px, float py)
    {
        r.color(pack(c));
        r.vertex(px, py, 0.0f);
    };
    if (shapeType == ShapeType::Line)
    {
        put(col1, x1, y1);
        put(col2, x2, y2);
        put(col2, x2, y2);
        put(col3, x3, y3);
        put(col3, x3, y3);
        put(col4, x4, y4);
        put(col4, x4, y4);
        put(col1, x1, y1);
    }
    else
    {
        put(col1, x1, y1);
        put(col2, x2, y2);
        put(col3, x3, y3);
        put(col3, x3, y3);
        put(col4, x4, y4);
        put(col1, x1, y1);
    }
}

void ShapeRenderer::rectLine(float x1, float y1, float x2, float y2, float width, const Color& color1,
                             const Color& color2)
{
    check(ShapeType::Line, true, ShapeType::Filled, 8);
    const float p1 = pack(color1);
    const float p2 = pack(color2);
    // A vector at right angles to the line, brought to length 1 and then scaled to half the width.
    // From (0,0) to (10,0) with width 4 it is (0,-1), the offset is (0,-2), and the corners are
    // (0,-2), (0,2), (10,-2) and (10,2).
    const Vector2& t = tmp.set(y2 - y1, x1 - x2).nor();
    const float half = width * 0.5f;
    const float tx = t.x * half;
    const float ty = t.y * half;
    ImmediateModeRenderer& r = *renderer;
    auto put = [&r](float colorBits, float px, float py)
    {
        r.color(colorBits);
        r.vertex(px, py, 0.0f);
    };
    if (shapeType == ShapeType::Line)
    {
        // Pairs in order: the edge across the start, the edge across the end, then the two long
        // sides.
        put(p1, x1 + tx, y1 + ty);
        put(p1, x1 - tx, y1 - ty);
        put(p2, x2 + tx, y2 + ty);
        put(p2, x2 - tx, y2 - ty);
        put(p2, x2 + tx, y2 + ty);
        put(p1, x1 + tx, y1 + ty);
        put(p2, x2 - tx, y2 - ty);
        put(p1, x1 - tx, y1 - ty);
    }
    else
    {
        put(p1, x1 + tx, y1 + ty);
        put(p1, x1 - tx, y1 - ty);
        put(p2, x2 + tx, y2 + ty);
        put(p2, x2 - tx, y2 - ty);
        put(p2, x2 + tx, y2 + ty);
        put(p1, x1 - tx, y1 - ty);
    }
}

// The count grows with the cube root of the radius: 1 gives 6 segments, 8 gives 12, 27 gives 18.
// The lower bound of 1 keeps a radius of 0 from yielding 0, which circle refuses.
int32_t ShapeRenderer::segmentsFor(float radius) noexcept
{
    const float root = static_cast<float>(std::cbrt(static_cast<double>(radius)));
    return std::max(1, toInt(6.0f * root));
}

void ShapeRenderer::circle(float x, float y, float radius)
{
    circle(x, y, radius, segmentsFor(radius));
}

void ShapeRenderer::circle(float x, float y, float radius, int32_t segments)
{
    if (segments <= 0)
    {
        throw ArgumentError("segments must be > 0.");
    }
    const float colorBits = pack(color);
    // Sine and cosine are computed once; each further point comes from rotating the offset (cx,
    // cy) by this same angle, starting at (radius, 0).
    const float angle = 6.2831855f / static_cast<float>(segments);
    const float cosine = MathUtils::cos(angle);
    const float sine = MathUtils::sin(angle);
    float cx = radius;
    float cy = 0.0f;
    const int64_t count = segments;
    const bool outline = hasShapeType && shapeType == ShapeType::Line;
    // For 6 segments an outline emits 14 vertices and a filled circle 18 of the 21 reserved. The
    // count is 64 bits wide because 3 * segments can exceed an int32_t; check then rejects it
    // against the budget.
    check(ShapeType::Line, true, ShapeType::Filled, outline ? 2 * count + 2 : 3 * count + 3);
    ImmediateModeRenderer& r = *renderer;
    auto put = [&r, colorBits](float px, float py)
    {
        r.color(colorBits);
        r.vertex(px, py, 0.0f);
    };
    auto step = [&cx, &cy, cosine, sine]()
    {
        // The new cy needs the old cx, which the next line overwrites.
        const float previous = cx;
        cx = cosine * cx - sine * cy;
        cy = sine * previous + cosine * cy;
    };
    // After the check the open type is Line or Filled; a Point batch switched by autoShapeType
    // became a Line batch, which fits in the larger reservation made for it.
    if (shapeType == ShapeType::Line)
    {
        for (int32_t i = 0; i < segments; ++i)
        {
            put(x + cx, y + cy);
            step();
            put(x + cx, y + cy);
        }
        // The repeated rotation gathers rounding errors, so a last short line joins the point
        // reached to the exact start.
        put(x + cx, y + cy);
        put(x + radius, y);
    }
    else
    {
        for (int32_t i = 1; i < segments; ++i)
        {
            put(x, y);
            put(x + cx, y + cy);
            step();
            put(x + cx, y + cy);
        }
        // The last triangle ends at the exact start point instead of a rotated one, so rounding
        // leaves no gap.
        put(x, y);
        put(x + cx, y + cy);
        put(x + radius, y);
    }
}

// Later calls return at once, so the renderer is disposed a single time; the object itself lives
// until the destructor.
void ShapeRenderer::dispose()
{
    if (disposed)
    {
        return;
    }
    disposed = true;
    renderer->dispose();
}

} // namespace zid
