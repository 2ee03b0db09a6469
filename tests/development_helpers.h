// Helpers for the development tests: reading and stepping the shared drand48 generator so that a
// test can count the draws a piece of code made, and building genome fields bit by bit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "base/drand48_lease.h"
#include "model/MyBitString.h"

namespace development_test {

// The generator's 48-bit state, read without disturbing the sequence.
inline std::uint64_t generator_state() { return CDrand48_Lease::state(); }
inline void set_generator_state(std::uint64_t state) { CDrand48_Lease::set_state(state); }

// One step of the generator, and the value drand48 returns for the new state.
inline std::uint64_t next_state(std::uint64_t state) { return CDrand48_Lease::jump(state, 1); }
inline double draw_value(std::uint64_t state) { return static_cast<double>(state) / 281474976710656.0; }

// Number of draws that lead from state `from` to state `to`; -1 if more than `limit`.
inline long draws_between(std::uint64_t from, std::uint64_t to, long limit = 50'000'000)
{
    for (long n = 0; n <= limit; ++n, from = next_state(from))
        if (from == to) return n;
    return -1;
}

// Counts the draws made since its construction.
class Draw_Counter {
public:
    long made() const { return draws_between(start_, generator_state()); }

private:
    std::uint64_t start_ = generator_state();
};

// The first state, stepping on from `state`, whose next draws are accepted by `wanted` (given the
// index of the draw and its value), for tests that need a particular outcome of a few draws. Gives
// up after ten million states, leaving the test to fail on its own expectations.
inline std::uint64_t state_before_draws(std::uint64_t state, int count,
                                        const std::function<bool(int, double)> &wanted)
{
    for (int tries = 0; tries < 10'000'000; ++tries, state = next_state(state)) {
        std::uint64_t s = state;
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            s = next_state(s);
            all = wanted(i, draw_value(s));
        }
        if (all) return state;
    }
    return state;
}

// Writes `value` into `width` bits of `bits` from `start` on, least significant bit first.
inline void put_field(MyBitString &bits, int start, int width, int value)
{
    for (int i = 0; i < width; ++i) {
        if ((value >> i) & 1)
            bits.set(start + i);
        else
            bits.clear(start + i);
    }
}

// A 61-bit axon cell field.
struct Axon_Traits {
    int substances[4] = {0, 0, 0, 0};
    int thresholds[4] = {0, 0, 0, 0};  // in units of 1/128
    int inhibitory = 0;
    int hairiness = 0;  // in units of 1/10
    int max_inactive_turns = 1;
};
inline MyBitString axon_field(const Axon_Traits &t)
{
    MyBitString field;
    for (int i = 0; i < 4; ++i) {
        put_field(field, 11 * i, 3, t.substances[i]);
        put_field(field, 11 * i + 3, 8, t.thresholds[i]);
    }
    put_field(field, 44, 8, t.inhibitory);
    put_field(field, 52, 7, t.hairiness);
    put_field(field, 59, 2, t.max_inactive_turns - 1);
    return field;
}

}  // namespace development_test
