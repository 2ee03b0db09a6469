// The recorder and the replay: a watched evaluation is the evaluation that runs unwatched, the
// record adds up to the evaluation's own figures, and a replay of a run's state file breeds exactly
// the next state file, while any change to that file is found and named.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <stdexcept>
#include <tuple>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/development/growingaxonlist.h"
#include "run_support.h"
#include "test_support.h"
#include "tools/recorder.h"
#include "tools/replay.h"
#include "world_support.h"

namespace {

std::string small_map() { return std::string(MAPS_DIR) + "/small.map"; }

// ---------------------------------------------------------------------------------------------
// One evaluation of random genomes on the small map, run once unwatched and once recorded from the
// same generator state.

class Recorded_Evaluation : public testing::Test {
protected:
    // Both evaluations run once for the whole suite and the tests only read the results. Three
    // populations are built with the same argument: one evaluated plainly, one evaluated under the
    // recorder, and one left alone. The same world serves both evaluations, so their agreement
    // also needs the first to leave nothing behind in the world that alters the second.
    static void SetUpTestSuite()
    {
        constexpr std::uint64_t seed = 0x2a5e11c0ffee;
        CWorld world(small_map().c_str());

        plain = new Generation(7);
        // The state is set after the population is built and just before the evaluation, so both
        // evaluations start from the same state whatever building a population does to the
        // generator. Setting it earlier would let the two starts drift apart.
        test_support::set_generator_state(seed);
        plain_stats = world.evaluate(plain->pointers.data());
        plain_after = test_support::generator_state();

        watched = new Generation(7);
        test_support::set_generator_state(seed);
        // The total runs on through the process and already holds the tips of the plain
        // evaluation, so only the difference across the watched one can be compared with the
        // record.
        const std::uint64_t tips_before = CGrowing_Axon_List::totals().tips_released;
        {
            // The recorder lives just for this block: it is created before the evaluation it is to
            // watch and gone before the generator state is read below. The first record taken from
            // it is copied to the heap, because the tests need it after the recorder has ended.
            CEvaluation_Recorder recorder(world);
            watched_stats = world.evaluate(watched->pointers.data());
            record = new CEvaluation_Record(recorder.take().front());
        }
        tips_released = static_cast<long long>(CGrowing_Axon_List::totals().tips_released - tips_before);
        watched_after = test_support::generator_state();
        // This population is never evaluated, so it keeps the order of birth. An evaluation
        // rearranges the genomes by rank, and without this copy there would be nothing to look up
        // a creature's own index in.
        original = new Generation(7);
    }
    static void TearDownTestSuite()
    {
        delete plain;
        delete watched;
        delete original;
        delete record;
    }

    // GoogleTest makes a new fixture object for each test, so what the suite computes once has to
    // be static. The pointers are owned here and released in TearDownTestSuite.
    static inline Generation *plain = nullptr, *watched = nullptr, *original = nullptr;
    static inline CEvaluation_Stats plain_stats, watched_stats;
    static inline std::uint64_t plain_after = 0, watched_after = 0;
    static inline CEvaluation_Record *record = nullptr;
    static inline long long tips_released = 0;
};

// The generator state is the strictest of these checks: a recorder that drew random numbers of its
// own would leave a different state behind, even where genomes and lifespans happened to agree.
TEST_F(Recorded_Evaluation, WatchingChangesNothing)
{
    EXPECT_EQ(watched_after, plain_after);
    for (int v = 0; v < 100; ++v) EXPECT_TRUE(watched->genomes[v] == plain->genomes[v]) << "genome " << v;
    for (int v = 0; v < 100; ++v) EXPECT_EQ(watched_stats.lifespan[v], plain_stats.lifespan[v]) << "rank " << v;
    EXPECT_EQ(watched_stats.steps, plain_stats.steps);
    EXPECT_EQ(watched_stats.food_eaten, plain_stats.food_eaten);
    EXPECT_EQ(watched_stats.crashes, plain_stats.crashes);
}

// Three orders meet here: the record's creatures, the ranking that maps a rank to one of them, and
// the evaluated population, which is sorted by rank. The test walks the ranks and checks that the
// links agree in both directions.
TEST_F(Recorded_Evaluation, RankingAndStepsAreTheEvaluations)
{
    // Rank v is the creature whose genome the evaluation put at v, with the lifespan it gave it.
    long long steps = 0;
    for (int v = 0; v < 100; ++v) {
        const CCreature_Record &c = record->creatures[record->ranking[v]];
        EXPECT_EQ(c.rank, v);
        EXPECT_EQ(c.lifespan, plain_stats.lifespan[v]) << "rank " << v;
        // c.index points into the order before the evaluation and v into the order after it. If
        // creature 42 came first, original genome 42 must equal evaluated genome 0.
        EXPECT_TRUE(original->genomes[c.index] == plain->genomes[v]) << "rank " << v;
        steps += c.lifespan;
    }
    EXPECT_EQ(steps, plain_stats.steps);
    EXPECT_EQ(record->food_eaten, plain_stats.food_eaten);
    EXPECT_EQ(record->crashes, plain_stats.crashes);
}

// The test rebuilds each creature's energy curve from its crash and meal steps alone and compares
// it with the recorded one, then adds up the events and compares them with the evaluation's
// totals.
TEST_F(Recorded_Evaluation, EveryStepsEnergyFollowsItsEvents)
{
    // Energy moves by -1 a step, -10 more for a crash and +20 for a meal; the creature lives while
    // it has energy and dies in its last recorded step.
    long long crashes = 0, meals = 0;
    for (const CCreature_Record &c : record->creatures) {
        // Entry 0 is the state before the first step, so a life of 300 steps has 301 entries. The
        // sizes are asserted, not just expected, because the loops below index by step up to and
        // including the lifespan.
        ASSERT_EQ(c.energy.size(), static_cast<std::size_t>(c.lifespan) + 1) << "creature " << c.index;
        ASSERT_EQ(c.x.size(), c.energy.size());
        ASSERT_EQ(c.heading.size(), c.energy.size());
        const bool start_meal = !c.meal_steps.empty() && c.meal_steps[0] == 0;
        // A creature that starts on food eats at step 0, before any step has cost it energy: 200 +
        // 20 = 220, with no -1.
        EXPECT_EQ(c.energy[0], start_meal ? 220 : 200) << "creature " << c.index;
        // Every step starts from its cost of 1 and the events are added on top. A step with both a
        // crash and a meal comes to -1 - 10 + 20 = +9. Entry 0 is filled too but never compared,
        // since the loop below starts at 1.
        std::vector<int> delta(c.energy.size(), -1);
        for (int s : c.crash_steps) delta[s] -= 10;
        // A meal at step 0 is already in the starting energy checked above, so it is left out
        // here.
        for (int s : c.meal_steps)
            if (s > 0) delta[s] += 20;
        for (int t = 1; t <= c.lifespan; ++t) {
            ASSERT_EQ(c.energy[t] - c.energy[t - 1], delta[t]) << "creature " << c.index << " step " << t;
            // The comparison works both ways: energy must be above 0 in every step before the
            // last, and 0 or less in the last. A record that ran on past death, or stopped while
            // the creature still had energy, fails.
            EXPECT_EQ(c.energy[t] > 0, t < c.lifespan) << "creature " << c.index << " step " << t;
        }
        crashes += static_cast<long long>(c.crash_steps.size());
        meals += static_cast<long long>(c.meal_steps.size());
    }
    EXPECT_EQ(crashes, plain_stats.crashes);
    EXPECT_EQ(meals, plain_stats.food_eaten);
}

// This goes from the food to the creatures: each eaten piece must name an eater whose meal list
// holds the same step and whose recorded position in that step lies in the food's cell.
TEST_F(Recorded_Evaluation, EachMealIsAScatteredFoodCellUnderTheCreature)
{
    long long eaten = 0;
    for (const CFood_Record &f : record->food) {
        ASSERT_EQ(record->rows[f.row][f.column], '.');
        // A negative eaten_by marks food that nobody ate. It has to be skipped before the value is
        // used as an index into the creatures.
        if (f.eaten_by < 0) continue;
        ++eaten;
        const CCreature_Record &c = record->creatures[f.eaten_by];
        EXPECT_NE(std::find(c.meal_steps.begin(), c.meal_steps.end(), f.eaten_step), c.meal_steps.end());
        // The cast drops the fraction, which turns a position into its cell: y = 5.8 lies in row
        // 5. Rows go with y and columns with x.
        EXPECT_EQ(static_cast<int>(c.y[f.eaten_step]), f.row);
        EXPECT_EQ(static_cast<int>(c.x[f.eaten_step]), f.column);
    }
    EXPECT_EQ(eaten, plain_stats.food_eaten);
}

// Two counts are kept apart: axon_tips_seen covers the tips of all developments and must equal the
// growth code's own total, while the tip lists are held only for ranks below tip_ranks and must be
// empty for the others.
TEST_F(Recorded_Evaluation, AxonTipsAreEveryDevelopmentsAndKeptForTheBest)
{
    EXPECT_EQ(record->axon_tips_seen, tips_released);
    long long kept = 0;
    for (const CCreature_Record &c : record->creatures) {
        if (c.rank >= CEvaluation_Recorder::tip_ranks) {
            EXPECT_TRUE(c.axon_tips.empty()) << "rank " << c.rank;
        }
        for (const CAxon_Tip &tip : c.axon_tips) {
            // A home may lie below first_wheel or from first_neuron upwards; a tip whose home
            // falls in the range between the two is an error. The coordinates must fit a 64-cell
            // cube, so 63 is the highest.
            EXPECT_TRUE(tip.home < CBrain::first_wheel || tip.home >= CBrain::first_neuron) << tip.home;
            EXPECT_TRUE(tip.x >= 0 && tip.x < 64 && tip.y >= 0 && tip.y < 64 && tip.z >= 0 && tip.z < 64);
        }
        kept += static_cast<long long>(c.axon_tips.size());
    }
    // Without this the checks on single tips would also pass on a record in which every list is
    // empty.
    EXPECT_GT(kept, 0);
}

// ---------------------------------------------------------------------------------------------
// A run of two generations, replayed from log.old.

using run_support::read_file;
using run_support::Run_Dir;
using run_support::write_file;

class Replayed_Run : public testing::Test {
protected:
    // The run and its replay are made once and shared. A run of two generations leaves the state
    // after generation 2 in log and the one before it in log.old, so replaying log.old makes
    // generation 2 again and log is the answer to compare with. Tests that change these files must
    // put them back.
    static void SetUpTestSuite()
    {
        dir = new Run_Dir("small.map");
        const run_support::Run_Result r = dir->run({"--generations", "2", "--stats", "stats.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        replay = new CReplay;
        ASSERT_EQ(replay_generation(path("field.map"), path("log.old"), *replay), "");
    }
    static void TearDownTestSuite()
    {
        delete replay;
        delete dir;
    }
    static std::string path(const char *name) { return (*dir / name).string(); }

    // The state file "log" with one line changed by `edit`, written as `name`.
    static std::string tampered(const char *name, int line, void (*edit)(std::string &))
    {
        // The file is read whole before anything is written, so `name` may be "log" itself. The
        // lines are counted from 0, and each is written back with a line feed.
        std::istringstream in(read_file(*dir / "log"));
        std::string text, l;
        for (int n = 0; std::getline(in, l); ++n) {
            if (n == line) edit(l);
            text += l + "\n";
        }
        write_file(*dir / name, text);
        return path(name);
    }

    static inline Run_Dir *dir = nullptr;
    static inline CReplay *replay = nullptr;
};

TEST_F(Replayed_Run, BreedsExactlyTheNextStateFile)
{
    EXPECT_EQ(replay->from.generation, 1u);
    EXPECT_EQ(compare_with_state_file(*replay, path("log")), "");
    const std::string log = read_file(*dir / "log");
    // The genomes are the last part of the state file, so the tail of the same length must be the
    // replay's text byte for byte.
    EXPECT_EQ(log.substr(log.size() - replay->next_genomes.size()), replay->next_genomes);

    // The recorded generation is the run's second statistics row.
    std::vector<CHistory_Row> history;
    ASSERT_EQ(read_history(path("stats.csv"), history), "");
    ASSERT_EQ(history.size(), 2u);
    const CEvaluation_Record &r = replay->records.front();
    EXPECT_EQ(history[1].generation, 2);
    EXPECT_EQ(history[1].value("longest"), r.creatures[r.ranking.front()].lifespan);
    EXPECT_EQ(history[1].value("shortest"), r.creatures[r.ranking.back()].lifespan);
}

TEST_F(Replayed_Run, ATamperedStateFileIsNamedAtItsFirstDifference)
{
    struct Case {
        const char *file;
        int line;
        void (*edit)(std::string &);
        const char *expected;
    };
    const Case cases[] = {
        {"genome37", 4 + 37, [](std::string &l) { l[700] = l[700] == '1' ? '0' : '1'; },
         "genome 37 differs from the replay's (first at bit 700)"},
        {"genome99", 4 + 99, [](std::string &l) { l.resize(1000); }, "genome 99"},
        {"generation", 0, [](std::string &l) { l = "3"; }, "holds generation 3, but replaying"},
        {"words", 2, [](std::string &l) { l = std::to_string(std::stoi(l) ^ 1); }, "the generator state differs"},
    };
    for (const Case &c : cases) {
        // Each case is written to a file of its own, made from the untouched log, so no change
        // carries over into the next case or the next test.
        const std::string message = compare_with_state_file(*replay, tampered(c.file, c.line, c.edit));
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.file << ": " << message;
    }
}

TEST_F(Replayed_Run, TheProgramSaysWhetherTheReplayMatches)
{
    const std::string out = path("report.html");
    const std::string json = path("replay.json");
    // The driver runs inside the test process. argv holds pointers into the strings of args, so
    // args must stay alive and unchanged until the driver returns. Both captures are ended in the
    // return statement, which frees them for the next call.
    const auto run = [&](const std::string &from) {
        std::vector<std::string> args = {"replay", "--dir", dir->path().string(), "--from", from,
                                         "--out", out, "--json", json};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = replay_driver(static_cast<int>(argv.size()), argv.data());
        return std::make_tuple(status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr());
    };

    const auto [status, out_text, err_text] = run("log.old");
    EXPECT_EQ(status, 0) << err_text;
    EXPECT_NE(out_text.find("\nreplay matches the run\n"), std::string::npos) << out_text;
    const std::string page = read_file(out);
    // The placeholder must be gone from the page, and the page must hold the same JSON text that
    // went to the separate file.
    EXPECT_EQ(page.find("@REPLAY_JSON@"), std::string::npos);
    EXPECT_NE(page.find(read_file(json)), std::string::npos);

    // The same with a genome of "log" changed: status 1, the genome named, the run's files intact.
    const std::string log = read_file(*dir / "log");
    // This writes over the run's real log, with the first bit of genome 12 turned round. The copy
    // taken just before is put back right after the replay, ahead of the checks, because the other
    // tests share the directory.
    tampered("log", 4 + 12, [](std::string &l) { l[0] = l[0] == '1' ? '0' : '1'; });
    const auto [bad_status, bad_out, bad_err] = run("log.old");
    write_file(*dir / "log", log);
    EXPECT_EQ(bad_status, 1);
    EXPECT_NE(bad_err.find("genome 12 differs"), std::string::npos) << bad_err;
    EXPECT_EQ(bad_out.find("replay matches"), std::string::npos);
}

TEST(Replay_Default, WithoutFromTheLastFinishedGenerationIsReplayedAndChecked)
{
    // This test needs a directory of its own, since it starts from a run that has made a single
    // generation and has no log.old yet.
    Run_Dir dir("small.map");
    const std::string out = (dir / "report.html").string();
    const auto replay = [&] { return run_support::run_replay({"--dir", dir.path().string(), "--out", out}); };

    // After a single generation there is only log: the generation the run makes next, unchecked.
    ASSERT_EQ(dir.run({"--generations", "1", "--quiet"}).status, 0);
    auto [status, text] = replay();
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("generation 2 replayed from " + (dir / "log").string()), std::string::npos) << text;
    EXPECT_EQ(text.find("replay matches"), std::string::npos) << text;

    // After three, log.old: generation 3, the last the run finished, checked against log.
    ASSERT_EQ(dir.run({"--generations", "2", "--quiet"}).status, 0);
    std::tie(status, text) = replay();
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("generation 3 replayed from " + (dir / "log.old").string()), std::string::npos) << text;
    EXPECT_NE(text.find("\nreplay matches the run\n"), std::string::npos) << text;
}

TEST(Replay_Options, BadOptionsAndMissingFilesAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    // The status tells the two kinds of refusal apart: 2 for a command line that cannot be
    // understood, 1 for a file that cannot be opened. In both cases standard output must stay
    // empty.
    const Case cases[] = {
        {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{"--from", "/nonexistent-evolve-dir/log.7"}, 1, "/nonexistent-evolve-dir/log.7: cannot open"},
        {{"--champions", "/nonexistent-evolve-dir/champions.csv"}, 1, "/nonexistent-evolve-dir/champions.csv: cannot open"},
        {{"--out"}, 2, "needs a value"},
        {{"--out="}, 2, "needs a value"},
        {{"--dir", "/nonexistent-evolve-dir"}, 1, "/nonexistent-evolve-dir/log: cannot open"},
        {{"--stats", "/nonexistent-evolve-dir/stats.csv"}, 1, "/nonexistent-evolve-dir/stats.csv: cannot open"},
    };
    for (const Case &c : cases) {
        const run_support::Captured_Run r = run_support::run_in_process("replay", replay_driver, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args[0];
    }
}

TEST(Replay_History, ReadsTheLifeColumnsAndNamesABadLine)
{
    // The process id in the name keeps test processes that run at the same time from writing to
    // each other's file.
    const std::string path = testing::TempDir() + "replay_history_" + std::to_string(getpid()) + ".csv";
    run_support::write_file(path, "generation,longest,median,mean,shortest,food_eaten\n"
                                  "7,300,212.5,220,90,40\n"
                                  "8,310,220,221,100,41\n");
    std::vector<CHistory_Row> rows;
    ASSERT_EQ(read_history(path, rows), "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].generation, 7);
    EXPECT_EQ(rows[0].value("median"), 212.5);
    EXPECT_EQ(rows[1].value("longest"), 310);
    EXPECT_EQ(rows[1].value("shortest"), 100);

    run_support::write_file(path, "generation,longest,median,mean,shortest\n1,2,3,4,5\n2,x,3,4,5\n");
    rows.clear();
    EXPECT_EQ(read_history(path, rows), path + ": line 3: no number in column \"longest\"");
    run_support::write_file(path, "generation,longest,mean\n");
    EXPECT_EQ(read_history(path, rows), path + ": line 1: no column \"median\"");
    std::remove(path.c_str());
}

TEST(Replay_History, TakesTheOptionalColumnsWhereThereAreAny)
{
    const std::string path = testing::TempDir() + "replay_history_full_" + std::to_string(getpid()) + ".csv";
    run_support::write_file(path, "generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds,distinct,diversity\n"
                                  "3,640,220,233.55,170,195,55,8617982,0.4,97,748.576\n");
    std::vector<CHistory_Row> rows;
    ASSERT_EQ(read_history(path, rows), "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value("mean"), 233.55);
    EXPECT_EQ(rows[0].value("food_eaten"), 195);
    EXPECT_EQ(rows[0].value("crashes"), 55);
    EXPECT_EQ(rows[0].value("distinct"), 97);
    EXPECT_EQ(rows[0].value("diversity"), 748.576);
    run_support::write_file(path, "generation,longest,median,shortest,distinct\n3,640,220,170,x\n");
    rows.clear();
    EXPECT_EQ(read_history(path, rows), path + ": line 2: no number in column \"distinct\"");
    // Numbers that JSON cannot hold are no numbers.
    run_support::write_file(path, "generation,longest,median,shortest\n3,nan,220,170\n4,640,inf,170\n");
    rows.clear();
    // Both rows are bad, and the first one is reported.
    EXPECT_EQ(read_history(path, rows), path + ": line 2: no number in column \"longest\"");
    std::remove(path.c_str());
}

TEST(Replay_Lineage, ReadsAncestorListsWithinTheGenerationsAsked)
{
    const std::string path = testing::TempDir() + "replay_lineage_" + std::to_string(getpid()) + ".csv";
    run_support::write_file(path, "id,ancestor_list,origin_time,crossover,mutations\n"
                                  "100,\"[NONE]\",1,0,0\n"
                                  "101,\"[NONE]\",1,0,0\n"
                                  "200,\"[101, 100]\",2,17,0\n"
                                  "300,\"[200, 200]\",3,0,2\n");
    struct Case {
        long long first, last;
        std::vector<long long> ids;
    } cases[] = {{1, 3, {100, 101, 200, 300}}, {2, 2, {200}}, {4, 9, {}}};
    // Both ends of the range belong to it: 2 to 2 gives just the row of generation 2. A range
    // beyond the file, 4 to 9, gives no rows and no error.
    for (const Case &c : cases) {
        std::vector<CLineage_Row> rows;
        ASSERT_EQ(read_lineage(path, c.first, c.last, rows), "");
        std::vector<long long> ids;
        for (const CLineage_Row &r : rows) ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.first;
    }
    std::vector<CLineage_Row> rows;
    ASSERT_EQ(read_lineage(path, 2, 3, rows), "");
    // The ancestors keep the order of the file, here 101 before 100, and a parent listed twice
    // stays in the list twice.
    EXPECT_EQ(rows[0].ancestors, (std::vector<long long>{101, 100}));
    EXPECT_EQ(rows[0].crossover, 17);
    EXPECT_EQ(rows[1].ancestors, (std::vector<long long>{200, 200}));
    EXPECT_EQ(rows[1].mutations, 2);
    EXPECT_TRUE(rows.size() == 2 && rows[0].origin_time == 2);

    run_support::write_file(path, "id,ancestor_list,origin_time,crossover,mutations\n200,\"[101; 100]\",2,0,0\n");
    rows.clear();
    EXPECT_EQ(read_lineage(path, 1, 3, rows), path + ": line 2: no list of ids in column \"ancestor_list\"");
    std::remove(path.c_str());
}

TEST(Replay_Champions, ReadsTheFiguresOfEachGeneration)
{
    const std::string path = testing::TempDir() + "replay_champions_" + std::to_string(getpid()) + ".csv";
    run_support::write_file(path, "generation,lifespan,food_eaten,crashes,genome\n4,640,7,3,0101\n5,590,6,0,1100\n");
    std::vector<CChampion_Row> rows;
    ASSERT_EQ(read_champions(path, rows), "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].generation, 5);
    EXPECT_EQ(rows[1].lifespan, 590);
    EXPECT_EQ(rows[0].food_eaten, 7);
    EXPECT_EQ(rows[0].crashes, 3);
    std::remove(path.c_str());
}

TEST_F(Replayed_Run, TheProgramRefusesDamageAndReplaysLogWhenLogOldEqualsIt)
{
    // The extra options come after the default --out, so a case can give an --out of its own; the
    // refusals checked below name that later one.
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"replay", "--dir", dir->path().string(), "--out", path("report.html")};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = replay_driver(static_cast<int>(argv.size()), argv.data());
        return std::make_tuple(status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr());
    };
    const std::string log = read_file(*dir / "log"), old_log = read_file(*dir / "log.old");

    // A kill between the two renames leaves log.old the same as log: log is replayed, unchecked.
    write_file(*dir / "log.old", log);
    auto [status, out, err] = run({"--from", "log.old"});
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(out.find(path("log.old") + " holds the same state as " + path("log") + " (a save between its two steps); "
                       "replaying " + path("log") + " instead\n"),
              std::string::npos)
        << out;
    // log holds generation 2, so replaying it makes generation 3, for which there is no state file
    // to check against. That is why no match may be reported.
    EXPECT_NE(out.find("generation 3 replayed from " + path("log")), std::string::npos) << out;
    EXPECT_EQ(out.find("replay matches"), std::string::npos);

    // A damaged state, replayed or checked against, is refused; accepted, it is read as it is.
    struct Case {
        const char *file;
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {"log.old", {"--from", "log.old"}, 1, "log.old is damaged: line 104: expected a line feed"},
        {"log", {"--from", "log.old"}, 1, "log is damaged: line 104: expected a line feed"},
        {"log", {}, 1, "log is damaged: line 104"},
        {"log", {"--from", "log", "--accept-damaged-log"}, 0, "warning: " },
    };
    for (const Case &c : cases) {
        write_file(*dir / "log", log);
        write_file(*dir / "log.old", old_log);
        const std::string sound = read_file(*dir / c.file);
        write_file(*dir / c.file, sound.substr(0, sound.size() - 1));
        std::tie(status, out, err) = run(c.args);
        EXPECT_EQ(status, c.status) << c.file << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.file << ": " << err;
    }
    write_file(*dir / "log", log);
    write_file(*dir / "log.old", old_log);

    // Outputs that are the run's own files or no regular files are refused before anything is read.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--out", path("log")}, {"--json", path("field.map")}, {"--out", "/dev/full"}}) {
        std::tie(status, out, err) = run(args);
        EXPECT_EQ(status, 2) << args[1];
        EXPECT_NE(err.find("replay: " + args[0] + " " + args[1] + ": "), std::string::npos) << err;
    }
    // The refused outputs included log and field.map themselves, so their contents show that
    // nothing was opened for writing before the refusal.
    EXPECT_EQ(read_file(*dir / "log"), log);
    EXPECT_EQ(read_file(*dir / "field.map").substr(0, 3), "20\n");

    // An input that is a FIFO is refused, not waited on.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    std::tie(status, out, err) = run({"--stats", path("fifo")});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(path("fifo") + ": cannot open: not a regular file"), std::string::npos) << err;
    std::remove(path("fifo").c_str());

    // A state file grown to a gigabyte (zeros after the state, a sparse file) is refused from its
    // first bytes, as the run refuses it, and never read whole into memory.
    for (const char *file : {"log", "log.old"}) {
        const std::string sound = read_file(*dir / file);
        std::filesystem::resize_file(path(file), std::uintmax_t{1} << 30);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::tie(status, out, err) = run({"--from", "log.old"});
        getrusage(RUSAGE_SELF, &after);
        write_file(*dir / file, sound);
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(std::string(file) + " is damaged: line 105: expected the end of the file, found byte 0x00"),
                  std::string::npos)
            << err;
        // ru_maxrss is the highest memory use of the process so far, in kilobytes on Linux, and
        // never falls. The growth allowed is 256 * 1024 kB = 256 MB, a quarter of the file, so
        // reading it whole would go over the limit.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kB more at the peak of the memory used";
    }
}

TEST(Replay_Live, AReplayBesideARunningEvolveReadsAConsistentPair)
{
    // The run goes on while the replays read its state files: each replay matches, or finds the
    // pair a save leaves for a moment and replays log.
    Run_Dir dir("small.map");
    // Two generations are finished first, so that log and log.old both exist before the first
    // replay looks for them.
    ASSERT_EQ(dir.run({"--generations", "2"}).status, 0);
    const pid_t evolve = dir.start({});
    std::vector<std::string> args = {"replay", "--dir", dir.path().string(), "--from", "log.old",
                                     "--out", (dir / "report.html").string()};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    for (int round = 0; round < 6; ++round) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = replay_driver(static_cast<int>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << "round " << round << ": " << err;
        EXPECT_TRUE(out.find("replay matches the run") != std::string::npos ||
                    out.find("holds the same state as") != std::string::npos)
            << out;
    }
    // The run was started with no number of generations, so the test ends it itself, before the
    // directory it writes to goes out of scope.
    kill(evolve, SIGKILL);
    dir.finish(evolve);
}

TEST(Replay_History, NumbersTheReportCannotShowAreRefusedByLineAndColumn)
{
    const std::string path = testing::TempDir() + "replay_history_nan_" + std::to_string(getpid()) + ".csv";
    struct Case {
        const char *row;
        const char *message;
    } cases[] = {
        {"2,nan,3,4", "line 3: no number in column \"longest\""},
        {"2,3,inf,4", "line 3: no number in column \"median\""},
        {"2,3,4,-inf", "line 3: no number in column \"shortest\""},
        {"2,3,1e400,4", "line 3: no number in column \"median\""},
        {"99999999999999999999,3,4,5", "line 3: no whole number from 0 to 2^63 - 1 in column \"generation\""},
        {"1e30,3,4,5", "line 3: no whole number from 0 to 2^63 - 1 in column \"generation\""},
        {"-1,3,4,5", "line 3: no whole number from 0 to 2^63 - 1 in column \"generation\""},
        {"2.5,3,4,5", "line 3: no whole number from 0 to 2^63 - 1 in column \"generation\""},
    };
    for (const Case &c : cases) {
        run_support::write_file(path, std::string("generation,longest,median,shortest\n1,2,3,4\n") + c.row + "\n");
        std::vector<CHistory_Row> rows;
        EXPECT_EQ(read_history(path, rows), path + ": " + c.message);
        std::vector<CChampion_Row> champions;
        run_support::write_file(path, std::string("generation,lifespan,food_eaten,crashes\n1,2,3,4\n") + c.row + "\n");
        // The same row is read again under the champions' header. Only the cases about
        // "generation" are compared, because the other messages name columns that this header does
        // not have.
        if (std::string(c.message).find("generation") != std::string::npos) {
            EXPECT_EQ(read_champions(path, champions), path + ": " + c.message);
        }
    }
    std::remove(path.c_str());
}

TEST(Replay_Json, NeverHoldsANonFiniteNumber)
{
    CReplay replay;
    replay.records.resize(1);
    CEvaluation_Record &record = replay.records.front();
    // One position for each creature is enough of a record to write. The call after it shows that
    // this record passes, so the exceptions below come from the bad number alone.
    for (CCreature_Record &c : record.creatures) c.x = c.y = c.heading = {1.0f};
    EXPECT_NO_THROW(replay_json(replay, {}, {}));
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        CRun_History history;
        history.stats.push_back({1, {2, bad, 3}});
        EXPECT_THROW(replay_json(replay, history, {}), std::domain_error);
        // NaN and the infinities stay what they are when cast to float, so the same three values
        // test the poses as well as the history.
        record.creatures[7].heading = {static_cast<float>(bad)};
        EXPECT_THROW(replay_json(replay, {}, {}), std::domain_error);
        // The good value is put back so that in the next round the first exception can come only
        // from the history.
        record.creatures[7].heading = {1.0f};
    }
}

}  // namespace
