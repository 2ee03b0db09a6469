#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "development_helpers.h"
#include "model/development/growinggrid.h"

using development_test::put_field;

TEST(GrowingGrid, SingleSourceFallsOffAsAmountOverDistance)
{
    CGrowing_Grid grid;
    grid.add_concentration(C3dpoint(10, 10, 10), 0.5f, 3);
    EXPECT_EQ(grid.get_concentration(10, 10, 10, 3), 0.5f);  // the source's own point: the amount
    EXPECT_EQ(grid.get_concentration(11, 10, 10, 3), 0.5f);
    EXPECT_EQ(grid.get_concentration(12, 10, 10, 3), 0.25f);
    EXPECT_EQ(grid.get_concentration(13, 14, 10, 3), static_cast<float>(0.2 * 0.5));
    // The distance is rounded to float before it is inverted.
    const auto root2 = static_cast<float>(std::sqrt(2.0));
    EXPECT_EQ(grid.get_concentration(11, 11, 10, 3), static_cast<float>(0.5 / root2));
    for (int s = 0; s < 8; ++s) {
        if (s != 3) {
            EXPECT_EQ(grid.get_concentration(11, 10, 10, s), 0.0f) << s;
        }
    }
}

TEST(GrowingGrid, SourcesOfOneSubstanceAddUp)
{
    CGrowing_Grid grid;
    grid.add_concentration(C3dpoint(0, 0, 0), 0.25f, 1);
    grid.add_concentration(C3dpoint(0, 0, 0), 0.5f, 1);
    grid.add_concentration(C3dpoint(0, 0, 0), 1.0f, 2);  // another substance: ignored for substance 1
    grid.add_concentration(C3dpoint(0, 0, 4), 1.0f, 1);
    EXPECT_EQ(grid.get_concentration(0, 0, 0, 1), 0.25f + 0.5f + 0.25f);
    EXPECT_EQ(grid.get_concentration(0, 0, 2, 1), 0.125f + 0.25f + 0.5f);
    EXPECT_EQ(grid.get_concentration(0, 0, 0, 2), 1.0f);
}

TEST(GrowingGrid, EmissionFieldDecoding)
{
    struct Case {
        int substance;
        int amount;  // 7-bit field
        float expected_amount;
    } cases[] = {
        {7, 127, 1.0f},
        {5, 0, 0.0f},
        {1, 64, static_cast<float>(64 / 127.0)},
        {2, 1, static_cast<float>(1 / 127.0)},
    };
    for (const Case &c : cases) {
        MyBitString emission;
        put_field(emission, 0, 3, c.substance);
        put_field(emission, 3, 7, c.amount);
        CGrowing_Grid grid;
        grid.add_concentration(emission, C3dpoint(3, 4, 5));
        EXPECT_TRUE(grid.get_occupied(3, 4, 5)) << c.substance;  // even a source of amount 0
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(grid.get_concentration(3, 4, 5, s), s == c.substance ? c.expected_amount : 0.0f)
                << c.substance << " " << s;
    }
}

TEST(GrowingGrid, OccupancyMarksOnlyTheGivenPoints)
{
    CGrowing_Grid grid;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            for (int z = 0; z < 64; ++z) ASSERT_FALSE(grid.get_occupied(x, y, z));
    grid.add_concentration(C3dpoint(63, 0, 63), 1.0f, 0);
    grid.set_occupied(0, 63, 0);
    int occupied = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            for (int z = 0; z < 64; ++z) occupied += grid.get_occupied(x, y, z);
    EXPECT_EQ(occupied, 2);
    EXPECT_TRUE(grid.get_occupied(63, 0, 63));
    EXPECT_TRUE(grid.get_occupied(0, 63, 0));
}

// The cache is never invalidated: a source added after a point was asked for is not seen there,
// while points and substances not asked for yet are computed afresh.
TEST(GrowingGrid, ConcentrationIsCachedPerPointAndSubstance)
{
    CGrowing_Grid grid;
    grid.add_concentration(C3dpoint(20, 20, 20), 1.0f, 4);
    const float before = grid.get_concentration(20, 20, 22, 4);
    EXPECT_EQ(before, 0.5f);
    EXPECT_EQ(grid.get_concentration(20, 20, 22, 6), 0.0f);
    grid.add_concentration(C3dpoint(20, 20, 24), 1.0f, 4);
    grid.add_concentration(C3dpoint(20, 20, 24), 1.0f, 5);
    EXPECT_EQ(grid.get_concentration(20, 20, 22, 4), before);
    EXPECT_EQ(grid.get_concentration(20, 20, 23, 4), static_cast<float>(1 / 3.0) + 1.0f);
    EXPECT_EQ(grid.get_concentration(20, 20, 22, 5), 0.5f);  // another substance at the same point
}

// Grids reuse their storage; nothing of an earlier grid may show through in a later one, and two
// grids alive at the same time are independent.
TEST(GrowingGrid, LaterGridsSeeNothingOfEarlierOnes)
{
    {
        CGrowing_Grid first;
        first.add_concentration(C3dpoint(1, 2, 3), 1.0f, 0);
        first.set_occupied(4, 5, 6);
        EXPECT_EQ(first.get_concentration(1, 2, 4, 0), 1.0f);
    }
    CGrowing_Grid second;
    EXPECT_FALSE(second.get_occupied(1, 2, 3));
    EXPECT_FALSE(second.get_occupied(4, 5, 6));
    EXPECT_EQ(second.get_concentration(1, 2, 4, 0), 0.0f);

    CGrowing_Grid third;
    third.add_concentration(C3dpoint(1, 2, 3), 0.5f, 0);
    EXPECT_EQ(third.get_concentration(1, 2, 4, 0), 0.5f);
    EXPECT_TRUE(third.get_occupied(1, 2, 3));
    EXPECT_FALSE(second.get_occupied(1, 2, 3));
    EXPECT_EQ(second.get_concentration(1, 2, 4, 0), 0.0f);
}

// The kept counts of free neighbours against the count from the occupancy marks, at every kind of
// site, in grids that reuse one another's storage (each must find the counts whole again, whether
// the grid before it had few marks or many).
TEST(GrowingGrid, FreeNeighbourCountsMatchTheMarks)
{
    std::mt19937 gen(4242);
    std::uniform_int_distribution<int> coordinate(0, 63), edge(0, 1);
    const int offsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int g = 0; g < 5; ++g) {
        CGrowing_Grid grid;
        const auto literal = [&](int x, int y, int z) {
            int free = 0;
            for (const auto &o : offsets) {
                const int nx = x + o[0], ny = y + o[1], nz = z + o[2];
                const bool inside = nx >= 0 && nx < 64 && ny >= 0 && ny < 64 && nz >= 0 && nz < 64;
                free += inside && !grid.get_occupied(nx, ny, nz);
            }
            return free;
        };
        const int tries = g % 2 == 0 ? 20000 : 2000;
        for (int n = 0; n < tries; ++n) {
            int x = coordinate(gen), y = coordinate(gen), z = coordinate(gen);
            if (n % 3 == 0) x = edge(gen) * 63;
            if (n % 5 == 0) y = edge(gen) * 63;
            if (n % 2 == 0) grid.set_occupied(x, y, z);  // twice on a point now and then
            const int px = std::clamp(x + edge(gen), 0, 63), py = y, pz = std::clamp(z - edge(gen), 0, 63);
            ASSERT_EQ(grid.count_free_neighbours(CGrowing_Grid::site(px, py, pz)), literal(px, py, pz))
                << g << ": " << px << "," << py << "," << pz;
        }
    }
}
