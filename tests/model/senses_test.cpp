#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/world.h"
#include "model/world_cells.h"
#include "world_support.h"

namespace {

constexpr double degree = 0.017453292519444445;
constexpr double eye_half_cone = 0.5235987755833333;
constexpr double whisker_half_cone = 0.785398163375;

// The angles of one sweep, accumulated in single precision.
std::vector<float> sweep(float direction, double half_cone)
{
    std::vector<float> angles;
    for (auto a = static_cast<float>(direction - half_cone); a <= direction + half_cone;
         a = static_cast<float>(a + degree))
        angles.push_back(a);
    return angles;
}

// libm's sine and cosine called one at a time: through these the compiler cannot merge a sine and a
// cosine of the same angle into one sincos call, as it does in the senses themselves.
double (*volatile libm_sin)(double) = ::sin;
double (*volatile libm_cos)(double) = ::cos;

// The senses as literally described: distance by distance, a sine and a cosine for every sample.
float literal_eye(const CWorld &w, float x, float y, float direction)
{
    for (int d = 1; d <= 8; ++d) {
        bool found = false;
        for (auto a = static_cast<float>(direction - eye_half_cone); a <= direction + eye_half_cone;
             a = static_cast<float>(a + degree)) {
            const int row = static_cast<int>(y + d * libm_cos(a));
            if (row < 0 || row >= w.get_height()) continue;
            const int column = static_cast<int>(x + d * libm_sin(a));
            if (column < 0 || column >= w.get_width()) continue;
            if (w.get_food_cell(row, column) == 1) found = true;
        }
        if (found) return static_cast<float>(9 - d) / 8.0f;
    }
    return 0.0f;
}

float literal_whisker(const CWorld &w, int x, int y, float direction)
{
    int count = 1;
    for (int d = 1; d <= 4; ++d)
        for (auto a = static_cast<float>(direction - whisker_half_cone); a <= direction + whisker_half_cone;
             a = static_cast<float>(a + degree)) {
            const int row = static_cast<int>(y + d * libm_cos(a));
            if (row < 0 || row >= w.get_height()) {
                ++count;
                continue;
            }
            const int column = static_cast<int>(x + d * libm_sin(a));
            if (column < 0 || column >= w.get_width()) {
                ++count;
                continue;
            }
            if (w.get_food_cell(row, column) == -1) ++count;
        }
    return static_cast<float>(1.0 / count);
}

// An open 20 x 20 world with an empty food grid.
struct Open_World : testing::Test {
    Temp_Map file{"20\n20\n" + std::string(20 * 21, '.')};
    CWorld world{file.path()};
    Open_World() { world.make_food_grid(); }

    void fill(int value)
    {
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) world.set_food_cell(r, c, value);
    }
};

}  // namespace

TEST(Sense_Sweep, DirectionZeroTakes61EyeAnd90WhiskerSamples)
{
    const std::vector<float> eye = sweep(0.0f, eye_half_cone);
    ASSERT_EQ(eye.size(), 61u);
    EXPECT_LT(eye.back(), eye_half_cone);
    EXPECT_GT(eye.back(), eye_half_cone - 1e-6);

    const std::vector<float> whisker = sweep(0.0f, whisker_half_cone);
    ASSERT_EQ(whisker.size(), 90u);
    EXPECT_GT(static_cast<float>(whisker.back() + degree), whisker_half_cone);  // the 91st lands just above
}

// The eye's bounds on its cone take a quick sine and cosine; they must stay within 1e-13 of libm's
// over every angle an eye's cone can have, the ends of each quarter turn (where the reduction
// changes quadrant) and the largest angles included.
TEST(Senses, QuickSineAndCosineStayWithinTheirErrorOfLibm)
{
    std::vector<double> angles = {0.0, -0.0, 1e-300, 0.785398163397448, 0.785398163397449, -2.35619449019234, 1001.0,
                                  -1001.0, 1999.999, -1999.999};
    for (int k = -1270; k <= 1270; ++k) {
        const double border = (k + 0.5) * (std::numbers::pi / 2);
        for (const double offset : {-1e-12, 0.0, 1e-12}) angles.push_back(border + offset);
    }
    std::mt19937_64 generator(29);
    std::uniform_real_distribution<double> anywhere(-2000.0, 2000.0);
    for (int i = 0; i < 200000; ++i) angles.push_back(anywhere(generator));
    for (const double a : angles) {
        double s, c;
        world_cells::rough_sin_cos(a, s, c);
        ASSERT_NEAR(s, std::sin(a), 1e-13) << "angle " << a;
        ASSERT_NEAR(c, std::cos(a), 1e-13) << "angle " << a;
    }
}

TEST_F(Open_World, EyeReportsTheNearestFoodInItsCone)
{
    const float half_turn = 1.5707964f;
    struct Eye_Case {
        const char *name;
        std::vector<std::pair<int, int>> food, walls;  // (row, column)
        float x, y, direction, expected;
    };
    // From (10.5, 2.5) at direction 0 the eye looks toward growing rows: distance d reaches row
    // trunc(2.5 + d cos a), so row 3 at distance 1 and row 10 only at distance 8.
    const Eye_Case cases[] = {
        {"food at distance 1", {{3, 10}}, {}, 10.5f, 2.5f, 0.0f, 1.0f},
        {"the nearest food wins", {{10, 10}, {3, 10}}, {}, 10.5f, 2.5f, 0.0f, 1.0f},
        {"food only at distance 8", {{10, 10}}, {}, 10.5f, 2.5f, 0.0f, 0.125f},
        {"food at distances 3 and 5", {{7, 10}, {5, 10}}, {}, 10.5f, 2.5f, 0.0f, 0.75f},
        {"walls do not hide food", {{5, 10}}, {{3, 10}, {4, 10}}, 10.5f, 2.5f, 0.0f, 0.75f},
        {"food beyond the range or outside the cone", {{11, 10}, {10, 2}, {1, 10}}, {}, 10.5f, 2.5f, 0.0f, 0.0f},
        // x = -1.5 looking toward growing columns: every distance-1 sample lies at a column
        // between -1 and 0, which truncates to column 0.
        {"samples just left of the map fall into column 0", {{1, 0}, {2, 0}, {3, 0}}, {}, -1.5f, 2.5f, half_turn, 1.0f},
    };
    for (const Eye_Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill(0);
        for (auto [r, col] : c.food) world.set_food_cell(r, col, 1);
        for (auto [r, col] : c.walls) world.set_food_cell(r, col, -1);
        EXPECT_EQ(world.eye(c.x, c.y, c.direction), c.expected);
    }
}

TEST_F(Open_World, EyeIgnoresSamplesOutsideTheMap)
{
    fill(1);
    EXPECT_EQ(world.eye(10.5f, 19.5f, 0.0f), 0.0f);  // looking out over the edge of row 19
    EXPECT_EQ(world.eye(10.5f, 19.5f, 3.1415927f), 1.0f);
}

TEST_F(Open_World, WhiskerCountsEverySampleOnAWallOrOutside)
{
    EXPECT_EQ(world.whisker(10, 10, 0.0f), 1.0f);  // open space

    // Whole sweeps outside the map: one count per sample, 1 / (1 + 4 samples per sweep).
    EXPECT_EQ(world.whisker(-100, -100, 0.0f), static_cast<float>(1.0 / 361));
    bool saw_91 = false;
    for (int k = -100; k <= 750; ++k) {
        const float direction = static_cast<float>(k * 0.01);
        const auto samples = static_cast<int>(sweep(direction, whisker_half_cone).size());
        saw_91 = saw_91 || samples == 91;
        ASSERT_EQ(world.whisker(-100, -100, direction), static_cast<float>(1.0 / (1 + 4 * samples))) << direction;
    }
    EXPECT_TRUE(saw_91);

    // Three wall cells that distance 3 reaches with many samples: each sample counts.
    for (int c = 9; c <= 11; ++c) world.set_food_cell(12, c, -1);
    const float near_wall = world.whisker(10, 10, 0.0f);
    EXPECT_LT(near_wall, 1.0f / 20);
    EXPECT_EQ(near_wall, literal_whisker(world, 10, 10, 0.0f));
}

// The senses take each sweep angle's sine and cosine once; every result must still be the one of
// the literal, sample-by-sample form. Walls and food are strewn over the whole grid, edges included,
// so that truncation at the edges shows.
TEST(Senses, MatchTheLiteralFormEverywhere)
{
    CWorld world(MAPS_DIR "/open.map");
    ASSERT_EQ(world.load_error(), "");
    const int size = world.get_width();
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> coordinate(-3.0f, static_cast<float>(size + 3)), direction(-1.0f, 7.6f),
        unit(0.0f, 1.0f);
    int seen_food = 0;
    int felt_walls = 0;
    for (const float density : {0.02f, 0.3f}) {
        world.make_food_grid();
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                const float u = unit(gen);
                world.set_food_cell(r, c, u < 0.1f ? -1 : u < 0.1f + density ? 1 : 0);
            }
        for (int n = 0; n < 4000; ++n) {
            const float x = coordinate(gen), y = coordinate(gen), a = direction(gen);
            const float eye = world.eye(x, y, a);
            ASSERT_EQ(eye, literal_eye(world, x, y, a)) << x << " " << y << " " << a;
            const float whisker = world.whisker(static_cast<int>(x), static_cast<int>(y), a);
            ASSERT_EQ(whisker, literal_whisker(world, static_cast<int>(x), static_cast<int>(y), a));
            seen_food += eye > 0.0f && eye < 1.0f;
            felt_walls += whisker < 1.0f;
        }
    }
    // The cases covered the interesting ground, not only empty sweeps.
    EXPECT_GT(seen_food, 1000);
    EXPECT_GT(felt_walls, 4000);
}

TEST(Senses, EyeMatchesTheLiteralFormForALoneFoodCell)
{
    // One food cell near the position, in every direction from it and at every distance up to
    // and past the eye's range: the eye's first look must rule out only what no sample reaches,
    // the edges of the cone and the cells of row and column 0 included. Some directions are far
    // from 0, where the sweep's float angles are coarse.
    CWorld world(MAPS_DIR "/open.map");
    ASSERT_EQ(world.load_error(), "");
    const int size = world.get_width();
    world.make_food_grid();
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> cell(0, size - 1);
    std::uniform_real_distribution<float> offset(-10.5f, 10.5f), direction(-20.0f, 20.0f), unit(0.0f, 1.0f);
    int seen = 0;
    for (int n = 0; n < 40000; ++n) {
        const int r = cell(gen), c = cell(gen);
        world.set_food_cell(r, c, 1);
        float x = c + offset(gen), y = r + offset(gen);
        if (unit(gen) < 0.2f) x = std::round(x), y = std::round(y);
        const float a = unit(gen) < 0.05f ? direction(gen) * 1000.0f : direction(gen);
        const float eye = world.eye(x, y, a);
        ASSERT_EQ(eye, literal_eye(world, x, y, a)) << x << " " << y << " " << a << " food " << r << "," << c;
        seen += eye > 0.0f;
        world.set_food_cell(r, c, 0);
    }
    EXPECT_GT(seen, 3000);
}

TEST(Senses, MatchTheLiteralFormWhereSamplesFallOnCellBorders)
{
    // Sweeps through the floats nearest 0, pi/2, pi and 3 pi/2 from whole-number positions put
    // samples within a hair of a cell border, where only libm's exact sine and cosine decide the
    // cell. Each quarter angle q is made an angle of the sweep by starting the sweep k steps before.
    CWorld world(MAPS_DIR "/open.map");
    ASSERT_EQ(world.load_error(), "");
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> cell(0, world.get_height() - 1), coin(0, 3);
    int borderline_sweeps = 0;
    for (int round = 0; round < 40; ++round) {
        world.make_food_grid();
        for (int r = 0; r < world.get_height(); ++r)
            for (int c = 0; c < world.get_width(); ++c) world.set_food_cell(r, c, coin(gen) == 0 ? 1 : coin(gen) == 0 ? -1 : 0);
        for (const float q : {0.0f, 1.5707964f, 3.1415927f, 4.712389f, -1.5707964f}) {
            for (int k = 0; k < 20; ++k) {
                // Walk back k steps from q to a start angle, then centre the sweep on it.
                float start = q;
                for (int i = 0; i < k; ++i) start = std::nextafter(static_cast<float>(start - degree), start);
                for (const double half : {eye_half_cone, whisker_half_cone}) {
                    const auto direction = static_cast<float>(start + half);
                    const std::vector<float> angles = sweep(direction, half);
                    borderline_sweeps += std::find(angles.begin(), angles.end(), q) != angles.end();
                    const float x = static_cast<float>(cell(gen)), y = static_cast<float>(cell(gen));
                    ASSERT_EQ(world.eye(x, y, direction), literal_eye(world, x, y, direction)) << q << " " << k;
                    ASSERT_EQ(world.whisker(static_cast<int>(x), static_cast<int>(y), direction),
                              literal_whisker(world, static_cast<int>(x), static_cast<int>(y), direction))
                        << q << " " << k;
                }
            }
        }
    }
    EXPECT_GT(borderline_sweeps, 200);
}

TEST(Senses, EyeMatchesTheLiteralFormWhereOnlyAColumnFallsOnACellBorder)
{
    // The float angle q nearest pi/2 has a sine just below 1; from x near d (1 - sin q), a tiny
    // number, the sample at q and distance d lies on the border of columns 0 and 1 within a few
    // roundings, while its row, from a y between rows, is certain from any pair. Food in column d
    // alone, which only that sample can reach: whether the eye sees it at distance d turns on the
    // last bits of the sine. The sweeps take q as their k-th angle for many k, so the rotated pairs
    // reaching it differ.
    CWorld world(MAPS_DIR "/open.map");
    ASSERT_EQ(world.load_error(), "");
    world.make_food_grid();
    const float q = 1.5707964f;
    const int row = 10;
    const float y = row + 0.5f;
    int seen = 0, unseen = 0;
    for (int d = 1; d <= 2; ++d) {
        world.set_food_cell(row, d, 1);
        const double border = d * (1 - std::sin(static_cast<double>(q)));
        for (int k = 1; k < 60; ++k) {
            auto direction = static_cast<float>(q - k * degree + eye_half_cone);
            for (int i = 0; i < 300; ++i) direction = std::nextafter(direction, 0.0f);
            for (int j = 0; j < 600; ++j, direction = std::nextafter(direction, 10.0f)) {
                const std::vector<float> angles = sweep(direction, eye_half_cone);
                if (std::find(angles.begin(), angles.end(), q) == angles.end()) continue;
                for (int shift = -3; shift <= 3; ++shift) {
                    const auto x = static_cast<float>(border + shift * 1.1e-16 * d);
                    const float expected = literal_eye(world, x, y, direction);
                    ASSERT_EQ(world.eye(x, y, direction), expected) << d << " " << direction << " " << x;
                    (expected == static_cast<float>(9 - d) / 8 ? seen : unseen) += 1;
                }
            }
        }
        world.set_food_cell(row, d, 0);
    }
    // Both sides of the border came up.
    EXPECT_GT(seen, 100);
    EXPECT_GT(unseen, 100);
}

TEST(Senses, WhiskersMatchTheLiteralFormAtEveryCellOfTheBundledMaps)
{
    // Every distance from walls and edges, so every clearance from 0 to 4, in each map.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> direction(-1.0f, 7.6f);
    for (const char *name : {"field.map", "maze.map", "small.map"}) {
        CWorld world((std::string(MAPS_DIR) + "/" + name).c_str());
        ASSERT_EQ(world.load_error(), "");
        world.make_food_grid();
        for (int y = -1; y <= world.get_height(); ++y)
            for (int x = -1; x <= world.get_width(); ++x) {
                const float a = direction(gen);
                ASSERT_EQ(world.whisker(x, y, a), literal_whisker(world, x, y, a)) << name << " " << x << "," << y;
            }
    }
}

TEST(Senses, WhiskersFollowTheWallsOfEachNewFoodGrid)
{
    // The clearance of the map's walls serves every food grid made from the map; walls set in one
    // grid change it for that grid only, and the next grid has the map's walls again.
    CWorld world(MAPS_DIR "/field.map");
    ASSERT_EQ(world.load_error(), "");
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> direction(-1.0f, 7.6f);
    const auto expect_literal = [&](const char *what) {
        for (int y = 0; y < world.get_height(); y += 3)
            for (int x = 0; x < world.get_width(); x += 2) {
                const float a = direction(gen);
                ASSERT_EQ(world.whisker(x, y, a), literal_whisker(world, x, y, a)) << what << " " << x << "," << y;
            }
    };
    world.make_food_grid();
    expect_literal("first grid");
    for (int r = 40; r < 60; ++r) world.set_food_cell(r, 50, -1);
    expect_literal("walls added");
    world.make_food_grid();
    EXPECT_EQ(world.get_food_cell(45, 50), world.get_map_cell(45, 50));
    expect_literal("next grid");
    world.set_food_cell(10, 10, -1);
    world.set_food_cell(10, 10, 0);
    world.scatter_food();
    expect_literal("scattered grid");
}

TEST(Senses, WhiskersMatchTheLiteralFormForDirectionsOfEverySize)
{
    // Large directions have coarse float angles: the steps of a sweep drift from a degree, and past
    // a thousand radians the whisker samples every angle. Each must still give the literal count.
    CWorld world(MAPS_DIR "/maze.map");
    ASSERT_EQ(world.load_error(), "");
    world.make_food_grid();
    std::mt19937 gen(23);
    std::uniform_int_distribution<int> cell(-2, world.get_width() + 1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const float scale : {1.0f, 30.0f, 900.0f, 1100.0f, 7.0e4f, 2.5e5f}) {
        for (int n = 0; n < 3000; ++n) {
            const int x = cell(gen), y = cell(gen);
            const float a = unit(gen) * scale;
            ASSERT_EQ(world.whisker(x, y, a), literal_whisker(world, x, y, a)) << x << "," << y << " " << a;
        }
    }
}

TEST(Senses, EyeMatchesTheLiteralFormWhereAFoodCellMeetsTheConesEdgeOrItsNearestDistance)
{
    // The eye settles its nearest distance without sweeping when a sample certainly falls on food
    // there: the point toward a food cell's centre at that distance well inside the cone and well
    // inside the cell. A lone food cell seen along a diagonal, from distances that put that point
    // anywhere along the diagonal, the corners included (where a sample one step of the sweep to
    // the side leaves the cell soonest), with both edges of the cone and its middle swept over it
    // in steps finer than a degree.
    CWorld world(MAPS_DIR "/open.map");
    ASSERT_EQ(world.load_error(), "");
    world.make_food_grid();
    const int r = 30, c = 30;
    world.set_food_cell(r, c, 1);
    int seen = 0, unseen = 0;
    for (int d = 2; d <= 8; ++d)
        for (const double bearing : {0.25, 0.75, 1.25, 1.75})
            for (double centre = d - 0.7; centre <= d + 0.7; centre += 0.02) {
                const double b = bearing * std::numbers::pi + 0.01 * d;
                const auto x = static_cast<float>(c + 0.5 - centre * std::sin(b));
                const auto y = static_cast<float>(r + 0.5 - centre * std::cos(b));
                for (const double side : {-1.0, 0.0, 1.0})
                    for (int k = -10; k <= 10; ++k) {
                        const auto direction = static_cast<float>(b - side * eye_half_cone + k * 0.004);
                        const float expected = literal_eye(world, x, y, direction);
                        ASSERT_EQ(world.eye(x, y, direction), expected) << x << " " << y << " " << direction;
                        (expected > 0.0f ? seen : unseen) += 1;
                    }
            }
    EXPECT_GT(seen, 10000);
    EXPECT_GT(unseen, 1000);
}

TEST(Senses, ASampleTheEyeIsSureOfFallsInItsCell)
{
    // Whenever the eye's test says that some sample of a sweep at distance d falls in a cell, one
    // of the sweep's samples, with libm's sine and cosine, does. The test's point lies on the line
    // through the cell's centre, so it comes nearest to leaving the cell between two samples near a
    // corner: points along the diagonals, the corners included, from either side of the centre,
    // and directions that put them anywhere in the cone, its edges included.
    std::mt19937 gen(41);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int sure = 0;
    for (int n = 0; n < 400000; ++n) {
        const int d = 1 + n % 8;
        const int r = 40, c = 40;
        const double corner = (n / 8 % 4 + unit(gen) * 0.02) * std::numbers::pi / 2 + std::numbers::pi / 4;
        const double along = unit(gen) * 0.71, side = n / 32 % 2 ? 1.0 : -1.0;
        const double qx = c + 0.5 + along * std::sin(corner), qy = r + 0.5 + along * std::cos(corner);
        const auto x = static_cast<float>(qx + side * d * std::sin(corner));
        const auto y = static_cast<float>(qy + side * d * std::cos(corner));
        const double bearing = side > 0 ? corner + std::numbers::pi : corner;
        const auto direction = static_cast<float>(bearing + (unit(gen) - 0.5) * 1.06 + (n % 3 == 0 ? 6.2831853 : 0.0));
        double low_x, low_y, high_x, high_y;
        world_cells::rough_sin_cos(direction - eye_half_cone - world_cells::cone_margin, low_x, low_y);
        world_cells::rough_sin_cos(direction + eye_half_cone + world_cells::cone_margin, high_x, high_y);
        if (!world_cells::sure_sample(x, y, r, c, d, low_x + high_x, low_y + high_y)) continue;
        ++sure;
        bool falls = false;
        for (const float a : sweep(direction, eye_half_cone))
            falls = falls || (static_cast<int>(y + d * libm_cos(a)) == r && static_cast<int>(x + d * libm_sin(a)) == c);
        ASSERT_TRUE(falls) << x << " " << y << " " << direction << " distance " << d;
    }
    EXPECT_GT(sure, 50000);
}

namespace {

// One step of a sweep as written: the degree added in double, rounded to a float.
float literal_step(float a) { return static_cast<float>(a + degree); }

}  // namespace

TEST(Senses, ADegreeAddedWithinABinadeOfFloatsIsOneStepForTheWholeBinade)
{
    // The walk of a sweep's angles takes a + delta for every angle of a binade (floats of one sign
    // and power of two) whose step stays strictly inside it, delta the step of any one of them. So
    // for every float of every binade a sweep below 1024 can step within (from 2^-7 up, of either
    // sign; below, no step stays inside), every step that stays inside is that binade's one step,
    // and a + delta inside means the step stays inside.
    for (const int sign : {1, -1})
        for (int e = -7; e < 10; ++e) {
            const double low = std::ldexp(1.0, e), high = 2 * low;
            const double end = sign > 0 ? high : -low;  // where the binade ends in the sweep's direction
            const std::uint32_t first = std::bit_cast<std::uint32_t>(static_cast<float>(low));
            const std::uint32_t past = std::bit_cast<std::uint32_t>(static_cast<float>(high));
            // The step of the binade's float farthest from its end, if that one stays inside.
            const auto farthest = static_cast<float>(sign * std::bit_cast<float>(sign > 0 ? first : past - 1));
            const double delta = literal_step(farthest) < end ? literal_step(farthest) - farthest : 0.0;
            EXPECT_EQ(delta != 0, e >= -5) << e;
            for (std::uint32_t bits = first; bits < past; ++bits) {
                const float a = static_cast<float>(sign * std::bit_cast<float>(bits));
                const double following = literal_step(a);
                if (following < end)
                    ASSERT_EQ(following - a, delta) << a;
                else
                    ASSERT_FALSE(delta != 0 && a + delta < end) << a;
            }
        }
}

TEST(Senses, TheWalkOfASweepsAnglesTakesEveryStepAsWritten)
{
    // Walks from starts of every kind, through zero, through the powers of two and across the
    // range of the table's directions, against the steps one by one.
    std::vector<float> starts = {0.0f, -0.0f, -1.0f, -0.5f, -0.01f, 0.49f, 0.99f, 1.98f, 3.9f, 7.99f, 511.0f, 1023.0f};
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> anywhere(-1001.0f, 1001.0f), near(-2.0f, 8.0f);
    for (int n = 0; n < 2000; ++n) starts.push_back(n % 2 ? anywhere(gen) : near(gen));
    for (const float start : starts) {
        world_cells::CAngle_Walk walk(start);
        float a = start;
        for (int k = 0; k < 200; ++k) {
            walk.next();
            const float next = literal_step(a);
            ASSERT_EQ(walk.angle(), next) << start << " step " << k;
            ASSERT_EQ(walk.step(), static_cast<double>(next) - static_cast<double>(a)) << start << " step " << k;
            a = next;
        }
    }
}
