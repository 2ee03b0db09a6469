// The one owner of the random generator: libc's drand48, whose 48-bit state the run saves as three
// 16-bit words. Every draw of the system goes through CDrand48_Lease::draw() and every reading or
// setting of the state through the functions here, so the sequence has a single keeper.
//
// During a development, a lease holds the generator's state, taken from libc when it begins, and
// steps it exactly as drand48 does; when it ends it hands the state back. Code that draws through
// CDrand48_Lease::draw() gets libc's very numbers in libc's order, leased or not. Two rules, asserted
// in the checked build: leases do not nest, and between the beginning and the end of a lease nothing
// calls drand48 itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "check.h"

class CDrand48_Lease {
public:
    // drand48's step, X = (multiplier X + increment) mod 2^48.
    static constexpr std::uint64_t multiplier = 0x5DEECE66D;
    static constexpr std::uint64_t increment = 0xB;
    static constexpr std::uint64_t state_mask = (std::uint64_t{1} << 48) - 1;

    CDrand48_Lease()
    {
        EVOLVE_ASSERT(current_ == nullptr, "leases of the generator do not nest");
        // seed48 hands back the state it replaces; the zero state it installs is overwritten at the
        // end, and finding it unchanged then shows that nobody drew from libc meanwhile.
        unsigned short zero[3] = {0, 0, 0};
        state_ = pack(seed48(zero));
        current_ = this;
    }
    ~CDrand48_Lease()
    {
        unsigned short words[3];
        unpack(state_, words);
        [[maybe_unused]] const std::uint64_t meanwhile = pack(seed48(words));
        EVOLVE_ASSERT(meanwhile == 0, "drand48 was called directly while the generator was leased");
        current_ = nullptr;
    }
    CDrand48_Lease(const CDrand48_Lease &) = delete;
    CDrand48_Lease &operator=(const CDrand48_Lease &) = delete;

    // The next number of the generator, in [0, 1): from the lease when one lives, else from libc.
    static double draw() { return current_ != nullptr ? current_->next() : drand48(); }

    // Steps the generator n times, as n draws would, without making them: the lease's state when
    // one lives, else libc's.
    static void skip(std::uint64_t n)
    {
        if (current_ != nullptr) {
            current_->state_ = jump(current_->state_, n);
            return;
        }
        CDrand48_Lease lease;
        lease.state_ = jump(lease.state_, n);
    }

    // The state as three 16-bit words, least significant first (seed48's and the state file's form).
    static std::uint64_t pack(const unsigned short words[3])
    {
        return std::uint64_t{words[0]} | std::uint64_t{words[1]} << 16 | std::uint64_t{words[2]} << 32;
    }
    static void unpack(std::uint64_t state, unsigned short words[3])
    {
        for (int i = 0; i < 3; ++i) words[i] = static_cast<unsigned short>(state >> (16 * i));
    }

    // libc's generator state, read or set outside a lease.
    static std::uint64_t state()
    {
        EVOLVE_ASSERT(current_ == nullptr, "the generator's state is read while it is leased");
        unsigned short zero[3] = {0, 0, 0};
        const std::uint64_t s = pack(seed48(zero));
        set_state(s);
        return s;
    }
    static void set_state(std::uint64_t s)
    {
        EVOLVE_ASSERT(current_ == nullptr, "the generator's state is set while it is leased");
        unsigned short words[3];
        unpack(s, words);
        seed48(words);
    }

    // X after n steps: the step x -> a x + c composed with itself by squaring, a bit of n at a time.
    static std::uint64_t jump(std::uint64_t x, std::uint64_t n)
    {
        std::uint64_t mult = multiplier, add = increment;
        for (; n != 0; n >>= 1) {
            if (n & 1) x = (x * mult + add) & state_mask;
            add = (add * (mult + 1)) & state_mask;
            mult = (mult * mult) & state_mask;
        }
        return x & state_mask;
    }

    // Number of steps that lead from one state to another.
    static std::uint64_t distance(std::uint64_t from, std::uint64_t to);

    // The states of the leased generator's next `count` draws, in order, the generator stepped past
    // them: draw i is states[i] * 2^-48, exactly. Four states at a time come straight from the last
    // one by the jumps of 1 to 4 steps, so that the steps do not wait for each other.
    static void next_states(std::uint64_t *states, int count)
    {
        EVOLVE_ASSERT(current_ != nullptr, "the states of the draws come from a lease");
        std::uint64_t x = current_->state_;
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            states[i] = (x * jumps[1].mult + jumps[1].add) & state_mask;
            states[i + 1] = (x * jumps[2].mult + jumps[2].add) & state_mask;
            states[i + 2] = (x * jumps[3].mult + jumps[3].add) & state_mask;
            states[i + 3] = x = (x * jumps[4].mult + jumps[4].add) & state_mask;
        }
        for (; i < count; ++i) states[i] = x = (x * multiplier + increment) & state_mask;
        current_->state_ = x;
    }

    // The states of the next `count` draws (0 to 6), those of `count` calls of draw(), as doubles
    // in states[0 .. count) (each draw is its state times 2^-48, exactly): each straight from the
    // current state by its own jump of 1 to 6 steps, so that none waits for the one before; the
    // generator then steps past them by the jump of `count` steps. The entries from `count` on are
    // unspecified.
    static void draw_states_up_to_six(int count, double (&states)[6])
    {
        if (current_ == nullptr) {
            EVOLVE_ASSERT(count >= 0 && count <= 6, "at most six draws are taken together");
            for (int i = 0; i < count; ++i) states[i] = drand48() * 0x1p48;
            return;
        }
        current_->state_ = states_up_to_six(current_->state_, count, states);
    }

    // A stretch of draws within a lease whose state stays in a variable of its own, where a register
    // can hold it, rather than in the lease, which every store of the code drawing might overwrite
    // for all the compiler knows; the lease has the state back when the stretch ends. Nothing else
    // draws while one lives.
    class Run {
    public:
        Run() : state_(leased_state()) {}
        ~Run() { leased_state() = state_; }
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;
        // As CDrand48_Lease::draw_states_up_to_six.
        void draw_states_up_to_six(int count, double (&states)[6]) { state_ = states_up_to_six(state_, count, states); }

    private:
        std::uint64_t state_;
    };

    // The states whose draws lie below p, for 0 <= p <= 1: those below the result. A draw is its
    // state times 2^-48 exactly, so it lies below p when the state, a whole number, lies below
    // p 2^48 (also exact), that is below its ceiling.
    static std::uint64_t states_below(double p)
    {
        return static_cast<std::uint64_t>(std::ceil(p * 0x1p48));
    }

private:
    // The jumps of 0 to 6 steps (jumps[n] steps n times): x -> mult x + add.
    struct Jump {
        std::uint64_t mult, add;
    };
    static constexpr Jump jump_of(int n)
    {
        Jump j{1, 0};
        for (int k = 0; k < n; ++k) j = Jump{(j.mult * multiplier) & state_mask, (j.add * multiplier + increment) & state_mask};
        return j;
    }
    static const Jump jumps[7];

    static std::uint64_t &leased_state()
    {
        EVOLVE_ASSERT(current_ != nullptr, "a run of draws lies within a lease");
        return current_->state_;
    }

    // draw_states_up_to_six from the state x: the state after the draws.
    static std::uint64_t states_up_to_six(std::uint64_t x, int count, double (&states)[6])
    {
        EVOLVE_ASSERT(count >= 0 && count <= 6, "at most six draws are taken together");
        for (int i = 0; i < 6; ++i)
            states[i] = static_cast<double>(static_cast<std::int64_t>((x * jumps[i + 1].mult + jumps[i + 1].add) & state_mask));
        return (x * jumps[count].mult + jumps[count].add) & state_mask;
    }

    // One step; the draw is the new X / 2^48, exact in a double: what drand48 returns, whose double
    // has the 48 bits as the top of its mantissa.
    double next()
    {
        state_ = (state_ * multiplier + increment) & state_mask;
        return as_draw(state_);
    }

    // The draw of a state: the state / 2^48, exact in a double. Converted as a signed number (a
    // state is below 2^48), which takes one instruction where an unsigned one would take several.
    static double as_draw(std::uint64_t state) { return static_cast<double>(static_cast<std::int64_t>(state)) * 0x1p-48; }

    std::uint64_t state_;
    static inline CDrand48_Lease *current_ = nullptr;
};

inline constexpr CDrand48_Lease::Jump CDrand48_Lease::jumps[7] = {jump_of(0), jump_of(1), jump_of(2), jump_of(3),
                                                                 jump_of(4), jump_of(5), jump_of(6)};
