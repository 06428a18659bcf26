#pragma once

// Easing curves: an Interpolation maps a progress a (normally 0 to 1) to an eased value. Curves
// hold no mutable state, so one object is shared by every user and may be read from any thread.
// No curve clamps its argument; values of a outside 0..1 extrapolate.
//
// The shared curves are constant-initialised objects owned by this module: they are valid before
// any static initialiser runs and live for the whole program. Users hold them by reference or
// pointer and never delete them.

#include <cstdint>

namespace zid
{

class Interpolation
{
public:
    constexpr Interpolation() noexcept = default;
    Interpolation(const Interpolation&) = delete;
    Interpolation& operator=(const Interpolation&) = delete;
    virtual ~Interpolation() = default;

    // The curve's value at a.
    virtual float apply(float a) const = 0;

    // start + (end - start) * apply(a).
    float apply(float start, float end, float a) const { return start + (end - start) * apply(a); }

    class Pow;
    class PowOut;

    // Identity.
    static const Interpolation& linear;
    // The quintic smoother step a^3 (a (6a - 15) + 10).
    static const Interpolation& smoother;
    // The same object as smoother.
    static const Interpolation& fade;
    // Table sine of a * HALF_PI: exactly 0 at 0 and 1 at 1.
    static const Interpolation& sineOut;
    // A PowOut of power 3: (a - 1)^3 + 1.
    static const Interpolation& pow3Out;
};

// A power curve of a whole-number power. This base applies the plain power a^power (computed in
// double, rounded to float); the derived curves change the shape.
class Interpolation::Pow : public Interpolation
{
public:
    constexpr explicit Pow(int32_t power_) noexcept : power(power_) {}

    using Interpolation::apply;
    float apply(float a) const override;

    const int32_t power;
};

// Power ease-out: (-1)^(power + 1) * (a - 1)^power + 1, so 0 at 0 and 1 at 1 for any power >= 1.
class Interpolation::PowOut : public Interpolation::Pow
{
public:
    constexpr explicit PowOut(int32_t power_) noexcept : Pow(power_) {}

    using Interpolation::apply;
    float apply(float a) const override;
};

} // namespace zid
