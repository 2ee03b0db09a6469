// Several trials per generation and elitism, end to end: the elite copies in the next state file
// with their lineage rows, a resume across a kill in the middle of a generation of several trials,
// the replay of such a generation and its check, and a record from before the two settings.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "base/drand48_lease.h"
#include "model/evolutionmaster.h"
#include "run/runloader.h"
#include "run/statefile.h"
#include "run_support.h"
#include "tools/replay.h"

using namespace run_support;

// The elite copies of generation 2 are the first lines of the state file it saves, each the genome
// of its one parent unchanged, the first the champion of generation 2; the lineage names that parent
// alone, without crossover or mutation, and the children after them have two parents.
TEST(Run_Trials, EliteCopiesStandFirstInTheNextStateWithTheirLineageRows)
{
    Run_Dir d;
    const Run_Result r = d.run({"--quiet", "--generations", "2", "--set", "trials=2", "--set", "elitism=3", "--set",
                                "mutation_rate=0.01", "--lineage", "l.csv", "--champions", "c.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string evaluated = read_file(d / "log.old"), bred = read_file(d / "log");
    const std::vector<std::string> lineage = lines_of(read_file(d / "l.csv"));
    ASSERT_EQ(lineage.size(), 301u);
    for (int i = 0; i < 100; ++i) {
        const std::vector<std::string> row = fields_of(lineage[201 + i]);
        ASSERT_EQ(row[0], std::to_string(300 + i));
        if (i >= 3) {
            EXPECT_NE(row[1].find(", "), std::string::npos) << lineage[201 + i];
            continue;
        }
        long long parent = -1;
        ASSERT_EQ(std::sscanf(row[1].c_str(), "[%lld]", &parent), 1) << row[1];
        EXPECT_EQ(row[1], "[" + std::to_string(parent) + "]");
        EXPECT_EQ(parent / 100, 2);
        EXPECT_EQ(row[3], "0");
        EXPECT_EQ(row[4], "0");
        EXPECT_EQ(genome_line(bred, i), genome_line(evaluated, static_cast<int>(parent % 100))) << i;
        if (i == 0) { EXPECT_EQ(fields_of(lines_of(read_file(d / "c.csv")).at(2))[4], genome_line(bred, 0)); }
    }
}

// Killed while a generation of several trials is under way (its progress lines part written), the run
// resumes from the state before it and makes the same files as a run never stopped.
TEST(Run_Trials, AResumeAcrossAKillInAMultiTrialGenerationContinuesExactly)
{
    const std::vector<std::string> options = {"--set", "trials=8", "--set", "elitism=2", "--stats", "s.csv",
                                              "--champions", "c.csv", "--lineage", "l.csv"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), options.begin(), options.end());
        return more;
    };
    Run_Dir whole;
    ASSERT_EQ(whole.run(with({"--generations", "3"})).status, 0);

    // Stopped once a trial's lines of generation 2 have come out, before its state is saved (a
    // machine too busy to see the lines in time has the round made again).
    std::unique_ptr<Run_Dir> stopped;
    for (int round = 0; round < 5 && !stopped; ++round) {
        auto killed = std::make_unique<Run_Dir>();
        ASSERT_EQ(killed->run(with({"--generations", "1"})).status, 0);
        const fs::path out = killed->path().parent_path() / "stdout";
        fs::remove(out);  // the first generation's lines
        const pid_t pid = killed->start(with({"--generations", "1"}));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((!fs::exists(out) || fs::file_size(out) == 0) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(pid, SIGKILL);
        killed->finish(pid);
        if (generation_of(*killed / "log") == 1 && lines_of(read_file(out)).size() > 200) stopped = std::move(killed);
    }
    ASSERT_TRUE(stopped) << "no kill came while a trial after the first of generation 2 was under way";
    Run_Dir &killed = *stopped;

    ASSERT_EQ(killed.run(with({"--generations", "2"})).status, 0);
    for (const char *file : {"log", "log.old", "c.csv", "l.csv"}) EXPECT_EQ(read_file(killed / file), read_file(whole / file)) << file;
    EXPECT_EQ(stats_without_seconds(read_file(killed / "s.csv")), stats_without_seconds(read_file(whole / "s.csv")));
}

// The replay of a generation of three trials matches the run, its record holding every trial; a
// second trial that came out otherwise ranks the genomes otherwise, and the check names the difference.
TEST(Run_Trials, AReplayOfAMultiTrialGenerationMatchesTheRunAndFailsWhenATrialDiffers)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--quiet", "--generations", "2", "--set", "trials=3", "--champions", "c.csv"}).status, 0);
    const std::string json = (d.path().parent_path() / "r.json").string(), page = (d.path().parent_path() / "r.html").string();
    const auto [status, text] = run_replay({"--dir", d.path().string(), "--from", "log.old", "--json", json, "--out", page,
                                            "--champions", (d / "c.csv").string()});
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("replay matches the run"), std::string::npos) << text;
    EXPECT_NE(text.find("(3 trials"), std::string::npos) << text;
    const std::string record = read_file(json);
    EXPECT_NE(record.find("\"trials\":3,"), std::string::npos);
    for (const char *trial : {"\"trial\":0,", "\"trial\":1,", "\"trial\":2,"}) EXPECT_NE(record.find(trial), std::string::npos) << trial;
    EXPECT_EQ(record.find("\"trial\":3,"), std::string::npos);

    // The generation made again by hand, once as the run made it and once with the worst creature of
    // the second trial living far longer: the bred state is then another.
    CReplay replay;
    CSettings settings;
    settings.trials = 3;
    ASSERT_EQ(replay_generation((d / "field.map").string(), (d / "log.old").string(), replay, settings), "");
    ASSERT_EQ(replay.records.size(), 3u);
    EXPECT_EQ(compare_with_state_file(replay, (d / "log").string()), "");
    for (const bool altered : {false, true}) {
        SCOPED_TRACE(altered);
        CResult<CLoaded_Run> run = load_run((d / "log.old").string(), (d / "field.map").string(), false);
        ASSERT_TRUE(run) << run.error();
        CEvolution_Master &population = *run->population;
        population.set_settings(settings);
        MyBitString *genomes[100];
        for (int i = 0; i < 100; ++i) genomes[i] = &population.genome(i);
        CRun_State state = run->state;
        CDrand48_Lease::set_state(CDrand48_Lease::pack(state.words));
        ++state.generation;
        std::vector<CEvaluation_Stats> trials;
        for (int t = 0; t < 3; ++t) trials.push_back(population.get_world().measure(genomes));
        if (altered) trials[1].lifespan[99] += 100000;
        put_in_rank_order(genomes, CGeneration_Stats::ranked(trials).creature);
        population.reproduce();
        CDrand48_Lease::unpack(CDrand48_Lease::state(), state.words);
        const std::string made = state_in_memory(state, population);
        const std::string difference = compare_with_state(replay, "made", made);
        if (!altered) { EXPECT_EQ(difference, ""); }
        if (altered) { EXPECT_NE(difference.find("made: genome "), std::string::npos) << difference; }
    }

    // A replay with the trials of the record taken down to two is not the run.
    std::string toml = read_file(d / "run.toml");
    toml.replace(toml.find("trials = 3"), 10, "trials = 2");
    write_file(d / "run.toml", toml);
    const auto [two, told] = run_replay({"--dir", d.path().string(), "--from", "log.old", "--out", page});
    EXPECT_EQ(two, 1) << told;
    EXPECT_NE(told.find("the replay does not match the run"), std::string::npos) << told;
}

// A record of a run begun before the two settings lacks them: it is whole, and they have their defaults.
TEST(Run_Trials, ARecordWithoutTheLaterSettingsResumesWithTheirDefaults)
{
    Run_Dir plain, older;
    ASSERT_EQ(plain.run({"--quiet", "--generations", "3"}).status, 0);
    ASSERT_EQ(older.run({"--quiet", "--generations", "2"}).status, 0);
    std::string record = read_file(older / "run.toml");
    for (const char *line : {"trials = 1\n", "elitism = 0\n"}) {
        const std::size_t at = record.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        record.erase(at, std::string(line).size());
    }
    write_file(older / "run.toml", record);
    const Run_Result r = older.run({"--quiet", "--generations", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(older / "log"), read_file(plain / "log"));
    EXPECT_EQ(older.run({"--quiet", "--generations", "1", "--set", "trials=2"}).status, 2) << "a change needs --change";
}
