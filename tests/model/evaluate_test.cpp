#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/world.h"
#include "run/progress.h"
#include "world_support.h"

namespace {

constexpr double pi = 3.1415926535;

// A map of the given rows, all of one width.
std::string map_text(const std::vector<std::string> &rows)
{
    std::string text = std::to_string(rows[0].size()) + "\n" + std::to_string(rows.size()) + "\n";
    for (const std::string &row : rows) text += row + "\n";
    return text;
}

std::string open_rows_text(int width, int height, int wall_row = -1)
{
    std::vector<std::string> rows(height, std::string(width, '.'));
    if (wall_row >= 0) rows[wall_row] = std::string(width, 'X');
    return map_text(rows);
}

void put_food_everywhere(CWorld &world)
{
    world.make_food_grid();
    for (int r = 0; r < world.get_height(); ++r)
        for (int c = 0; c < world.get_width(); ++c)
            if (world.get_food_cell(r, c) == 0) world.set_food_cell(r, c, 1);
}

int food_count(const CWorld &world)
{
    int n = 0;
    for (int r = 0; r < world.get_height(); ++r)
        for (int c = 0; c < world.get_width(); ++c) n += world.get_food_cell(r, c) == 1;
    return n;
}

std::string placement_lines()
{
    std::string text;
    for (int k = 0; k < 100; ++k) text += std::to_string(k) + "\n";
    return text;
}

// The four sense values as the evaluation forms them: eyes at -15 and +15 degrees from the exact
// position, whiskers at -45 and +45 degrees from the position's cell, each angle one rounded step
// on from the previous one.
void reference_senses(CWorld &world, const CCreature &c, float *senses)
{
    const float theta = c.get_direction();
    auto e = static_cast<float>(theta - 0.26179938779166667 - 0.5235987755833333);
    for (int j = 0; j < 2; ++j) {
        e = static_cast<float>(e + 0.5235987755833333);
        senses[j] = world.eye(c.get_x(), c.get_y(), e);
    }
    auto w = static_cast<float>(theta - 0.785398163375 - 1.57079632675);
    for (int j = 2; j < 4; ++j) {
        w = static_cast<float>(w + 1.57079632675);
        senses[j] = world.whisker(static_cast<int>(c.get_x()), static_cast<int>(c.get_y()), w);
    }
}

// A brain whose wheels weigh all four senses, so that any sense read wrongly moves it differently.
void give_sensing_brain(CCreature &c)
{
    float w[16][16] = {};
    w[4][0] = 0.6f;
    w[4][2] = 0.4f;
    w[5][1] = 0.7f;
    w[5][3] = 0.3f;
    c.set_weights(w);
}

// A brain that stands still for one step and then drives both wheels at full speed: neuron 0 has
// threshold 0, so it fires in every step and reaches the wheels from the second step on.
void give_runaway_brain(CCreature &c)
{
    float w[16][16] = {};
    w[4][6] = 1.0f;
    w[5][6] = 1.0f;
    c.set_weights(w);
    c.set_threshold(0, 0.0f);
}

// What must hold for any finished evaluation: lifespans fall with the rank and add up to the
// steps, and the energy books balance, each creature having ended at 0 to -10.
void expect_consistent(const CEvaluation_Stats &stats)
{
    long long sum = 0;
    for (int v = 0; v < 100; ++v) {
        sum += stats.lifespan[v];
        if (v > 0) {
            EXPECT_GE(stats.lifespan[v - 1], stats.lifespan[v]) << v;
        }
    }
    EXPECT_EQ(sum, stats.steps);
    const long long final_energy = 100 * 200 + 20 * stats.food_eaten - 10 * stats.crashes - stats.steps;
    EXPECT_LE(final_energy, 0);
    EXPECT_GE(final_energy, -1000);
}

// Every genome of the generation comes back exactly once.
void expect_permutation(const std::vector<MyBitString> &before, const std::vector<MyBitString> &after)
{
    std::vector<bool> used(before.size(), false);
    for (const MyBitString &g : after) {
        bool found = false;
        for (std::size_t i = 0; i < before.size() && !found; ++i)
            if (!used[i] && before[i] == g) used[i] = found = true;
        EXPECT_TRUE(found);
    }
}

}  // namespace

TEST(Evaluation_Draws, FoodTakesOneDrawPerFreeCellRowByRow)
{
    // Rows narrower and wider than the 64 cells whose draws are taken together, walls among them.
    for (const char *name : {"small.map", "field.map", "maze.map"}) {
        SCOPED_TRACE(name);
        CWorld world((std::string(MAPS_DIR) + "/" + name).c_str());
        set_rng_state({{0x330E, 0x1234, 0x5678}});
        const Rng_State start = rng_state();
        world.scatter_food();
        const Rng_State after = rng_state();

        set_rng_state(start);
        for (int r = 0; r < world.get_height(); ++r)
            for (int c = 0; c < world.get_width(); ++c) {
                if (world.get_map_cell(r, c) == -1) {
                    ASSERT_EQ(world.get_food_cell(r, c), -1);
                    continue;
                }
                ASSERT_EQ(world.get_food_cell(r, c), drand48() < 0.1 ? 1 : 0) << r << " " << c;
            }
        EXPECT_EQ(rng_state(), after);
    }
}

// The start cell is drawn with width - 1 and height - 1: free cells in the last column and the last
// row are never used, and a side of 1 gives 0.
TEST(Evaluation_Draws, StartCellsAvoidTheLastColumnAndRow)
{
    struct Start_Case {
        std::vector<std::string> rows;
        std::vector<std::pair<int, int>> allowed;  // (row, column)
    };
    const Start_Case cases[] = {
        {{"XXX.", "X.X.", "...."}, {{1, 1}}},
        {{".", ".", "."}, {{0, 0}, {1, 0}}},
        {{"X..."}, {{0, 1}, {0, 2}}},
    };
    for (const Start_Case &sc : cases) {
        SCOPED_TRACE(sc.rows[0]);
        Temp_Map file(map_text(sc.rows));
        CWorld world(file.path());
        ASSERT_EQ(world.load_error(), "");
        CProgress_Lines progress(stdout);
        world.add_observer(&progress);
        world.scatter_food();
        for (auto [r, c] : sc.allowed) world.set_food_cell(r, c, 1);

        Generation generation(7);
        CEvaluation run;
        const Rng_State before = rng_state();
        testing::internal::CaptureStdout();
        world.place_creatures(generation.pointers.data(), run);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), placement_lines());

        int fed = 0;
        for (const auto &c : run.creatures) {
            const std::pair<int, int> cell{static_cast<int>(c->get_y()), static_cast<int>(c->get_x())};
            EXPECT_NE(std::find(sc.allowed.begin(), sc.allowed.end(), cell), sc.allowed.end());
            EXPECT_EQ(c->get_x(), static_cast<float>(cell.second));  // the cell's corner
            EXPECT_EQ(c->get_y(), static_cast<float>(cell.first));
            fed += c->get_energy() == 220;
        }
        // A start cell's food goes to the first creature on it; with 100 creatures every allowed
        // cell is all but sure to be drawn.
        EXPECT_EQ(fed, static_cast<int>(sc.allowed.size()));
        EXPECT_EQ(run.food_eaten, fed);
        for (auto [r, c] : sc.allowed) EXPECT_EQ(world.get_food_cell(r, c), 0);

        // Creature 0 from the draws themselves: column, row until free, then the heading.
        set_rng_state(before);
        int row = 0;
        int column = 0;
        do {
            column = static_cast<int>(drand48() * (world.get_width() - 1));
            row = static_cast<int>(drand48() * (world.get_height() - 1));
        } while (world.get_map_cell(row, column) == -1);
        const double u = drand48();
        EXPECT_EQ(run.creatures[0]->get_x(), static_cast<float>(column));
        EXPECT_EQ(run.creatures[0]->get_y(), static_cast<float>(row));
        EXPECT_EQ(run.creatures[0]->get_direction(), static_cast<float>((u + u) * pi));
    }
}

// One step against a twin creature that moves with the same senses but without the world.
TEST(Evaluation_Step, CrashesAreUndoneAndFoodIsEatenWhereTheStepEnds)
{
    // Food on every free cell unless the case lists the food cells; a wall column near the last
    // case's creature and sparse food make all four of its senses differ.
    std::vector<std::string> walled(20, std::string(20, '.'));
    for (int r = 6; r < 16; ++r) walled[r][13] = 'X';
    struct Step_Case {
        const char *name;
        std::string map;
        float x, y, direction;
        int end_row;  // where the free move would end, asserted so the case stays what it says
        bool crashed, ate;
        std::vector<std::pair<int, int>> food;  // (row, column); empty: food everywhere
    };
    const Step_Case cases[] = {
        {"eats where it ends", open_rows_text(20, 20), 5.5f, 5.5f, 0.3f, 7, false, true, {}},
        {"crashes at the map edge", open_rows_text(20, 20), 5.5f, 0.1f, 3.1415927f, -1, true, false, {}},
        {"crashes into a wall", open_rows_text(20, 20, 3), 5.5f, 1.9f, 0.0f, 3, true, false, {}},
        {"passes over a wall", open_rows_text(20, 20, 2), 5.5f, 1.9f, 0.0f, 3, false, true, {}},
        {"between -1 and 0 is row 0", open_rows_text(20, 20), 5.5f, 0.6f, 3.1415927f, 0, false, true, {}},
        {"steered by all four senses", map_text(walled), 10.7f, 10.5f, 5.9f, 11, false, false, {{17, 11}, {13, 7}}},
    };
    for (const Step_Case &sc : cases) {
        SCOPED_TRACE(sc.name);
        Temp_Map file(sc.map);
        CWorld world(file.path());
        ASSERT_EQ(world.load_error(), "");
        if (sc.food.empty()) {
            put_food_everywhere(world);
        } else {
            world.make_food_grid();
            for (auto [r, c] : sc.food) world.set_food_cell(r, c, 1);
        }

        CCreature creature(MyBitString(), sc.x, sc.y, sc.direction);
        CCreature twin(MyBitString(), sc.x, sc.y, sc.direction);
        give_sensing_brain(creature);
        give_sensing_brain(twin);
        float senses[4];
        reference_senses(world, twin, senses);
        twin.move(senses);
        ASSERT_EQ(static_cast<int>(twin.get_y()), sc.end_row) << twin.get_y();
        if (sc.end_row == 0) {
            ASSERT_LT(twin.get_y(), 0.0f);
        }

        const int food_before = food_count(world);
        const Rng_State before = rng_state();
        const CStep_Outcome outcome = world.step(creature);
        const Rng_State after = rng_state();
        EXPECT_EQ(outcome.crashed, sc.crashed);
        EXPECT_EQ(outcome.ate, sc.ate);

        if (sc.crashed) {
            // Back in place, with the heading after the move turned by the one draw of the crash.
            EXPECT_EQ(creature.get_x(), sc.x);
            EXPECT_EQ(creature.get_y(), sc.y);
            EXPECT_EQ(creature.get_energy(), 189);
            set_rng_state(before);
            const double u = drand48();
            EXPECT_EQ(rng_state(), after);
            twin.set_direction(static_cast<float>(twin.get_direction() + (u - 0.5) * 90));
            EXPECT_EQ(creature.get_direction(), twin.get_direction());
            EXPECT_EQ(food_count(world), food_before);
        } else {
            EXPECT_EQ(rng_state(), before);
            EXPECT_EQ(creature.get_x(), twin.get_x());
            EXPECT_EQ(creature.get_y(), twin.get_y());
            EXPECT_EQ(creature.get_direction(), twin.get_direction());
            EXPECT_EQ(creature.get_energy(), sc.ate ? 219 : 199);
            EXPECT_EQ(food_count(world), food_before - (sc.ate ? 1 : 0));
            if (sc.ate) {
                EXPECT_EQ(world.get_food_cell(static_cast<int>(twin.get_y()), static_cast<int>(twin.get_x())), 0);
            }
        }
    }
}

// On a single cell every full-speed move leaves the map: after one still step the creature loses
// 11 per step and dies in its 20th.
TEST(Evaluation_Step, CrashingEveryStepCosts11)
{
    Temp_Map file("1\n1\n.\n");
    CWorld world(file.path());
    world.make_food_grid();
    CCreature creature(MyBitString(), 0.0f, 0.0f, 1.0f);
    give_runaway_brain(creature);
    int steps = 0;
    int crashes = 0;
    while (creature.alive()) {
        crashes += world.step(creature).crashed ? 1 : 0;
        ++steps;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(crashes, 19);
    EXPECT_EQ(creature.get_energy(), 199 - 19 * 11);
}

// Creatures that never move die in their 200th step; two aged beforehand die together 50 passes
// earlier, and the later index ranks first among them.
TEST(Evaluation_Pass, SamePassDeathsRankTheHigherIndexFirst)
{
    Temp_Map file(open_rows_text(20, 20));
    CWorld world(file.path());
    world.make_food_grid();
    Generation generation(3);
    const std::vector<MyBitString> before = generation.genomes;

    CEvaluation run;
    const float still[16][16] = {};
    for (int i = 0; i < 100; ++i) {
        run.creatures[i] = std::make_unique<CCreature>(before[i], static_cast<float>(i % 19),
                                                       static_cast<float>(i / 19), 0.5f);
        run.creatures[i]->set_weights(still);
    }
    for (int n = 0; n < 50; ++n) {
        run.creatures[3]->live_cycle();
        run.creatures[7]->live_cycle();
    }

    FILE *progress = std::tmpfile();
    CProgress_Lines lines_out(progress);
    world.add_observer(&lines_out);
    int passes = 0;
    while (!run.all_dead()) {
        world.simulate_pass(run);
        ++passes;
        if (passes == 150) {
            EXPECT_EQ(run.deaths, 2);
        }
    }
    EXPECT_EQ(passes, 200);
    std::rewind(progress);
    char line[16];
    int lines = 0;
    while (std::fgets(line, sizeof line, progress) != nullptr) lines += std::string(line) == "und tot\n";
    std::fclose(progress);
    EXPECT_EQ(lines, 100);

    const CEvaluation_Stats stats = run.rank(generation.pointers.data());
    EXPECT_EQ(generation.genomes[99], before[3]);
    EXPECT_EQ(generation.genomes[98], before[7]);
    EXPECT_EQ(generation.genomes[97], before[0]);
    EXPECT_EQ(generation.genomes[96], before[1]);
    EXPECT_EQ(generation.genomes[0], before[99]);
    EXPECT_EQ(stats.lifespan[99], 150);
    EXPECT_EQ(stats.lifespan[98], 150);
    EXPECT_EQ(stats.lifespan[0], 200);
    EXPECT_EQ(stats.steps, 98 * 200 + 2 * 150);
    EXPECT_EQ(stats.crashes, 0);
    EXPECT_EQ(stats.food_eaten, 0);
}

// Placed by the evaluation's own draws, then given moving brains: in the maze they crash and eat,
// and the books of the whole run must still balance.
TEST(Evaluation_Pass, MovingCreaturesKeepTheBooks)
{
    CWorld world(MAPS_DIR "/maze.map");
    set_rng_state({{0x330E, 0x0042, 0x0007}});
    Generation generation(11);
    const std::vector<MyBitString> before = generation.genomes;
    world.scatter_food();
    CEvaluation run;
    world.place_creatures(generation.pointers.data(), run);

    std::mt19937 gen(5);
    std::uniform_real_distribution<float> weight(-0.5f, 0.5f), threshold(0.0f, 1.0f);
    for (const auto &c : run.creatures) {
        float w[16][16] = {};
        for (int target : {4, 5})
            for (int source = 0; source < 16; ++source)
                if (source != 4 && source != 5) w[target][source] = weight(gen);
        for (int source = 0; source < 4; ++source) w[6][source] = 1.0f;
        c->set_weights(w);
        for (int n = 0; n < 10; ++n) c->set_threshold(n, threshold(gen));
    }
    while (!run.all_dead()) world.simulate_pass(run);
    const CEvaluation_Stats stats = run.rank(generation.pointers.data());
    EXPECT_GT(stats.crashes, 100);
    EXPECT_GT(stats.food_eaten, 100);
    expect_consistent(stats);
    expect_permutation(before, generation.genomes);
}

// Whole generations on the bundled maps: exactly the 200 progress lines on standard output, every
// genome back once, consistent figures, and the same outcome from the same generator state.
TEST(Evaluation, WholeGenerationsOnTheBundledMaps)
{
    for (const char *name : {"field.map", "small.map", "open.map", "maze.map"}) {
        SCOPED_TRACE(name);
        CWorld world((std::string(MAPS_DIR) + "/" + name).c_str());
        ASSERT_EQ(world.load_error(), "");
        CProgress_Lines progress(stdout);
        world.add_observer(&progress);
        set_rng_state({{0x330E, 0xABCD, 0x0001}});
        Generation generation(21);
        const std::vector<MyBitString> before = generation.genomes;

        testing::internal::CaptureStdout();
        const CEvaluation_Stats stats = world.evaluate(generation.pointers.data());
        std::string expected = placement_lines();
        for (int k = 0; k < 100; ++k) expected += "und tot\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

        EXPECT_FALSE(world.has_food_grid());
        expect_consistent(stats);
        expect_permutation(before, generation.genomes);
        EXPECT_GT(stats.food_eaten, 0);
    }
}

TEST(Evaluation, RepeatsFromTheSameGeneratorState)
{
    CWorld world(MAPS_DIR "/field.map");
    Generation first(9);
    Generation second(9);
    Rng_State ends[2];
    CEvaluation_Stats stats[2];
    Generation *runs[2] = {&first, &second};
    for (int n = 0; n < 2; ++n) {
        set_rng_state({{0x330E, 0x2222, 0x3333}});
        stats[n] = world.evaluate(runs[n]->pointers.data());
        ends[n] = rng_state();
    }
    EXPECT_EQ(first.genomes, second.genomes);
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(stats[0].steps, stats[1].steps);
    EXPECT_EQ(stats[0].food_eaten, stats[1].food_eaten);
    EXPECT_EQ(stats[0].crashes, stats[1].crashes);
}

// The evaluation itself writes nothing: the progress lines are an observer's, which the program
// installs, and two observers each see every event.
TEST(Evaluation, WritesNothingOfItsOwnAndTellsEveryObserver)
{
    CWorld world(MAPS_DIR "/small.map");
    set_rng_state({{0x330E, 0x1234, 0x0005}});
    Generation generation(3);
    testing::internal::CaptureStdout();
    world.evaluate(generation.pointers.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    FILE *first = std::tmpfile();
    FILE *second = std::tmpfile();
    CProgress_Lines a(first), b(second);
    world.add_observer(&a);
    world.add_observer(&b);
    world.evaluate(generation.pointers.data());
    world.remove_observer(&a);
    world.evaluate(generation.pointers.data());
    const auto lines = [](FILE *f) {
        std::rewind(f);
        int n = 0;
        for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
        std::fclose(f);
        return n;
    };
    EXPECT_EQ(lines(first), 200);
    EXPECT_EQ(lines(second), 400);
}

#ifdef EVOLVE_ASSERTS
// An observer that draws would make a watched evaluation another evaluation: the checked build stops.
TEST(EvaluationDeathTest, AnObserverThatDrawsIsCaught)
{
    struct Drawing_Observer final : CEvaluation_Observer {
        void died(int) override { (void)CDrand48_Lease::draw(); }
    };
    EXPECT_DEATH(
        {
            CWorld world(MAPS_DIR "/small.map");
            Generation generation(3);
            Drawing_Observer observer;
            world.add_observer(&observer);
            world.evaluate(generation.pointers.data());
        },
        "an observer of an evaluation drew");
}
#endif
