#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "development_helpers.h"
#include "model/development/growingaxonhead.h"
#include "model/development/growingaxonlist.h"
#include "model/development/growingcell.h"
#include "model/development/growinggrid.h"

using namespace development_test;

namespace {

bool stands_at(const CGrowing_Axon_Head *head, C3dpoint point) { return head->get_distance_to_position(point) == 0.0f; }

std::vector<CGrowing_Axon_Head *> heads_of(const CGrowing_Axon_List &list)
{
    std::vector<CGrowing_Axon_Head *> heads;
    for (CGrowing_Axon_List *node = list.get_next(); node != nullptr; node = node->get_next())
        heads.push_back(node->get_head());
    return heads;
}

// Every link of the list agrees with its neighbour's.
void expect_consistent_links(const CGrowing_Axon_List &list)
{
    const CGrowing_Axon_List *previous = &list;
    for (CGrowing_Axon_List *node = list.get_next(); node != nullptr; node = node->get_next()) {
        EXPECT_EQ(node->get_previous(), previous);
        previous = node;
    }
}

}  // namespace

TEST(AxonList, InsertionOrder)
{
    CGrowing_Axon_List list;
    auto *a = new CGrowing_Axon_Head(C3dpoint(1, 1, 1), nullptr, 0, 0);
    list.insert_end(a);
    ASSERT_NE(list.get_next(), nullptr);
    EXPECT_EQ(list.get_next()->get_previous(), &list);
    EXPECT_EQ(list.get_next()->get_next(), nullptr);

    // insert goes directly behind the node, so two inserts behind the sentinel come out reversed;
    // insert_end always appends.
    auto *b = new CGrowing_Axon_Head(C3dpoint(2, 2, 2), nullptr, 0, 0);
    auto *c = new CGrowing_Axon_Head(C3dpoint(3, 3, 3), nullptr, 0, 0);
    auto *d = new CGrowing_Axon_Head(C3dpoint(4, 4, 4), nullptr, 0, 0);
    list.insert(b);
    list.insert(c);
    list.insert_end(d);
    EXPECT_EQ(heads_of(list), (std::vector<CGrowing_Axon_Head *>{c, b, a, d}));
    expect_consistent_links(list);
}

TEST(AxonList, DestructionReleasesNodesAndHeads)
{
    const std::size_t alive_before = CGrowing_Axon_Head::count_alive();
    const std::uint64_t released_before = CGrowing_Axon_List::totals().tips_released;
    {
        CGrowing_Axon_List list;
        std::vector<CGrowing_Axon_Head *> heads;
        for (int i = 0; i < 4; ++i) {
            heads.push_back(new CGrowing_Axon_Head(C3dpoint(i, 0, 0), nullptr, i, 0));
            list.insert_end(heads.back());
        }
        EXPECT_EQ(CGrowing_Axon_Head::count_alive(), alive_before + 4);

        // A member node in the middle: its neighbours are joined, its head alone goes with it.
        delete list.get_next()->get_next();
        EXPECT_EQ(heads_of(list), (std::vector<CGrowing_Axon_Head *>{heads[0], heads[2], heads[3]}));
        expect_consistent_links(list);
        EXPECT_EQ(CGrowing_Axon_Head::count_alive(), alive_before + 3);

        // The last node.
        delete list.get_next()->get_next()->get_next();
        EXPECT_EQ(heads_of(list), (std::vector<CGrowing_Axon_Head *>{heads[0], heads[2]}));
        EXPECT_EQ(CGrowing_Axon_Head::count_alive(), alive_before + 2);
    }
    // The sentinel takes every remaining node and head with it.
    EXPECT_EQ(CGrowing_Axon_Head::count_alive(), alive_before);
    EXPECT_EQ(CGrowing_Axon_List::totals().tips_released, released_before + 2);
    { CGrowing_Axon_List empty; }
    EXPECT_EQ(CGrowing_Axon_List::totals().tips_released, released_before + 2);
}

TEST(AxonHead, DistanceToPosition)
{
    const CGrowing_Axon_Head head(C3dpoint(1, 2, 3), nullptr, 0, 0);
    EXPECT_EQ(head.get_distance_to_position(C3dpoint(4, 6, 3)), 5.0f);
    EXPECT_EQ(head.get_distance_to_position(C3dpoint(1, 2, 3)), 0.0f);
    EXPECT_EQ(head.get_distance_to_position(C3dpoint(0, 4, 5)), 3.0f);
    EXPECT_EQ(head.get_distance_to_position(C3dpoint(2, 3, 4)), static_cast<float>(std::sqrt(3.0)));
}

// Growth on a grid that, unless a test adds one, has no sources at all.
class Growth : public ::testing::Test {
protected:
    void SetUp() override { set_generator_state(0x1234ABCD5678ull); }

    // A cell whose first head stays out of the way, in `spare`; the test places its own heads.
    CGrowing_Axon_Cell &cell(const Axon_Traits &traits, int number = 0)
    {
        cells.push_back(std::make_unique<CGrowing_Axon_Cell>(axon_field(traits), C3dpoint(0, 0, 0), number, spare));
        return *cells.back();
    }
    CGrowing_Axon_List *add_head(C3dpoint point, CGrowing_Axon_Cell &home, int follow_index = 0)
    {
        list.insert_end(new CGrowing_Axon_Head(point, &home, 0, follow_index));
        CGrowing_Axon_List *node = &list;
        while (node->get_next() != nullptr) node = node->get_next();
        return node;
    }
    void occupy_around(int x, int y, int z)
    {
        grid.set_occupied(x - 1, y, z);
        grid.set_occupied(x + 1, y, z);
        grid.set_occupied(x, y - 1, z);
        grid.set_occupied(x, y + 1, z);
        grid.set_occupied(x, y, z - 1);
        grid.set_occupied(x, y, z + 1);
    }

    CGrowing_Grid grid;
    CGrowing_Axon_List list;
    CGrowing_Axon_List spare;
    std::vector<std::unique_ptr<CGrowing_Axon_Cell>> cells;
};

// In the corner only +x, +y and +z lie in the grid: three draws, and with hairiness 0 each of the
// three gets the share 1/3 (the three missing directions taking no part), so a spawn attempt with
// total 0 succeeds below p = 0.7 * (1/3) * 4 / 5; with six shares of 1/6 it would be half that.
TEST_F(Growth, CornerHeadSamplesOnlyThreeDirections)
{
    const double p_three = 0.7f * (static_cast<double>(1.0f / 3.0f) * 4 / 5.0);
    const double p_six = p_three / 2;
    set_generator_state(state_before_draws(generator_state(), 3, [=](int i, double r) {
        if (i == 0) return r < 0.9 * p_six;                       // spawns either way
        if (i == 1) return r > 1.1 * p_six && r < 0.9 * p_three;  // spawns only with three shares
        return r > 1.1 * p_three;                                 // no spawn
    }));
    Axon_Traits absent;  // follows substance 2, which nothing emits, never reached
    for (int i = 0; i < 4; ++i) absent.substances[i] = 2, absent.thresholds[i] = 255;
    add_head(C3dpoint(0, 0, 0), cell(absent));

    const Draw_Counter draws;
    EXPECT_TRUE(list.grow(grid));
    EXPECT_EQ(draws.made(), 3);
    // Children in reverse order of creation, the spawning head gone.
    const std::vector<CGrowing_Axon_Head *> heads = heads_of(list);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_TRUE(stands_at(heads[0], C3dpoint(0, 1, 0)));
    EXPECT_TRUE(stands_at(heads[1], C3dpoint(1, 0, 0)));
    EXPECT_TRUE(grid.get_occupied(1, 0, 0) && grid.get_occupied(0, 1, 0) && !grid.get_occupied(0, 0, 1));
}

// Every in-grid neighbour costs one draw (nothing here is occupied), and only those.
TEST_F(Growth, HeadsOnTheGridBoundaryTryOnlyInGridDirections)
{
    struct Case {
        C3dpoint point;
        long draws;
    } cases[] = {
        {C3dpoint(63, 63, 63), 3}, {C3dpoint(63, 0, 31), 4}, {C3dpoint(31, 31, 0), 5}, {C3dpoint(62, 1, 62), 6}};
    Axon_Traits traits;
    traits.thresholds[0] = 255;
    traits.hairiness = 1;  // nothing is emitted: shares 0/0, so nothing spawns
    for (const Case &c : cases) {
        CGrowing_Axon_List *node = add_head(c.point, cell(traits));
        const Draw_Counter draws;
        EXPECT_EQ(node->get_head()->grow(grid, node), 0);
        EXPECT_EQ(draws.made(), c.draws) << c.point.x() << " " << c.point.y() << " " << c.point.z();
    }
}

// A head at (20, 20, 20) with a source of substance 0 at (20, 20, 25): following substance 0 with
// hairiness 12.7, the head spawns towards +z for certain; following substance 1, which nothing
// emits, every share is 0/0 and nothing spawns, though every free neighbour still costs its draw.
TEST_F(Growth, TargetCheckAdvancesAtMostOnceAndStopsAfterTheFourth)
{
    struct Case {
        const char *name;
        int substances[4];
        int thresholds[4];
        int follow_index;
        int result;
        long draws;
        bool spawns_up;
    } cases[] = {
        {"not reached: follows substance 0", {0, 1, 1, 1}, {255, 255, 255, 255}, 0, 1, 6, true},
        {"reached: samples substance 1 in the same turn", {0, 1, 1, 1}, {0, 255, 255, 255}, 0, -1, 6, false},
        {"advances only once per turn", {0, 0, 1, 1}, {0, 0, 255, 255}, 0, 1, 6, true},
        {"fourth target passed: stops without sampling", {0, 0, 0, 0}, {0, 0, 0, 0}, 3, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CGrowing_Grid case_grid;
        CGrowing_Axon_List case_list;
        case_grid.add_concentration(C3dpoint(20, 20, 25), 1.0f, 0);
        Axon_Traits traits;
        for (int i = 0; i < 4; ++i) traits.substances[i] = c.substances[i], traits.thresholds[i] = c.thresholds[i];
        traits.hairiness = 127;
        traits.max_inactive_turns = 2;
        CGrowing_Axon_Cell &home = cell(traits);
        case_list.insert_end(new CGrowing_Axon_Head(C3dpoint(20, 20, 20), &home, 0, c.follow_index));
        // Keep the tiny shares of the other five directions from spawning by chance.
        set_generator_state(state_before_draws(generator_state(), 6, [](int, double r) { return r > 0.001; }));

        const Draw_Counter draws;
        CGrowing_Axon_Head *head = case_list.get_next()->get_head();
        EXPECT_EQ(head->grow(case_grid, case_list.get_next()), c.result);
        EXPECT_EQ(draws.made(), c.draws);
        const std::vector<CGrowing_Axon_Head *> heads = heads_of(case_list);
        if (c.spawns_up) {
            ASSERT_EQ(heads.size(), 2u);
            EXPECT_TRUE(stands_at(heads[1], C3dpoint(20, 20, 21)));
            EXPECT_EQ(heads[1]->get_distance_to_home(), 1);
        } else {
            EXPECT_EQ(heads.size(), 1u);
            EXPECT_EQ(head->get_still_growing(), c.result != 0);
        }
    }
}

TEST_F(Growth, HeadWithAllNeighboursOccupiedDrawsNothing)
{
    for (int max_inactive : {1, 2}) {
        SCOPED_TRACE(max_inactive);
        Axon_Traits traits;
        traits.max_inactive_turns = max_inactive;
        CGrowing_Axon_List *node = add_head(C3dpoint(30, 30, 30), cell(traits));
        occupy_around(30, 30, 30);
        CGrowing_Axon_Head *head = node->get_head();
        const Draw_Counter draws;
        EXPECT_EQ(head->grow(grid, node), max_inactive == 1 ? 0 : -1);
        EXPECT_EQ(head->grow(grid, node), 0);
        EXPECT_EQ(head->grow(grid, node), 0);  // stopped: nothing happens any more
        EXPECT_EQ(draws.made(), 0);
        EXPECT_FALSE(head->get_still_growing());
    }
}

// Heads following a substance nobody emits, with hairiness above 0: each free neighbour costs a
// draw, nothing spawns, and with an allowance of one idle turn both stop in their first turn, so
// that first pass already returns false. A pass over stopped heads then does nothing at all.
TEST_F(Growth, PassOverStoppedHeadsDrawsNothing)
{
    Axon_Traits traits;
    traits.substances[0] = 3;
    traits.thresholds[0] = 255;
    traits.hairiness = 5;
    CGrowing_Axon_Cell &home = cell(traits);
    add_head(C3dpoint(10, 10, 10), home);
    add_head(C3dpoint(0, 40, 40), home);
    const std::vector<CGrowing_Axon_Head *> before = heads_of(list);

    Draw_Counter first;
    EXPECT_FALSE(list.grow(grid));
    EXPECT_EQ(first.made(), 6 + 5);
    EXPECT_EQ(heads_of(list), before);

    const Draw_Counter second;
    EXPECT_FALSE(list.grow(grid));
    EXPECT_EQ(second.made(), 0);
    EXPECT_EQ(heads_of(list), before);
    expect_consistent_links(list);

    // A growing head inserted behind a stopped one has its turn in the next pass.
    list.get_next()->insert(new CGrowing_Axon_Head(C3dpoint(20, 20, 20), &home, 0, 0));
    const Draw_Counter third;
    EXPECT_FALSE(list.grow(grid));
    EXPECT_EQ(third.made(), 6);
    EXPECT_EQ(heads_of(list).size(), 3u);
}

// Sentinel, A, B: A can only spawn towards -x and +y (its other neighbours are occupied) and does
// both; B, boxed in, spawns nothing. A's children take its place, in reverse order of creation.
TEST_F(Growth, SpawnedHeadsReplaceTheirParentInReverseOrder)
{
    // Hairiness 0, nothing emitted: shares 1/6, total 0, six free neighbours around each target:
    // both attempts succeed below 0.7 * (1/6) * 6 / 5.
    const double p = 0.7f * (static_cast<double>(1.0f / 6.0f) * 6 / 5.0);
    set_generator_state(state_before_draws(generator_state(), 2, [=](int, double r) { return r < 0.9 * p; }));
    Axon_Traits a_traits;
    a_traits.max_inactive_turns = 4;
    Axon_Traits b_traits;
    b_traits.max_inactive_turns = 2;
    CGrowing_Axon_Cell &a_home = cell(a_traits, 1);
    CGrowing_Axon_List *b_node;
    add_head(C3dpoint(10, 10, 10), a_home);
    b_node = add_head(C3dpoint(40, 40, 40), cell(b_traits, 2));
    grid.set_occupied(11, 10, 10);
    grid.set_occupied(10, 9, 10);
    grid.set_occupied(10, 10, 9);
    grid.set_occupied(10, 10, 11);
    occupy_around(40, 40, 40);
    CGrowing_Axon_Head *b = b_node->get_head();
    const std::size_t alive = CGrowing_Axon_Head::count_alive();

    const Draw_Counter draws;
    EXPECT_TRUE(list.grow(grid));
    EXPECT_EQ(draws.made(), 2);
    const std::vector<CGrowing_Axon_Head *> heads = heads_of(list);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_TRUE(stands_at(heads[0], C3dpoint(10, 11, 10)));
    EXPECT_TRUE(stands_at(heads[1], C3dpoint(9, 10, 10)));
    EXPECT_EQ(heads[2], b);
    EXPECT_EQ(CGrowing_Axon_Head::count_alive(), alive + 1);  // two children, A destroyed
    expect_consistent_links(list);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(heads[i]->get_home(), &a_home);
        EXPECT_EQ(heads[i]->get_distance_to_home(), 1);
        EXPECT_TRUE(heads[i]->get_still_growing());
    }
    // B has used one of its two idle turns: the next one stops it.
    EXPECT_TRUE(b->get_still_growing());
    EXPECT_EQ(b->grow(grid, b_node), 0);
}

// One spawn attempt: an occupied target costs nothing; a free one costs exactly one draw whatever
// the share; a certain attempt occupies the target and inserts a child behind the node.
TEST_F(Growth, SpawnAttempt)
{
    Axon_Traits traits;
    CGrowing_Axon_List *node = add_head(C3dpoint(5, 5, 5), cell(traits));
    CGrowing_Axon_Head *head = node->get_head();
    grid.set_occupied(6, 5, 5);
    struct Case {
        float share;
        float total;
        int x;
        bool spawns;
        long draws;
    } cases[] = {
        {1.0f, 10.0f, 6, false, 0},          // occupied target
        {0.0f, 10.0f, 4, false, 1},          // share 0
        {std::nanf(""), 10.0f, 4, false, 1},  // share 0/0
        {1.0f, 10.0f, 4, true, 1},           // t = 1 * 6 / 5 > any draw
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.share);
        const Draw_Counter draws;
        EXPECT_EQ(head->grow_coordinate(grid, node, c.share, c.total, c.x, 5, 5), c.spawns);
        EXPECT_EQ(draws.made(), c.draws);
    }
    EXPECT_TRUE(grid.get_occupied(4, 5, 5));
    ASSERT_NE(node->get_next(), nullptr);
    EXPECT_TRUE(stands_at(node->get_next()->get_head(), C3dpoint(4, 5, 5)));
    EXPECT_EQ(node->get_next()->get_head()->get_distance_to_home(), 1);
}
