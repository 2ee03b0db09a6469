/*
 * Checks how settings given as text are accepted or refused, which energy values are refused for a
 * map, and what the settings then do to reproduction, food, lifespan and brain growth. Text goes
 * through parse_set_option and apply_given, or straight through assign, into a CSettings;
 * check_for_map then judges the energy values together with the number of free cells. The
 * behaviour tests hand such a CSettings to an evolution master, world or creature, or pass one
 * setting to a brain. They share one random generator, so a test that compares or counts draws
 * sets its state first and reads it right after the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "development_helpers.h"
#include "model/brain.h"
#include "model/development/growingaxonlist.h"
#include "model/development/growingcell.h"
#include "model/evolutionmaster.h"
#include "model/settings.h"
#include "model/world.h"
#include "test_support.h"
#include "world_support.h"

using namespace test_support;

namespace {

// The tests built on Population only breed genomes and never evaluate a world, so a map that
// cannot be found is enough for them.
const char *const no_map = "no-such-directory/field.map";

// A population of random genomes (from a fixed generator state) with the given settings.
struct Population {
    explicit Population(const CSettings &s, const char *map = no_map)
    {
        // The state must be set before the master is built, because its genomes are drawn from it:
        // two Populations then begin with identical genomes, whatever their settings.
        set_generator_state(12345);
        master = std::make_unique<CEvolution_Master>(map);
        master->set_settings(s);
    }
    std::unique_ptr<CEvolution_Master> master;
};

}  // namespace

TEST(Settings, ValuesAreCheckedAndNamedInTheMessage)
{
    // Many rows sit at the edge of a range. 2147483648 is one above the largest int; 1e-400 is too
    // small for a double, while 5e-324 still gives the smallest positive one. Text left over after
    // a number refuses the value, as in 0.2x, and so does a fraction for a whole number, even 2.0.
    struct Case {
        const char *name, *value;
        bool ok;
    } const cases[] = {
        {"mutation_rate", "0", true},        {"mutation_rate", "1", true},         {"mutation_rate", "1e-3", true},
        {"mutation_rate", "1.0000001", false}, {"mutation_rate", "-0.1", false},   {"mutation_rate", "nan", false},
        {"crossover_rate", "", false},       {"crossover_rate", "0.2x", false},    {"food_probability", "2", false},
        {"selection_power", "0", true},      {"selection_power", "7.5", true},     {"selection_power", "inf", false},
        {"selection_power", "36.4", true},   {"selection_power", "36.5", false},   {"selection_power", "1091", false},
        {"mutation_rate", "1e-400", false},  {"mutation_rate", "5e-324", true},
        {"selection_power", "-1", false},    {"start_energy", "1", true},          {"start_energy", "0", false},
        {"start_energy", "2147483648", false}, {"step_cost", "0", false},          {"step_cost", "1.5", false},
        {"food_energy", "0", true},          {"food_energy", "-1", false},         {"crash_cost", "0", true},
        {"inhibitory", "fraction", true},    {"inhibitory", "Raw", false},         {"no_such_setting", "1", false},
        {"trials", "1", true},               {"trials", "1000", true},             {"trials", "0", false},
        {"trials", "1001", false},           {"trials", "2.0", false},             {"trials", "", false},
        {"elitism", "0", true},              {"elitism", "100", true},             {"elitism", "101", false},
        {"elitism", "-1", false},            {"elitism", "x", false},
    };
    for (const Case &c : cases) {
        CSettings s;
        const std::string error = settings::assign(s, c.name, c.value);
        EXPECT_EQ(error.empty(), c.ok) << c.name << "=" << c.value << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
            EXPECT_NE(error.find(std::string("'") + c.value + "'"), std::string::npos) << error;
            EXPECT_EQ(s, CSettings{}) << "a refused value changes nothing";
        }
    }
    CSettings s;
    ASSERT_EQ(settings::assign(s, "inhibitory", "fraction"), "");
    EXPECT_EQ(s.inhibitory, Inhibitory_Reading::fraction);
    ASSERT_EQ(settings::assign(s, "start_energy", "2147483647"), "");
    EXPECT_EQ(s.start_energy, 2147483647);
}

TEST(Settings, SetOptionNeedsNameAndValue)
{
    std::vector<settings::CGiven> given;
    EXPECT_EQ(settings::parse_set_option("crossover_rate=0.5", given), "");
    EXPECT_NE(settings::parse_set_option("crossover_rate", given), "");
    EXPECT_NE(settings::parse_set_option("=0.5", given), "");
    EXPECT_NE(settings::parse_set_option("crossover_rate=0.5=1", given), "");
    // The refused texts above must leave no entry in the list that would make apply_given fail, so
    // what counts is 0.5 followed by 1.
    EXPECT_EQ(settings::parse_set_option("crossover_rate=1", given), "");
    CSettings s;
    ASSERT_EQ(settings::apply_given(s, given), "");
    EXPECT_EQ(s.crossover_rate, 1.0) << "the later value wins";
}

TEST(Settings, EnergyThatCouldOverflowIsRefused)
{
    CSettings s;
    EXPECT_EQ(settings::check_for_map(s, 1000), "");
    s.food_energy = 1000;
    // The bound assumes that one creature eats all 1000 food cells: 2146483647 + 1000 * 1000 =
    // 2147483647, exactly the largest int. One more unit of start energy no longer fits.
    s.start_energy = 2147483647 - 1000 * 1000;
    s.step_cost = 100;  // so that such an energy is spent in an evaluation of a bearable length
    EXPECT_EQ(settings::check_for_map(s, 1000), "");
    s.start_energy += 1;
    EXPECT_NE(settings::check_for_map(s, 1000).find("food_energy 1000"), std::string::npos);
    s = {};
    // Now the lower end of int: from an energy of 1, a crash costing 1 and this step end at
    // -2147483647, which fits, but a crash costing 3 ends at -2147483649, which does not.
    s.step_cost = 2147483647;
    s.crash_cost = 1;
    EXPECT_EQ(settings::check_for_map(s, 10), "");
    s.crash_cost = 3;
    EXPECT_NE(settings::check_for_map(s, 10).find("crash_cost 3"), std::string::npos);
}

TEST(Settings, EnergyThatCouldMakeAnEvaluationEndlessIsRefused)
{
    // Fewer than 2^32 creature steps: the energy of 100 creatures and of every food cell once, over the
    // cost of a step, and a last step each.
    struct Case {
        // The first pair: 100 * 42949671 / 1 + 100 = 4294967200 is below 2^32 = 4294967296, and
        // one more unit of start energy gives 4294967300. With food, 100 * 42949471 + 20 * 1000 +
        // 100 comes to the same 4294967200.
        int start, food, step;
        long long free_cells;
        bool ok;
    } const cases[] = {
        {42949671, 0, 1, 10, true},  {42949672, 0, 1, 10, false},  {85899343, 0, 2, 10, true},
        {85899344, 0, 2, 10, false}, {42949471, 20, 1, 1000, true}, {42949472, 20, 1, 1000, false},
    };
    for (const Case &c : cases) {
        CSettings s;
        s.start_energy = c.start;
        s.food_energy = c.food;
        s.step_cost = c.step;
        const std::string error = settings::check_for_map(s, c.free_cells);
        EXPECT_EQ(error.empty(), c.ok) << c.start << " " << c.food << " " << c.step << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find("could make an evaluation on this map"), std::string::npos) << error;
        }
    }
}

TEST(Settings, MutationRateOneInvertsEveryBitOfAChildInTheSameDraws)
{
    CSettings plain, every;
    plain.crossover_rate = every.crossover_rate = 0.0;
    every.mutation_rate = 1.0;
    Population a(plain), b(every);
    // Both masters hold the same genomes at this point, so copies taken from a serve as the
    // parents of b too. They must be taken before reproduce puts the children in their place.
    std::vector<MyBitString> parents;
    for (int i = 0; i < 100; ++i) parents.push_back(a.master->genome(i));

    const std::uint64_t start = generator_state();
    a.master->reproduce();
    const std::uint64_t after = generator_state();
    // b has to start from the very state a started from; otherwise it would choose other parents
    // and the two end states could not be compared.
    set_generator_state(start);
    b.master->reproduce();
    EXPECT_EQ(generator_state(), after) << "1514 draws per child whatever the rate";
    for (int i = 0; i < 100; ++i) {
        // With crossover off a child comes from its first parent alone, so at mutation rate 1 each
        // of its bits must differ from that parent's bit.
        const CChild_Origin &o = b.master->child_origin(i);
        EXPECT_EQ(o.mutations, 1514);
        EXPECT_EQ(o.crossover, 0);
        for (int bit = 0; bit < 1514; ++bit)
            ASSERT_NE(b.master->genome(i).test(bit), parents[o.parents[0]].test(bit)) << i << " " << bit;
        EXPECT_EQ(a.master->genome(i), parents[a.master->child_origin(i).parents[0]]) << i;
    }
}

TEST(Settings, CrossoverRateDecidesEveryPair)
{
    for (const double rate : {0.0, 1.0}) {
        CSettings s;
        s.crossover_rate = rate;
        Population p(s);
        p.master->reproduce();
        int crossed = 0;
        // A crossover of 0 marks a child that was not crossed. At rates 0 and 1 the outcome does
        // not depend on the draws, so the count can be exact.
        for (int i = 0; i < 100; ++i) crossed += p.master->child_origin(i).crossover > 0 ? 1 : 0;
        EXPECT_EQ(crossed, rate == 0.0 ? 0 : 100) << rate;
    }
}

TEST(Settings, SelectionPowerShapesTheRankWeights)
{
    float flat[100], plain[100], steep[100];
    CEvolution_Master::cumulative_rank_weights(flat, 0.0);
    CEvolution_Master::cumulative_rank_weights(plain, CSettings{}.selection_power);
    CEvolution_Master::cumulative_rank_weights(steep, 2.0);
    // Power 0: every weight 1, shares of 1/100.
    EXPECT_EQ(flat[0], 1.0f / 100.0f);
    EXPECT_EQ(plain[0], 0.016433956f) << "the default is the ranking as it always was";
    // Power 2: the best rank weighs (110 / 11)^2 = 100 times the worst.
    EXPECT_NEAR(steep[0] / (steep[99] - steep[98]), 100.0, 0.5);
}

TEST(Settings, FoodProbabilityDecidesEveryFreeCellWithOneDrawEach)
{
    // The free cells by row are 6 + 4 + 6 + 0 = 16, the number of draws and of food cells expected
    // below.
    Temp_Map map("6\n4\n......\n.X..X.\n......\nXXXXXX\n");
    for (const double p : {0.0, 1.0}) {
        CWorld world(map.path());
        CSettings s;
        s.food_probability = p;
        world.set_settings(s);
        // Set after the world is built, so that only the draws of scatter_food are counted. They
        // are taken even at probabilities 0 and 1, so later draws do not shift with the setting.
        set_generator_state(99);
        world.scatter_food();
        EXPECT_EQ(generator_state(), advance(99, 16)) << "one draw per free cell";
        int food = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c) food += world.get_food_cell(r, c) == 1 ? 1 : 0;
        EXPECT_EQ(food, p == 0.0 ? 0 : 16);
        EXPECT_EQ(world.free_cells(), 16);
        world.release_food_grid();
    }
}

TEST(Settings, EnergySettingsSetTheLifespan)
{
    // Without food and without a price for crashes a creature lives ceil(start / step) steps.
    struct Case {
        int start, step;
        // For 37 and 4, nine steps leave 37 - 36 = 1, so the creature still lives and a tenth step
        // is needed to end it.
        int life;
    } const cases[] = {{200, 1, 200}, {37, 1, 37}, {37, 4, 10}};
    Temp_Map map("8\n8\n........\n........\n........\n........\n........\n........\n........\n........\n");
    for (const Case &c : cases) {
        CSettings s;
        s.food_probability = 0.0;
        s.crash_cost = 0;
        s.start_energy = c.start;
        s.step_cost = c.step;
        CWorld world(map.path());
        world.set_settings(s);
        Generation g(5);
        set_generator_state(777);
        const CEvaluation_Stats stats = world.evaluate(g.pointers.data());
        for (int i = 0; i < 100; ++i) ASSERT_EQ(stats.lifespan[i], c.life) << c.start << "/" << c.step;
    }
    // Food and crashes as set.
    CSettings t;
    t.start_energy = 50;
    t.food_energy = 7;
    t.crash_cost = 5;
    t.step_cost = 2;
    CCreature creature(random_genome(3), 1.0f, 1.0f, 0.0f, t);
    creature.eat();
    creature.crash();
    creature.live_cycle();
    EXPECT_EQ(creature.get_energy(), 50 + 7 - 5 - 2);
}

TEST(Settings, FractionReadsTheInhibitoryValueAsAProbability)
{
    // A value of 128 is always inhibitory when read raw, and about half the time as a fraction.
    development_test::Axon_Traits traits;
    traits.inhibitory = 128;
    CGrowing_Axon_List list;
    const CGrowing_Axon_Cell raw(development_test::axon_field(traits), C3dpoint(0, 0, 0), 0, list);
    const CGrowing_Axon_Cell fraction(development_test::axon_field(traits), C3dpoint(0, 0, 0), 0, list,
                                      Inhibitory_Reading::fraction);
    EXPECT_TRUE(raw.sign_is_certain());
    EXPECT_FALSE(fraction.sign_is_certain());
    set_generator_state(4242);
    int raw_inhibitory = 0, fraction_inhibitory = 0;
    for (int i = 0; i < 2000; ++i) raw_inhibitory += raw.get_inhibitory() ? 1 : 0;
    for (int i = 0; i < 2000; ++i) fraction_inhibitory += fraction.get_inhibitory() ? 1 : 0;
    EXPECT_EQ(raw_inhibitory, 2000);
    // The expected count is about 1004 with a standard deviation of about 22, so 120 leaves ample
    // room for chance and still tells it from the raw count of 2000.
    EXPECT_NEAR(fraction_inhibitory, 2000 * 128 / 255.0, 120);

    // A whole brain: the same genome and draws develop other signs under fraction.
    const MyBitString genome = random_genome(77);
    set_generator_state(1);
    const CBrain a(genome);
    set_generator_state(1);
    const CBrain b(genome, Inhibitory_Reading::fraction);
    // A weight of 0 counts as not negative, so a connection that is negative in one brain and 0 in
    // the other is counted as well.
    int flipped = 0;
    for (int t = 0; t < 16; ++t)
        for (int s = 0; s < 16; ++s) flipped += (a.get_weight(t, s) < 0) != (b.get_weight(t, s) < 0) ? 1 : 0;
    EXPECT_GT(flipped, 0);
}
