// Helpers shared by the tests: control of the drand48 generator and random genomes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/drand48_lease.h"
#include "model/MyBitString.h"

namespace test_support {

constexpr std::uint64_t lcg_mask = CDrand48_Lease::state_mask;
constexpr std::uint64_t lcg_mult = CDrand48_Lease::multiplier;
constexpr std::uint64_t lcg_add = CDrand48_Lease::increment;

inline void set_generator_state(std::uint64_t s) { CDrand48_Lease::set_state(s); }

// The current 48-bit state, left unchanged.
inline std::uint64_t generator_state() { return CDrand48_Lease::state(); }

// The state reached from `s` after n draws.
inline std::uint64_t advance(std::uint64_t s, std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i) s = (lcg_mult * s + lcg_add) & lcg_mask;
    return s;
}

// Sets the generator so that the next drand48() returns exactly k / 2^48.
inline void prime_next_draw(std::uint64_t k)
{
    std::uint64_t inv = lcg_mult;  // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i) inv *= 2 - lcg_mult * inv;
    set_generator_state((inv * (k - lcg_add)) & lcg_mask);
}

// A genome as its line of a state file: 1514 characters '0' or '1'.
inline std::string genome_line(const MyBitString &g)
{
    std::string s(1514, '0');
    for (int i = 0; i < 1514; ++i) s[i] = g.test(i) ? '1' : '0';
    return s;
}

// A genome of `length` bits drawn from a private generator, leaving drand48 untouched.
inline MyBitString random_genome(std::uint64_t seed, int length = 1514)
{
    std::string text(static_cast<std::size_t>(length), '0');
    std::uint64_t s = seed;
    for (char &c : text) {
        s = (lcg_mult * s + lcg_add) & lcg_mask;
        c = (s >> 47) ? '1' : '0';
    }
    return atoMyBitString(text.c_str(), '1');
}

}  // namespace test_support
