// The options for watching a run, end to end: the status line, --quiet, the stop line on a signal,
// and the champions, lineage and checkpoint files, each written exactly once per generation however
// often the run is killed; then replays of kept checkpoints.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "run/watch.h"
#include "run_support.h"
#include "tools/replay.h"

using namespace run_support;

namespace {

const char *const fresh_message = "*** log file could not be opened for reading.\n";

}  // namespace

TEST(Run_Watch, QuietDropsTheProgressAndProgressShowsTheStatusLine)
{
    Run_Dir plain, watched, recorded;
    const Run_Result p = plain.run({"--generations", "2"});
    ASSERT_EQ(p.status, 0);
    const Run_Result w = watched.run({"--generations", "2", "--quiet", "--progress"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, "");
    const std::vector<std::string> err = lines_of(w.err);
    ASSERT_EQ(err.size(), 3u) << w.err;
    EXPECT_EQ(err[0] + "\n", fresh_message);
    EXPECT_EQ(err[1].rfind("generation 1: life longest ", 0), 0u) << err[1];
    EXPECT_NE(err[1].find("| 1 left, about "), std::string::npos) << err[1];
    EXPECT_EQ(err[2].rfind("generation 2: ", 0), 0u) << err[2];
    EXPECT_NE(err[2].find("| distinct "), std::string::npos) << err[2];
    EXPECT_EQ(err[2].substr(err[2].size() - 10), "| the last");

    // The record files change neither the run nor its standard output.
    const Run_Result r = recorded.run({"--generations", "2", "--champions", "c.csv", "--lineage", "l.csv", "--keep-every", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p.out);
    EXPECT_EQ(r.err, fresh_message);
    for (const Run_Dir *d : {&watched, &recorded}) {
        EXPECT_EQ(read_file(*d / "log"), read_file(plain / "log"));
        EXPECT_EQ(read_file(*d / "log.old"), read_file(plain / "log.old"));
    }
}

TEST(Run_Watch, BadValuesOfTheNewOptionsAreRefused)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--keep-every", "0"}, {"--keep-every", "x"}, {"--champions"}, {"--lineage="}, {"--quiet=1"}}) {
        Run_Dir d;
        const Run_Result r = d.run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("Usage: evolve"), std::string::npos);
    }
    Run_Dir d;
    const std::string help = d.run({"--help"}).out;
    for (const char *option : {"--progress", "--quiet", "--champions FILE", "--lineage FILE", "--keep-every N"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(Run_Watch, CheckpointsNeedADirectoryOfTheirOwn)
{
    // A file or a link where the directory should be is refused before any generation runs.
    Run_Dir d;
    write_file(d / "checkpoints", "not a directory\n");
    Run_Result r = d.run({"--quiet", "--generations", "1", "--keep-every", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("checkpoints: exists but is not a directory"), std::string::npos) << r.err;
    fs::remove(d / "checkpoints");
    fs::create_directory(d.path().parent_path() / "elsewhere");
    fs::create_directory_symlink(d.path().parent_path() / "elsewhere", d / "checkpoints");
    r = d.run({"--quiet", "--generations", "1", "--keep-every", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(d.path().parent_path() / "elsewhere"));
    EXPECT_FALSE(fs::exists(d / "log"));

    // Every second generation, and the state it keeps is the state of its generation.
    fs::remove(d / "checkpoints");
    ASSERT_EQ(d.run({"--quiet", "--generations", "4", "--keep-every", "2"}).status, 0);
    std::set<std::string> kept;
    for (const auto &entry : fs::directory_iterator(d / "checkpoints")) kept.insert(entry.path().filename().string());
    EXPECT_EQ(kept, (std::set<std::string>{"log.2", "log.4"}));
    EXPECT_EQ(read_file(d / "checkpoints/log.4"), read_file(d / "log"));
    EXPECT_EQ(generation_of(d / "checkpoints/log.2"), 2);
}

TEST(Run_Watch, ASignalSaysWhichGenerationTheLogHoldsAndKeepsItsStatus)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        Run_Dir d;
        const pid_t pid = d.start({"--quiet"});
        for (int i = 0; i < 6000 && !fs::exists(d / "log"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(d / "log"));
        kill(pid, sig);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << sig;
        EXPECT_EQ(WTERMSIG(wstatus), sig);
        const std::vector<std::string> err = lines_of(read_file(d.path().parent_path() / "stderr"));
        ASSERT_FALSE(err.empty());
        const long long saved = generation_of(d / "log");
        EXPECT_EQ(err.back() + "\n", watch::stop_line(true, static_cast<std::uint32_t>(saved))) << sig;
    }
    // Before the first generation is saved.
    EXPECT_EQ(watch::stop_line(false, 0).find("\"log\" holds"), std::string::npos);
}

TEST(Run_Watch, RecordsHaveEachGenerationOnceAcrossKills)
{
    Run_Dir d;
    const std::vector<std::string> options = {"--quiet", "--stats", "s.csv", "--champions", "c.csv",
                                              "--lineage", "l.csv", "--keep-every", "1"};
    std::vector<std::string> one = options;
    one.insert(one.end(), {"--generations", "1"});
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(d.run(one).status, 0);
    const auto generation_time = std::chrono::steady_clock::now() - t0;

    // Kills at random moments, each round from where the last left off, then two more generations.
    std::mt19937 rng(16);
    for (int round = 0; round < 10; ++round) {
        const pid_t pid = d.start(options);
        std::uniform_int_distribution<long long> delay(0, 2 * generation_time.count());
        std::this_thread::sleep_for(std::chrono::steady_clock::duration(delay(rng)));
        kill(pid, SIGKILL);
        d.finish(pid);
    }
    std::vector<std::string> two = options;
    two.insert(two.end(), {"--generations", "2"});
    ASSERT_EQ(d.run(two).status, 0);
    const long long last = generation_of(d / "log");
    ASSERT_GE(last, 3);

    // Statistics and champions: generations 1 to the last, once each, in order.
    const std::vector<std::string> stats = lines_of(read_file(d / "s.csv")), champions = lines_of(read_file(d / "c.csv"));
    ASSERT_EQ(champions.size(), static_cast<std::size_t>(last + 1));
    ASSERT_EQ(stats.size(), static_cast<std::size_t>(last + 1));
    EXPECT_EQ(champions[0], "generation,lifespan,food_eaten,crashes,genome");
    for (long long g = 1; g <= last; ++g) {
        const std::vector<std::string> c = fields_of(champions[g]), s = fields_of(stats[g]);
        ASSERT_EQ(c.size(), 5u);
        EXPECT_EQ(c[0], std::to_string(g));
        EXPECT_EQ(c[1], s[1]) << "the champion's life is the longest";
        EXPECT_LE(std::stoll(c[2]), std::stoll(s[5]));
        EXPECT_LE(std::stoll(c[3]), std::stoll(s[6]));
        // The champion's genome is one of the population it was evaluated in (the fresh one is not kept).
        EXPECT_EQ(c[4].size(), 1514u);
        if (g == 1) continue;
        const std::string evaluated = read_file(d.path() / ("checkpoints/log." + std::to_string(g - 1)));
        EXPECT_NE(evaluated.find(c[4] + "\n"), std::string::npos) << "generation " << g;
    }

    // The last champion is the replay's best creature, genome and all.
    const std::string json = (d.path().parent_path() / "replay.json").string();
    const auto [status, text] = run_support::run_replay({"--dir", d.path().string(), "--from", "checkpoints/log." + std::to_string(last - 1),
                                        "--json", json, "--out", (d.path().parent_path() / "r.html").string()});
    ASSERT_EQ(status, 0) << text;
    const std::string record = read_file(json);
    const std::size_t ranking = record.find("\"ranking\":[");
    ASSERT_NE(ranking, std::string::npos);
    const int best = std::stoi(record.substr(ranking + 11));
    const std::string evaluated = read_file(d.path() / ("checkpoints/log." + std::to_string(last - 1)));
    EXPECT_EQ(fields_of(champions[last])[4], genome_line(evaluated, best));

    // Lineage: 100 rows for every individual evaluated in generations 1 to last + 1, once each.
    const std::vector<std::string> lineage = lines_of(read_file(d / "l.csv"));
    ASSERT_EQ(lineage.size(), static_cast<std::size_t>(100 * (last + 1) + 1));
    EXPECT_EQ(lineage[0], "id,ancestor_list,origin_time,crossover,mutations");
    std::set<long long> ids;
    int crossed = 0;
    for (std::size_t r = 1; r < lineage.size(); ++r) {
        const std::vector<std::string> f = fields_of(lineage[r]);
        ASSERT_EQ(f.size(), 5u) << lineage[r];
        const long long id = std::stoll(f[0]), origin = std::stoll(f[2]), length = std::stoll(f[3]);
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
        EXPECT_EQ(id / 100, origin);
        EXPECT_EQ(f[4], "0");
        if (origin == 1) {
            EXPECT_EQ(f[1], "[NONE]");
            continue;
        }
        // Ancestors are individuals of the generation before; the child is their crossing.
        long long a = -1, b = -1;
        ASSERT_EQ(std::sscanf(f[1].c_str(), "[%lld, %lld]", &a, &b), 2) << f[1];
        for (long long parent : {a, b}) EXPECT_EQ(parent / 100, origin - 1) << lineage[r];
        if (origin < 3) continue;  // the fresh population has no checkpoint
        const std::string parents = read_file(d.path() / ("checkpoints/log." + std::to_string(origin - 2)));
        const std::string child = genome_line(read_file(d.path() / ("checkpoints/log." + std::to_string(origin - 1))), id % 100);
        const std::string expected = genome_line(parents, b % 100).substr(0, length) + genome_line(parents, a % 100).substr(length);
        EXPECT_EQ(child, expected) << lineage[r];
        crossed += length > 0;
    }
    EXPECT_GT(crossed, 0);

    // A checkpoint of every generation, each the complete state of its generation.
    for (long long g = 1; g <= last; ++g)
        EXPECT_EQ(generation_of(d.path() / ("checkpoints/log." + std::to_string(g))), g) << g;
}

TEST(Run_Watch, AKeptCheckpointReplaysCheckedAgainstTheNextStateAtHand)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--quiet", "--generations", "3", "--keep-every", "1"}).status, 0);
    const std::string dir = d.path().string(), out = (d.path().parent_path() / "report.html").string();
    // Generation 2 from checkpoint 1, checked against checkpoint 2; generation 3 against "log".
    auto [status, text] = run_support::run_replay({"--dir", dir, "--from", "checkpoints/log.1", "--out", out});
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("\nreplay matches the run\n"), std::string::npos) << text;
    fs::remove(d / "checkpoints/log.3");
    std::tie(status, text) = run_support::run_replay({"--dir", dir, "--from", "checkpoints/log.2", "--out", out});
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("replay matches the run"), std::string::npos) << text;
    // Nothing holds generation 4: no check.
    std::tie(status, text) = run_support::run_replay({"--dir", dir, "--from", "log", "--out", out});
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("replay matches"), std::string::npos) << text;

    // A changed genome in the next checkpoint is found.
    std::string next = read_file(d / "checkpoints/log.2");
    const std::size_t at = next.size() - 100;
    next[at] = next[at] == '1' ? '0' : '1';
    fs::remove(d / "checkpoints/log.2");  // a hard link to log.old: replace it, not write through it
    write_file(d / "checkpoints/log.2", next);
    std::tie(status, text) = run_support::run_replay({"--dir", dir, "--from", "checkpoints/log.1", "--out", out});
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find("checkpoints/log.2: genome 99 differs"), std::string::npos) << text;
}
