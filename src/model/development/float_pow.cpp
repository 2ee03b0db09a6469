#include "float_pow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// How the estimate works. v = 2^n m with m in [1, 2) from the float's bits; log2 m comes from a table
// by the top eight bits of m and a short series in the small rest; y = e log2 v, and 2^y from a
// table of 2^(j/256) and a short series in the rest. The terms left out of the series are below
// 2^-42 of the result, and every other step keeps its error near the last bit of a double, so for
// |y| up to 160 the estimate lies within a relative 2^-41 of the true power. pow is good to about
// one double ulp, so when every value within a relative 2^-35 of the estimate rounds to the same
// float, that float is the true power's and pow's, whichever code path pow takes. Otherwise pow
// decides.

namespace {

constexpr int log_bits = 8;
constexpr int log_entries = 1 << log_bits;
constexpr int exp_entries = 256;
// The margin, in ulps of the estimate's double: at least a relative 2^-35, far beyond the error.
constexpr std::uint32_t margin_ulps = 1u << 18;
constexpr std::uint32_t tie = 1u << 28;  // the 29 bits below a float's last bit, halfway

struct Tables {
    // For m in [1 + i/256, 1 + (i+1)/256): 1/c of the middle c, cut to 28 fractional bits so that m
    // times it is exact in double, and -log2 of that value.
    struct Log {
        double inverse;
        double log2_of_inverse;
    } log[log_entries];
    double exp2[exp_entries];  // 2^(j/256)
};

// The series' coefficients: log2(1 + z) = (z - z^2/2 + z^3/3 - z^4/4) / ln 2 and
// 2^(r/256) = e^s with s = r ln 2 / 256.
constexpr double inverse_ln2 = 1.4426950408889634074;
constexpr double l1 = inverse_ln2, l2 = -inverse_ln2 / 2, l3 = inverse_ln2 / 3, l4 = -inverse_ln2 / 4;
constexpr double ln2_scaled = 0.69314718055994530942 / exp_entries;

Tables make_tables()
{
    Tables made;
    for (int i = 0; i < log_entries; ++i) {
        const double middle = 1.0 + (i + 0.5) / log_entries;
        made.log[i].inverse = std::round(0x1p28 / middle) * 0x1p-28;
        made.log[i].log2_of_inverse = static_cast<double>(-std::log2(static_cast<long double>(made.log[i].inverse)));
    }
    for (int j = 0; j < exp_entries; ++j)
        made.exp2[j] = static_cast<double>(std::exp2(static_cast<long double>(j) / exp_entries));
    return made;
}

// Built when the program starts; nothing raises a power before main.
const Tables tables = make_tables();

// 2^y = 2^k 2^(j/256) e^s, 256 y = 256 k + j + r with |r| <= 1/2, the rest r exact. For |y| <= 160.
[[gnu::always_inline]] inline double power_of_two(double y)
{
    constexpr double round_shift = 0x1.8p52;  // adding it rounds anything below 2^51 to a whole number
    const double scaled = y * exp_entries;
    const double whole = (scaled + round_shift) - round_shift;
    const double s = (scaled - whole) * ln2_scaled;
    const double exp_series = (1.0 + s) + (s * s) * (0.5 + s * (1.0 / 6));
    const auto w = static_cast<std::int64_t>(whole);
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>((w >> 8) + 1023) << 52);
    return tables.exp2[w & (exp_entries - 1)] * scale * exp_series;
}

// The float every value within the margin of `estimate` rounds to, if there is one: when the 29
// bits of the double below the float's last lie farther from a tie than the margin's 2^18 double
// ulps. `estimate` must lie in the range of normal floats.
[[gnu::always_inline]] inline bool settles(double estimate, float &out)
{
    const std::uint32_t below = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(estimate)) & 0x1FFFFFFFu;
    if (below - (tie - margin_ulps) <= 2 * margin_ulps) return false;
    out = static_cast<float>(estimate);
    return true;
}

// The estimate of v^e, built into every entry point.
[[gnu::always_inline]] inline bool settle(float v, double e, float &out)
{
    // v = 2^n m: only positive normal floats.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    if (bits - 0x00800000u >= 0x7F000000u) return false;
    const int biased = static_cast<int>(bits >> 23);
    const Tables::Log &entry = tables.log[(bits >> (23 - log_bits)) & (log_entries - 1)];
    const auto m = static_cast<double>(std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u));

    // log2 v = n - log2(inverse) + log2(1 + z), z = m inverse - 1 exactly, |z| <= 2^-9.
    const double z = m * entry.inverse - 1.0;
    const double z2 = z * z;
    const double series = z * l1 + z2 * ((l2 + z * l3) + z2 * l4);
    const double y = e * ((biased - 127) + entry.log2_of_inverse) + e * series;

    // |y| < 120 keeps the power and the float normal.
    if (std::fabs(y) < 120.0) return settles(power_of_two(y), out);
    if (!(y < 0.0)) return false;
    // Below that, down to y = -160, the float is small or subnormal, where its last bit is not the
    // double's 29th from the end: the float is settled when both ends of the margin round to it.
    // Farther down the power lies far under half the smallest float, 2^-150, and rounds to +0.
    if (y < -160.0) {
        out = 0.0f;
        return true;
    }
    const double power = power_of_two(y);
    const auto f = static_cast<float>(power);
    constexpr double relative_margin = 0x1p-35;
    if (static_cast<float>(power * (1 - relative_margin)) != f || static_cast<float>(power * (1 + relative_margin)) != f)
        return false;
    out = f;
    return true;
}

// Every value to the power 0 is 1, and +0 to a positive power is +0: the frequent cases of the
// smallest of a head's values and of heads without hairiness need neither estimate nor pow.
[[gnu::always_inline]] inline float power(float v, double e)
{
    if (e == 0.0) return 1.0f;
    if (v == 0.0f && !std::signbit(v) && e > 0.0) return 0.0f;
    float f;
    if (settle(v, e, f)) return f;
    return static_cast<float>(std::pow(static_cast<double>(v), e));
}

}  // namespace

bool estimate_float_pow(float v, double e, float &out) { return settle(v, e, out); }

bool estimate_power_of_two(double y, double &out)
{
    if (!(std::fabs(y) < 120.0)) return false;
    out = power_of_two(y);
    return true;
}

bool settles_as_float(double estimate, float &out)
{
    return std::fabs(estimate) >= 0x1p-126 && std::fabs(estimate) < 0x1p127 && settles(estimate, out);
}

bool rough_pows(const float (&values)[8], double e, float (&out)[8])
{
    const auto exponent = static_cast<float>(e);
    if (exponent != e || !rough_pow_lanes::covers_exponent(exponent)) return false;
    using rough_pow_lanes::Floats;
    Floats low, high;
    std::memcpy(&low, values, sizeof low);
    std::memcpy(&high, values + 4, sizeof high);
    rough_pow_lanes::Ints covered_low, covered_high;
    low = rough_pow_lanes::pow4(low, exponent, covered_low);
    high = rough_pow_lanes::pow4(high, exponent, covered_high);
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 4, &high, sizeof high);
    return rough_pow_lanes::all(covered_low & covered_high);
}

float float_pow(float v, double e) { return power(v, e); }

void float_pow_each(float *values, int count, double e)
{
    // The exponent is the same for every value, so its shortcuts are decided once: the power 0, and
    // +0 (the only value whose bits are all clear) to a positive power.
    if (e == 0.0) {
        std::fill_n(values, count, 1.0f);
        return;
    }
    const bool positive = e > 0.0;
    for (int i = 0; i < count; ++i) {
        const float v = values[i];
        float f;
        if (positive && std::bit_cast<std::uint32_t>(v) == 0)
            values[i] = 0.0f;
        else
            values[i] = settle(v, e, f) ? f : static_cast<float>(std::pow(static_cast<double>(v), e));
    }
}
