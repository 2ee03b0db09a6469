// libc's drand48 generator, stepped in place for the many draws of a development. While a lease
// lives it holds the generator's 48-bit state, taken from libc when it begins, and steps it exactly
// as drand48 does; when it ends it hands the state back. Code that draws through
// CDrand48_Lease::draw() gets libc's very numbers in libc's order, leased or not; between the
// beginning and the end of a lease nothing may call drand48 itself. Leases do not nest.
#pragma once

#include <cstdint>
#include <cstdlib>

class CDrand48_Lease {
public:
    // drand48's step, X = (multiplier X + increment) mod 2^48.
    static constexpr std::uint64_t multiplier = 0x5DEECE66D;
    static constexpr std::uint64_t increment = 0xB;
    static constexpr std::uint64_t state_mask = (std::uint64_t{1} << 48) - 1;

    CDrand48_Lease()
    {
        // seed48 hands back the state it replaces; the dummy it installs is overwritten at the end.
        unsigned short dummy[3] = {0, 0, 0};
        const unsigned short *old = seed48(dummy);
        state_ = std::uint64_t{old[0]} | std::uint64_t{old[1]} << 16 | std::uint64_t{old[2]} << 32;
        current_ = this;
    }
    ~CDrand48_Lease()
    {
        unsigned short words[3] = {static_cast<unsigned short>(state_), static_cast<unsigned short>(state_ >> 16),
                                   static_cast<unsigned short>(state_ >> 32)};
        seed48(words);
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

private:
    // X after n steps: the step x -> a x + c composed with itself by squaring, a bit of n at a time.
    static std::uint64_t jump(std::uint64_t x, std::uint64_t n)
    {
        std::uint64_t mult = multiplier, add = increment;
        for (; n != 0; n >>= 1) {
            if (n & 1) x = (x * mult + add) & state_mask;
            add = (add * (mult + 1)) & state_mask;
            mult = (mult * mult) & state_mask;
        }
        return x;
    }

    // One step; the draw is the new X / 2^48, exact in a double: what drand48 returns, whose double
    // has the 48 bits as the top of its mantissa.
    double next()
    {
        state_ = (state_ * multiplier + increment) & state_mask;
        return static_cast<double>(state_) * 0x1p-48;
    }

    std::uint64_t state_;
    static inline CDrand48_Lease *current_ = nullptr;
};
