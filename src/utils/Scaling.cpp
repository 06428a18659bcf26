/*
 * Computes the size a source takes in a target, with one stateless class per rule and one constant
 * object of each class. Callers go through the public references at the end, which hide the
 * concrete classes; the virtual apply then works out a size and stores it in the shared temp. The
 * returned reference points at temp itself, so keeping a result past the next apply needs a copy.
 */
#include "utils/Scaling.hpp"

namespace zid
{

namespace
{

// In fit and fill, equal ratios and ratios that are not numbers (zero sizes) take the height
// quotient.
class Fit final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float sourceHeight, float targetWidth,
                   float targetHeight) const override
    {
        const float targetRatio = targetHeight / targetWidth;
        const float sourceRatio = sourceHeight / sourceWidth;
        // A target relatively taller than the source is limited by its width. For 200x100 into
        // 100x100 the ratios are 1 and 0.5, the scale is 100/200 = 0.5 and the result 100x50.
        const float scale =
            targetRatio > sourceRatio ? targetWidth / sourceWidth : targetHeight / sourceHeight;
        return temp.set(sourceWidth * scale, sourceHeight * scale);
    }
};

class Contain final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float sourceHeight, float targetWidth,
                   float targetHeight) const override
    {
        const float targetRatio = targetHeight / targetWidth;
        const float sourceRatio = sourceHeight / sourceWidth;
        float scale = targetRatio > sourceRatio ? targetWidth / sourceWidth : targetHeight / sourceHeight;
        // The cap stops enlargement: 50x50 into 100x200 gives scale 2, cut to 1, so the result
        // stays 50x50. A 0x0 source in a positive target gets an infinite scale, which the cap
        // also turns into 1, giving 0x0.
        if (scale > 1)
        {
            scale = 1;
        }
        return temp.set(sourceWidth * scale, sourceHeight * scale);
    }
};

class Fill final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float sourceHeight, float targetWidth,
                   float targetHeight) const override
    {
        const float targetRatio = targetHeight / targetWidth;
        const float sourceRatio = sourceHeight / sourceWidth;
        // The comparison is the reverse of the one in Fit, so the larger of the two quotients
        // wins. For 200x100 into 100x100 it takes 100/100 = 1 and keeps 200x100, overflowing the
        // width by 100.
        const float scale =
            targetRatio < sourceRatio ? targetWidth / sourceWidth : targetHeight / sourceHeight;
        return temp.set(sourceWidth * scale, sourceHeight * scale);
    }
};

class FillX final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float sourceHeight, float targetWidth, float) const override
    {
        // The target height plays no part: 200x100 into a width of 100 gives 100x50, however tall
        // the target is.
        const float scale = targetWidth / sourceWidth;
        return temp.set(sourceWidth * scale, sourceHeight * scale);
    }
};

class FillY final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float sourceHeight, float, float targetHeight) const override
    {
        const float scale = targetHeight / sourceHeight;
        return temp.set(sourceWidth * scale, sourceHeight * scale);
    }
};

class Stretch final : public Scaling
{
public:
    Vector2& apply(float, float, float targetWidth, float targetHeight) const override
    {
        return temp.set(targetWidth, targetHeight);
    }
};

class StretchX final : public Scaling
{
public:
    Vector2& apply(float, float sourceHeight, float targetWidth, float) const override
    {
        return temp.set(targetWidth, sourceHeight);
    }
};

class StretchY final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float, float, float targetHeight) const override
    {
        return temp.set(sourceWidth, targetHeight);
    }
};

class None final : public Scaling
{
public:
    Vector2& apply(float sourceWidth, float sourceHeight, float, float) const override
    {
        return temp.set(sourceWidth, sourceHeight);
    }
};

// Constant-initialised, so the references below are usable during any static initialisation.
constinit const Fit fitRule;
constinit const Contain containRule;
constinit const Fill fillRule;
constinit const FillX fillXRule;
constinit const FillY fillYRule;
constinit const Stretch stretchRule;
constinit const StretchX stretchXRule;
constinit const StretchY stretchYRule;
constinit const None noneRule;

} // namespace

// One vector for the whole program, ready before dynamic initialisation starts, so an apply called
// from another static initialiser has a finished object to write into.
constinit Vector2 Scaling::temp;

const Scaling& Scaling::fit = fitRule;
const Scaling& Scaling::contain = containRule;
const Scaling& Scaling::fill = fillRule;
const Scaling& Scaling::fillX = fillXRule;
const Scaling& Scaling::fillY = fillYRule;
const Scaling& Scaling::stretch = stretchRule;
const Scaling& Scaling::stretchX = stretchXRule;
const Scaling& Scaling::stretchY = stretchYRule;
const Scaling& Scaling::none = noneRule;

} // namespace zid
