#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/drand48_lease.h"
#include "test_support.h"
#include "world_support.h"

// The leased generator against libc's: from states that exercise every word and the wrap at 2^48,
// the same numbers in the same order, and libc takes over exactly where the lease stopped.
TEST(Drand48_Lease, DrawsLibcsNumbersAndHandsItsStateBack)
{
    const Rng_State starts[] = {{{0, 0, 0}}, {{0x330E, 0xABCD, 0x1234}}, {{0xFFFF, 0xFFFF, 0xFFFF}}, {{1, 0, 0x8000}}};
    for (const Rng_State &start : starts) {
        constexpr int count = 100000;
        set_rng_state(start);
        std::vector<double> expected(count);
        for (double &e : expected) e = drand48();
        const double after = drand48();

        set_rng_state(start);
        {
            CDrand48_Lease lease;
            for (int i = 0; i < count; ++i) ASSERT_EQ(CDrand48_Lease::draw(), expected[i]) << i;
        }
        EXPECT_EQ(drand48(), after);
    }
}

TEST(Drand48_Lease, WithoutALeaseDrawsAreLibcsOwn)
{
    set_rng_state({{5, 6, 7}});
    const double first = drand48(), second = drand48();
    set_rng_state({{5, 6, 7}});
    EXPECT_EQ(CDrand48_Lease::draw(), first);
    EXPECT_EQ(drand48(), second);
}

TEST(GeneratorDistance, CountsDrawsBetweenStates)
{
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{0x330E}, test_support::lcg_mask, std::uint64_t{0x123456789ABC}}) {
        for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 151400ull, 999983ull}) {
            ASSERT_EQ(CDrand48_Lease::distance(start, test_support::advance(start, n)), n) << start << " " << n;
        }
    }
}

// Skipping n draws leaves the generator where n draws leave it, leased or not, for counts across
// every bit of the jump.
TEST(Drand48_Lease, SkipStepsTheGeneratorAsDrawsWould)
{
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{35}, std::uint64_t{4096},
                                  std::uint64_t{70001}}) {
        set_rng_state({{0x1234, 0xABCD, 0x0042}});
        for (std::uint64_t i = 0; i < n; ++i) drand48();
        const double expected = drand48();

        set_rng_state({{0x1234, 0xABCD, 0x0042}});
        CDrand48_Lease::skip(n);
        EXPECT_EQ(drand48(), expected) << n << " unleased";

        set_rng_state({{0x1234, 0xABCD, 0x0042}});
        {
            CDrand48_Lease lease;
            CDrand48_Lease::skip(n);
            EXPECT_EQ(CDrand48_Lease::draw(), expected) << n << " leased";
        }
    }
}

// The states taken many at a time are those of libc's draws one after another, for counts on
// either side of every multiple of the four taken together, and the generator goes on after them.
TEST(Drand48_Lease, StatesTakenTogetherAreThoseOfTheDrawsInTurn)
{
    for (int count = 0; count <= 13; ++count) {
        set_rng_state({{0xFFFF, 0x1234, 0xFFFF}});
        std::vector<double> expected(static_cast<std::size_t>(count) + 1);
        for (double &e : expected) e = drand48();

        set_rng_state({{0xFFFF, 0x1234, 0xFFFF}});
        CDrand48_Lease lease;
        std::uint64_t states[13];
        CDrand48_Lease::next_states(states, count);
        for (int i = 0; i < count; ++i) EXPECT_EQ(static_cast<double>(states[i]) * 0x1p-48, expected[i]) << count << " " << i;
        EXPECT_EQ(CDrand48_Lease::draw(), expected[count]) << count;
    }
}

// The states of up to six draws taken together by jumps are those of the draws in turn, leased or
// not, and the generator goes on after the last of them; from a state near the wrap at 2^48.
TEST(Drand48_Lease, UpToSixStatesTakenByJumpsAreThoseOfTheDrawsInTurn)
{
    for (const bool leased : {true, false}) {
        for (int count = 0; count <= 6; ++count) {
            set_rng_state({{0xFFF0, 0xFFFF, 0xFFFF}});
            double expected[7];
            for (double &e : expected) e = drand48();

            set_rng_state({{0xFFF0, 0xFFFF, 0xFFFF}});
            std::optional<CDrand48_Lease> lease;
            if (leased) lease.emplace();
            double states[6];
            CDrand48_Lease::draw_states_up_to_six(count, states);
            for (int i = 0; i < count; ++i) EXPECT_EQ(states[i] * 0x1p-48, expected[i]) << leased << " " << count << " " << i;
            EXPECT_EQ(CDrand48_Lease::draw(), expected[count]) << leased << " " << count;
        }
    }
}

// A run of draws takes them in turn, however many at a time, and hands the lease the state it left
// off at, from which the lease and then libc go on.
TEST(Drand48_Lease, ARunTakesTheDrawsInTurnAndHandsTheStateBack)
{
    set_rng_state({{0xFFF0, 0xFFFF, 0xFFFF}});
    double expected[30];
    for (double &e : expected) e = drand48();

    set_rng_state({{0xFFF0, 0xFFFF, 0xFFFF}});
    int taken = 0;
    {
        CDrand48_Lease lease;
        {
            CDrand48_Lease::Run run;
            for (const int count : {3, 0, 6, 1, 5, 2, 6, 4}) {
                double states[6];
                run.draw_states_up_to_six(count, states);
                for (int i = 0; i < count; ++i) EXPECT_EQ(states[i] * 0x1p-48, expected[taken + i]) << taken << " " << i;
                taken += count;
            }
        }
        EXPECT_EQ(CDrand48_Lease::draw(), expected[taken]);
    }
    EXPECT_EQ(drand48(), expected[taken + 1]);
}

// A draw lies below p exactly when its state lies below states_below(p): at the ends of [0, 1],
// where p 2^48 is a whole number, and just above and below such a p.
TEST(Drand48_Lease, StatesBelowAProbabilityAreThoseOfTheDrawsBelowIt)
{
    const double whole = 0x123456789ABp-48;
    for (const double p : {0.0, 1.0, 0.1, 0.5, whole, std::nextafter(whole, 0.0), std::nextafter(whole, 1.0), 0x1p-48}) {
        const std::uint64_t below = CDrand48_Lease::states_below(p);
        for (const std::uint64_t state : {below - 1, below, below + 1, std::uint64_t{0}, CDrand48_Lease::state_mask}) {
            if (state > CDrand48_Lease::state_mask) continue;
            EXPECT_EQ(state < below, static_cast<double>(state) * 0x1p-48 < p) << p << " " << state;
        }
    }
}

// The state's three words, in the order seed48 and the state file hold them, and reading the state
// leaves the sequence where it was.
TEST(Drand48_Lease, StateWordsAndReadingTheState)
{
    const unsigned short words[3] = {0x330E, 0xABCD, 0x1234};
    EXPECT_EQ(CDrand48_Lease::pack(words), 0x1234ABCD330Eull);
    unsigned short back[3];
    CDrand48_Lease::unpack(0xFFFF00010002ull, back);
    EXPECT_EQ(back[0], 0x0002);
    EXPECT_EQ(back[1], 0x0001);
    EXPECT_EQ(back[2], 0xFFFF);

    CDrand48_Lease::set_state(0x1234ABCD330Eull);
    const double first = drand48();
    CDrand48_Lease::set_state(0x1234ABCD330Eull);
    EXPECT_EQ(CDrand48_Lease::state(), 0x1234ABCD330Eull);
    EXPECT_EQ(drand48(), first);
    EXPECT_EQ(CDrand48_Lease::state(), CDrand48_Lease::jump(0x1234ABCD330Eull, 1));
}

#ifdef EVOLVE_ASSERTS
// The lease's two rules stop the checked build at once.
TEST(Drand48_LeaseDeathTest, BrokenRulesAreCaught)
{
    EXPECT_DEATH(
        {
            CDrand48_Lease outer;
            CDrand48_Lease inner;
        },
        "do not nest");
    EXPECT_DEATH(
        {
            CDrand48_Lease lease;
            (void)drand48();
        },
        "called directly");
}
#endif
