#pragma once

// Clips drawing to nested rectangles of the window. Each pushed rectangle is intersected with the
// one below it; the first push switches the GL scissor test on and the last pop switches it off.
// Rectangles are in logical window pixels, origin bottom-left, with integral values; the stack
// holds the callers' own rectangle objects until they are popped.
//
// Invariant: each entry lies inside the one below it and is at least 1 x 1; the scissor test is on
// exactly while the stack is not empty and the GL scissor box equals the top entry. Every push
// that returned true is matched by exactly one pop within the frame. Class-wide state, main thread
// only.

#include "math/Vector3.hpp"
#include "utils/Array.hpp"

namespace zid
{

class Camera;
class Matrix4;
class Rectangle;

class ScissorStack
{
public:
    ScissorStack() = delete;

    // Normalises the rectangle (in place), intersects it with the top and pushes it when at least
    // 1 x 1 remains, making it the GL scissor box. False, with neither the stack nor GL changed,
    // when nothing remains. The caller must not reuse the rectangle until it is popped.
    static bool pushScissors(Rectangle* scissor);
    // Removes and returns the top; GL follows the new top. Throws StateError
    // "Array is empty." on an empty stack.
    static Rectangle* popScissors();
    // The top rectangle, or none.
    static Rectangle* peekScissors();
    // Writes into `scissor` the window rectangle between the two projected corners of `area`, a
    // rectangle in the coordinates of whatever is drawn with `batchTransform`.
    static void calculateScissors(const Camera& camera, float viewportX, float viewportY, float viewportWidth,
                                  float viewportHeight, const Matrix4& batchTransform, const Rectangle& area,
                                  Rectangle& scissor);

private:
    // Rounds to integers (halves up) and turns negative sizes around.
    static void fix(Rectangle& rect);
    static Array<Rectangle*>& scissors();
    static Vector3 tmp;
};

} // namespace zid
