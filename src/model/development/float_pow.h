// A float raised to a power, as libm's pow gives it in double and rounded to float, at a fraction of
// pow's cost. Growth sharpens every concentration difference this way, millions of times per
// generation.
#pragma once

#include <cstdint>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Exactly static_cast<float>(std::pow(static_cast<double>(v), e)), for every v and e.
float float_pow(float v, double e);
// The same for each of `count` values, in place.
void float_pow_each(float *values, int count, double e);

// The fast estimate behind float_pow: true, with `out` set, when the estimate settles the float;
// false (and `out` untouched) where only pow itself can, and for arguments it does not cover (v not
// a positive normal float, or a power far outside the float range).
bool estimate_float_pow(float v, double e, float &out);

// The parts of the estimate, for other quantities built on a power. estimate_power_of_two gives
// 2^y within a relative 2^-41, for |y| < 120 (false beyond). settles_as_float gives the float to
// which every value within a relative 2^-35 of `estimate` rounds, if there is one and it is a
// normal float: the float of any value that `estimate` is known to lie that close to.
bool estimate_power_of_two(double y, double &out);
bool settles_as_float(double estimate, float &out);

// Rough powers of eight values at once, at a small part of the cost of eight estimates, for
// decisions that need a power only to within a known error. For 0 < e <= rough_pow_exponent_limit
// (e a float), each out[i] is either within a relative rough_pow_error of values[i]^e, or exactly 0
// where values[i] is +0 or its power lies below 2^-158 (its float is then +0). Powers between
// 2^-119 and 2^119 of positive normal floats are always covered. A lane that is neither (a value
// that is not +0 or a positive normal float, or a power between 2^-158 and 2^-119 or above 2^119)
// makes the answer false, as does any other e; `out` is then unspecified.
constexpr double rough_pow_error = 0x1p-13;
constexpr double rough_pow_exponent_limit = 16.0;
bool rough_pows(const float (&values)[8], double e, float (&out)[8]);

// The rough powers' work on four lanes at a time, for callers that hold their values in lanes: SSE2
// on x86-64, NEON on aarch64, plain code elsewhere, by the compiler's vector extension. Every
// operation rounds as its scalar form does.
namespace rough_pow_lanes {

using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
using Unsigned = std::uint32_t __attribute__((vector_size(16)));

inline bool covers_exponent(float e) { return e > 0.0f && e <= static_cast<float>(rough_pow_exponent_limit); }

// True when every lane of a mask (lanes all clear or all set) is set.
[[gnu::always_inline]] inline bool all(Ints mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xF;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// A constant in every lane.
constexpr Floats splat(float x) { return Floats{x, x, x, x}; }

// 2^f for |f| <= 0.53, on one float or on lanes: a polynomial of degree 4 close to the best one for
// the range in relative terms, within a relative 2^-17.9 of 2^f, the float steps' roundings included
// (the polynomial alone comes within 2^-18.1). Its terms go in pairs, (c0 + c1 f) + f^2 (c2 + c3 f)
// + f^4 c4, so that no step waits for more than three others.
template <class Value> [[gnu::always_inline]] inline Value power_of_two_series(Value f)
{
    const auto c = [](float x) {
        if constexpr (std::is_same_v<Value, float>)
            return x;
        else
            return splat(x);
    };
    const Value f2 = f * f;
    const Value f4 = f2 * f2;
    const Value first = c(0.999998927f) + f * c(0.693115234f);
    const Value second = c(0.240252927f) + f * c(0.0559685975f);
    return (first + f2 * second) + f4 * c(0.00956418086f);
}

// log2 m for m in [sqrt 2 / 2, sqrt 2] (the floats from 0x1.6a09e8p-1 to 0x1.6a09e6p+0), on lanes:
// u P(u) with u = m - 1, exact, and P a polynomial of degree 5 close to the best one for the range,
// its terms in pairs as power_of_two_series takes them. For every float m of the range it lies
// within log2_near_one_error of log2 m, the float steps' roundings included (the polynomial alone
// comes within 2.15e-6).
constexpr double log2_near_one_error = 2.3e-6;
[[gnu::always_inline]] inline Floats log2_near_one(Floats m)
{
    const Floats u = m - splat(1.0f);
    const Floats u2 = u * u;
    const Floats u4 = u2 * u2;
    const Floats first = (splat(1.44271350f) + u * splat(-0.721131861f)) + u2 * (splat(0.479348004f) + u * splat(-0.367489994f));
    return u * (first + u4 * (splat(0.322154909f) + u * splat(-0.206591815f)));
}

// v^e for four values and a covered exponent e, and in `covered` a lane mask of those it covers (as
// rough_pows states). How close it comes, for a power between 2^-120 and 2^120: v = 2^n m with m in
// [sqrt 2 / 2, sqrt 2); y = e (n + log2 m) carries the error of log2_near_one times e and the
// roundings of n + log2 m and of the product, at most |y| 2^-23 + 16 log2_near_one_error, below
// 2^-14.2 for |y| < 120. 2^y = 2^k 2^f, k = y rounded, |f| <= 1/2, with 2^f within 2^-17.9. In all
// a relative error below 2^-14.6 (ln 2 times the error of y, plus 2^f's), under a third of
// rough_pow_error.
[[gnu::always_inline]] inline Floats pow4(Floats v, float e, Ints &covered)
{
    const Unsigned bits = (Unsigned)v;
    const Ints zero = bits == 0u;
    const Ints normal = (bits - 0x00800000u) < 0x7F000000u;

    // v = 2^n m, m moved into [sqrt 2 / 2, sqrt 2) around 1.
    Ints n = (Ints)(bits) >> 23;
    n -= 127;
    const Unsigned mantissa = (bits & 0x7FFFFFu) | 0x3F800000u;
    Floats m = (Floats)(mantissa);
    const Ints above = m > splat(1.41421356f);
    const Unsigned halved = (Unsigned)(m) - ((Unsigned)(above) & 0x00800000u);
    m = (Floats)(halved);
    n -= above;

    const Floats y = (__builtin_convertvector(n, Floats) + log2_near_one(m)) * e;

    // Powers from 2^-120 to 2^120 are covered, those below 2^-159 are 0.
    const Ints tiny = y < splat(-159.0f);
    const Ints near_one = (Floats)((Unsigned)(y) & 0x7FFFFFFFu) < splat(120.0f);
    covered = zero | (normal & (tiny | near_one));

    // 2^y = 2^k 2^f. Whatever the values, |y| stays below 2^13 (n lies between -384 and 128), so k
    // is a whole number; lanes not covered, or covered as 0, come out as anything.
    constexpr float round_shift = 0x1.8p23f;  // adding it rounds anything below 2^22 to a whole number
    const Floats k = (y + splat(round_shift)) - splat(round_shift);
    const Floats f = y - k;
    const Floats two_f = power_of_two_series(f);
    // The exponent added in unsigned lanes, which wrap where those lanes' sums run over.
    const Unsigned scaled = (Unsigned)(two_f) + ((Unsigned)(__builtin_convertvector(k, Ints)) << 23);
    const Floats power = (Floats)(scaled);
    return (zero | tiny) ? Floats{} : power;
}

}  // namespace rough_pow_lanes

// 2^y for |y| <= 0.53 within a relative 2^-17.5, for estimates that need no more.
inline float rough_power_of_two(float y) { return rough_pow_lanes::power_of_two_series(y); }

// The rough shares of six values, lanes 0-3 of `low` and 0-1 of `high` (whose lanes 2 and 3 must be
// +0), as weights and their sum, without a division: out[i] / sum estimates the share
// factor v_i^e / (v_0^e + ... + v_5^e), for 0 < factor <= 1 and the exponents rough_pows takes. The
// rough powers cover the lanes as rough_pows states, each within a relative rough_pow_error or
// exactly 0 where its float is +0; their float sum (three roundings) and the products with the
// factor add at most a relative 4 2^-24 to the quotient. So each out[i] / sum lies within a
// relative 2 rough_pow_error + 2^-21 of its share, and out[i] is 0 where the share's power is, else
// a normal float (a covered power is at least 2^-120 and the factors of growth at least 0.14). The
// sum is a normal float. False where rough_pows would be false and where all six powers are 0;
// `out` and `sum` are then unspecified.
[[gnu::always_inline]] inline bool rough_shares(rough_pow_lanes::Floats low, rough_pow_lanes::Floats high, float e,
                                                float factor, float (&out)[6], float &sum_out)
{
    using namespace rough_pow_lanes;
    if (!covers_exponent(e)) return false;
    Ints covered_low, covered_high;
    const Floats power_low = pow4(low, e, covered_low);
    const Floats power_high = pow4(high, e, covered_high);
    // The sum in every lane: pairs, then pairs of pairs.
    Floats sum = power_low + power_high;
    sum += __builtin_shufflevector(sum, sum, 2, 3, 0, 1);
    sum += __builtin_shufflevector(sum, sum, 1, 0, 3, 2);
    if (!all(covered_low & covered_high) || !(sum[0] > 0.0f)) return false;
    const Floats weight_low = power_low * factor;
    const Floats weight_high = power_high * factor;
    __builtin_memcpy(out, &weight_low, sizeof weight_low);
    __builtin_memcpy(out + 4, &weight_high, 2 * sizeof(float));
    sum_out = sum[0];
    return true;
}
