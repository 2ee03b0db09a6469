#include "drand48_lease.h"

std::uint64_t CDrand48_Lease::distance(std::uint64_t from, std::uint64_t to)
{
    // Jumping 2^k steps changes no bit below k, so the step count is found bit by bit: take the jump
    // of 2^k wherever bit k still differs. (mult, add) is the jump of 2^k steps.
    std::uint64_t mult = multiplier, add = increment, steps = 0, cur = from & state_mask;
    to &= state_mask;
    for (int k = 0; k < 48; ++k) {
        if (((cur ^ to) >> k) & 1) {
            cur = (mult * cur + add) & state_mask;
            steps |= std::uint64_t{1} << k;
        }
        add = ((mult + 1) * add) & state_mask;
        mult = (mult * mult) & state_mask;
    }
    return steps;
}
