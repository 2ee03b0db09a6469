#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "float_pow.h"

namespace {

float plain_pow(float v, double e) { return static_cast<float>(std::pow(static_cast<double>(v), e)); }

// Every power growth raises to: a hairiness k / 10 rounded to float, k = 1 .. 127.
std::vector<double> hairiness_values()
{
    std::vector<double> h;
    for (int k = 1; k <= 127; ++k) h.push_back(static_cast<float>(k / 10.0));
    return h;
}

bool same(float a, float b) { return a == b ? std::signbit(a) == std::signbit(b) : std::isnan(a) && std::isnan(b); }

}  // namespace

// For every hairiness, floats spread evenly over the concentration differences growth meets and
// over every binade from the smallest normal float up: float_pow is pow's float each time, and the
// estimate settles nearly all of them itself.
TEST(Float_Pow, EqualsPowForEveryHairiness)
{
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<float> difference(0.0f, 22.0f);
    std::uniform_int_distribution<int> binade(-126, 20);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
    long settled = 0, in_range = 0;
    for (const double h : hairiness_values()) {
        for (int n = 0; n < 40000; ++n) {
            const float v = n % 2 == 0 ? difference(gen)
                                       : std::ldexp(1.0f + static_cast<float>(mantissa(gen)) * 0x1p-23f, binade(gen));
            const float expected = plain_pow(v, h);
            ASSERT_TRUE(same(float_pow(v, h), expected)) << std::hexfloat << v << " ^ " << h;
            float estimate;
            if (n % 2 == 0 && v > 1e-6f) {
                ++in_range;
                settled += estimate_float_pow(v, h, estimate);
            }
        }
    }
    EXPECT_GT(settled, in_range * 995 / 1000);
}

// Powers that land exactly halfway between two floats, and many that land a quarter of the way:
// squares of odd 13-bit numbers and cubes of odd 9-bit ones. Only pow can settle a tie; the
// estimate must hand every one of them over rather than round it itself.
TEST(Float_Pow, HandsTiesToPow)
{
    int ties = 0, declined = 0;
    const auto check = [&](float v, double h, bool is_tie) {
        ASSERT_TRUE(same(float_pow(v, h), plain_pow(v, h))) << std::hexfloat << v << " ^ " << h;
        float estimate;
        if (!is_tie) return;
        ++ties;
        declined += !estimate_float_pow(v, h, estimate);
    };
    // An odd whole number lies halfway between two floats when it needs exactly 25 bits.
    const auto is_tie = [](double odd) { return odd >= 0x1p24 && odd < 0x1p25; };
    for (int scale = -20; scale <= 4; scale += 6) {
        for (int m = 4097; m < 8192; m += 2) {
            const double square = static_cast<double>(m) * m;
            check(std::ldexp(static_cast<float>(m), scale), 2.0, is_tie(square));
        }
        for (int m = 257; m < 512; m += 2) {
            const double cube = static_cast<double>(m) * m * m;
            check(std::ldexp(static_cast<float>(m), scale), 3.0, is_tie(cube));
        }
    }
    EXPECT_GT(ties, 4000);
    EXPECT_EQ(declined, ties);
}

TEST(Float_Pow, OutsideTheEstimateGoesToPow)
{
    // Zero, subnormals, infinity, NaN, negative values, and powers beyond the float range.
    const float values[] = {0.0f, -0.0f, 1e-40f, 1e-45f, INFINITY, NAN, -2.5f, 3e38f, 1e-30f, 1.0f};
    for (const float v : values)
        for (const double h : {0.1, 0.6000000238418579, 3.0, 12.699999809265137, -1.0})
            EXPECT_TRUE(same(float_pow(v, h), plain_pow(v, h))) << v << " ^ " << h;
}
