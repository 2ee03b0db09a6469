#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/development/float_pow.h"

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

// float_pow_each for every hairiness: powers strewn across the bounds of the estimate's ranges
// (2^-160 and 2^-120, where floats become subnormal and then +0, and 2^120), ties, +0, -0 and values
// outside the estimate, in runs of every length from 1 to 7 (a head's values, and every value at
// each place of a run), each equal to pow's float.
TEST(Float_Pow, EachEqualsPowAcrossTheEstimatesRanges)
{
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<double> offset(-1.5, 1.5);
    std::vector<double> exponents = hairiness_values();
    exponents.insert(exponents.end(), {2.0, 3.0, -1.0, -12.7});
    for (const double h : exponents) {
        std::vector<float> values = {0.0f, -0.0f, 1e-40f, INFINITY, NAN, -2.5f, 1.0f,
                                     std::ldexp(4097.0f, -10), std::ldexp(257.0f, -8)};
        for (const double y : {-160.0, -150.0, -126.0, -120.0, 120.0, 128.0})
            for (int k = 0; k < 40; ++k) {
                const auto v = static_cast<float>(std::exp2((y + offset(gen)) / h));
                values.push_back(v);
                values.push_back(std::nextafter(v, 0.0f));
            }
        std::shuffle(values.begin(), values.end(), gen);
        for (int length = 1; length <= 7; ++length)
            for (std::size_t start = 0; start + length <= values.size(); start += length) {
                float each[7];
                std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(start), length, each);
                float_pow_each(each, length, h);
                for (int i = 0; i < length; ++i) {
                    const float v = values[start + static_cast<std::size_t>(i)];
                    ASSERT_TRUE(same(each[i], plain_pow(v, h))) << std::hexfloat << v << " ^ " << h << " in a run of " << length;
                }
            }
    }
}

TEST(Float_Pow, OutsideTheEstimateGoesToPow)
{
    // Zero, subnormals, infinity, NaN, negative values, and powers beyond the float range.
    const float values[] = {0.0f, -0.0f, 1e-40f, 1e-45f, INFINITY, NAN, -2.5f, 3e38f, 1e-30f, 1.0f};
    for (const float v : values)
        for (const double h : {0.1, 0.6000000238418579, 3.0, 12.699999809265137, -1.0})
            EXPECT_TRUE(same(float_pow(v, h), plain_pow(v, h))) << v << " ^ " << h;
}

// The rough powers, lane by lane against the long double power, for every hairiness and a few
// exponents up to the limit: concentration differences, values spread over every binade, and +0.
// Every lane is within the stated error or exactly 0 where the power's float is +0, and every power
// between 2^-119 and 2^119 is covered.
TEST(Float_Pow, RoughPowersStayWithinTheirError)
{
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<float> difference(0.0f, 22.0f);
    std::uniform_int_distribution<int> binade(-126, 127);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
    std::vector<double> exponents = hairiness_values();
    for (const float e : {0.01f, 0.5f, 13.3f, 15.9f, 16.0f}) exponents.push_back(e);
    long covered = 0;
    double worst = 0.0;
    for (const double e : exponents) {
        for (int n = 0; n < 4000; ++n) {
            float values[8];
            for (int i = 0; i < 8; ++i) {
                values[i] = i == 7 && n % 5 == 0 ? 0.0f
                          : (n + i) % 2 == 0
                              ? difference(gen)
                              : std::ldexp(1.0f + static_cast<float>(mantissa(gen)) * 0x1p-23f, binade(gen));
            }
            float out[8];
            const bool answered = rough_pows(values, e, out);
            bool all_in_range = true;
            for (int i = 0; i < 8; ++i) {
                const long double power = std::pow(static_cast<long double>(values[i]), static_cast<long double>(e));
                const bool in_range = values[i] == 0.0f || (power >= 0x1p-119L && power <= 0x1p119L);
                all_in_range = all_in_range && in_range;
                if (!answered) continue;
                if (out[i] == 0.0f && !std::signbit(out[i])) {
                    ASSERT_TRUE(values[i] == 0.0f || power < 0x1p-158L) << std::hexfloat << values[i] << " ^ " << e;
                    continue;
                }
                const double error = static_cast<double>(std::fabs(out[i] / power - 1.0L));
                ASSERT_LE(error, rough_pow_error) << std::hexfloat << values[i] << " ^ " << e;
                worst = std::max(worst, error);
                ++covered;
            }
            if (all_in_range) {
                ASSERT_TRUE(answered) << "exponent " << e << ", set " << n;
            }
        }
    }
    EXPECT_GT(covered, 500000);
    // The stated error is a bound with room to spare, not the error itself.
    EXPECT_LT(worst, rough_pow_error / 2);
}

// What the rough powers do not cover makes the whole answer false: one such lane among good ones,
// and exponents outside (0, 16] or not floats.
TEST(Float_Pow, RoughPowersRefuseWhatTheyDoNotCover)
{
    const float bad_values[] = {-0.0f, -1.5f, 1e-40f, INFINITY, NAN, 1e-12f, 3e30f};
    for (const float bad : bad_values) {
        float values[8] = {0.5f, 1.0f, 2.0f, 0.0f, 3.0f, 0.25f, 7.0f, 0.125f};
        values[5] = bad;
        float out[8];
        // 1e-12 ^ 3.5 is about 2^-139.5, between the powers covered as 0 and those covered closely.
        const double e = bad == 1e-12f ? 3.5 : 12.699999809265137;
        EXPECT_FALSE(rough_pows(values, e, out)) << bad << " ^ " << e;
    }
    const float values[8] = {0.5f, 1.0f, 2.0f, 0.0f, 3.0f, 0.25f, 7.0f, 0.125f};
    float out[8];
    for (const double e : {0.0, -1.0, 16.5, 0.1, static_cast<double>(NAN)}) EXPECT_FALSE(rough_pows(values, e, out)) << e;
    EXPECT_TRUE(rough_pows(values, 12.699999809265137, out));
}

// The rough shares of six values against the long double shares, for every hairiness and a few
// exponents up to the limit, with factors up to 1: differences above a minimum of 0 (several lanes
// 0 at times, all of them now and then), values over every binade, and the lanes' order kept. Each
// weight over the sum is within its error of the share, the weight 0 exactly where its power's
// float is +0 and a normal float elsewhere, the sum a normal float, and the answer is that of the
// rough powers of the same lanes unless all six powers are 0.
TEST(Float_Pow, RoughSharesStayWithinTheirErrorOfTheShares)
{
    using rough_pow_lanes::Floats;
    std::mt19937_64 gen(4242);
    std::uniform_real_distribution<float> difference(0.0f, 22.0f), factor_of(0.14f, 1.0f);
    std::uniform_int_distribution<int> binade(-40, 6), lane(0, 5), kind(0, 9);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
    std::vector<double> exponents = hairiness_values();
    for (const float e : {0.01f, 0.5f, 15.9f, 16.0f}) exponents.push_back(e);
    const double bound = 2 * rough_pow_error + 0x1p-21;
    long answered_count = 0, zero_shares = 0;
    double worst = 0.0;
    for (const double e : exponents) {
        for (int n = 0; n < 3000; ++n) {
            float values[8] = {};
            const int k = kind(gen);
            for (int i = 0; i < 6; ++i)
                values[i] = k == 0 ? 0.0f
                          : k < 5  ? difference(gen)
                                   : std::ldexp(1.0f + static_cast<float>(mantissa(gen)) * 0x1p-23f, binade(gen));
            values[lane(gen)] = 0.0f;
            if (k % 3 == 0) values[lane(gen)] = 0.0f;
            const float factor = n % 7 == 0 ? 1.0f : factor_of(gen);
            const Floats low = {values[0], values[1], values[2], values[3]};
            const Floats high = {values[4], values[5], 0.0f, 0.0f};
            float weights[6], sum_of_powers = 0.0f;
            const bool answered = rough_shares(low, high, static_cast<float>(e), factor, weights, sum_of_powers);

            long double power[6], sum = 0.0L;
            bool any_power = false;
            for (int i = 0; i < 6; ++i) {
                power[i] = std::pow(static_cast<long double>(values[i]), static_cast<long double>(e));
                sum += power[i];
                any_power = any_power || (values[i] != 0.0f && power[i] >= 0x1p-158L);
            }
            float rough[8];
            const bool covered = rough_pows(values, e, rough);
            ASSERT_EQ(answered, covered && any_power) << "exponent " << e << ", set " << n;
            if (!answered) continue;
            ++answered_count;
            ASSERT_TRUE(std::isnormal(sum_of_powers)) << "exponent " << e << ", set " << n;
            for (int i = 0; i < 6; ++i) {
                const long double share = factor * power[i] / sum;
                if (values[i] == 0.0f || power[i] < 0x1p-158L) {
                    ASSERT_TRUE(weights[i] == 0.0f && !std::signbit(weights[i])) << "exponent " << e << ", set " << n;
                    ++zero_shares;
                    continue;
                }
                ASSERT_TRUE(std::isnormal(weights[i])) << "exponent " << e << ", set " << n << ", lane " << i;
                const long double estimate = static_cast<long double>(weights[i]) / sum_of_powers;
                const double error = static_cast<double>(std::fabs(estimate / share - 1.0L));
                ASSERT_LE(error, bound) << std::hexfloat << values[i] << " ^ " << e << ", lane " << i << ", set " << n;
                worst = std::max(worst, error);
            }
        }
    }
    EXPECT_GT(answered_count, 250000);
    EXPECT_GT(zero_shares, 300000);
    EXPECT_LT(worst, bound / 2);
}

// Exponents the rough powers do not take, and lanes they do not cover, leave the shares to the
// exact form.
TEST(Float_Pow, RoughSharesRefuseWhatTheRoughPowersDoNot)
{
    using rough_pow_lanes::Floats;
    const Floats low = {0.5f, 0.0f, 2.0f, 0.25f}, high = {7.0f, 0.125f, 0.0f, 0.0f};
    float weights[6], sum = 0.0f;
    for (const float e : {0.0f, -1.0f, 16.5f, NAN}) EXPECT_FALSE(rough_shares(low, high, e, 0.2f, weights, sum)) << e;
    EXPECT_TRUE(rough_shares(low, high, 12.7f, 0.2f, weights, sum));
    for (const float bad : {-0.0f, -1.5f, 1e-40f, INFINITY, NAN, 3e30f}) {
        Floats with_bad = high;
        with_bad[1] = bad;
        EXPECT_FALSE(rough_shares(low, with_bad, 12.7f, 0.2f, weights, sum)) << bad;
    }
    EXPECT_FALSE(rough_shares(Floats{}, Floats{}, 3.0f, 0.2f, weights, sum));
}

// The rough log2 of every float of the range it takes, four at a time, against the long double
// logarithm.
TEST(Float_Pow, RoughLogOfEveryFloatNearOneStaysWithinItsError)
{
    using rough_pow_lanes::Floats;
    std::vector<float> floats;
    for (float m = 0x1.6a09e8p-1f; m <= 0x1.6a09e6p+0f; m = std::nextafter(m, 2.0f)) floats.push_back(m);
    double worst = 0.0;
    for (std::size_t k = 0; k < floats.size(); k += 4) {
        Floats lanes;
        for (std::size_t i = 0; i < 4; ++i) lanes[i] = floats[std::min(k + i, floats.size() - 1)];
        const Floats logs = rough_pow_lanes::log2_near_one(lanes);
        for (int i = 0; i < 4; ++i) {
            const long double exact = std::log2(static_cast<long double>(lanes[i]));
            const double error = static_cast<double>(std::fabs(static_cast<long double>(logs[i]) - exact));
            ASSERT_LE(error, rough_pow_lanes::log2_near_one_error) << std::hexfloat << lanes[i];
            worst = std::max(worst, error);
        }
    }
    EXPECT_GT(floats.size(), 8000000u);
    // The stated error is close to the worst one: the bound is not loose.
    EXPECT_GT(worst, rough_pow_lanes::log2_near_one_error / 2);
}

// The rough 2^y over the range it takes, against the long double power: floats spread evenly from
// -0.53 to 0.53, the ends, and small ones of every binade.
TEST(Float_Pow, RoughPowerOfTwoStaysWithinItsError)
{
    std::mt19937_64 gen(99);
    std::uniform_real_distribution<float> even(-0.53f, 0.53f);
    std::uniform_int_distribution<int> binade(-60, -2);
    std::vector<float> ys = {-0.53f, 0.53f, 0.0f, -0.5f, 0.5f};
    for (int n = 0; n < 2000000; ++n) {
        const float y = n % 4 == 0 ? std::ldexp(even(gen), binade(gen)) : even(gen);
        ys.push_back(y);
    }
    for (const float y : ys) {
        const long double power = std::exp2(static_cast<long double>(y));
        const double error = static_cast<double>(std::fabs(rough_power_of_two(y) / power - 1.0L));
        ASSERT_LE(error, std::exp2(-17.5)) << std::hexfloat << y;
    }
}
