// Breeding tells how each child came about, without a draw of its own; the lineage and champions
// rows name individuals by generation and state-file line, an elite copy by its one parent.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/evolutionmaster.h"
#include "run/diversity.h"
#include "run/lineage.h"
#include "test_support.h"

using namespace test_support;

namespace {

// A population of 100 random genomes, read as from a state file.
struct Random_Population {
    explicit Random_Population(std::uint64_t seed)
    {
        for (int i = 0; i < 100; ++i) text += genome_line(random_genome(seed + i)) + "\n";
        FILE *f = fmemopen(text.data(), text.size(), "r");
        master = new CEvolution_Master(f, "no-such-directory/field.map");
        std::fclose(f);
    }
    ~Random_Population() { delete master; }
    std::string line(int i) const { return text.substr(i * 1515, 1514); }
    std::string text;
    CEvolution_Master *master;
};

}  // namespace

TEST(Breeding, EachChildIsItsParentsCrossedAtTheRecordedLength)
{
    Random_Population bred(5), reference(5);
    int crossed = 0;
    for (std::uint64_t seed : {0x1234ull, 0xABCDEF12ull, 0x5555ull}) {
        // The recorded breeding and the same breeding through the plain operators, from one state.
        set_generator_state(seed);
        const Random_Population before(5);
        bred.master->reproduce();
        const std::uint64_t after = generator_state();
        set_generator_state(seed);
        float c[100];
        CEvolution_Master::cumulative_rank_weights(c);
        std::vector<MyBitString> children;
        for (int k = 0; k < 50; ++k) {
            MyBitString a = reference.master->genome(reference.master->select_one(c));
            MyBitString b = reference.master->genome(reference.master->select_one(c));
            reference.master->Crossover(a, b);
            reference.master->BitFlip_Mutation(a);
            reference.master->BitFlip_Mutation(b);
            children.push_back(a), children.push_back(b);
        }
        for (int i = 0; i < 100; ++i) reference.master->genome(i) = children[i];
        ASSERT_EQ(generator_state(), after) << "the record changed the draws";

        // Child i is its second parent's prefix of length L followed by its first parent's rest.
        for (int i = 0; i < 100; ++i) {
            const CChild_Origin &o = bred.master->child_origin(i);
            const std::string child = genome_line(bred.master->genome(i));
            ASSERT_EQ(child, genome_line(reference.master->genome(i))) << i;
            const std::string expected = before.line(o.parents[1]).substr(0, o.crossover) +
                                         before.line(o.parents[0]).substr(o.crossover);
            ASSERT_EQ(child, expected) << "child " << i << ", L = " << o.crossover;
            EXPECT_EQ(o.mutations, 0);
            if (i % 2 == 1) {
                const CChild_Origin &mate = bred.master->child_origin(i - 1);
                EXPECT_EQ(o.parents[0], mate.parents[1]);
                EXPECT_EQ(o.parents[1], mate.parents[0]);
                EXPECT_EQ(o.crossover, mate.crossover);
            }
            crossed += o.crossover > 0;
        }
        // Each round breeds the same population from another generator state.
        for (int i = 0; i < 100; ++i) bred.master->genome(i) = before.master->genome(i);
        for (int i = 0; i < 100; ++i) reference.master->genome(i) = before.master->genome(i);
    }
    EXPECT_GT(crossed, 0) << "no pair crossed over: the test shows nothing";
}

TEST(Lineage, RowsNameParentsByTheirStateFileLines)
{
    Random_Population population(9);
    set_generator_state(0x777);
    population.master->reproduce();

    // Rank v was creature 99 - v: the parents' ids come from the creature, not the rank.
    CGeneration_Stats ranked;
    for (int v = 0; v < 100; ++v) ranked.creature[v] = 99 - v;
    const std::string rows = lineage::child_rows(12, ranked, *population.master);
    std::istringstream in(rows);
    std::string row;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(std::getline(in, row));
        const CChild_Origin &o = population.master->child_origin(i);
        EXPECT_EQ(row, std::to_string(1300 + i) + ",\"[" + std::to_string(1200 + 99 - o.parents[0]) + ", " +
                           std::to_string(1200 + 99 - o.parents[1]) + "]\",13," + std::to_string(o.crossover) + ",0");
    }
    EXPECT_FALSE(std::getline(in, row));

    const std::string roots = lineage::root_rows(1);
    EXPECT_EQ(roots.substr(0, roots.find('\n')), "100,\"[NONE]\",1,0,0");
    EXPECT_EQ(std::count(roots.begin(), roots.end(), '\n'), 100);
    EXPECT_NE(roots.find("\n199,\"[NONE]\",1,0,0\n"), std::string::npos);
}

// An elite copy names its one parent, without a crossover or a mutation; the pairs after it two.
TEST(Lineage, AnEliteCopyHasItsOneParent)
{
    Random_Population population(9);
    CSettings s;
    s.elitism = 3;
    s.mutation_rate = 0.01;
    population.master->set_settings(s);
    set_generator_state(0x777);
    population.master->reproduce();
    CGeneration_Stats ranked;
    for (int v = 0; v < 100; ++v) ranked.creature[v] = 99 - v;
    std::istringstream in(lineage::child_rows(12, ranked, *population.master));
    std::string row;
    for (const char *expected : {"1300,\"[1299]\",13,0,0", "1301,\"[1298]\",13,0,0", "1302,\"[1297]\",13,0,0"}) {
        ASSERT_TRUE(std::getline(in, row));
        EXPECT_EQ(row, expected);
    }
    ASSERT_TRUE(std::getline(in, row));
    EXPECT_EQ(row.substr(0, 7), "1303,\"[");
    EXPECT_NE(row.find(", "), std::string::npos) << row;
}

TEST(Lineage, RowsThatMayStandForASavedGeneration)
{
    struct Case {
        std::uint32_t saved;
        std::uint64_t last;
    } cases[] = {{0, 99}, {1, 299}, {7, 899}};
    for (const Case &c : cases) EXPECT_EQ(lineage::last_id_saved(c.saved), c.last) << c.saved;
}

TEST(Champions, RowHoldsTheBestCreaturesFiguresAndGenome)
{
    Random_Population population(21);
    CGeneration_Stats ranked;
    ranked.lifespan[0] = 640;
    ranked.eaten[0] = 7;
    ranked.crashed[0] = 3;
    ranked.creature[0] = 42;
    ranked.lifespan[1] = 600;
    const CPopulation_Bits evaluated(*population.master);
    EXPECT_EQ(lineage::champion_row(5, ranked, evaluated), "5,640,7,3," + population.line(42) + "\n");

    // Of several trials, the best genome's means over them.
    ranked.trials = 3;
    ranked.lifespan[0] = 1000;
    ranked.eaten[0] = 9;
    EXPECT_EQ(lineage::champion_row(5, ranked, evaluated), "5,333.333333333333,3,1," + population.line(42) + "\n");
}
