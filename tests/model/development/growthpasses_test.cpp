#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "base/drand48_lease.h"
#include "development_helpers.h"
#include "model/development/growingaxonhead.h"
#include "model/development/growingaxonlist.h"
#include "model/development/growingcell.h"
#include "model/development/growinggrid.h"
#include "model/development/growthpasses.h"

using namespace development_test;

namespace {

// What a tip is to the weights and to a watching tool.
struct Tip {
    int home;
    C3dpoint position;
    int distance;
    bool operator==(const Tip &) const = default;
};

Tip tip_of(const CGrowing_Axon_Head &head)
{
    return Tip{head.get_home_number(), head.get_position(), head.get_distance_to_home()};
}

std::vector<Tip> tips_of(const CGrowing_Axon_List &list)
{
    std::vector<Tip> tips;
    for (const CGrowing_Axon_List *node = list.get_next(); node != nullptr; node = node->get_next())
        tips.push_back(tip_of(*node->get_head()));
    return tips;
}

// A development's growth set up from a seed: sources and axon cells of random fields at random
// points (some cells sharing a point, some on the grid's faces), their first heads in the list.
struct Growth_Setup {
    CGrowing_Grid grid;
    CGrowing_Axon_List list;
    std::vector<std::unique_ptr<CGrowing_Axon_Cell>> cells;

    explicit Growth_Setup(unsigned seed)
    {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> coordinate(0, 63), face(0, 5), bit(0, 1);
        const auto point = [&] {
            int c[3] = {coordinate(gen), coordinate(gen), coordinate(gen)};
            if (face(gen) == 0) c[face(gen) % 3] = bit(gen) ? 63 : 0;
            return C3dpoint(c[0], c[1], c[2]);
        };
        for (int i = 0; i < CGrowing_Grid::source_capacity; ++i) {
            MyBitString emission;
            for (int b = 0; b < 10; ++b) bit(gen) ? emission.set(b) : emission.clear(b);
            grid.add_concentration(emission, point());
        }
        C3dpoint last = point();
        for (int number = 0; number < 14; ++number) {
            MyBitString field;
            for (int b = 0; b < 61; ++b) bit(gen) ? field.set(b) : field.clear(b);
            if (face(gen) != 0) last = point();
            cells.push_back(std::make_unique<CGrowing_Axon_Cell>(field, last, number, list));
        }
    }
};

}  // namespace

// The passes laid out in arrays against the passes over the axon list, on many setups: the same
// number of passes, the same draws (the generator ends in the same state), the same tips in the
// same order, and the same tips again once copied into a list for a watching tool.
TEST(Growth_Passes, GrowWhatThePassesOverTheListGrow)
{
    CGrowth_Passes growth;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const std::uint64_t start = 0x5DEECE66Dull * seed;

        set_generator_state(start);
        Growth_Setup by_list(seed);
        const std::uint64_t passes_before = CGrowing_Axon_List::totals().passes;
        {
            CDrand48_Lease lease;
            while (by_list.list.grow(by_list.grid)) {
            }
        }
        const std::uint64_t list_passes = CGrowing_Axon_List::totals().passes - passes_before;
        const std::uint64_t list_end = generator_state();

        set_generator_state(start);
        Growth_Setup by_arrays(seed);
        const std::uint64_t arrays_before = CGrowing_Axon_List::totals().passes;
        {
            CDrand48_Lease lease;
            growth.grow(by_arrays.list, by_arrays.grid);
        }
        EXPECT_EQ(CGrowing_Axon_List::totals().passes - arrays_before, list_passes);
        EXPECT_EQ(generator_state(), list_end);
        EXPECT_EQ(by_arrays.list.get_next(), nullptr);  // the passes took the first heads

        std::vector<Tip> tips;
        growth.visit_tips([&tips](const CGrowing_Axon_Head &head) { tips.push_back(tip_of(head)); });
        const std::vector<Tip> expected = tips_of(by_list.list);
        ASSERT_EQ(tips.size(), expected.size());
        EXPECT_TRUE(tips == expected);
        growth.copy_tips(by_arrays.list);
        EXPECT_TRUE(tips_of(by_arrays.list) == expected);
    }
}

// Tips are counted once for the benchmarks: by the passes, or, once copied into a list, by the
// list as it lets them go.
TEST(Growth_Passes, CountTheTipsOnce)
{
    CGrowth_Passes growth;
    for (const bool copied : {false, true}) {
        const std::uint64_t before = CGrowing_Axon_List::totals().tips_released;
        std::size_t tips = 0;
        {
            Growth_Setup setup(7);
            CDrand48_Lease lease;
            growth.grow(setup.list, setup.grid);
            growth.visit_tips([&tips](const CGrowing_Axon_Head &) { ++tips; });
            if (copied) growth.copy_tips(setup.list);
        }
        ASSERT_GT(tips, 14u);
        EXPECT_EQ(CGrowing_Axon_List::totals().tips_released - before, tips) << copied;
    }
}
