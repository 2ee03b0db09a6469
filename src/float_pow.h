// A float raised to a power, as libm's pow gives it in double and rounded to float, at a fraction of
// pow's cost. Growth sharpens every concentration difference this way, millions of times per
// generation.
#pragma once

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
