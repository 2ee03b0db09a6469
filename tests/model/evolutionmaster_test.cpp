#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/drand48_lease.h"
#include "model/evolutionmaster.h"
#include "test_support.h"

using namespace test_support;

namespace {

const char *const no_map = "no-such-directory/field.map";

std::string text_of(const BitString &b)
{
    std::string s;
    for (int i = 0; i < b.length(); ++i) s += b.test(i) ? '1' : '0';
    return s;
}

MyBitString filled(char c) { return atoMyBitString(std::string(1514, c).c_str(), '1'); }

// A population read from `text` (the genome part of a state file).
struct Population_From_Text {
    explicit Population_From_Text(const std::string &text)
    {
        FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        master = new CEvolution_Master(f, no_map);
        std::fclose(f);
    }
    ~Population_From_Text() { delete master; }
    CEvolution_Master *master;
};

std::uint32_t float_bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

TEST(RankWeights, MatchTheFiguresOfTheRanking)
{
    float c[100];
    CEvolution_Master::cumulative_rank_weights(c);
    EXPECT_EQ(c[0], 0.016433956f);
    EXPECT_EQ(float_bits(c[99]), 0x3F7FFFFEu);
    EXPECT_NEAR(c[99] - c[98], 0.0076338, 1e-6);
    for (int i = 1; i < 100; ++i) ASSERT_LT(c[i - 1], c[i]) << i;
    // The first share is w_0 / S with w_0 = 0.9687601 and S = 58.94868.
    EXPECT_EQ(c[0], 0.9687601f / 58.94868f);
}

TEST(RankWeights, ArePositiveNormalFloatsForEveryUsablePowerAndEndNearOne)
{
    // Usable: every weight and their sum a positive normal float, so that the shares are numbers and
    // the last cumulative weight lies near 1 (a draw above it, drawn again, stays rare).
    struct Case {
        double power;
        bool usable;
    } const cases[] = {{0.0, true}, {0.333, true}, {10.0, true}, {36.4, true}, {36.5, false}, {100.0, false},
                       {1091.0, false}, {1e300, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(CEvolution_Master::rank_weights_usable(c.power), c.usable) << c.power;
        float cumulative[100];
        CEvolution_Master::cumulative_rank_weights(cumulative, c.power);
        if (c.usable) {
            EXPECT_GT(cumulative[99], 0.9999f) << c.power;
        }
    }
    // Where selection would draw for ever: every weight 0, the shares 0 / 0.
    float cumulative[100];
    CEvolution_Master::cumulative_rank_weights(cumulative, 1091.0);
    EXPECT_TRUE(std::isnan(cumulative[99]));
}

TEST(Selection, EveryIndexIsReachableAtItsCumulativeWeight)
{
    Population_From_Text pop("");
    float c[100];
    CEvolution_Master::cumulative_rank_weights(c);
    for (int i = 0; i < 100; ++i) {
        // A draw equal to c_i selects i: r <= c_i and r > c_(i-1).
        prime_next_draw(static_cast<std::uint64_t>(std::ldexp(c[i], 48)));
        ASSERT_EQ(pop.master->select_one(c), i);
    }
    prime_next_draw(0);
    EXPECT_EQ(pop.master->select_one(c), 0);
}

TEST(Selection, DrawRoundingToOneIsDrawnAgain)
{
    Population_From_Text pop("");
    float c[100];
    CEvolution_Master::cumulative_rank_weights(c);
    prime_next_draw(lcg_mask);  // 1 - 2^-48 rounds to 1.0f, above c_99
    const std::uint64_t start = generator_state();
    const std::uint64_t second = advance(start, 2);
    const float r = static_cast<float>(std::ldexp(static_cast<double>(second), -48));
    int expected = 0;
    while (!(r <= c[expected])) ++expected;
    EXPECT_EQ(pop.master->select_one(c), expected);
    EXPECT_EQ(generator_state(), second);
}

TEST(Crossover, PrefixLengthIsExact)
{
    const double two48 = std::ldexp(1.0, 48);
    // k just below 305 * 2^48 / 1514: the exact product is just below 305, which double rounds up.
    const std::uint64_t k_near = ((std::uint64_t{305} << 48) - 1) / 1514;
    const double r_near = static_cast<double>(k_near) / two48;
    ASSERT_EQ(static_cast<int>(r_near * 1514 - 1) + 1, 305) << "the case no longer shows double rounding";
    struct Case {
        std::uint64_t k;
        int length;
    } cases[] = {
        {0, 0},
        {1, 1},
        {((std::uint64_t{1} << 48) - 1) / 1514, 1},
        {((std::uint64_t{1} << 48) - 1) / 1514 + 1, 1},
        {k_near, 304},
        {lcg_mask, 1513},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CEvolution_Master::crossover_length(static_cast<double>(c.k) / two48), c.length) << c.k;
}

TEST(Crossover, TestDrawGatesTheExchange)
{
    Population_From_Text pop("");
    const std::uint64_t at_threshold = static_cast<std::uint64_t>(std::ceil(0.2 * std::ldexp(1.0, 48)));
    struct Case {
        std::uint64_t test_draw;
        bool exchanges;
    } cases[] = {{at_threshold, false}, {at_threshold - 1, true}, {lcg_mask, false}, {0, true}};
    for (const Case &c : cases) {
        MyBitString a = filled('1'), b = filled('0');
        prime_next_draw(c.test_draw);
        const std::uint64_t start = generator_state();
        pop.master->Crossover(a, b);
        const std::uint64_t after_one = advance(start, 1);
        if (!c.exchanges) {
            EXPECT_EQ(generator_state(), after_one);
            EXPECT_TRUE(a == filled('1'));
            continue;
        }
        // The second draw sets the prefix length; the prefixes are swapped.
        const std::uint64_t second = advance(start, 2);
        const int len = CEvolution_Master::crossover_length(std::ldexp(static_cast<double>(second), -48));
        EXPECT_EQ(generator_state(), second);
        EXPECT_EQ(text_of(a), std::string(len, '0') + std::string(1514 - len, '1'));
        EXPECT_EQ(text_of(b), std::string(len, '1') + std::string(1514 - len, '0'));
    }
}

TEST(Crossover, SameParentGivesUnchangedChildren)
{
    Population_From_Text pop("");
    const MyBitString parent = random_genome(42);
    for (int trial = 0; trial < 20; ++trial) {
        MyBitString a = parent, b = parent;
        prime_next_draw(trial);  // a tiny test draw: the exchange always happens
        pop.master->Crossover(a, b);
        ASSERT_TRUE(a == parent && b == parent);
    }
}

TEST(Mutation, DrawsOncePerBitAndChangesNothing)
{
    Population_From_Text pop("");
    MyBitString g = random_genome(7);
    const MyBitString before = g;
    const std::uint64_t start = generator_state();
    pop.master->BitFlip_Mutation(g);
    EXPECT_TRUE(g == before);
    EXPECT_EQ(generator_state(), advance(start, 1514));
}

TEST(Mutation, TheJumpOfAZeroProbabilityEqualsTheDrawsBitByBit)
{
    // From states of every kind, inside a lease and outside: the same generator state after, the same
    // genome, nothing inverted. A small probability still draws bit by bit and inverts bits.
    Population_From_Text pop("");
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{0x1234ABCD5678}, CDrand48_Lease::state_mask}) {
        for (const bool leased : {false, true}) {
            MyBitString fast = random_genome(3), plain = fast;
            set_generator_state(start);
            int fast_flips, plain_flips;
            std::uint64_t after_fast, after_plain;
            {
                std::optional<CDrand48_Lease> lease;
                if (leased) lease.emplace();
                fast_flips = CEvolution_Master::mutate(fast, 0.0);
            }
            after_fast = generator_state();
            set_generator_state(start);
            {
                std::optional<CDrand48_Lease> lease;
                if (leased) lease.emplace();
                plain_flips = CEvolution_Master::mutate_each_bit(plain, 0.0);
            }
            after_plain = generator_state();
            EXPECT_EQ(after_fast, after_plain) << start << " " << leased;
            EXPECT_EQ(fast_flips, 0);
            EXPECT_EQ(plain_flips, 0);
            EXPECT_TRUE(fast == plain);
        }
    }
    MyBitString g = random_genome(5);
    const MyBitString before = g;
    set_generator_state(99);
    const int flips = CEvolution_Master::mutate(g, 0.05);
    EXPECT_EQ(generator_state(), advance(99, 1514));
    EXPECT_GT(flips, 20);
    EXPECT_FALSE(g == before);
}

TEST(Population, RandomStartFromTheUnseededState)
{
    set_generator_state(0);
    CEvolution_Master master(no_map);
    // The first draw from state 0 is 11 / 2^48, below one half.
    EXPECT_EQ(master.genome(0).test(0), 0);
    EXPECT_EQ(master.genome(0).length(), 1514);
    EXPECT_EQ(generator_state(), advance(0, 151400));
}

TEST(Population, ReadsFixedWidthLinesAndWritesThemBack)
{
    // Genome 0 has a NUL after 10 characters; the file ends half way through genome 2.
    std::string text;
    std::string g0 = std::string(10, '1') + '\0' + std::string(1503, '1');
    std::string g1 = std::string(1514, '0');
    g1[3] = '1';
    text = g0 + "\n" + g1 + "\n" + std::string(700, '1');
    Population_From_Text pop(text);
    EXPECT_EQ(pop.master->genome(0).length(), 10);
    EXPECT_EQ(pop.master->genome(1).value_at(0, 8), 8);
    EXPECT_EQ(pop.master->genome(2).value_at(699, 2), 1);  // end of file reads as clear bits
    EXPECT_EQ(pop.master->genome(99).length(), 1514);

    char *out = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&out, &size);
    pop.master->print_genomes(f);
    std::fclose(f);
    std::string written(out, size);
    std::free(out);
    ASSERT_EQ(written.size(), 100u * 1515);
    EXPECT_EQ(written.substr(0, 1515), std::string(10, '1') + std::string(1504, '0') + "\n");
    EXPECT_EQ(written.substr(1515, 1515), g1 + "\n");
}

TEST(Population, CrLfLinesAreReadOutOfStep)
{
    std::string text;
    for (int k = 0; k < 100; ++k) {
        std::string line(1514, '0');
        line[0] = '1';  // each line's first bit marks where it starts
        text += line + "\r\n";
    }
    Population_From_Text pop(text);
    EXPECT_EQ(pop.master->genome(0).test(0), 1);
    for (int k = 1; k < 100; ++k) {
        // Genome k starts k characters early; bit k is its own line's first character.
        ASSERT_EQ(pop.master->genome(k).test(k), 1) << k;
        ASSERT_EQ(pop.master->genome(k).test(0), 0) << k;
    }
}

TEST(Breeding, KeepsThePointersAndMakesItsDraws)
{
    set_generator_state(12345);
    CEvolution_Master master(no_map);
    const MyBitString *before[100];
    for (int i = 0; i < 100; ++i) before[i] = &master.genome(i);
    const std::uint64_t start = generator_state();
    master.reproduce();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(&master.genome(i), before[i]);
    EXPECT_GE(CDrand48_Lease::distance(start, generator_state()), 151550u);
}

namespace {

// A trial's figures in its rank order from each creature's life: the longest first, equal lives
// with the higher index first (the order of death).
CEvaluation_Stats trial_of(const std::array<int, 100> &life)
{
    CEvaluation_Stats t;
    std::array<int, 100> order;
    for (int c = 0; c < 100; ++c) order[c] = c;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return life[a] != life[b] ? life[a] > life[b] : a > b; });
    for (int v = 0; v < 100; ++v) {
        t.creature[v] = order[v];
        t.lifespan[v] = life[order[v]];
        t.eaten[v] = order[v] % 3;
    }
    return t;
}

int rank_of(const CGeneration_Stats &s, int creature)
{
    return static_cast<int>(std::find(s.creature, s.creature + 100, creature) - s.creature);
}

}  // namespace

// Creature 3 outlives creature 5 in the first trial, but 5 lives longer over both; creatures 10 and
// 11 have equal totals and keep the first trial's order (10 first), though the second ranks 11 first.
TEST(Trials, TheTotalOverTheTrialsRanksAndEqualTotalsKeepTheFirstTrialsOrder)
{
    std::array<int, 100> first, second;
    for (int c = 0; c < 100; ++c) {
        first[c] = 300 - c;
        second[c] = 300 - c;
    }
    second[3] = 200;
    second[5] = 400;
    second[10] = 100;
    second[11] = 101;
    const CGeneration_Stats one = CGeneration_Stats::ranked({trial_of(first)});
    const CGeneration_Stats two = CGeneration_Stats::ranked({trial_of(first), trial_of(second)});

    EXPECT_LT(rank_of(one, 3), rank_of(one, 5));
    EXPECT_LT(rank_of(two, 5), rank_of(two, 3));
    EXPECT_EQ(two.lifespan[rank_of(two, 10)], two.lifespan[rank_of(two, 11)]);
    EXPECT_EQ(rank_of(two, 11), rank_of(two, 10) + 1);
    EXPECT_EQ(rank_of(two, 5), 0);
    EXPECT_EQ(two.lifespan[0], 695);
    EXPECT_EQ(two.eaten[0], 2 * (5 % 3));
    EXPECT_DOUBLE_EQ(two.mean_lifespan(0), 347.5);
    for (int v = 1; v < 100; ++v) EXPECT_GE(two.lifespan[v - 1], two.lifespan[v]) << v;
}

// One trial keeps its own ranking, ties in the order of death (the higher index first), so a run of
// one trial ranks as it always did.
TEST(Trials, OneTrialKeepsItsOwnRanking)
{
    std::array<int, 100> life;
    for (int c = 0; c < 100; ++c) life[c] = 200 + (c * 37) % 11;
    const CEvaluation_Stats trial = trial_of(life);
    const CGeneration_Stats ranked = CGeneration_Stats::ranked({trial});
    for (int v = 0; v < 100; ++v) {
        EXPECT_EQ(ranked.creature[v], trial.creature[v]) << v;
        EXPECT_EQ(ranked.lifespan[v], trial.lifespan[v]) << v;
    }
    EXPECT_EQ(ranked.median_lifespan(), trial.median_lifespan());
}

// The elite copies stand unchanged in the first places; the pairs breed the rest exactly as the
// first pairs of a breeding without elitism, the last pair's second child dropped when the places
// left are odd but its draws made, so the generator ends where as many pairs leave it.
TEST(Elitism, TheBestStandFirstAndThePairsBreedTheRestInTheSameDraws)
{
    const auto bred = [](int elitism, std::uint64_t &after) {
        CSettings s;
        s.mutation_rate = 0.01;
        s.crossover_rate = 0.5;
        s.elitism = elitism;
        set_generator_state(4242);
        auto master = std::make_unique<CEvolution_Master>(no_map);
        master->set_settings(s);
        std::vector<MyBitString> ranked;
        for (int i = 0; i < 100; ++i) ranked.push_back(master->genome(i));
        set_generator_state(777);
        master->reproduce();
        after = generator_state();
        return std::make_pair(std::move(master), ranked);
    };
    std::uint64_t plain_after = 0;
    const auto [plain, ranked] = bred(0, plain_after);
    std::map<int, std::uint64_t> after;
    for (const int elitism : {1, 2, 3, 98, 99, 100}) {
        SCOPED_TRACE(elitism);
        const auto [master, same_ranked] = bred(elitism, after[elitism]);
        for (int i = 0; i < elitism; ++i) {
            EXPECT_EQ(text_of(master->genome(i)), text_of(ranked[i])) << i;
            EXPECT_TRUE(master->child_origin(i).elite);
            EXPECT_EQ(master->child_origin(i).parents[0], i);
        }
        for (int i = elitism; i < 100; ++i) {
            EXPECT_EQ(text_of(master->genome(i)), text_of(plain->genome(i - elitism))) << i;
            EXPECT_FALSE(master->child_origin(i).elite);
        }
    }
    // (101 - elitism) / 2 pairs: 50 for an elitism of 0 or 1, 49 for 2 or 3, 1 for 98 or 99, none for 100.
    EXPECT_EQ(after[1], plain_after);
    EXPECT_NE(after[2], plain_after);
    EXPECT_EQ(after[3], after[2]);
    EXPECT_EQ(after[99], after[98]);
    EXPECT_NE(after[98], 777u);
    EXPECT_EQ(after[100], 777u);
}
