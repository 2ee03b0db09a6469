// The evolve program end to end, in temporary directories: fresh start, resume, the state files,
// the options and every failure that must leave the run's files as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "model/evolutionmaster.h"
#include "run/runloader.h"
#include "run/statefile.h"
#include "run/statistics.h"
#include "run_support.h"

using namespace run_support;

namespace {

// A complete state file: four header lines, then 100 lines of 1514 '0'/'1'. Returns its generation,
// or -1 when the file is not complete.
long long complete_generation(const std::string &text)
{
    // Text is parsed in memory in one pass: header, genomes, then the end. Empty text fails at the
    // first getline, so the text.back() in the last line is not reached without a character to
    // look at.
    std::istringstream in(text);
    std::string line;
    long long generation = -1;
    for (int i = 0; i < 4; ++i) {
        // An empty header line counts as incomplete, so a header spread out with blank lines,
        // which the lenient reader accepts, is not complete here.
        if (!std::getline(in, line) || line.empty()) return -1;
        // The generation is the number that opens the first line; std::stoll throws on a line that
        // does not begin with one, which fails the calling test instead of giving -1.
        if (i == 0) generation = std::stoll(line);
    }
    for (int i = 0; i < 100; ++i) {
        if (!std::getline(in, line) || line.size() != 1514) return -1;
        if (line.find_first_not_of("01") != std::string::npos) return -1;
    }
    // getline accepts a last line without its line feed, so peek() alone would let a file pass
    // that lost its final byte; the check of text.back() catches that. Text after genome 99 makes
    // peek() return a character and gives -1.
    return in.peek() == EOF && text.back() == '\n' ? generation : -1;
}

int count_lines(const std::string &text, const std::string &line)
{
    // Whole lines are compared, not parts of them, so counting "99" does not count a line such as
    // "199" or "990".
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
}

// What evolve prints on standard error when there is no "log" and it starts afresh. A resumed run
// must not print it, which the tests check by expecting an empty error output.
const char *const fresh_message = "*** log file could not be opened for reading.\n";

}  // namespace

// Splits one run of three generations into 2 + 1 over two processes and compares the files byte
// for byte. This holds only if the state file carries everything the next generation depends on,
// including where the random draws stand.
TEST(Run, FreshRunThenResumeRepeatsTheUninterruptedRun)
{
    Run_Dir straight, resumed;
    Run_Result r = straight.run({"--generations", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, fresh_message);
    // Three generations of 100 genomes give 300 such lines, and the line "99" comes once in a
    // generation.
    EXPECT_EQ(count_lines(r.out, "und tot"), 300);
    EXPECT_EQ(count_lines(r.out, "99"), 3);
    EXPECT_EQ(complete_generation(read_file(straight / "log")), 3);
    EXPECT_EQ(complete_generation(read_file(straight / "log.old")), 2);

    // Two generations, then one more from the state file.
    ASSERT_EQ(resumed.run({"--generations", "2"}).status, 0);
    // After two generations "log" holds generation 2, which in the straight run has already moved
    // on to "log.old", because there generation 3 followed.
    EXPECT_EQ(read_file(resumed / "log"), read_file(straight / "log.old"));
    const std::string first = read_file(resumed / "log.old");
    EXPECT_EQ(complete_generation(first), 1);
    // --generations counts the generations to run now, not the number to reach: state 2 plus 1
    // gives generation 3.
    r = resumed.run({"--generations", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(resumed / "log"), read_file(straight / "log"));
    EXPECT_EQ(read_file(resumed / "log.old"), read_file(straight / "log.old"));
    // A finished save leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(resumed / "log.tmp"));
}

// Feeds evolve a state whose header is separated by other white space and expects the same next
// generation as from the regular form. The strict check still calls that layout damage, hence the
// option and the warning.
TEST(Run, HeaderLayoutDoesNotMatter)
{
    Run_Dir base;
    ASSERT_EQ(base.run({"--generations", "2"}).status, 0);
    // After two generations "log.old" holds generation 1, so one generation from a rewritten copy
    // of it must reproduce the "log" of the base run, generation 2.
    const std::string old_log = read_file(base / "log.old");

    // The same header on one line, followed by blank lines.
    std::istringstream in(old_log);
    std::string g, w0, w1, w2;
    std::getline(in, g), std::getline(in, w0), std::getline(in, w1), std::getline(in, w2);
    // getline drops the line feed of each of the four header lines, so 4 is added to the summed
    // lengths to land on the first digit of genome 0.
    const std::string genomes = old_log.substr(g.size() + w0.size() + w1.size() + w2.size() + 4);
    // Not the form the program writes, so it is read only when accepted as it is.
    Run_Dir variant;
    write_file(variant / "log", g + " " + w0 + "\t" + w1 + " " + w2 + "\n\n\n" + genomes);
    const Run_Result r = variant.run({"--generations", "1", "--accept-damaged-log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: log is damaged (line 1:"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(variant / "log"), read_file(base / "log"));
}

// Checks the statistics file over several processes: appending on resume, plausible ranges in the
// rows, dropping rows that run ahead of the state, and keeping the column set a file was begun
// with.
TEST(Run, StatisticsRows)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--generations", "2", "--stats", "stats.csv"}).status, 0);
    // The second process appends to the file of the first and must not write the header again. It
    // also uses the --option=value spelling, so both spellings are covered.
    ASSERT_EQ(d.run({"--generations=1", "--stats=stats.csv"}).status, 0);
    std::istringstream in(read_file(d / "stats.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds,distinct,diversity");
    for (int gen = 1; gen <= 3; ++gen) {
        ASSERT_TRUE(std::getline(in, line));
        long long g, longest, shortest, food, crashes, distinct;
        unsigned long long draws;
        double median, mean, seconds, diversity;
        // sscanf returns the number of fields it converted, so 11 means that a row has a readable
        // value for each column of the header above; the values are compared only after that.
        ASSERT_EQ(std::sscanf(line.c_str(), "%lld,%lld,%lf,%lf,%lld,%lld,%lld,%llu,%lf,%lld,%lf", &g, &longest, &median,
                              &mean, &shortest, &food, &crashes, &draws, &seconds, &distinct, &diversity),
                  11)
            << line;
        EXPECT_EQ(g, gen);
        EXPECT_GE(longest, median);
        EXPECT_GE(median, shortest);
        EXPECT_GE(mean, shortest);
        EXPECT_GE(shortest, 1);
        EXPECT_GT(draws, 151550u);  // breeding alone draws that many
        if (gen == 1) {
            EXPECT_EQ(distinct, 100);  // a fresh population is all different
        }
        EXPECT_GE(distinct, 1);
        EXPECT_LE(distinct, 100);
        // Half of 1514 bits is 757, so 700 leaves a margin for a fresh population. Later
        // generations are bred from selected parents and may be much closer together, so there the
        // value must merely be above zero.
        EXPECT_GT(diversity, gen == 1 ? 700 : 0);  // random genomes differ in about half their bits
        EXPECT_LT(diversity, 1514);
    }
    // Three generations give three rows, and nothing follows them.
    EXPECT_FALSE(std::getline(in, line));

    // Rows of generations whose state never replaced "log" are dropped before the run goes on.
    const std::string three_rows = read_file(d / "stats.csv");
    // The state in "log" is at generation 3, so the made-up rows 4 and 5 stand for generations
    // that were measured but not saved. Left in place, they would be followed by a second row 4.
    write_file(d / "stats.csv", three_rows + "4,1,1,1,1,0,0,151550,0.1,1,0\n5,1,1,1,1,0,0,151550,0.1,1,0\n");
    const Run_Result r = d.run({"--generations", "1", "--stats", "stats.csv"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("dropped 2 row(s) past generation 3"), std::string::npos) << r.err;
    const std::string four_rows = read_file(d / "stats.csv");
    // Dropping the two rows must not alter a byte of the ones before them; then the new row 4
    // follows directly.
    EXPECT_EQ(four_rows.substr(0, three_rows.size()), three_rows);
    EXPECT_EQ(four_rows.substr(three_rows.size(), 2), "4,");
    // One header and four rows make five line feeds.
    EXPECT_EQ(std::count(four_rows.begin(), four_rows.end(), '\n'), 5);

    // A file begun without the diversity columns keeps rows of its own form.
    const std::string old_form = "generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds\n";
    write_file(d / "old.csv", old_form);
    ASSERT_EQ(d.run({"--generations", "1", "--stats", "old.csv"}).status, 0);
    const std::string old_rows = read_file(d / "old.csv");
    ASSERT_EQ(old_rows.substr(0, old_form.size()), old_form);
    // The run above has moved the state on to generation 4, so the first row of this new file is
    // for generation 5.
    EXPECT_EQ(old_rows.substr(old_form.size(), 2), "5,");
    // The old form has nine columns and so eight commas in a line; the header and one row give 16.
    // A row of the present eleven columns would make it 18.
    EXPECT_EQ(std::count(old_rows.begin(), old_rows.end(), ','), 16) << old_rows;
}

// A map with a line past its last row reads as the map without it: the same run, its outputs byte
// for byte, and a warning on standard error naming the line, from evolve, replay and assess alike.
TEST(Run, AMapThatDoesNotReadAsItLooksIsWarnedOfAndReadTheSame)
{
    Run_Dir plain, warned;
    // The extra text goes after the rows, so the map proper is unchanged and a difference between
    // the two runs could come only from how the reader treats the surplus line.
    write_file(warned / "field.map", read_file(plain / "field.map") + "\nXXXX\n");
    const std::string line = "field.map: line 24: past the last of the 20 rows; it is ignored\n";
    const Run_Result a = plain.run({"--generations", "2"}), b = warned.run({"--generations", "2"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(read_file(warned / "log"), read_file(plain / "log"));
    // The warning comes after the fresh-start message that both runs print, and it is the sole
    // difference on standard error.
    EXPECT_EQ(b.err, a.err + "evolve: warning: " + line);
    // Setting program makes the same helper start another binary in the run's directory, so replay
    // and assess read the very map and state files that evolve has just used.
    Child_Limits replay;
    replay.program = REPLAY_BINARY;
    const Run_Result r = warned.run({"--from", "log.old", "--out", "r.html"}, replay);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "replay: warning: " + line);
    Child_Limits assess;
    assess.program = ASSESS_BINARY;
    const Run_Result t = warned.run({"--state", "log"}, assess);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "assess: warning: ./" + line);  // assess names the map by its path
}

TEST(Run, BadOptionsTouchNothing)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"}, {"--generations"}, {"--generations", "0"}, {"--generations", "-3"},
        {"--generations", "2x"}, {"--stats"}, {"extra"},
    };
    for (const auto &args : bad) {
        Run_Dir d;
        const Run_Result r = d.run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("Usage: evolve"), std::string::npos);
        EXPECT_EQ(r.out, "");
        // The one entry left is the field.map that the directory starts with. A lock file, a state
        // or a statistics file would raise the count, so the options must be checked before evolve
        // creates anything.
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1);
    }
    Run_Dir d;
    const Run_Result help = d.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--generations N"), std::string::npos);
}

TEST(Run, TheHelpListsEveryStatisticsColumnInTheOrderOfTheFile)
{
    Run_Dir d;
    const Run_Result help = d.run({"--help"});
    ASSERT_EQ(help.status, 0);
    // Each search starts where the previous name was found, so a column that is listed too early
    // is not found and the order is checked together with the presence. The first search finds the
    // heading, which keeps words earlier in the help from matching.
    std::size_t at = help.out.find("The columns of the statistics file (--stats)");
    ASSERT_NE(at, std::string::npos) << help.out;
    for (const statistics::CColumn &c : statistics::columns()) {
        // The line feed, two spaces and the space after the name tie the match to the start of a
        // list entry; the name inside a description, or as the beginning of a longer name, does
        // not count.
        at = help.out.find(std::string("\n  ") + c.name + " ", at);
        EXPECT_NE(at, std::string::npos) << c.name;
    }
}

TEST(Run, BadMapStopsBeforeAnyGeneration)
{
    struct Case {
        const char *map;  // null: no map file at all
        const char *message_part;
    } cases[] = {{nullptr, "field.map"}, {"abc\n2\nXX\nXX\n", "field.map"}};
    for (const Case &c : cases) {
        Run_Dir d;
        // The map the directory comes with is removed first, so the null case runs with no map and
        // the other case with the malformed one alone.
        fs::remove(d / "field.map");
        if (c.map) write_file(d / "field.map", c.map);
        const Run_Result r = d.run({"--generations", "1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
        // A bad map has to be found before a state is begun, so neither the state file nor its
        // temporary form may exist.
        EXPECT_FALSE(fs::exists(d / "log"));
        EXPECT_FALSE(fs::exists(d / "log.tmp"));
    }
}

// The new state is first written to "log.tmp", and the present files are replaced only after that
// has succeeded. Both failures here come before the replacing, so "log" and "log.old" must keep
// their bytes.
TEST(Run, StateThatCannotBeWrittenLeavesTheOldFiles)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--generations", "2"}).status, 0);
    const std::string log = read_file(d / "log"), old_log = read_file(d / "log.old");

    // The new state cannot be created.
    fs::create_directory(d / "log.tmp");
    Run_Result r = d.run({"--generations", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "*** log file could not be opened for writing: log.tmp: File exists\n");
    // Both files are compared: moving "log" to "log.old" before the new state is complete would
    // already lose the older generation.
    EXPECT_EQ(read_file(d / "log"), log);
    EXPECT_EQ(read_file(d / "log.old"), old_log);
    fs::remove(d / "log.tmp");

    // The disk fills up half way through the new state.
    r = d.run({"--generations", "1"}, Child_Limits{100000, false});
    // The limit of 100000 bytes is below the 100 * 1515 = 151500 bytes that the genome lines alone
    // take, so creating the file succeeds and writing it breaks off part way.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** log file could not be written: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(d / "log"), log);
    EXPECT_EQ(read_file(d / "log.old"), old_log);
    // Unlike the directory above, this "log.tmp" was made by evolve itself, so evolve has to
    // remove the incomplete file again.
    EXPECT_FALSE(fs::exists(d / "log.tmp"));
}

// Only a missing "log" may lead to a fresh start. If an unreadable one did so too, the new
// population would take the place of a run that still exists.
TEST(Run, UnreadableLogIsNotAFreshStart)
{
    {
        Run_Dir d;
        fs::create_directory(d / "log");
        const Run_Result r = d.run({"--generations", "1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("could not be opened for reading: not a regular file"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d / "log.old"));
    }
    {
        Run_Dir d;
        ASSERT_EQ(d.run({"--generations", "1"}).status, 0);
        const std::string log = read_file(d / "log");
        // As root the child runs as another user, who must be able to reach the directory;
        // otherwise the failure would come from there and not from the mode of "log".
        d.open_to_everyone();
        fs::permissions(d / "log", fs::perms::none);
        // Mode bits do not stop root, so under root the child has to give up that identity for the
        // open to fail.
        const Run_Result r = d.run({"--generations", "1"}, Child_Limits{RLIM_INFINITY, geteuid() == 0});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("could not be opened for reading: Permission denied"), std::string::npos) << r.err;
        // The mode is put back before the comparison, since a test that does not run as root could
        // not read the file either.
        fs::permissions(d / "log", fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(read_file(d / "log"), log);
        EXPECT_FALSE(fs::exists(d / "log.old"));
    }
}

// Kills evolve at random moments, twelve times in one directory, and after each kill requires a
// complete state no older than the one before. Each new start resumes from what the last kill
// left, so damage would also show in later rounds.
TEST(Run, KilledAtAnyMomentLeavesCompleteConsecutiveStates)
{
    Run_Dir d;
    // Time one generation to spread the kills over several.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(d.run({"--generations", "1"}).status, 0);
    const auto generation_time = std::chrono::steady_clock::now() - t0;

    // The fixed seed repeats the sequence of delays on a machine with the same timing, though the
    // point in the program that a kill hits still varies.
    std::mt19937 rng(2024);
    long long last = 1;
    for (int kill_round = 0; kill_round < 12; ++kill_round) {
        // Without --generations evolve goes on until it is killed.
        const pid_t pid = d.start({});
        // Up to three generation times lets some kills fall before the first save of the round and
        // others after one or more. The count is in ticks of the steady clock and is turned back
        // into the same unit for the sleep.
        std::uniform_int_distribution<long long> delay(0, 3 * generation_time.count());
        std::this_thread::sleep_for(std::chrono::steady_clock::duration(delay(rng)));
        kill(pid, SIGKILL);
        d.finish(pid);

        const long long now = complete_generation(read_file(d / "log"));
        // Equal is allowed: a kill before the first save leaves the generation of the previous
        // round. An incomplete file gives -1 and fails here, since last is at least 1.
        ASSERT_GE(now, last) << "round " << kill_round;
        // log.old is the state before log, or log itself when the kill fell between the two
        // renames of a save (replay recognises that pair).
        if (fs::exists(d / "log.old") && read_file(d / "log.old") != read_file(d / "log")) {
            ASSERT_EQ(complete_generation(read_file(d / "log.old")), now - 1) << "round " << kill_round;
        }
        last = now;
    }
}

TEST(Run, SeedsGiveDistinctRepeatableReplicates)
{
    // Two directories get the same seed, one gets another and one gets none, so both repeatability
    // and difference can be seen after a single generation.
    Run_Dir a, a_again, b, plain;
    ASSERT_EQ(a.run({"--seed", "1", "--generations", "1"}).status, 0);
    ASSERT_EQ(a_again.run({"--seed=1", "--generations", "1"}).status, 0);
    ASSERT_EQ(b.run({"--seed", "2", "--generations", "1"}).status, 0);
    ASSERT_EQ(plain.run({"--generations", "1"}).status, 0);
    EXPECT_EQ(read_file(a / "log"), read_file(a_again / "log"));
    // A seed must change the run against another seed and also against the start without one,
    // whose outcome other tests rely on.
    EXPECT_NE(read_file(a / "log"), read_file(b / "log"));
    EXPECT_NE(read_file(a / "log"), read_file(plain / "log"));

    // A seed is for fresh starts only: with a "log" present nothing is touched.
    const std::string log = read_file(a / "log");
    // The refusal has the status of a bad option, 2, and comes before the state is touched:
    // resuming would silently ignore the seed, and starting afresh would discard the run.
    const Run_Result r = a.run({"--seed", "3", "--generations", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--seed"), std::string::npos);
    EXPECT_EQ(read_file(a / "log"), log);
    for (const char *bad : {"-1", "281474976710656", "1e3", ""}) EXPECT_EQ(plain.run({"--seed", bad}).status, 2) << bad;
}

// ---------------------------------------------------------------------------------------------
// Hardening: one process per directory, hostile files, damaged states, cut statistics rows.

namespace {

// Waits until the lock file of `d` names process `pid`: that evolve holds the directory.
bool wait_for_lock(const Run_Dir &d, pid_t pid)
{
    // Gives up after 3000 waits of 10 ms, about 30 seconds. Comparing the content with the pid,
    // instead of asking whether the file exists, keeps a lock file left by an earlier run in the
    // directory from ending the wait too soon.
    for (int i = 0; i < 3000; ++i) {
        if (read_file(d / "log.lock") == std::to_string(pid) + "\n") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The state that the lenient reader makes of `text` after one generation on `map`, in memory.
std::string lenient_next_state(const std::string &text, const fs::path &map)
{
    // The added space gives an empty text one byte to open, because a memory stream of size zero
    // may be refused. For other texts the size passed leaves the space out, so the reader meets
    // the end just where the file would end.
    std::string copy = text + " ";
    FILE *f = fmemopen(copy.data(), text.empty() ? 1 : text.size(), "r");
    if (text.empty()) std::fgetc(f);
    CRun_State state;
    // The header must be read first: the population is read from the same stream and takes over
    // where the header reader stops.
    read_state_header(f, state);
    CEvolution_Master population(f, map.c_str());
    std::fclose(f);
    CGeneration_Stats measured;
    // The measurements are required by the call but not used; what counts here is the new state
    // and population.
    run_generation(population, state, measured);
    return state_in_memory(state, population);
}

}  // namespace

TEST(Run_Hardening, ASecondProcessInTheDirectoryIsRefusedAtOnce)
{
    // Another evolve at work in the directory.
    Run_Dir d;
    ASSERT_EQ(d.run({"--generations", "1"}).status, 0);
    // Started without --generations, so it cannot finish by itself and still holds the directory
    // when the second process arrives.
    const pid_t first = d.start({});
    ASSERT_TRUE(wait_for_lock(d, first));
    const Run_Result second = d.run({"--generations", "1", "--stats", "second.csv"});
    kill(first, SIGKILL);
    d.finish(first);
    EXPECT_EQ(second.status, 1);
    // The message gives the resolved path, so the expected text is made canonical too; a temporary
    // directory reached through a link would not match otherwise.
    EXPECT_NE(second.err.find(fs::canonical(d.path()).string() + " is in use by another process (pid " +
                              std::to_string(first) + ")"),
              std::string::npos)
        << second.err;
    // The refusal must come before output files are opened, or the second process could alter
    // files the first one is writing.
    EXPECT_FALSE(fs::exists(d / "second.csv"));

    // A lock held by this process: refused unless the program inherits it, as from a sweep.
    struct Case {
        bool inherited;
        int status;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case &c : cases) {
        Run_Dir held;
        // A flock lock belongs to the open file description, which a child shares until exec. With
        // O_CLOEXEC the descriptor is closed there and the program meets a foreign lock; without
        // it the descriptor survives and the program can tell that the lock is its own.
        const int fd = open((held / "log.lock").c_str(), O_RDWR | O_CREAT | (c.inherited ? 0 : O_CLOEXEC), 0644);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        const Run_Result r = held.run({"--generations", "1"});
        close(fd);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(fs::exists(held / "log"), c.status == 0);
    }
}

// A lock on a deleted file still holds, but a newcomer who creates the name again gets a
// different, unlocked file. The second evolve must therefore be kept out by something other than
// the lock file, and the first must notice that its file is gone.
TEST(Run_Hardening, ALockFileRemovedUnderARunningEvolveLetsNoSecondOneIn)
{
    struct Case {
        const char *name;
        void (*remove)(const Run_Dir &);
    } cases[] = {
        {"deleted as stale", [](const Run_Dir &d) { fs::remove(d / "log.lock"); }},
        {"replaced", [](const Run_Dir &d) {
             fs::remove(d / "log.lock");
             write_file(d / "log.lock", "1\n");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run_Dir d;
        ASSERT_EQ(d.run({"--generations", "1", "--stats", "stats.csv"}).status, 0);
        const pid_t first = d.start({"--stats", "stats.csv"});
        // The signal may be sent only after the first process holds the directory; stopped
        // earlier, it would have no lock for the second to run into.
        ASSERT_TRUE(wait_for_lock(d, first));

        // Held still while the lock file goes and a second evolve starts: it is refused, touching nothing.
        kill(first, SIGSTOP);
        // The first process is stopped but not ended, so it keeps its locks and cannot write "log"
        // between the reading below and the comparison after the second run.
        c.remove(d);
        const std::string log = read_file(d / "log");
        const Run_Result second = d.run({"--generations", "1", "--stats", "second.csv"});
        EXPECT_EQ(second.status, 1);
        // No pid is expected here: the lock file that would name the holder is missing or holds a
        // "1" that is not its pid.
        EXPECT_NE(second.err.find(fs::canonical(d.path()).string() + " is in use by another process"), std::string::npos)
            << second.err;
        EXPECT_FALSE(fs::exists(d / "second.csv"));
        EXPECT_TRUE(read_file(d / "log") == log) << "the second evolve wrote log";

        // The first notices at the end of its generation and stops, its files complete and in step.
        kill(first, SIGCONT);
        const Run_Result r = d.finish(first, 60);
        EXPECT_EQ(r.status, 1) << r.err;
        // How many generations the first process completed depends on timing, so the expected
        // numbers are derived from the state it left.
        const long long saved = complete_generation(read_file(d / "log"));
        EXPECT_NE(r.err.find("evolve: log.lock was removed or replaced while this process held the lock; stopped so "
                             "that no two processes work in this directory at once\n"
                             "evolve: stopped; \"log\" holds generation " + std::to_string(saved) + ": "),
                  std::string::npos)
            << r.err;
        EXPECT_GE(saved, 1);
        const std::string stats = read_file(d / "stats.csv");
        // One header line plus one row for each saved generation: with generation 2 in "log" the
        // file has 3 line feeds. A row without its state, or a state without its row, breaks the
        // equality.
        EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), saved + 1) << stats;
        // With only generation 1 saved there is no older state, and the result for a missing or
        // incomplete file is -1; otherwise "log.old" is exactly one generation behind.
        EXPECT_EQ(complete_generation(read_file(d / "log.old")), saved > 1 ? saved - 1 : -1);

        // Started again, it resumes from there.
        const Run_Result again = d.run({"--generations", "1", "--stats", "stats.csv"});
        // The interrupted run must leave nothing that blocks a new start, and the new one
        // continues with the very next generation.
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(complete_generation(read_file(d / "log")), saved + 1);
    }
}

// A snapshot of what is at `path`, to see that a run left it as it was: the target of a link,
// the bytes of a file, or the kind of anything else.
std::string left_as(const fs::path &path)
{
    // symlink_status describes the link itself, not its target, so a link replaced by a regular
    // file with the same bytes still shows as a change. A FIFO is merely named, because opening it
    // to read could block.
    const fs::file_status st = fs::symlink_status(path);
    if (fs::is_symlink(st)) return "a link to " + fs::read_symlink(path).string();
    if (fs::is_regular_file(st)) return "a file of " + read_file(path);
    if (fs::is_directory(st)) return "a directory";
    if (fs::is_fifo(st)) return "a FIFO";
    return fs::exists(st) ? "something" : "nothing";
}

// Covers output files that coincide with each other or with something the user put in their place.
// Each case starts from a saved generation 1, prepares the directory, runs once and compares the
// listed paths with their state before the run.
TEST(Run_Hardening, EachFileOfTheRunIsItsOwnAndNoOneElsesIsTouched)
{
    struct Case {
        const char *name;
        void (*prepare)(const Run_Dir &);
        std::vector<std::string> args;
        int status;
        const char *message;         // part of the error output
        // A path may also be listed though it does not exist; then it reads as "nothing" and the
        // run must not create it, as with x.csv in the first two cases.
        std::vector<const char *> untouched;  // as they were before the run
    };
    const Case cases[] = {
        {"stats and champions one file", [](const Run_Dir &) {}, {"--stats", "x.csv", "--champions", "x.csv"}, 2,
         "evolve: --champions x.csv: the same file as --stats x.csv; give each option a file of its own\n", {"x.csv"}},
        {"lineage the stats by another name", [](const Run_Dir &) {}, {"--stats", "x.csv", "--lineage", "./x.csv"}, 2,
         "evolve: --lineage ./x.csv: the same file as --stats x.csv", {"x.csv"}},
        {"champions a link to the lineage",
         [](const Run_Dir &d) {
             write_file(d / "lineage.csv", "");
             // The target is relative to the directory of the link, so "l.csv" and "lineage.csv"
             // are one file although the two names differ.
             fs::create_symlink("lineage.csv", d / "l.csv");
         },
         {"--lineage", "lineage.csv", "--champions", "l.csv"}, 2, "evolve: --lineage lineage.csv: the same file as --champions l.csv",
         {"lineage.csv", "l.csv"}},
        {"champions a hard link to the stats",
         [](const Run_Dir &d) {
             write_file(d / "s.csv", "");
             // Neither hard-linked name refers to the other, so comparing or resolving the paths
             // would not reveal that they are the same file; its identity on the file system has
             // to be compared.
             fs::create_hard_link(d / "s.csv", d / "h.csv");
         },
         {"--stats", "s.csv", "--champions", "h.csv"}, 2, "the same file as --stats s.csv", {"s.csv"}},
        {"a checkpoint that is a link",
         [](const Run_Dir &d) {
             fs::create_directory(d / "checkpoints");
             write_file(d / "victim", "victim\n");
             // The state to be kept is that of generation 1, hence the name log.1. Writing through
             // the link would overwrite "victim" in the directory above.
             fs::create_symlink("../victim", d / "checkpoints" / "log.1");
         },
         {"--keep-every", "1"}, 1,
         "evolve: checkpoints/log.1: a symbolic link, so the state of generation 1 cannot be kept under that name",
         {"victim", "checkpoints/log.1"}},
        {"a checkpoint that is a directory", [](const Run_Dir &d) { fs::create_directories(d / "checkpoints" / "log.1"); },
         {"--keep-every", "1"}, 1, "evolve: checkpoints/log.1: not a regular file, so the state of generation 1",
         {"checkpoints/log.1"}},
        {"a checkpoint that is a FIFO",
         [](const Run_Dir &d) {
             fs::create_directory(d / "checkpoints");
             mkfifo((d / "checkpoints" / "log.1").c_str(), 0600);
         },
         {"--keep-every", "1"}, 1, "evolve: checkpoints/log.1: not a regular file", {"checkpoints/log.1"}},
        {"the user's own stats.csv.tmp",
         [](const Run_Dir &d) {
             // Row 7 lies past generation 1 and has to be dropped, which makes evolve rewrite the
             // file. Its temporary copy must not use the name "stats.csv.tmp", where the user has
             // a file.
             write_file(d / "stats.csv", "generation\n7,1\n");
             write_file(d / "stats.csv.tmp", "the user's own\n");
         },
         {"--stats", "stats.csv"}, 0, "stats.csv: dropped 1 row(s) past generation 1", {"stats.csv.tmp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run_Dir d;
        ASSERT_EQ(d.run({"--generations", "1"}).status, 0);
        c.prepare(d);
        const std::string log = read_file(d / "log");
        std::vector<std::string> before;
        // The snapshots are taken after prepare and before the run, so they include what the case
        // has set up.
        for (const char *name : c.untouched) before.push_back(left_as(d / name));
        std::vector<std::string> args = c.args;
        // Limits the case that is accepted to one generation; otherwise it would run on without
        // end.
        args.insert(args.end(), {"--generations", "1"});
        const Run_Result r = d.finish(d.start(args), 60);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        for (std::size_t i = 0; i < c.untouched.size(); ++i) EXPECT_EQ(left_as(d / c.untouched[i]), before[i]) << c.untouched[i];
        if (c.status != 0) {
            // Asked only of refused runs, as an accepted one moves "log" on to generation 2.
            EXPECT_TRUE(read_file(d / "log") == log) << "log was written";
        }
        // Looks for leftovers of evolve's own temporary files. The user's "stats.csv.tmp" does not
        // match, because the pattern has a dot after "tmp".
        for (const fs::directory_entry &e : fs::directory_iterator(d.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
    }
}

TEST(Run_Hardening, ARunDirectoryWithoutWritePermissionIsNamedSo)
{
    // A fresh directory the program may read but not write in (as another user when the test runs
    // as root, who may write anywhere).
    Run_Dir d;
    d.open_to_everyone();
    fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const Run_Result r = d.run({"--generations", "1"}, Child_Limits{RLIM_INFINITY, geteuid() == 0});
    // Write permission is given back before the checks, so that the directory can be cleaned up
    // whatever their outcome.
    fs::permissions(d.path(), fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    // In a fresh directory the lock file is the first thing to be created, so the message names it
    // and not the state file.
    EXPECT_EQ(r.err, "evolve: log.lock: cannot use the lock file: Permission denied\n");
    EXPECT_FALSE(fs::exists(d / "log"));
}

// Each program in a run directory it may read but not write in (as another user when the test runs
// as root) names the file it could not write and the real cause.
TEST(Run_Hardening, AFileThatCannotBeWrittenIsNamedWithTheCause)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--generations", "1", "--quiet"}).status, 0);
    d.open_to_everyone();
    // The other user must be able to read the existing files, or the programs would stop at
    // reading and not at the write under test. The option add keeps the bits that are already set.
    for (const fs::directory_entry &e : fs::directory_iterator(d.path()))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::add);
    // This directory already holds the files of a finished run, so evolve gets further than in the
    // fresh directory of the previous test and fails at "log.tmp" or the statistics file instead
    // of at "log.lock".
    fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const struct Case {
        const char *program;
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {EVOLVE_BINARY, {"--generations", "1", "--quiet"}, "*** log file could not be opened for writing: log.tmp: Permission denied\n"},
        {EVOLVE_BINARY, {"--generations", "1", "--quiet", "--stats", "stats.csv"}, "evolve: stats.csv: Permission denied"},
        {REPLAY_BINARY, {"--out", "report.html"}, ": cannot create: Permission denied"},
        {ASSESS_BINARY, {"--state", "log", "--out", "assess.csv"}, ": cannot create: Permission denied"},
    };
    for (const Case &c : cases) {
        Child_Limits limits{RLIM_INFINITY, geteuid() == 0};
        limits.program = c.program;
        const Run_Result r = d.run(c.args, limits);
        if (r.status == 125) {
            // GTEST_SKIP returns from the test at once, so the permissions have to be restored
            // before it and not just at the end.
            fs::permissions(d.path(), fs::perms::owner_all);
            GTEST_SKIP() << "no other user to run the programs as";
        }
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    fs::permissions(d.path(), fs::perms::owner_all);
}

// Puts links, FIFOs, devices and the run's own files where evolve reads or writes. A leftover
// temporary name may be replaced, but the target of a link must keep its content, and the run's
// own files must not serve as output.
TEST(Run_Hardening, HostileFilesAreRefusedOrReplacedNeverFollowed)
{
    struct Case {
        const char *name;
        void (*prepare)(const Run_Dir &);
        std::vector<std::string> args;
        int status;
        const char *message;  // part of the error output; "" for none expected
    };
    const Case cases[] = {
        {"log.tmp a link", [](const Run_Dir &d) { write_file(d / "victim", "victim\n"); fs::create_symlink(d / "victim", d / "log.tmp"); },
         {"--generations", "1"}, 0, ""},
        {"stats tmp a link",
         [](const Run_Dir &d) {
             // Row 7 is past the saved generation 1, so the file has to be rewritten while a link
             // occupies the name "stats.csv.tmp".
             write_file(d / "stats.csv", "generation\n7,1\n");
             write_file(d / "victim", "victim\n");
             fs::create_symlink(d / "victim", d / "stats.csv.tmp");
         },
         {"--generations", "1", "--stats", "stats.csv"}, 0, "dropped 1 row(s)"},
        {"log a link",
         [](const Run_Dir &d) {
             // The file behind the link is a sound state, so the refusal is due to the link alone.
             fs::rename(d / "log", d / "victim");
             fs::create_symlink(d / "victim", d / "log");
         },
         {"--generations", "1"}, 1, "could not be opened for reading: a symbolic link"},
        {"log a FIFO", [](const Run_Dir &d) { fs::remove(d / "log"), mkfifo((d / "log").c_str(), 0600); }, {"--generations", "1"}, 1,
         "could not be opened for reading: not a regular file"},
        {"field.map a FIFO", [](const Run_Dir &d) { fs::remove(d / "field.map"); mkfifo((d / "field.map").c_str(), 0600); },
         {"--generations", "1"}, 1, "field.map: cannot open: not a regular file"},
        {"stats a FIFO", [](const Run_Dir &d) { mkfifo((d / "fifo").c_str(), 0600); }, {"--stats", "fifo"}, 2,
         "--stats fifo: not a regular file"},
        {"stats a device", [](const Run_Dir &) {}, {"--stats", "/dev/full"}, 2, "--stats /dev/full: not a regular file"},
        {"stats log", [](const Run_Dir &) {}, {"--stats", "log"}, 2, "the run's own file \"log\""},
        {"champions log.old", [](const Run_Dir &) {}, {"--champions", "log.old"}, 2, "--champions log.old: that is the run's own file"},
        {"lineage a checkpoint",
         [](const Run_Dir &d) {
             fs::create_directory(d / "checkpoints");
             fs::copy_file(d / "log", d / "checkpoints" / "log.1");
         },
         {"--keep-every", "1", "--lineage", "checkpoints/log.1"}, 2,
         "--lineage checkpoints/log.1: that is the run's own file \"checkpoints/log.1\""},
        {"stats ./log.old", [](const Run_Dir &) {}, {"--stats", "./log.old"}, 2, "the run's own file \"log.old\""},
        {"stats field.map", [](const Run_Dir &) {}, {"--stats", "field.map"}, 2, "the run's own file \"field.map\""},
        {"stats run.toml", [](const Run_Dir &) {}, {"--stats", "run.toml"}, 2, "the run's own file \"run.toml\""},
        {"stats log.lock", [](const Run_Dir &) {}, {"--stats", "log.lock"}, 2, "the run's own file \"log.lock\""},
        {"stats a link to log", [](const Run_Dir &d) { fs::create_symlink("log", d / "s.csv"); }, {"--stats", "s.csv"}, 2,
         "the run's own file \"log\""},
        {"stats a hard link to field.map", [](const Run_Dir &d) { fs::create_hard_link(d / "field.map", d / "s.csv"); },
         {"--stats", "s.csv"}, 2, "the run's own file \"field.map\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run_Dir d;
        ASSERT_EQ(d.run({"--generations", "1"}).status, 0);
        const std::string map = read_file(d / "field.map");
        c.prepare(d);
        // A FIFO is not read, since that could block the test. is_regular_file follows links, so
        // for a linked "log" the bytes of its target are remembered.
        const std::string log = fs::is_regular_file(d / "log") ? read_file(d / "log") : "";
        // Several cases give no --generations: they are refused with status 2 before a generation
        // starts, so they end without a limit.
        const Run_Result r = d.run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // In the case left out, "victim" is the moved state file and not the short text; the
        // comparison of "log" below covers it through the link.
        if (fs::exists(d / "victim") && std::string(c.name) != "log a link") {
            EXPECT_EQ(read_file(d / "victim"), "victim\n");
        }
        if (c.status != 0 && fs::is_regular_file(d / "log")) {
            EXPECT_EQ(read_file(d / "log"), log);
        }
        if (c.status == 0) {
            // Renaming a link at "log.tmp" into place would leave "log" as a link to the victim,
            // even if the victim's bytes were intact.
            EXPECT_FALSE(fs::is_symlink(d / "log"));
        }
        if (fs::is_regular_file(d / "field.map")) {
            EXPECT_EQ(read_file(d / "field.map"), map);
        }
    }

    // A leftover temporary file of another user is replaced (root only: it takes a chown).
    if (geteuid() != 0) return;
    Run_Dir d;
    ASSERT_EQ(d.run({"--generations", "1"}).status, 0);
    write_file(d / "log.tmp", "theirs");
    // 65534 is the number commonly given to the user nobody; what matters is that it is not root.
    ASSERT_EQ(chown((d / "log.tmp").c_str(), 65534, 65534), 0);
    fs::permissions(d / "log.tmp", fs::perms::owner_read);
    const Run_Result r = d.run({"--generations", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(complete_generation(read_file(d / "log")), 2);
}

TEST(Run_Hardening, DamagedStatesAreRefusedAndReadAsTodayWhenAccepted)
{
    Run_Dir base;
    ASSERT_EQ(base.run({"--generations", "2"}).status, 0);
    const std::string sound = read_file(base / "log");
    const std::size_t genomes = sound.size() - 100 * 1515;
    struct Case {
        const char *name;
        std::string text;
        const char *defect;
    } cases[] = {
        {"empty", "", "line 1: expected the generation"},
        {"truncated", sound.substr(0, genomes + 40 * 1515 + 99), "line 45: expected genome 40 of 100"},
        {"short line", sound.substr(0, genomes + 1000) + sound.substr(genomes + 1514), "line 5: expected genome 0"},
        {"long line", sound.substr(0, genomes + 1514) + "0" + sound.substr(genomes + 1514), "line 5: expected a line feed"},
        {"other characters", sound.substr(0, genomes + 3) + "x" + sound.substr(genomes + 4), "line 5: expected genome 0 of 100, 1514 characters '0' or '1', found 'x' at character 4"},
        {"random bytes", std::string("\x93\x07zq\xff\n\x01", 7) + sound.substr(200), "line 1: expected the generation"},
        {"trailing text", sound + "more\n", "line 105: expected the end of the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run_Dir d;
        write_file(d / "log", c.text);
        write_file(d / "log.old", sound);
        Run_Result r = d.run({"--generations", "1", "--stats", "stats.csv"});
        EXPECT_EQ(r.status, 1);
        // rfind with start position 0 can match only at the beginning, so the error output has to
        // open with this message.
        EXPECT_EQ(r.err.rfind(std::string("*** log is damaged: ") + c.defect, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("log.old"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--accept-damaged-log"), std::string::npos) << r.err;
        // Refusing must leave both states as they are, so that the user can still choose between
        // the older one and the damaged one.
        EXPECT_EQ(read_file(d / "log"), c.text);
        EXPECT_EQ(read_file(d / "log.old"), sound);
        EXPECT_FALSE(fs::exists(d / "stats.csv"));

        // Accepted, it is read as the lenient reader reads it, with a one-line warning.
        r = d.run({"--generations", "1", "--accept-damaged-log"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole error output is compared: the warning and nothing else, with the defect in the
        // words of the same check that led to the refusal.
        EXPECT_EQ(r.err, std::string("evolve: warning: log is damaged (") + state_text_defect(c.text) +
                             "); reading it as it is\n");
        // Computes the same generation in this process from the same damaged text; equal bytes
        // show that the option changes whether the file is read, not how.
        EXPECT_EQ(read_file(d / "log"), lenient_next_state(c.text, d / "field.map"));
    }
}

TEST(Run_Hardening, AStatisticsRowCutOffIsTakenBack)
{
    Run_Dir d;
    ASSERT_EQ(d.run({"--generations", "1", "--stats", "stats.csv"}).status, 0);
    const std::string one_row = read_file(d / "stats.csv");
    // The text after the header line is the row of generation 1 with its line feed, a unit that
    // can be repeated to lengthen the file.
    const std::string row = one_row.substr(one_row.find('\n') + 1);

    // Cut by a file size limit just past the end of the file as it stands: the part written goes.
    std::string padded = one_row;
    while (padded.size() + row.size() <= 200000) padded += row;
    // The padding consists of whole rows for generation 1, so none of it is partial or past the
    // state. It brings the file close to 200000 bytes, above the size of a state file, so that the
    // limit below stops the statistics row and not the state.
    write_file(d / "stats.csv", padded);
    const std::string log = read_file(d / "log");
    Run_Result r = d.run({"--generations", "1", "--stats", "stats.csv"}, Child_Limits{padded.size() + 10, false});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("stats.csv: File too large"), std::string::npos) << r.err;
    // The limit leaves room for 10 bytes of the new row; they must be removed again, so that the
    // file ends with a whole row.
    EXPECT_EQ(read_file(d / "stats.csv"), padded);
    // The state must not advance when its row could not be written, or the statistics would lack
    // that generation for good.
    EXPECT_EQ(read_file(d / "log"), log);

    // A partial last row left behind some other way is dropped at the start, with a message.
    write_file(d / "stats.csv", one_row + "2,31,1");
    r = d.run({"--generations", "1", "--stats", "stats.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("stats.csv: dropped a partial last row"), std::string::npos) << r.err;
    const std::string two_rows = read_file(d / "stats.csv");
    // The cut row also began with "2,", so the count of line feeds below is needed as well: a
    // header and two rows give 3, and the second row is complete.
    EXPECT_EQ(two_rows.substr(0, one_row.size() + 2), one_row + "2,");
    EXPECT_EQ(std::count(two_rows.begin(), two_rows.end(), '\n'), 3);
}
