#pragma once

#include <cstdint>

namespace zid
{

// Alignment as a set of bits: one optional horizontal bit (left or right; neither means centred
// horizontally) and one optional vertical bit (top or bottom; neither means centred vertically).
// `center` alone means centred on both axes. Values are plain ints so they combine with `|` and are
// stored as `int32_t` fields by actors, layouts and text.
class Align
{
public:
    Align() = delete;

    static constexpr int32_t center = 1 << 0;
    static constexpr int32_t top = 1 << 1;
    static constexpr int32_t bottom = 1 << 2;
    static constexpr int32_t left = 1 << 3;
    static constexpr int32_t right = 1 << 4;

    static constexpr int32_t topLeft = top | left;
    static constexpr int32_t topRight = top | right;
    static constexpr int32_t bottomLeft = bottom | left;
    static constexpr int32_t bottomRight = bottom | right;

    static constexpr bool isLeft(int32_t align) { return (align & left) != 0; }
    static constexpr bool isRight(int32_t align) { return (align & right) != 0; }
    static constexpr bool isTop(int32_t align) { return (align & top) != 0; }
    static constexpr bool isBottom(int32_t align) { return (align & bottom) != 0; }
    static constexpr bool isCenterHorizontal(int32_t align) { return (align & (left | right)) == 0; }
    static constexpr bool isCenterVertical(int32_t align) { return (align & (top | bottom)) == 0; }
};

} // namespace zid
