#include "creature.h"

#include <cmath>

namespace {

// The body's geometry, all derived from pi taken as 3.1415926535.
constexpr double wheel_base = 6.3661977238577725;   // 20 / pi, the distance between the wheels
constexpr double half_base = 3.1830988619288862;    // 10 / pi, from the centre to either wheel
constexpr double full_turn = 6.283185307;           // 2 pi

// Rounds to single precision through memory, so that no optimiser can keep the double it came from
// (g++ 12's vectoriser on x86-64 once folded such a round trip away in the move below).
float rounded(double v)
{
    volatile float stored = static_cast<float>(v);
    return stored;
}

// Brings a heading into [0, full_turn), rounding to single precision after every correction.
float normalised(float angle)
{
    while (angle >= full_turn) angle = static_cast<float>(angle - full_turn);
    while (angle < 0) angle = static_cast<float>(angle + full_turn);
    return angle;
}

}  // namespace

CCreature::CCreature(MyBitString genome, float x_, float y_, float direction_, const CSettings &settings)
    : CBrain(genome, settings.inhibitory), energy(settings.start_energy), step_cost(settings.step_cost),
      food_energy(settings.food_energy), crash_cost(settings.crash_cost), x(x_), y(y_), direction(direction_)
{
}

void CCreature::set_direction(float d) { direction = normalised(d); }

void CCreature::move(float *senses)
{
    // Perceive and think: the brain turns the senses into two wheel values.
    float wheel_values[2];
    load_sensors(senses);
    compute();
    get_wheels(wheel_values);

    // Each wheel rolls twice its value; the difference turns the body.
    const float s0 = rounded(static_cast<double>(wheel_values[0]) + wheel_values[0]);
    const float s1 = rounded(static_cast<double>(wheel_values[1]) + wheel_values[1]);
    const float turn = rounded((static_cast<double>(s1) - s0) / wheel_base);

    // Displacement in the body's frame: straight ahead, or along an arc around the turning point.
    float forward = s0;
    float side = 0.0f;
    if (turn != 0.0f) {
        const float r = rounded(s0 / static_cast<double>(turn) + half_base);
        forward = rounded(r * std::sin(static_cast<double>(turn)));
        side = rounded(r * std::cos(static_cast<double>(turn)) - r);
    }

    // Into the world with the heading before the step: forward is (-sin, cos), side is (cos, sin).
    const double c = std::cos(static_cast<double>(direction));
    const double s = std::sin(static_cast<double>(direction));
    y = rounded(y + (forward * c + side * s));
    x = rounded(x + (side * c - forward * s));

    direction = normalised(rounded(static_cast<double>(direction) + turn));
}
