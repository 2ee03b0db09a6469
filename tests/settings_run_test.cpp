// The settings end to end: evolve records them in run.toml, a resume holds to them or records a
// change, replay runs a generation with the settings it had, and a bad value touches nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "replay.h"
#include "run_support.h"
#include "settings.h"

using namespace run_support;

namespace {

// Reads run.toml back through settings::read_record, where an empty text means success. EXPECT is
// used because gtest's ASSERT can't stand in a function that returns a value; after a failure the
// caller goes on with whatever was read.
settings::CRun_Record record_of(const Run_Dir &d)
{
    settings::CRun_Record r;
    bool missing = false;
    EXPECT_EQ(settings::read_record((d / "run.toml").string(), r, missing), "");
    EXPECT_FALSE(missing);
    return r;
}

// Every file of a run directory but the lock (which holds the last holder's process id), by name,
// with its content.
std::map<std::string, std::string> files_of(const Run_Dir &d)
{
    // Keys are paths relative to the run directory, so comparing two maps shows a file added,
    // removed or rewritten. The program's captured stdout and stderr lie in the parent directory
    // and don't count as a change.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(d.path()))
        if (entry.is_regular_file() && entry.path().filename() != "log.lock") files[fs::relative(entry.path(), d.path()).string()] = read_file(entry.path());
    return files;
}

}  // namespace

// One directory is carried through four successful runs of 2, 1, 2 and 1 generations, ending at
// generation 6; the steps build on each other and can't be reordered.
TEST(Run_Settings, ARecordedRunRefusesAChangeUnlessToldAndReplaysEachGenerationWithItsOwn)
{
    Run_Dir d;
    // --keep-every 1 leaves a checkpoint for each generation, here and in the resumes below; the
    // replays at the end need them.
    Run_Result r = d.run({"--quiet", "--generations", "2", "--seed", "3", "--keep-every", "1", "--set", "mutation_rate=0.001"});
    ASSERT_EQ(r.status, 0) << r.err;
    settings::CRun_Record rec = record_of(d);
    EXPECT_EQ(rec.settings.mutation_rate, 0.001);
    EXPECT_EQ(rec.seed, 3);
    EXPECT_EQ(rec.first_generation, 0u);
    EXPECT_EQ(rec.map_hash, *settings::file_hash((d / "field.map").string()));
    EXPECT_FALSE(rec.version.empty());
    EXPECT_TRUE(rec.history.empty());

    // A differing value is refused and touches nothing; the same value goes on.
    const auto before = files_of(d);
    r = d.run({"--quiet", "--generations", "1", "--set", "mutation_rate=0.01"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("mutation_rate = 0.001, but --set gives 0.01"), std::string::npos) << r.err;
    EXPECT_EQ(files_of(d), before);
    const std::string record_before = read_file(d / "run.toml");
    ASSERT_EQ(d.run({"--quiet", "--generations", "1", "--set", "mutation_rate=0.001", "--keep-every", "1"}).status, 0);
    EXPECT_EQ(read_file(d / "run.toml"), record_before);

    // With --change it holds from the next generation, 4, and the record says so.
    r = d.run({"--quiet", "--generations", "2", "--set", "mutation_rate=0.01", "--change", "--keep-every", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    rec = record_of(d);
    EXPECT_EQ(rec.settings.mutation_rate, 0.01);
    ASSERT_EQ(rec.history.size(), 1u);
    EXPECT_EQ(rec.history[0].generation, 4u);
    EXPECT_EQ(rec.history[0].setting, "mutation_rate");
    EXPECT_EQ(rec.history[0].old_value, "0.001");
    EXPECT_EQ(rec.history[0].new_value, "0.01");
    // The record's settings go on without being given again.
    ASSERT_EQ(d.run({"--quiet", "--generations", "1", "--keep-every", "1"}).status, 0);

    // Each generation replays with its own rate and matches the run: 2 and 3 with 0.001, 4 to 6
    // with 0.01 (a wrong rate inverts other bits, and the bred state would differ).
    const std::string out = (d.path().parent_path() / "report.html").string();
    // Checkpoint g is the state that generation g + 1 is made from, so the loop stops at 5:
    // nothing follows generation 6. No setting is passed, so replay must find each rate in the
    // record: log.2 leads to generation 3 and 0.001, log.3 to generation 4 and 0.01.
    for (int g = 1; g <= 5; ++g) {
        const auto [status, text] = run_support::run_replay({"--dir", d.path().string(), "--from", "checkpoints/log." + std::to_string(g),
                                            "--out", out});
        EXPECT_EQ(status, 0) << g << ": " << text;
        EXPECT_NE(text.find("replay matches the run"), std::string::npos) << g << ": " << text;
    }
    const std::string json = (d.path().parent_path() / "r.json").string();
    // The record's present value is 0.01 by now; the report on generation 3 must still give the
    // 0.001 in force before the change.
    ASSERT_EQ(run_support::run_replay({"--dir", d.path().string(), "--from", "checkpoints/log.2", "--out", out, "--json", json}).first, 0);
    EXPECT_NE(read_file(json).find("\"settings\":{\"mutation_rate\":0.001,"), std::string::npos);
}

TEST(Run_Settings, AChangedMapIsRefusedUnlessToldAndRecorded)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--quiet", "--generations", "1"}).status, 0);
    std::string map = read_file(d / "field.map");
    const std::string old_hash = record_of(d).map_hash;
    // One character is swapped for another, so the map keeps its length and only its content tells
    // it apart.
    map[map.rfind('.')] = 'X';
    write_file(d / "field.map", map);
    const auto before = files_of(d);
    Run_Result r = d.run({"--quiet", "--generations", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("field.map is not the map run.toml records"), std::string::npos) << r.err;
    EXPECT_EQ(files_of(d), before);
    r = d.run({"--quiet", "--generations", "1", "--change"});
    ASSERT_EQ(r.status, 0) << r.err;
    const settings::CRun_Record rec = record_of(d);
    ASSERT_EQ(rec.history.size(), 1u);
    EXPECT_EQ(rec.history[0].setting, "field.map");
    EXPECT_EQ(rec.history[0].generation, 2u);
    EXPECT_EQ(rec.history[0].old_value, old_hash);
    EXPECT_EQ(rec.map_hash, *settings::file_hash((d / "field.map").string()));
}

TEST(Run_Settings, ARunWithoutARecordResumesWithTheDefaultsAndGetsOne)
{
    // Both runs reach generation 3 without a seed, older in two parts and plain in one, which
    // makes plain's log the expected result of the resume.
    Run_Dir older, plain;
    ASSERT_EQ(older.run({"--quiet", "--generations", "2"}).status, 0);
    ASSERT_EQ(plain.run({"--quiet", "--generations", "3"}).status, 0);
    fs::remove(older / "run.toml");
    const auto before = files_of(older);
    // Without a record the run is held to the defaults, so a differing value is refused just as
    // against a recorded one, and no record is written on the way.
    EXPECT_EQ(older.run({"--quiet", "--generations", "1", "--set", "crash_cost=11"}).status, 2);
    EXPECT_EQ(files_of(older), before);
    ASSERT_EQ(older.run({"--quiet", "--generations", "1"}).status, 0);
    EXPECT_EQ(read_file(older / "log"), read_file(plain / "log"));
    const settings::CRun_Record rec = record_of(older);
    EXPECT_EQ(rec.settings, CSettings{});
    // The new record starts at the generation found in the state file, 2, not at 0 as for a fresh
    // run; the seed of -1 stands for none given.
    EXPECT_EQ(rec.first_generation, 2u);
    EXPECT_EQ(rec.seed, -1);
}

TEST(Run_Settings, DefaultsGivenExplicitlyChangeNoByteAndOthersDo)
{
    Run_Dir plain, given, fraction;
    const Run_Result p = plain.run({"--generations", "2"});
    ASSERT_EQ(p.status, 0);
    std::string defaults;
    // The file is built from the settings table, so a setting added there is covered without a
    // change here. inhibitory takes a word, which TOML would want in quotes, so it goes through
    // --set, and both ways of giving a value are used.
    for (const settings::CSetting_Info &s : settings::table())
        if (std::string(s.name) != "inhibitory") defaults += std::string(s.name) + " = " + s.default_text + "\n";
    write_file(given / "defaults.toml", defaults);
    const Run_Result g = given.run({"--generations", "2", "--settings", "defaults.toml", "--set", "inhibitory=raw"});
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, p.out);
    EXPECT_EQ(read_file(given / "log"), read_file(plain / "log"));
    EXPECT_EQ(read_file(given / "log.old"), read_file(plain / "log.old"));
    // The counterpart: a value other than the default must alter the log, or the equalities above
    // would not show that settings are applied at all.
    ASSERT_EQ(fraction.run({"--quiet", "--generations", "2", "--set", "inhibitory=fraction"}).status, 0);
    EXPECT_NE(read_file(fraction / "log"), read_file(plain / "log"));
}

TEST(Run_Settings, BadValuesGiveStatus2AndTouchNothing)
{
    // Arguments of one run and a piece of the error it must print. In the last case 2147483000
    // still fits a 32-bit int, 647 below its maximum, so it is refused for the map it would be
    // used on and not as a malformed number.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } const cases[] = {
        {{"--set", "mutation_rate=2"}, "setting mutation_rate needs a number from 0 to 1, not '2'"},
        {{"--set", "bogus=1"}, "unknown setting 'bogus'"},
        {{"--set", "step_cost"}, "--set needs NAME=VALUE, not 'step_cost'"},
        {{"--set"}, "option '--set' needs a value"},
        {{"--settings", "missing.toml"}, "missing.toml: cannot open"},
        {{"--settings", "bad.toml"}, "bad.toml: line 2: setting start_energy needs a whole number from 1"},
        {{"--settings", "broken.toml"}, "broken.toml: line 1: not TOML"},
        {{"--set", "start_energy=2147483000"}, "could overflow a creature's energy on this map"},
    };
    for (const Case &c : cases) {
        Run_Dir d;
        write_file(d / "bad.toml", "food_energy = 30\nstart_energy = 0\n");
        write_file(d / "broken.toml", "food_energy = = 30\n");
        // The directory has not seen a run yet, so equality afterwards also means that no log and
        // no run.toml was created.
        const auto before = files_of(d);
        const Run_Result r = d.run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(files_of(d), before);
    }
}

TEST(Run_Settings, TheHelpListsEverySettingWithItsDefault)
{
    Run_Dir d;
    const Run_Result r = d.run({"--help"});
    ASSERT_EQ(r.status, 0);
    for (const settings::CSetting_Info &s : settings::table())
        EXPECT_NE(r.out.find(std::string(s.name) + " = " + s.default_text), std::string::npos) << s.name;
    for (const char *option : {"--set NAME=VALUE", "--settings FILE", "--change"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(Run_Settings, AKillAtAnyMomentLeavesTheRecordCompleteOrAbsent)
{
    const std::vector<std::string> args = {"--quiet", "--seed", "9", "--set", "food_energy=25", "--set", "mutation_rate=0.1"};
    // Time a start and its first generation to spread the kills over it (and a little past it).
    const auto t0 = std::chrono::steady_clock::now();
    {
        Run_Dir timed;
        std::vector<std::string> one = args;
        one.insert(one.end(), {"--generations", "1"});
        ASSERT_EQ(timed.run(one).status, 0);
    }
    const auto start_time = std::chrono::steady_clock::now() - t0;
    std::mt19937 rng(14);
    // Delays are in ticks of the steady clock, from 0 to one and a half times the measured time:
    // with 40 ms measured, up to 60 ms. A kill at 0 may come before the program has even started.
    std::uniform_int_distribution<long long> delay(0, start_time.count() * 3 / 2);
    int recorded = 0;
    for (int round = 0; round < 25; ++round) {
        Run_Dir d;
        const pid_t pid = d.start(args);
        std::this_thread::sleep_for(std::chrono::steady_clock::duration(delay(rng)));
        kill(pid, SIGKILL);
        // Waits until the killed process is gone, so that nothing writes while the record is read
        // or the directory is removed.
        d.finish(pid);
        // No record yet is allowed; one that exists must be whole, as record_of fails the test if
        // it can't be read.
        if (!fs::exists(d / "run.toml")) continue;
        ++recorded;
        const settings::CRun_Record rec = record_of(d);
        EXPECT_EQ(rec.settings.food_energy, 25) << round;
        EXPECT_EQ(rec.settings.mutation_rate, 0.1) << round;
        EXPECT_EQ(rec.seed, 9) << round;
    }
    // Without this the test would pass if every kill came before the record was written.
    EXPECT_GT(recorded, 0);
}
