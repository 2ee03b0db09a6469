/*
 * Checks that assess, which lets stored or random genomes live their trials again, gives the
 * figures the run itself had. The tests make a run with evolve in a temporary directory and take
 * the expected values from a replay of one of its generations or from its statistics. A state, a
 * champions file or random genomes fill one structure, assess_genomes turns it into rows, and the
 * program writes them as CSV, which lifespans_of reads back. Tests of the shared fixture use one
 * run directory, so they may add files but must leave the run's own alone.
 */
#include "tools/assess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/drand48_lease.h"
#include "run/lineage.h"
#include "run/runloader.h"
#include "run_support.h"
#include "tools/replay.h"

namespace {

using run_support::read_file;
using run_support::Run_Dir;
using run_support::write_file;

// assess run in this process, its standard output and error captured.
std::tuple<int, std::string, std::string> assess(std::vector<std::string> args)
{
    // No process is started, so relative paths would be resolved against the test's own working
    // directory; callers pass full paths. The driver runs without main's exception guard, so an
    // exception would reach the test.
    const run_support::Captured_Run r = run_support::run_in_process("assess", assess_driver, std::move(args));
    return {r.status, r.out, r.err};
}

// A run of two generations with its champions, and the replay of its second generation.
class Assessed_Run : public testing::Test {
protected:
    // gtest calls this once for all tests of the fixture. The run leaves generation 1 in log.old
    // and generation 2 in log, so replaying from log.old remakes generation 2. A failed ASSERT
    // leaves the function early, and replay may then still be null.
    static void SetUpTestSuite()
    {
        dir = new Run_Dir("small.map");
        const run_support::Run_Result r = dir->run({"--generations", "2", "--quiet", "--champions", "champions.csv"});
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

    // Static because gtest makes a new fixture object for each test, and the one run and its
    // replay have to outlive those objects. Tests can be shuffled, so none may change log,
    // log.old, field.map or champions.csv.
    static inline Run_Dir *dir = nullptr;
    static inline CReplay *replay = nullptr;
};

TEST_F(Assessed_Run, OneTrialFromTheStatesOwnGeneratorIsTheGenerationTheRunMade)
{
    CAssess_Genomes genomes;
    ASSERT_EQ(read_assess_state(path("log.old"), path("field.map"), genomes), "");
    ASSERT_TRUE(genomes.has_state);
    std::vector<CAssess_Row> rows;
    // One trial, started from the generator state stored in log.old, with all genomes in one
    // group: the conditions under which evolve made generation 2.
    ASSERT_EQ(assess_genomes(path("field.map"), genomes, {1, genomes.state, false, {}}, rows), "");
    ASSERT_EQ(rows.size(), 100u);

    // Creature i carries genome i of log.old; its rank is its place in the replay's ranking.
    const CEvaluation_Record &record = replay->records.front();
    for (int i = 0; i < 100; ++i) {
        const CCreature_Record &c = record.creatures[i];
        EXPECT_EQ(rows[i].genome, i);
        EXPECT_EQ(rows[i].lifespan, c.lifespan) << "genome " << i;
        EXPECT_EQ(rows[i].food, static_cast<int>(c.meal_steps.size())) << "genome " << i;
        EXPECT_EQ(rows[i].crashes, static_cast<int>(c.crash_steps.size())) << "genome " << i;
        // rank and ranking are inverses: rank is a place counted from 0, ranking gives the
        // creature at that place. If genome 7 came third, its rank is 2 and ranking[2] is 7.
        EXPECT_EQ(record.ranking[rows[i].rank], i);
        EXPECT_FALSE(rows[i].copy);
    }
}

TEST_F(Assessed_Run, TheProgramWritesTheSameBytesEachTimeAndEachTrialItsOwn)
{
    const std::string out = path("assess.csv");
    const auto [status, text, err] = assess({"--state", path("log.old"), "--trials", "3", "--out", out});
    ASSERT_EQ(status, 0) << err;
    const std::string csv = read_file(out);
    const auto [again, text_again, err_again] = assess({"--state", path("log.old"), "--trials", "3", "--out", out});
    EXPECT_EQ(again, 0) << err_again;
    EXPECT_EQ(read_file(out), csv);
    EXPECT_EQ(text_again, text);
    EXPECT_NE(text.find("evaluations: 300 (100 genomes)"), std::string::npos) << text;

    // Rows of genome 0: trial 0 from the state file's own generator state, the others 2^32 draws apart.
    CAssess_Genomes genomes;
    ASSERT_EQ(read_assess_state(path("log.old"), path("field.map"), genomes), "");
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "genome,generation,trial,seed,lifespan,food_eaten,crashes,rank,copy\n");
    for (int t = 0; t < 3; ++t) {
        // The leading line feed ties the match to the start of a row, so that genome 10 can't pass
        // for genome 0. The 2 is the generation a trial makes out of log.old, which holds
        // generation 1.
        const std::string row_start = "\n0,2," + std::to_string(t) + "," + std::to_string(trial_seed(genomes.state, t)) + ",";
        EXPECT_NE(csv.find(row_start), std::string::npos) << row_start;
    }
    EXPECT_NE(trial_seed(genomes.state, 1), genomes.state);
    // Trial 2 starts one stride of draws after trial 1 and two after the state's own, so each
    // trial's world follows from the first seed and the trial's number.
    EXPECT_EQ(trial_seed(genomes.state, 2), CDrand48_Lease::jump(trial_seed(genomes.state, 1), trial_stride));
}

TEST_F(Assessed_Run, ChampionsFillTheirGroupWithCopiesOrLiveAlone)
{
    CAssess_Genomes champions;
    ASSERT_EQ(read_assess_champions(path("champions.csv"), champions), "");
    ASSERT_EQ(champions.genomes.size(), 2u);
    EXPECT_EQ(champions.generation, (std::vector<long long>{1, 2}));

    // In a group: 100 rows, genomes 0 and 1 in turn, all but the first two marked as copies.
    std::vector<CAssess_Row> rows;
    // Two trials from seed 5. Two genomes fill a group of 100 places, so each lives 50 times per
    // trial, and the rows come trial by trial: 0 to 99 for the first, 100 to 199 for the second.
    ASSERT_EQ(assess_genomes(path("field.map"), champions, {2, 5, false, {}}, rows), "");
    ASSERT_EQ(rows.size(), 200u);
    std::vector<int> ranks;
    for (int r = 0; r < 100; ++r) {
        EXPECT_EQ(rows[r].genome, r % 2);
        EXPECT_EQ(rows[r].copy, r >= 2);
        EXPECT_EQ(rows[r].seed, 5u);
        EXPECT_EQ(rows[100 + r].seed, trial_seed(5, 1));
        ranks.push_back(rows[r].rank);
    }
    // Sorted, the ranks must be 0 to 99 once each: copies share a genome but not a place.
    std::sort(ranks.begin(), ranks.end());
    for (int r = 0; r < 100; ++r) EXPECT_EQ(ranks[r], r);

    // Alone: a row per champion per trial, rank 0, no copies; the same world gives the same life.
    rows.clear();
    // The same champion is given twice, so 2 genomes times 2 trials make 4 rows. Rows 0 and 1 are
    // one genome in the one world of trial 0 and must live equally long; rows 2 and 3 belong to
    // trial 1.
    ASSERT_EQ(assess_genomes(path("field.map"), {{champions.genomes[0], champions.genomes[0]}, {1, 1}}, {2, 5, true, {}}, rows), "");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].lifespan, rows[1].lifespan);
    for (const CAssess_Row &r : rows) {
        EXPECT_EQ(r.rank, 0);
        EXPECT_FALSE(r.copy);
        EXPECT_GT(r.lifespan, 0);
    }
    EXPECT_EQ(rows[2].seed, trial_seed(5, 1));
}

// The lifespans column of an assess CSV, in row order.
std::vector<int> lifespans_of(const std::string &csv)
{
    std::vector<int> life;
    // Starts after the header and steps from line feed to line feed. Each row has to end in one:
    // the last puts line at csv.size() and ends the loop, while without it find returns npos, and
    // npos + 1 is 0, back at the header. An empty text gives no values.
    for (std::size_t line = csv.find('\n') + 1; line < csv.size(); line = csv.find('\n', line) + 1) {
        std::size_t field = line;
        // Lifespan is the fifth column, after four commas: in "0,2,1,77,31,4,0,12,0" field moves
        // past 0, 2, 1 and 77 to the 3 of 31, and stoi gets the text up to the next comma.
        for (int comma = 0; comma < 4; ++comma) field = csv.find(',', field) + 1;
        life.push_back(std::stoi(csv.substr(field, csv.find(',', field) - field)));
    }
    return life;
}

TEST(Assess_Random, TheGenomesAreAFreshStartsPopulationAndOneTrialItsFirstGeneration)
{
    Run_Dir dir("small.map");
    const std::string map = (dir / "field.map").string();
    // With a seed and without one (the generator before any seeding, as a fresh start has it).
    for (const long long seed : {7LL, 0LL, -1LL}) {
        // Each round begins from the same generator state, whatever the one before left.
        // read_assess_random gets no reset of its own, so with seed -1 it has to arrive at the
        // fresh start's genomes although fresh_run came in between.
        CDrand48_Lease::set_state(0);
        CResult<CLoaded_Run> fresh = fresh_run(map, seed);
        ASSERT_TRUE(fresh) << fresh.error();
        CAssess_Genomes random;
        // 150 is more than a population of 100: the first 100 must be the fresh start's, and
        // genome 100 must not be genome 0 over again.
        read_assess_random(150, seed, random);
        ASSERT_EQ(random.genomes.size(), 150u);
        for (int g = 0; g < 100; ++g) EXPECT_TRUE(random.genomes[g] == fresh->population->genome(g)) << seed << ": genome " << g;
        EXPECT_FALSE(random.genomes[100] == random.genomes[0]);
        EXPECT_EQ(random.generation, std::vector<long long>(150, 1));
        CAssess_Genomes hundred;
        read_assess_random(100, seed, hundred);
        EXPECT_TRUE(hundred.has_state);
        // With exactly one population drawn, the generator must stand where a fresh start's
        // stands, or the trial would go on with other draws than the run's first generation.
        EXPECT_EQ(hundred.state, CDrand48_Lease::pack(fresh->state.words)) << seed;
    }

    // One trial of the program is the first generation of evolve --seed 7: its statistics row.
    ASSERT_EQ(dir.run({"--seed", "7", "--generations", "1", "--quiet", "--stats", "stats.csv"}).status, 0);
    const std::string out = (dir / "random.csv").string();
    const auto [status, text, err] = assess({"--random", "100", "--seed", "7", "--map", map, "--out", out});
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(text.find("assess: 100 random genomes drawn from seed 7 on " + map), std::string::npos) << text;
    std::vector<int> life = lifespans_of(read_file(out));
    ASSERT_EQ(life.size(), 100u);
    long long total = 0;
    for (const int l : life) total += l;
    const std::string stats = read_file(dir / "stats.csv");
    const std::string row = stats.substr(stats.find('\n') + 1);
    char expected[64];
    // The statistics row begins with the generation and the longest life: a maximum of 58 makes
    // "1,58,". rfind with position 0 tests only the start of the row, so a match further on
    // doesn't count.
    std::snprintf(expected, sizeof expected, "1,%d,", *std::max_element(life.begin(), life.end()));
    EXPECT_EQ(row.rfind(expected, 0), 0u) << row;
    // Mean and shortest life stand next to each other further on. %g gives up to six significant
    // digits: a total of 3127 over 100 genomes becomes 31.27, and the text must match the one
    // evolve wrote.
    std::snprintf(expected, sizeof expected, ",%g,%d,", static_cast<double>(total) / 100, *std::min_element(life.begin(), life.end()));
    EXPECT_NE(row.find(expected), std::string::npos) << row << " has not " << expected;
}

// A run made with settings other than the defaults: its record holds them, and assess must take them.
TEST(Assess_Settings, TrialsRunWithTheRunsRecordThenTheFileThenEachSet)
{
    const Run_Dir dir("small.map");
    const run_support::Run_Result r =
        dir.run({"--generations", "2", "--quiet", "--set", "food_energy=40", "--set", "step_cost=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(dir / "over.toml", "start_energy = 150\nstep_cost = 3\n");
    const std::string state = (dir / "log.old").string(), out = (dir / "assess.csv").string();
    CSettings run;
    run.food_energy = 40;
    run.step_cost = 2;
    // Built up in the order the sources apply: the record gives food_energy 40, the file turns
    // step_cost from 2 into 3 and start_energy into 150, and the --set turns that into 120.
    CSettings from_file = run;
    from_file.start_energy = 120;  // the --set after the file wins
    from_file.step_cost = 3;

    struct Case {
        std::vector<std::string> extra;
        CSettings expected;
        std::string stated;
    };
    // The first case takes the record alone, for generation 2 because that is what log.old leads
    // to. The second sets the run's two changed values back to 20 and 1, which makes the settings
    // equal to the defaults.
    const Case cases[] = {
        {{}, run, "food_energy=40 step_cost=2 crash_cost=10 inhibitory=raw (" + (dir / "run.toml").string() + " at generation 2)\n"},
        {{"--set", "food_energy=20", "--set", "step_cost=1"}, CSettings{}, "food_energy=20 step_cost=1"},
        {{"--settings", (dir / "over.toml").string(), "--set", "start_energy=120"}, from_file,
         "start_energy=120 food_energy=40 step_cost=3 crash_cost=10 inhibitory=raw (" + (dir / "run.toml").string() +
             " at generation 2, then --settings/--set)\n"},
    };
    // Lifespans of the case before. Neighbouring cases have to differ, since an option that was
    // read but not applied would otherwise go unnoticed.
    std::vector<int> seen;
    for (const Case &c : cases) {
        // The expectation: replay with those settings, which with the run's own remakes "log".
        CReplay replay;
        ASSERT_EQ(replay_generation((dir / "field.map").string(), state, replay, c.expected), "");
        // Only the run's own settings lead from log.old to the log the run wrote; the other cases
        // have no file to compare with.
        if (c.expected == run) {
            EXPECT_EQ(compare_with_state_file(replay, (dir / "log").string()), "");
        }
        std::vector<int> expected;
        for (const CCreature_Record &creature : replay.records.front().creatures) expected.push_back(creature.lifespan);

        std::vector<std::string> args{"--state", state, "--out", out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto [status, text, err] = assess(args);
        const std::string label = c.extra.empty() ? "(the record's)" : c.extra.back();
        ASSERT_EQ(status, 0) << label << ": " << err;
        EXPECT_EQ(lifespans_of(read_file(out)), expected) << label;
        EXPECT_NE(text.find(c.stated), std::string::npos) << label << ": " << text;
        EXPECT_NE(expected, seen) << label << ": the settings made no difference";
        seen = expected;
    }

    // A champions file beside the record takes its settings too, at the latest champion's generation;
    // a change between the champions' generations is told.
    write_file(dir / "run.toml", read_file(dir / "run.toml") + "\n[[history]]\ngeneration = 2\nsetting = \"food_energy\"\n"
                                                             "old = 25\nnew = 40\ndate = \"2026-01-31T12:00:00Z\"\n");
    // Two made-up champions of 1514 digits each, all ones for generation 1 and all zeros for
    // generation 2. The history entry above puts the change at generation 2, so 25 held for the
    // first and 40 for the second.
    write_file(dir / "champions.csv", std::string(lineage::champions_header) + "1,0,0,0," +
                                          std::string(1514, '1') + "\n2,0,0,0," + std::string(1514, '0') + "\n");
    const auto [status, text, err] = assess({"--champions", (dir / "champions.csv").string(), "--alone"});
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(text.find("food_energy=40 step_cost=2 crash_cost=10 inhibitory=raw (" + (dir / "run.toml").string() +
                        " at generation 2)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(err.find("food_energy changed between generations 1 and 2; all are tried with generation 2's value 40"),
              std::string::npos)
        << err;
}

// assess run as a program in the run directory.
run_support::Run_Result assess_program(const Run_Dir &dir, const std::vector<std::string> &args)
{
    // A real process has the run directory as its working directory, which relative names such as
    // checkpoints/log.2 need. After 60 seconds SIGALRM ends a program that hangs, and finish then
    // reports status -1.
    run_support::Child_Limits limits;
    limits.program = ASSESS_BINARY;
    limits.guard_seconds = 60;
    return dir.run(args, limits);
}

// Every file of a run directory, by name, with its content.
std::map<std::string, std::string> files_of(const Run_Dir &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path());
    return files;
}

TEST(Assess_Checkpoint, AKeptCheckpointBelongsToTheRunAboveItsOutputNeverOverOneOfTheRunsFiles)
{
    const Run_Dir dir("small.map");
    const run_support::Run_Result run =
        dir.run({"--generations", "3", "--quiet", "--keep-every", "1", "--set", "food_energy=40", "--set", "step_cost=2"});
    ASSERT_EQ(run.status, 0) << run.err;

    // Its trials run with the run's settings for generation 3 on the run's map, as the run made it.
    CReplay replay;
    CSettings settings;
    settings.food_energy = 40;
    settings.step_cost = 2;
    ASSERT_EQ(replay_generation((dir / "field.map").string(), (dir / "checkpoints/log.2").string(), replay, settings), "");
    // Confirms that the replay with these settings is the generation the run made, so that its
    // lifespans can serve as the expectation for assess.
    ASSERT_EQ(compare_with_state_file(replay, (dir / "checkpoints/log.3").string()), "");
    std::vector<int> expected;
    for (const CCreature_Record &creature : replay.records.front().creatures) expected.push_back(creature.lifespan);
    // The input is named relative and absolute. Either way run.toml and field.map lie one
    // directory above it, and assess has to find them there without --map.
    for (const std::string &input : {std::string("checkpoints/log.2"), (dir / "checkpoints/log.2").string()}) {
        SCOPED_TRACE(input);
        const run_support::Run_Result r = assess_program(dir, {"--state", input, "--out", "a.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("food_energy=40 step_cost=2 crash_cost=10 inhibitory=raw ("), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("run.toml at generation 3)\n"), std::string::npos) << r.out;
        EXPECT_EQ(lifespans_of(read_file(dir / "a.csv")), expected);
    }

    // None of the run's own files may be the output, by any name.
    const auto before = files_of(dir);
    // Seven files, each named relative and absolute, against both forms of the input make 28 runs.
    // Comparing the names as text would not do, since "log" and its full path are the same file.
    for (const char *own : {"log", "log.old", "field.map", "run.toml", "log.lock", "checkpoints/log.1", "checkpoints/log.3"})
        for (const std::string &out : {std::string(own), (dir / own).string()})
            for (const std::string &input : {std::string("checkpoints/log.2"), (dir / "checkpoints/log.2").string()}) {
                SCOPED_TRACE(input + " --out " + out);
                const run_support::Run_Result r = assess_program(dir, {"--state", input, "--out", out});
                EXPECT_EQ(r.status, 2) << r.err;
                EXPECT_NE(r.err.find("assess: --out " + out + ": that is the run's own file"), std::string::npos) << r.err;
                EXPECT_EQ(r.out, "");
            }
    EXPECT_EQ(files_of(dir), before);
}

TEST_F(Assessed_Run, BadInputsAreNamedWithTheirStatus)
{
    // A state file cut short and a champions file with a broken genome.
    const std::string log = read_file(*dir / "log");
    write_file(*dir / "short.log", log.substr(0, log.size() - 10));
    std::string champions = read_file(*dir / "champions.csv");
    champions[champions.size() - 5] = '2';
    write_file(*dir / "bad-champions.csv", champions);
    write_file(*dir / "no-champions.csv", "generation,lifespan,food_eaten,crashes,genome\n");
    write_file(*dir / "bad.toml", "food_energy = 30\ncrash_cost = -2\n");
    // Given as --out by the cases with bad settings; its absence at the end shows that they are
    // refused before any output file is created.
    const std::string never = path("never.csv");

    // Status 2 stands for a command line or setting that is refused, 1 for a file that can't be
    // used. message is a part of the error text.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{}, 2, "give one of --state FILE, --champions FILE and --random N"},
        {{"--state", path("log"), "--random", "5"}, 2, "give one of"},
        {{"--random", "5"}, 2, "--random needs --map FILE: random genomes belong to no run"},
        {{"--random", "0", "--map", path("field.map")}, 2, "--random"},
        {{"--state", path("log"), "--champions", path("champions.csv")}, 2, "give one of"},
        {{"--state", path("log"), "--trials", "0"}, 2, "--trials"},
        {{"--state", path("log"), "--trials", "two"}, 2, "--trials"},
        {{"--state", path("log"), "--seed", "281474976710656"}, 2, "--seed"},
        {{"--state", path("log"), "--frobnicate"}, 2, "--frobnicate"},
        {{"--state", path("log"), "--out", path("log.old")}, 2, "the run's own file \"log.old\""},
        {{"--state", path("log"), "--out", dir->path().string()}, 2, "--out"},
        {{"--state", "/nonexistent-evolve-dir/log"}, 1, "/nonexistent-evolve-dir/log: cannot be read: no such file"},
        {{"--state", dir->path().string()}, 1, "not a regular file"},
        {{"--state", path("short.log")}, 1, path("short.log") + " is damaged: line 104"},
        {{"--state", path("log"), "--map", "/nonexistent-evolve-dir/x.map"}, 1, "/nonexistent-evolve-dir/x.map: cannot open"},
        {{"--champions", path("log")}, 1, path("log") + ": line 1: expected the header"},
        {{"--champions", path("bad-champions.csv")}, 1, "line 3: expected 5 fields, the last a genome"},
        {{"--champions", path("no-champions.csv")}, 1, "no champions"},
        {{"--state", path("log"), "--set", "food_energy=-1", "--out", never}, 2, "--set: setting food_energy needs a whole number"},
        {{"--state", path("log"), "--set", "nosuch=1", "--out", never}, 2, "unknown setting 'nosuch', given '1'"},
        {{"--state", path("log"), "--set", "step_cost", "--out", never}, 2, "--set needs NAME=VALUE, not 'step_cost'"},
        {{"--state", path("log"), "--settings", path("bad.toml"), "--out", never}, 2, path("bad.toml") + ": line 2: setting crash_cost"},
        {{"--state", path("log"), "--set", "food_energy=2000000000", "--out", never}, 2, "could overflow a creature's energy"},
    };
    for (const Case &c : cases) {
        const auto [status, out, err] = assess(c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(status, c.status) << label << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << label << ": " << err;
        EXPECT_EQ(out, "") << label;
        // A wrong command line is answered as evolve and replay answer one: the problem, the
        // synopsis, and where the whole help is (an --out or energy refusal, which comes from the
        // files named, is the problem alone).
        if (c.status == 2 && err.find("--out") == std::string::npos && err.find("overflow") == std::string::npos) {
            EXPECT_EQ(err.rfind("assess: ", 0), 0u) << label << ": " << err;
            EXPECT_NE(err.find("\nUsage: assess "), std::string::npos) << label << ": " << err;
            EXPECT_NE(err.find("\n\n(assess --help describes every option)\n"), std::string::npos) << label << ": " << err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(never));
}

}  // namespace

// The run's trials and elitism are taken from its record and shown, and change nothing in assess:
// its one trial of a state file is the first of the run's trials of the next generation.
TEST(Assess_Settings, TheRunsTrialsAndElitismAreShownAndItsOwnTrialIsTheRunsFirst)
{
    const Run_Dir dir("small.map");
    const run_support::Run_Result r = dir.run({"--generations", "2", "--quiet", "--set", "trials=3", "--set", "elitism=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    CSettings settings;
    settings.trials = 3;
    settings.elitism = 2;
    CReplay replay;
    // The replay has to be given the same trials and elitism as the run, since both decide what is
    // bred; the comparison with log confirms it. Its first record is then the trial that assess
    // repeats from the same generator state when --trials is not given.
    ASSERT_EQ(replay_generation((dir / "field.map").string(), (dir / "log.old").string(), replay, settings), "");
    ASSERT_EQ(compare_with_state_file(replay, (dir / "log").string()), "");
    std::vector<int> first;
    for (const CCreature_Record &creature : replay.records.front().creatures) first.push_back(creature.lifespan);

    const std::string out = (dir / "a.csv").string();
    const auto [status, text, err] = assess({"--state", (dir / "log.old").string(), "--out", out});
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(text.find(" trials=3 elitism=2 "), std::string::npos) << text;
    EXPECT_EQ(lifespans_of(read_file(out)), first);
}
