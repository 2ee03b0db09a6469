// The settings end to end: evolve records them in run.toml, a resume holds to them or records a
// change, replay runs a generation with the settings it had, and a bad value touches nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "model/settings.h"
#include "run/runrecord.h"
#include "run_support.h"
#include "tools/replay.h"

using namespace run_support;

namespace {

// Reads the record through the library's own reader. A read error or a missing record fails the
// calling test but does not stop it: the caller gets a default record, so nothing here
// dereferences an empty optional.
settings::CRun_Record record_of(const Run_Dir &d)
{
    CResult<std::optional<settings::CRun_Record>> read = settings::read_record((d / "run.toml").string());
    EXPECT_EQ(read.error(), "");
    // The order matters: a failed read is false by itself, and only a good one is asked whether it
    // holds a record.
    const bool there = read && read->has_value();
    EXPECT_TRUE(there);
    return there ? **read : settings::CRun_Record{};
}

// Every file of a run directory but the lock (which holds the last holder's process id), by name,
// with its content.
std::map<std::string, std::string> files_of(const Run_Dir &d)
{
    // Names are relative to the run directory, and std::map keeps them in order, so two snapshots
    // compare with ==. Directories are not entered, so one that is added empty does not show here;
    // everything_in shows it.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(d.path()))
        if (entry.is_regular_file() && entry.path().filename() != "log.lock") files[fs::relative(entry.path(), d.path()).string()] = read_file(entry.path());
    return files;
}

// Every entry of a run directory by name, the lock too, with the content of each file.
std::map<std::string, std::string> everything_in(const Run_Dir &d)
{
    // A directory is entered with an empty string as its content, so creating or removing one
    // changes the snapshot, as does a lock file that a refused start leaves behind.
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(d.path()))
        entries[fs::relative(entry.path(), d.path()).string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
    return entries;
}

// A run of the program of `limits` that would never end is stopped by the guard (and fails).
Run_Result guarded(const Run_Dir &d, const std::vector<std::string> &args, const char *program = EVOLVE_BINARY)
{
    Child_Limits limits;
    limits.guard_seconds = 10;
    limits.program = program;
    return d.run(args, limits);
}

// Shared by the case of a long value and the case of a long name. Both messages must show only the
// first digits, followed by the full count of 10000000 bytes.
const std::string ten_megabytes(10'000'000, '7');

}  // namespace

// Each case sets up a directory of its own, takes a snapshot with the lock included, runs evolve
// and compares. A start that took the lock, or wrote any file before it checked its settings,
// would show as a difference.
TEST(Run_Settings, ARefusedStartPrintsOnlyItsRefusalAndLeavesTheDirectoryAsItWas)
{
    struct Case {
        const char *name;
        bool resume;              // after a generation of a run
        std::string file;         // "" or the content of s.toml
        const char *record;       // "" or the content of a run.toml laid out before the start
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with what the command line asks for, a settings file included, and status 1
    // with the run's own files, run.toml and field.map. Reading 1e-400 as a double would give 0,
    // which lies within 0 to 1, so a range check alone would let it through. For the overflow on
    // the map two foods are enough: 200 + 2 * 2000000000 is 4000000200, more than 2^31 - 1.
    const Case cases[] = {
        // Settings whose selection would draw for ever, or whose evaluation would take days.
        {"a selection power that zeroes the weights", false, "", "", {"--set", "selection_power=1091"}, 2,
         "--set: setting selection_power needs a number from 0 to about 36.4, for which every rank weight is a normal float, not '1091'"},
        {"weights of the lowest ranks below the normal floats", false, "", "", {"--set", "selection_power=36.5"}, 2,
         "--set: setting selection_power needs a number from 0 to about 36.4"},
        {"the same by --change", true, "", "", {"--set", "selection_power=1091", "--change"}, 2,
         "--set: setting selection_power needs a number from 0 to about 36.4"},
        {"the same laid out in the record", false, "", "[settings]\nselection_power = 1091\n", {}, 1,
         "run.toml: line 2: setting selection_power needs a number from 0 to about 36.4"},
        {"an evaluation of days", false, "", "", {"--set", "start_energy=50000000"}, 2,
         "start_energy 50000000, food_energy 20 and step_cost 1 could make an evaluation on this map of 308 free cells "
         "last 5000006260 creature steps"},
        // Settings refused for the map: found before the lock and the fresh start's line.
        {"an energy that could overflow on the map", false, "", "", {"--set", "food_energy=2000000000"}, 2,
         "start_energy 200 and food_energy 2000000000 could overflow a creature's energy on this map of 308 free cells"},
        {"no map", false, "", "", {}, 1, "field.map: cannot open: No such file or directory"},
        {"no settings file", false, "", "", {"--settings", "no-such.toml"}, 2, "no-such.toml: cannot open"},
        // A float no double holds, by --set and by a file alike.
        {"1e-400 by --set", false, "", "", {"--set", "mutation_rate=1e-400"}, 2,
         "--set: setting mutation_rate needs a number from 0 to 1, not '1e-400'"},
        {"1e-400 in a file", false, "crossover_rate = 0.5\nmutation_rate = 1e-400\n", "", {"--settings", "s.toml"}, 2,
         "s.toml: line 2: setting mutation_rate needs a number from 0 to 1, not '1e-400'"},
        {"a setting at the top and under [settings]", false, "mutation_rate = 0.1\n[settings]\nmutation_rate = 0.2\n", "",
         {"--settings", "s.toml"}, 2, "s.toml: line 3: setting mutation_rate is given again under [settings] (at the top on line 1); give it once"},
        {"a value of 10 MB, cut in the message", false, "mutation_rate = \"" + ten_megabytes + "\"\n", "", {"--settings", "s.toml"}, 2,
         "s.toml: line 1: setting mutation_rate needs a number, not the string \"7777777777777777777777777777777777777777... (10000000 bytes)\""},
        {"a name of 10 MB", false, ten_megabytes + " = 1\n", "", {"--settings", "s.toml"}, 2,
         "s.toml: line 1: unknown setting '7777777777777777777777777777777777777777... (10000000 bytes)'"},
        {"a long --set", false, "", "", {"--set", "crash_cost=" + std::string(100000, '1')}, 2,
         "--set: setting crash_cost needs a whole number from 0 to 2^31 - 1, not '1111111111111111111111111111111111111111... (100000 bytes)'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run_Dir d;
        // With --change there must be a run to resume, so one good generation comes first and
        // leaves a log and a whole record.
        if (c.resume) {
            ASSERT_EQ(d.run({"--quiet", "--generations", "1"}).status, 0);
        }
        if (!c.file.empty()) write_file(d / "s.toml", c.file);
        // The first character tells an empty text from one to write, so "" leaves run.toml alone.
        if (*c.record) write_file(d / "run.toml", c.record);
        // Only the "no map" case has neither arguments nor a record, and that is how it is
        // recognised here. Another case with both empty would lose its map too.
        if (c.args.empty() && !*c.record) fs::remove(d / "field.map");
        // Taken after the setup, so that s.toml, a laid out run.toml and a removed map all count
        // as the state to be left as it was.
        const auto before = everything_in(d);
        // A power that zeroes the weights could keep an evolve that accepted it drawing for ever.
        // The guard turns that into a failed case instead of a test that hangs.
        const Run_Result r = guarded(d, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The text printed on a failure is cut as well, since a message that wrongly repeated a
        // whole value would be 10 MB long.
        EXPECT_NE(r.err.find("evolve: " + c.message), std::string::npos) << r.err.substr(0, 1000);
        // The line of a fresh start must not come before the refusal, or the user would read that
        // a run had begun.
        EXPECT_EQ(r.err.find("*** log file"), std::string::npos) << r.err.substr(0, 1000);
        EXPECT_LT(r.err.size(), 2000u) << "a long value is cut";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(everything_in(d), before);
    }
}

TEST(Run_Settings, HostileTomlIsRefusedByEveryProgramNamingTheFile)
{
    // Texts that stopped the TOML reader with an assertion, or led it where its behaviour is
    // undefined (a character from U+00A1 to U+0499 where a key or a blank is expected).
    const std::string texts[] = {"[\r", "[ \r", "[[\r", "[\n", "[\r\n", "a = 1\n\xc2\xa1 = 2\n",
                                 "mutation_rate =\xd2\x99 0.1\n", "[settings]\n\xd0\x80mutation_rate = 0.1\n"};
    // The same text goes to each program in either of two roles. As a file named by --settings it
    // gives status 2, as the run's record status 1. The file is matched as the program prints it,
    // which for the record read by assess is "./run.toml".
    struct Use {
        const char *name;
        const char *program;
        std::vector<std::string> args;  // the text is s.toml, or run.toml for a record
        bool record;
        int status;
        const char *file;
    } const uses[] = {
        {"evolve --settings", EVOLVE_BINARY, {"--settings", "s.toml"}, false, 2, "s.toml"},
        {"evolve's record", EVOLVE_BINARY, {"--quiet", "--generations", "1"}, true, 1, "run.toml"},
        {"replay's record", REPLAY_BINARY, {"--out", "r.html"}, true, 1, "run.toml"},
        {"assess's record", ASSESS_BINARY, {"--state", "log"}, true, 1, "./run.toml"},
        {"assess --settings", ASSESS_BINARY, {"--state", "log", "--settings", "s.toml"}, false, 2, "s.toml"},
    };
    // One directory serves all combinations. The generation run here gives replay and assess a log
    // to work on and leaves a whole record to put back after each use.
    Run_Dir d;
    ASSERT_EQ(d.run({"--quiet", "--generations", "1"}).status, 0);
    const std::string record = read_file(d / "run.toml");
    for (const std::string &text : texts)
        for (const Use &use : uses) {
            SCOPED_TRACE(std::string(use.name) + " of " + testing::PrintToString(text));
            write_file(d / (use.record ? "run.toml" : "s.toml"), text);
            // The snapshot comes after the hostile text is written, so it is the bad file itself
            // that must stay unchanged: a program may neither repair it nor replace it.
            const auto before = everything_in(d);
            const Run_Result r = guarded(d, use.args, use.program);
            EXPECT_EQ(r.status, use.status) << r.err;
            EXPECT_NE(r.err.find(std::string(use.file) + ": "), std::string::npos) << r.err;
            EXPECT_EQ(everything_in(d), before);
            // Without this the next use with --settings would start from a broken record and could
            // be refused for run.toml with status 1, not for s.toml with status 2.
            write_file(d / "run.toml", record);
        }
}

TEST(Run_Settings, AResumeRefusesARecordThatLacksAnythingNamingWhatItLacks)
{
    // Two starts give a record that also holds a change: generations 1 and 2 ran with crash_cost
    // 4, generation 3 with 5. The cuts below thus fall within the history as well as within the
    // settings.
    Run_Dir d;
    ASSERT_EQ(d.run({"--quiet", "--generations", "2", "--set", "crash_cost=4"}).status, 0);
    ASSERT_EQ(d.run({"--quiet", "--generations", "1", "--set", "crash_cost=5", "--change"}).status, 0);
    const std::string record = read_file(d / "run.toml");
    // Returns the record without the first place where the given text ends a line, taking the
    // newline along. The text must be there: if it is not, the expectation fails and erase throws
    // out_of_range for the position npos.
    const auto without = [&](const std::string &line) {
        std::string text = record;
        const std::size_t at = text.find(line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        return text.erase(at, line.size() + 1);
    };
    struct Case {
        // The whole content of run.toml for this case, not a part to be added to it.
        std::string text;
        std::string lacking;  // "" for a record that cannot be read at all (status 1 all the same)
    };
    // Taking out only the line "[settings]" leaves its keys under whatever stands above them, so
    // no wording is expected for it. Cutting the text off at that line removes the table with its
    // keys, and then the message must name the table. A field_map_hash that is there but empty is
    // told apart from one that is missing.
    std::vector<Case> cases = {
        {"", "it holds nothing"},
        {"# The record of this run\n", "it holds nothing"},
        {without("crash_cost = 5"), "no setting crash_cost under [settings]"},
        {without("[settings]"), ""},
        {record.substr(0, record.find("[settings]")), "no [settings] table"},
        {without("field_map_hash = \"" + record_of(d).map_hash + "\""), "no field_map_hash"},
        {without("first_generation = 0"), "no first_generation"},
        {std::string(record).replace(record.find(record_of(d).map_hash), record_of(d).map_hash.size(), ""),
         "an empty field_map_hash"},
    };
    // Cut short after any line, or within the last value written.
    for (std::size_t end = record.find('\n'); end + 1 < record.size(); end = record.find('\n', end + 1))
        cases.push_back({record.substr(0, end + 1), ""});
    // The loop above needs a record that ends in a newline. It stops before that last one, so the
    // whole record is never taken for a damaged one. Three bytes less here remove the final
    // newline and two bytes of the last line.
    cases.push_back({record.substr(0, record.size() - 3), ""});

    // One snapshot with the good record serves all cases, since each case puts the record back
    // before it compares. A file that either program left behind, such as r.html, would therefore
    // show.
    const auto before = everything_in(d);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        write_file(d / "run.toml", c.text);
        Run_Result r = guarded(d, {"--quiet", "--generations", "1"});
        EXPECT_EQ(r.status, 1) << r.err;
        if (!c.lacking.empty()) {
            // Compared as a whole, so evolve may print nothing beside this one line. The cases
            // without a known wording are held only to the status and the file name.
            EXPECT_EQ(r.err, "evolve: run.toml is damaged: " + c.lacking +
                                 "; the record of a run that has begun is whole (put back what is missing to go on)\n");
        }
        EXPECT_NE(r.err.find("evolve: run.toml"), std::string::npos) << r.err;
        // Replay takes its settings from the same record, so it must refuse the same damage and
        // not fall back on defaults.
        r = guarded(d, {"--out", "r.html"}, REPLAY_BINARY);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("replay: run.toml"), std::string::npos) << r.err;
        write_file(d / "run.toml", record);
        EXPECT_EQ(everything_in(d), before);
    }

    // Before the first start a record may be partial: a condition laid out by sweep init (whose
    // earlier versions wrote its numbers in quotes).
    Run_Dir laid_out;
    // The quoted "4" must be read as the number 4 here, while the first test has a quoted number
    // in a settings file refused.
    write_file(laid_out / "run.toml", "[settings]\ncrash_cost = \"4\"\n");
    ASSERT_EQ(laid_out.run({"--quiet", "--generations", "2"}).status, 0);
    // The other run is one generation further, so its log.old is the state after generation 2,
    // bred with crash_cost 4 before the change. Equal bytes show that the quoted value took effect
    // and that the settings left out took their defaults.
    EXPECT_EQ(read_file(laid_out / "log"), read_file(d / "log.old"));
}

TEST(Run_Settings, AResumeFromBeforeTheRecordsChangesRunsAsTheRunRan)
{
    // Generations 1 and 2 with the defaults, 3 to 5 with mutation_rate 0.01.
    Run_Dir d;
    // Keeping each generation gives the checkpoints/log.1 that is put back below.
    ASSERT_EQ(d.run({"--quiet", "--generations", "2", "--keep-every", "1", "--stats", "stats.csv"}).status, 0);
    ASSERT_EQ(d.run({"--quiet", "--generations", "3", "--keep-every", "1", "--stats", "stats.csv", "--set",
                     "mutation_rate=0.01", "--change"})
                  .status,
              0);
    // These three texts are what the resumed run has to arrive at again.
    const std::string log = read_file(d / "log"), record = read_file(d / "run.toml");
    const std::string stats = read_file(d / "stats.csv");

    // A kept checkpoint put back as "log": refused with a change, which could only follow the
    // recorded ones, or with a value other than the one recorded for generation 2.
    fs::copy_file(d / "checkpoints/log.1", d / "log", fs::copy_options::overwrite_existing);
    const auto before = everything_in(d);
    Run_Result r = guarded(d, {"--quiet", "--generations", "1", "--set", "crash_cost=3", "--change"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "evolve: log holds generation 1, before the changes run.toml records from generation 3 on: a change "
                     "can only follow them; resume without it, or from a later state\n");
    // 0.01 is the latest value in the record, but it holds only from generation 3. The next
    // generation here is 2, which ran with 0.0, so the option must be compared with the value in
    // force there.
    r = guarded(d, {"--quiet", "--generations", "1", "--set", "mutation_rate=0.01"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("run.toml records mutation_rate = 0.0, but --set gives 0.01"), std::string::npos) << r.err;
    EXPECT_EQ(everything_in(d), before);

    // Resumed, it is the run it was: each setting from its generation, the same states and rows.
    r = guarded(d, {"--quiet", "--generations", "4", "--keep-every", "1", "--stats", "stats.csv"});
    // From generation 1, four more are 2 to 5, which is where the first run ended. The rows of the
    // same four generations are dropped from stats.csv before they are written again, or each
    // would stand there twice.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "evolve: log holds generation 1, before the changes run.toml records from generation 3 on: the run "
                     "resumes at generation 2 with the settings recorded for it and takes each change at its generation\n"
                     "evolve: stats.csv: dropped 4 row(s) past generation 1, whose state was never saved\n");
    EXPECT_EQ(read_file(d / "log"), log);
    // The change is taken from the record and not made anew, so the history must not gain a second
    // entry for generation 3.
    EXPECT_EQ(read_file(d / "run.toml"), record);
    // The column of seconds depends on the clock and is taken out on both sides; the rest must be
    // equal.
    EXPECT_EQ(stats_without_seconds(read_file(d / "stats.csv")), stats_without_seconds(stats));

    // A change of the map ahead cannot be gone through again with the one map file.
    Run_Dir m;
    ASSERT_EQ(m.run({"--quiet", "--generations", "2", "--keep-every", "1"}).status, 0);
    std::string map = read_file(m / "field.map");
    // One character is replaced by another, so the map keeps its size and only its content, and
    // with it its hash, differs.
    map[map.rfind('.')] = 'X';
    write_file(m / "field.map", map);
    // No --set is given: the edited map is the only change, and --change alone must be enough to
    // accept it.
    ASSERT_EQ(m.run({"--quiet", "--generations", "1", "--change"}).status, 0);
    fs::copy_file(m / "checkpoints/log.1", m / "log", fs::copy_options::overwrite_existing);
    const auto kept = everything_in(m);
    // Generation 2 would need the old map and generation 3 the new one, and there is one
    // field.map. A state of generation 2 is late enough, because the next one bred from it is 3,
    // already on the new map.
    r = guarded(m, {"--quiet", "--generations", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "evolve: log holds generation 1, but run.toml records a change of field.map from generation 3 on: the "
                     "run cannot go through it again with one map file; resume from a state of generation 2 or later\n");
    EXPECT_EQ(everything_in(m), kept);
}

TEST(Run_Settings, ARecordedRunRefusesAChangeUnlessToldAndReplaysEachGenerationWithItsOwn)
{
    Run_Dir d;
    Run_Result r = d.run({"--quiet", "--generations", "2", "--seed", "3", "--keep-every", "1", "--set", "mutation_rate=0.001"});
    ASSERT_EQ(r.status, 0) << r.err;
    settings::CRun_Record rec = record_of(d);
    EXPECT_EQ(rec.settings.mutation_rate, 0.001);
    EXPECT_EQ(rec.seed, 3);
    EXPECT_EQ(rec.first_generation, 0u);
    // Hashed again from the file as it is now, so the record must hold the hash of the map that
    // was used.
    EXPECT_EQ(rec.map_hash, *settings::file_hash((d / "field.map").string()));
    EXPECT_FALSE(rec.version.empty());
    EXPECT_TRUE(rec.history.empty());

    // A differing value is refused and touches nothing; the same value goes on.
    const auto before = files_of(d);
    // The value asked for is compared with the record, 0.001, and not with the default.
    r = d.run({"--quiet", "--generations", "1", "--set", "mutation_rate=0.01"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("mutation_rate = 0.001, but --set gives 0.01"), std::string::npos) << r.err;
    EXPECT_EQ(files_of(d), before);
    const std::string record_before = read_file(d / "run.toml");
    ASSERT_EQ(d.run({"--quiet", "--generations", "1", "--set", "mutation_rate=0.001", "--keep-every", "1"}).status, 0);
    // Giving the recorded value again counts as no change, so the record must keep the same bytes,
    // with no entry in its history.
    EXPECT_EQ(read_file(d / "run.toml"), record_before);

    // With --change it holds from the next generation, 4, and the record says so.
    r = d.run({"--quiet", "--generations", "2", "--set", "mutation_rate=0.01", "--change", "--keep-every", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    rec = record_of(d);
    EXPECT_EQ(rec.settings.mutation_rate, 0.01);
    ASSERT_EQ(rec.history.size(), 1u);
    // Three generations were done, 2 and then 1, so the first one bred with the new rate is 4.
    EXPECT_EQ(rec.history[0].generation, 4u);
    EXPECT_EQ(rec.history[0].setting, "mutation_rate");
    // The history keeps values as text, the old one included, and that is where the rate of the
    // earlier generations can still be found.
    EXPECT_EQ(rec.history[0].old_value, "0.001");
    EXPECT_EQ(rec.history[0].new_value, "0.01");
    // The record's settings go on without being given again.
    ASSERT_EQ(d.run({"--quiet", "--generations", "1", "--keep-every", "1"}).status, 0);

    // Each generation replays with its own rate and matches the run: 2 and 3 with 0.001, 4 to 6
    // with 0.01 (a wrong rate inverts other bits, and the bred state would differ).
    const std::string out = (d.path().parent_path() / "report.html").string();
    // State g is replayed into generation g + 1. The run has 2 + 1 + 2 + 1 = 6 generations, so 5
    // is the last state with a successor to compare with.
    for (int g = 1; g <= 5; ++g) {
        const auto [status, text] = run_support::run_replay({"--dir", d.path().string(), "--from", "checkpoints/log." + std::to_string(g),
                                            "--out", out});
        EXPECT_EQ(status, 0) << g << ": " << text;
        EXPECT_NE(text.find("replay matches the run"), std::string::npos) << g << ": " << text;
    }
    const std::string json = (d.path().parent_path() / "r.json").string();
    // State 2 leads to generation 3, the last one before the change, so the report must show 0.001
    // although the record's current rate is 0.01.
    ASSERT_EQ(run_support::run_replay({"--dir", d.path().string(), "--from", "checkpoints/log.2", "--out", out, "--json", json}).first, 0);
    EXPECT_NE(read_file(json).find("\"settings\":{\"mutation_rate\":0.001,"), std::string::npos);
}

TEST(Run_Settings, AChangedMapIsRefusedUnlessToldAndRecorded)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--quiet", "--generations", "1"}).status, 0);
    std::string map = read_file(d / "field.map");
    // Kept from before the edit, because afterwards the record holds the new hash and the old one
    // stands only in the history.
    const std::string old_hash = record_of(d).map_hash;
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
    // One generation was done on the old map, so the new one holds from generation 2.
    EXPECT_EQ(rec.history[0].generation, 2u);
    EXPECT_EQ(rec.history[0].old_value, old_hash);
    EXPECT_EQ(rec.map_hash, *settings::file_hash((d / "field.map").string()));
}

TEST(Run_Settings, ARunWithoutARecordResumesWithTheDefaultsAndGetsOne)
{
    // Both runs come to three generations, one of them in two starts with its record removed in
    // between. Equal logs then show that the resume used the defaults the run had begun with.
    Run_Dir older, plain;
    ASSERT_EQ(older.run({"--quiet", "--generations", "2"}).status, 0);
    ASSERT_EQ(plain.run({"--quiet", "--generations", "3"}).status, 0);
    fs::remove(older / "run.toml");
    const auto before = files_of(older);
    // Without a record the run counts as one with the defaults, so another value is refused as it
    // would be against a record. The refusal must not write a record either.
    EXPECT_EQ(older.run({"--quiet", "--generations", "1", "--set", "crash_cost=11"}).status, 2);
    EXPECT_EQ(files_of(older), before);
    ASSERT_EQ(older.run({"--quiet", "--generations", "1"}).status, 0);
    EXPECT_EQ(read_file(older / "log"), read_file(plain / "log"));
    const settings::CRun_Record rec = record_of(older);
    EXPECT_EQ(rec.settings, CSettings{});
    // The new record vouches only for what follows the state it was made from, generation 2; a run
    // recorded from its start has 0 here.
    EXPECT_EQ(rec.first_generation, 2u);
    EXPECT_EQ(rec.seed, -1);
}

TEST(Run_Settings, DefaultsGivenExplicitlyChangeNoByteAndOthersDo)
{
    Run_Dir plain, given, fraction;
    const std::vector<std::string> files = {"--stats", "stats.csv", "--champions", "champions.csv", "--lineage", "lineage.csv"};
    std::vector<std::string> args = {"--generations", "2"};
    args.insert(args.end(), files.begin(), files.end());
    const Run_Result p = plain.run(args);
    ASSERT_EQ(p.status, 0);
    // Built from the program's own table, so a setting added there is tested without a change
    // here. The default of inhibitory is the bare word raw, which is no TOML value without quotes,
    // so that setting is given by --set instead.
    std::string defaults;
    for (const settings::CSetting_Info &s : settings::table())
        if (std::string(s.name) != "inhibitory") defaults += std::string(s.name) + " = " + s.default_text + "\n";
    write_file(given / "defaults.toml", defaults);
    args.insert(args.end(), {"--settings", "defaults.toml", "--set", "inhibitory=raw"});
    const Run_Result g = given.run(args);
    ASSERT_EQ(g.status, 0) << g.err;
    // Standard output is compared too, which is why these runs are not given --quiet.
    EXPECT_EQ(g.out, p.out);
    EXPECT_EQ(read_file(given / "log"), read_file(plain / "log"));
    EXPECT_EQ(read_file(given / "log.old"), read_file(plain / "log.old"));
    for (const char *file : {"champions.csv", "lineage.csv"}) EXPECT_EQ(read_file(given / file), read_file(plain / file)) << file;
    EXPECT_EQ(stats_without_seconds(read_file(given / "stats.csv")), stats_without_seconds(read_file(plain / "stats.csv")));
    // The replay's record too: a setting brought in later is left out at its default.
    std::string records[2];
    // Replays the last generation of each run, from log.old, with the files written beside the run
    // directory and not in it.
    for (int k = 0; k < 2; ++k) {
        const Run_Dir &d = k ? given : plain;
        const std::string json = (d.path().parent_path() / "r.json").string();
        ASSERT_EQ(run_replay({"--dir", d.path().string(), "--from", "log.old", "--json", json, "--out",
                              (d.path().parent_path() / "r.html").string()})
                      .first,
                  0);
        // The run's directory, which the record names, apart.
        records[k] = read_file(json);
        // Searches from the start again after each replacement, until the path is gone. The two
        // directories differ in name, so the records could not be equal otherwise.
        for (std::size_t at; (at = records[k].find(d.path().string())) != std::string::npos;)
            records[k].replace(at, d.path().string().size(), "DIR");
    }
    // A plain truth test, so that a failure does not print two whole records.
    EXPECT_TRUE(records[1] == records[0]);
    EXPECT_EQ(records[0].find("\"trials\""), std::string::npos);
    // The check the other way round: a value that is not the default must change the log. If the
    // setting were ignored, the equalities above would hold and prove nothing.
    ASSERT_EQ(fraction.run({"--quiet", "--generations", "2", "--set", "inhibitory=fraction"}).status, 0);
    EXPECT_NE(read_file(fraction / "log"), read_file(plain / "log"));
}

TEST(Run_Settings, BadValuesGiveStatus2AndTouchNothing)
{
    // Values just outside a range check both of its ends, such as 0 and 1001 for trials. The start
    // energy of 2147483000 is itself below 2^31 - 1 but leaves room for only 647 more, and 33
    // foods at the default of 20 already give 660. In trials.toml 2.0 is refused because it is a
    // TOML float, though its value is whole.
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
        {{"--set", "trials=0"}, "setting trials needs a whole number from 1 to 1000, not '0'"},
        {{"--set", "trials=1001"}, "setting trials needs a whole number from 1 to 1000, not '1001'"},
        {{"--set", "trials=five"}, "setting trials needs a whole number from 1 to 1000, not 'five'"},
        {{"--set", "elitism=101"}, "setting elitism needs a whole number from 0 to 100, not '101'"},
        {{"--set", "elitism=1.5"}, "setting elitism needs a whole number from 0 to 100, not '1.5'"},
        {{"--set", "elitism=-1"}, "setting elitism needs a whole number from 0 to 100, not '-1'"},
        {{"--settings", "trials.toml"}, "trials.toml: line 1: setting trials needs a whole number from 1 to 1000, not '2.0'"},
    };
    for (const Case &c : cases) {
        Run_Dir d;
        write_file(d / "bad.toml", "food_energy = 30\nstart_energy = 0\n");
        write_file(d / "broken.toml", "food_energy = = 30\n");
        write_file(d / "trials.toml", "trials = 2.0\n");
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
    // Goes by the same table, so a setting that is missing from the help, or shown there with
    // another default, fails by name.
    for (const settings::CSetting_Info &s : settings::table())
        EXPECT_NE(r.out.find(std::string(s.name) + " = " + s.default_text), std::string::npos) << s.name;
    for (const char *option : {"--set NAME=VALUE", "--settings FILE", "--change"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(Run_Settings, AKillAtAnyMomentLeavesTheRecordCompleteOrAbsent)
{
    // The values differ from the defaults, so a record that was lost and replaced by defaults
    // would be noticed. Only the timed run is given a number of generations.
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
    // From 0 to one and a half times the measured time: if a start took 200 ms, the kills fall
    // between 0 and 300 ms. The generator's seed is fixed, but the moments still depend on how
    // fast the machine is.
    std::uniform_int_distribution<long long> delay(0, start_time.count() * 3 / 2);
    int recorded = 0;
    for (int round = 0; round < 25; ++round) {
        Run_Dir d;
        const pid_t pid = d.start(args);
        std::this_thread::sleep_for(std::chrono::steady_clock::duration(delay(rng)));
        // SIGKILL cannot be caught, so evolve has no chance to finish or tidy up a file it is
        // writing.
        kill(pid, SIGKILL);
        d.finish(pid);
        // A kill before the record was in place is a valid outcome. What may not happen is a
        // run.toml that is there but cannot be read or lacks a value.
        if (!fs::exists(d / "run.toml")) continue;
        ++recorded;
        const settings::CRun_Record rec = record_of(d);
        EXPECT_EQ(rec.settings.food_energy, 25) << round;
        EXPECT_EQ(rec.settings.mutation_rate, 0.1) << round;
        EXPECT_EQ(rec.seed, 9) << round;
    }
    // If every kill came too early, the loop would pass without having checked a single record.
    EXPECT_GT(recorded, 0);
}
