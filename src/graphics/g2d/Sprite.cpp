/*
 * Keeps a textured quad as 20 ready-made floats and hands them to a Batch. Colour and
 * texture-coordinate changes write their slots at once, whereas corner positions follow the dirty
 * flag: origin, rotation and scale setters raise it, while position and size setters write the
 * corners themselves if the flag is down and no rotation or scale is set. getVertices() resolves a
 * raised flag, and draw() goes through it, so code that reads the position slots directly must
 * check the flag first.
 */
#include "graphics/g2d/Sprite.hpp"

#include "graphics/g2d/Batch.hpp"
#include "math/MathUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zid
{

Sprite::Sprite() noexcept
{
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

Sprite::Sprite(const TextureRegion& region)
{
    TextureRegion::setRegion(region);
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Size comes before origin because the origin is read from width and height: a 64 x 32 region
    // gets the origin (32, 16).
    setSize(static_cast<float>(region.getRegionWidth()), static_cast<float>(region.getRegionHeight()));
    setOrigin(width / 2.0f, height / 2.0f);
}

Sprite::Sprite(const Sprite& sprite) : TextureRegion()
{
    set(&sprite);
}

Sprite& Sprite::operator=(const Sprite& sprite)
{
    set(&sprite);
    return *this;
}

void Sprite::set(const Sprite* sprite)
{
    if (sprite == nullptr)
    {
        throw ArgumentError(u"sprite cannot be null.");
    }
    // std::copy must not be given a destination inside its own source range, so a self-assignment
    // stops here.
    if (sprite == this)
    {
        return;
    }
    // Taken over even when the positions are stale; the dirty flag copied at the end tells
    // getVertices() to recompute them from the copied fields.
    std::copy(std::begin(sprite->vertices), std::end(sprite->vertices), std::begin(vertices));
    texture = sprite->texture;
    // Assigned directly, not through setRegion(), which would rewrite the texture slots just
    // copied and lose a turn made by rotate90().
    u = sprite->u;
    v = sprite->v;
    u2 = sprite->u2;
    v2 = sprite->v2;
    x = sprite->x;
    y = sprite->y;
    width = sprite->width;
    height = sprite->height;
    regionWidth = sprite->regionWidth;
    regionHeight = sprite->regionHeight;
    originX = sprite->originX;
    originY = sprite->originY;
    rotation = sprite->rotation;
    scaleX = sprite->scaleX;
    scaleY = sprite->scaleY;
    color.set(sprite->color);
    packedColor = sprite->packedColor;
    dirty = sprite->dirty;
}

void Sprite::setBounds(float x_, float y_, float width_, float height_)
{
    x = x_;
    y = y_;
    width = width_;
    height = height_;
    updatePositions();
}

void Sprite::setSize(float width_, float height_)
{
    width = width_;
    height = height_;
    updatePositions();
}

void Sprite::setPosition(float x_, float y_)
{
    x = x_;
    y = y_;
    updatePositions();
}

void Sprite::updatePositions() noexcept
{
    if (dirty)
    {
        return;
    }
    if (rotation != 0.0f || scaleX != 1.0f || scaleY != 1.0f)
    {
        dirty = true;
        return;
    }
    // Without rotation or scale the origin has no effect. Position (10, 20) and size 30 x 40 give
    // x2 = 40 and y2 = 60.
    const float x2 = x + width;
    const float y2 = y + height;
    vertices[Batch::X1] = x;
    vertices[Batch::Y1] = y;
    vertices[Batch::X2] = x;
    vertices[Batch::Y2] = y2;
    vertices[Batch::X3] = x2;
    vertices[Batch::Y3] = y2;
    vertices[Batch::X4] = x2;
    vertices[Batch::Y4] = y;
}

void Sprite::setColor(const Color& tint)
{
    color.set(tint);
    // The vertex colour is packed from clamped components, so an out-of-range channel cannot
    // carry into its neighbour's byte; `color` keeps the values as given.
    packedColor = Color(tint.r, tint.g, tint.b, tint.a).toFloatBits();
    writePackedColor();
}

void Sprite::setColor(float r, float g, float b, float a)
{
    color.set(r, g, b, a);
    packedColor = color.toFloatBits();
    writePackedColor();
}

void Sprite::setPackedColor(float packed)
{
    // Equal as floats and, for zero, of the same sign: the same bits except for NaN payloads.
    if (packed == packedColor && std::signbit(packed) == std::signbit(packedColor))
    {
        return;
    }
    packedColor = packed;
    Color::abgr8888ToColor(color, packed);
    writePackedColor();
}

void Sprite::writePackedColor() noexcept
{
    vertices[Batch::C1] = packedColor;
    vertices[Batch::C2] = packedColor;
    vertices[Batch::C3] = packedColor;
    vertices[Batch::C4] = packedColor;
}

void Sprite::setOrigin(float originX_, float originY_)
{
    originX = originX_;
    originY = originY_;
    dirty = true;
}

void Sprite::setRotation(float degrees)
{
    rotation = degrees;
    dirty = true;
}

void Sprite::setScale(float scaleX_, float scaleY_)
{
    scaleX = scaleX_;
    scaleY = scaleY_;
    // Needed for a return to scale 1 too, since the slots may still hold scaled corners.
    dirty = true;
}

// Works on the current slots, so turns add up and four in one direction restore the start. The
// region's own u, v, u2 and v2 stay as they are, and a later setRegion() puts back the unturned
// layout.
void Sprite::rotate90(bool clockwise)
{
    if (clockwise)
    {
        // Each corner takes the pair of the corner before it counter-clockwise.
        float temp = vertices[Batch::V1];
        vertices[Batch::V1] = vertices[Batch::V4];
        vertices[Batch::V4] = vertices[Batch::V3];
        vertices[Batch::V3] = vertices[Batch::V2];
        vertices[Batch::V2] = temp;

        temp = vertices[Batch::U1];
        vertices[Batch::U1] = vertices[Batch::U4];
        vertices[Batch::U4] = vertices[Batch::U3];
        vertices[Batch::U3] = vertices[Batch::U2];
        vertices[Batch::U2] = temp;
    }
    else
    {
        float temp = vertices[Batch::V1];
        vertices[Batch::V1] = vertices[Batch::V2];
        vertices[Batch::V2] = vertices[Batch::V3];
        vertices[Batch::V3] = vertices[Batch::V4];
        vertices[Batch::V4] = temp;

        temp = vertices[Batch::U1];
        vertices[Batch::U1] = vertices[Batch::U2];
        vertices[Batch::U2] = vertices[Batch::U3];
        vertices[Batch::U3] = vertices[Batch::U4];
        vertices[Batch::U4] = temp;
    }
}

std::span<float, Sprite::SPRITE_SIZE> Sprite::getVertices()
{
    if (dirty)
    {
        dirty = false;
        float localX = -originX;
        float localY = -originY;
        float localX2 = localX + width;
        float localY2 = localY + height;
        // Taken before scaling, while localX is still -originX, so this is x + originX. With x =
        // 100, originX = 16, width = 32 and scaleX = 2, the pivot is 116, the local edges -16 and
        // 16 become -32 and 32, and the world edges are 84 and 148.
        const float worldOriginX = x - localX;
        const float worldOriginY = y - localY;
        if (scaleX != 1.0f || scaleY != 1.0f)
        {
            localX *= scaleX;
            localY *= scaleY;
            localX2 *= scaleX;
            localY2 *= scaleY;
        }
        if (rotation != 0.0f)
        {
            const float cos = MathUtils::cosDeg(rotation);
            const float sin = MathUtils::sinDeg(rotation);
            const float localXCos = localX * cos;
            const float localXSin = localX * sin;
            const float localYCos = localY * cos;
            const float localYSin = localY * sin;
            const float localX2Cos = localX2 * cos;
            const float localX2Sin = localX2 * sin;
            const float localY2Cos = localY2 * cos;
            const float localY2Sin = localY2 * sin;

            // Each corner is (x cos - y sin, x sin + y cos) plus the pivot. At 90 degrees the
            // local bottom-left (-16, -16) goes to (16, -16), a counter-clockwise turn.
            const float x1 = localXCos - localYSin + worldOriginX;
            const float y1 = localYCos + localXSin + worldOriginY;
            const float x2 = localXCos - localY2Sin + worldOriginX;
            const float y2 = localY2Cos + localXSin + worldOriginY;
            const float x3 = localX2Cos - localY2Sin + worldOriginX;
            const float y3 = localY2Cos + localX2Sin + worldOriginY;
            // The fourth corner completes the parallelogram.
            const float x4 = x1 + (x3 - x2);
            const float y4 = y3 - (y2 - y1);

            vertices[Batch::X1] = x1;
            vertices[Batch::Y1] = y1;
            vertices[Batch::X2] = x2;
            vertices[Batch::Y2] = y2;
            vertices[Batch::X3] = x3;
            vertices[Batch::Y3] = y3;
            vertices[Batch::X4] = x4;
            vertices[Batch::Y4] = y4;
        }
        else
        {
            const float x1 = localX + worldOriginX;
            const float y1 = localY + worldOriginY;
            const float x2 = localX2 + worldOriginX;
            const float y2 = localY2 + worldOriginY;

            vertices[Batch::X1] = x1;
            vertices[Batch::Y1] = y1;
            vertices[Batch::X2] = x1;
            vertices[Batch::Y2] = y2;
            vertices[Batch::X3] = x2;
            vertices[Batch::Y3] = y2;
            vertices[Batch::X4] = x2;
            vertices[Batch::Y4] = y1;
        }
    }
    // A view of the sprite's own array, not a copy: writes through it change the sprite, and
    // positions written so are lost at the next recompute.
    return std::span<float, SPRITE_SIZE>(vertices);
}

void Sprite::draw(Batch& batch)
{
    if (texture == nullptr)
    {
        throw StateError(u"Sprite has no texture.");
    }
    const std::span<float, SPRITE_SIZE> quad = getVertices();
    // The colour slots carry the sprite's own tint; SpriteBatch copies these floats as they are
    // and does not apply its own colour.
    batch.draw(*texture, quad, 0, SPRITE_SIZE);
}

void Sprite::setRegion(float u_, float v_, float u2_, float v2_)
{
    TextureRegion::setRegion(u_, v_, u2_, v2_);
    vertices[Batch::U1] = u_;
    // The bottom corners take v2 and the top ones v, because v grows downwards in the image while
    // y grows upwards. This also discards any rotate90() turn; positions are not involved, so
    // dirty stays untouched.
    vertices[Batch::V1] = v2_;
    vertices[Batch::U2] = u_;
    vertices[Batch::V2] = v_;
    vertices[Batch::U3] = u2_;
    vertices[Batch::V3] = v_;
    vertices[Batch::U4] = u2_;
    vertices[Batch::V4] = v2_;
}

} // namespace zid
