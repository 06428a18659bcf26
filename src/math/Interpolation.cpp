/*
 * Defines the easing curves as stateless or constant objects and binds the public Interpolation
 * references to them; fade and smoother share one object.
 */
#include "math/Interpolation.hpp"

#include "math/MathUtils.hpp"

#include <cmath>

namespace zid
{

namespace
{

class Linear final : public Interpolation
{
public:
    using Interpolation::apply;
    float apply(float a) const override { return a; }
};

class Smoother final : public Interpolation
{
public:
    using Interpolation::apply;
    // The slope is zero at both ends; a = 0.5 gives 0.125 * (0.5 * -12 + 10) = 0.5.
    float apply(float a) const override { return a * a * a * (a * (a * 6.0f - 15.0f) + 10.0f); }
};

class SineOut final : public Interpolation
{
public:
    using Interpolation::apply;
    float apply(float a) const override { return MathUtils::sin(a * MathUtils::HALF_PI); }
};

// Constant initialisation makes the curves usable from other files' static initialisers.
constinit const Linear linearCurve;
constinit const Smoother smootherCurve;
constinit const SineOut sineOutCurve;
constinit const Interpolation::PowOut pow3OutCurve(3);

} // namespace

float Interpolation::Pow::apply(float a) const
{
    return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(power)));
}

float Interpolation::PowOut::apply(float a) const
{
    const auto p = static_cast<float>(std::pow(static_cast<double>(a - 1.0f), static_cast<double>(power)));
    // An even power loses the sign of a - 1, so it is put back here. At a = 0.5, power 3 gives
    // -0.125 + 1 = 0.875 and power 2 gives -0.25 + 1 = 0.75.
    return p * (power % 2 == 0 ? -1.0f : 1.0f) + 1.0f;
}

constinit const Interpolation& Interpolation::linear = linearCurve;
constinit const Interpolation& Interpolation::smoother = smootherCurve;
constinit const Interpolation& Interpolation::fade = smootherCurve;
constinit const Interpolation& Interpolation::sineOut = sineOutCurve;
constinit const Interpolation& Interpolation::pow3Out = pow3OutCurve;

} // namespace zid
