// The programs' one command line: every refusal in the programs' words with the synopsis and the
// pointer to the help, the help itself, and what the options take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "run/commandline.h"

namespace {

// Each test passes its arguments to read(), which declares one option of each kind, parses, and
// returns a Read holding the result, both captured streams and the option values for the test to
// compare. The first line of this text doubles as the synopsis expected after a refusal.
const char *const help = "Usage: prog [--n N] [--file FILE] [--dir DIR] [--flag]\n"
                         "\n"
                         "Does what it is told.\n";

struct Read {
    // Empty when the program is to go on, otherwise its exit status: 0 after the help, 2 after a
    // refusal.
    std::optional<int> done;
    std::string out, err;
    // Outside the accepted 1 to 99, so a value that was never stored shows.
    long long n = -1;
    std::string file, dir;
    bool flag = false;
    std::vector<settings::CGiven> given;
};

Read read(std::vector<std::string> args)
{
    Read r;
    commandline::CCommand_Line line("prog", help);
    // The options are bound to the fields of r, so line.read() leaves its values there.
    line.flag("--flag", r.flag);
    line.whole("--n", 1, 99, "from 1 to 99", r.n);
    line.text("--file", r.file, "a file name");
    line.text("--dir", r.dir);
    line.settings(r.given);
    // Inserted before any pointer is taken, since an insertion can move the strings and leave
    // earlier pointers dangling.
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.done = line.read(static_cast<int>(argv.size()), argv.data());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

}  // namespace

TEST(Command_Line, EveryRefusalIsNamedThenTheSynopsisAndThePointerToTheHelp)
{
    const std::string synopsis = "Usage: prog [--n N] [--file FILE] [--dir DIR] [--flag]\n\n(prog --help describes every option)\n";
    // The message need only be the beginning of the refusal, as in the last case, which stops
    // before the range.
    const struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"extra"}, "unknown option 'extra'"},
        {{"--n"}, "option '--n' needs a value"},
        {{"--flag=1"}, "option '--flag' takes no value"},
        {{"--n", "0"}, "--n needs a whole number from 1 to 99, not '0'"},
        {{"--n", "100"}, "--n needs a whole number from 1 to 99, not '100'"},
        {{"--n", "+5"}, "--n needs a whole number from 1 to 99, not '+5'"},
        {{"--n", "5x"}, "--n needs a whole number from 1 to 99, not '5x'"},
        {{"--n", "99999999999999999999"}, "--n needs a whole number from 1 to 99, not '99999999999999999999'"},
        {{"--file", ""}, "--file needs a file name"},
        {{"--file="}, "option '--file' needs a value"},
        {{"--dir", ""}, "option '--dir' needs a value"},
        {{"--set", "x"}, "--set needs NAME=VALUE, not 'x'"},
        {{"--set", "mutation_rate=2"}, "--set: setting mutation_rate needs a number from 0 to 1, not '2'"},
        {{"--settings", "/nonexistent-evolve-dir/s.toml"}, "/nonexistent-evolve-dir/s.toml: cannot open"},
        // The first refusal in the order the options were declared.
        {{"--file", "", "--n", "0"}, "--n needs a whole number"},
    };
    for (const Case &c : cases) {
        const Read r = read(c.args);
        // Stops the test here when there is no status, as the next line dereferences it.
        ASSERT_TRUE(r.done) << c.args[0];
        EXPECT_EQ(*r.done, 2) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(r.err.rfind(std::string("prog: ") + c.message, 0), 0u) << r.err;
        // The refusal must fit on one line, with exactly the synopsis and pointer after it.
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), synopsis) << r.err;
    }
}

TEST(Command_Line, TheHelpGoesToStandardOutputWhateverElseIsGiven)
{
    // The last list holds a value that is refused on its own, yet the help still wins with status
    // 0.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"-h"}, {"--n", "0", "--help"}}) {
        const Read r = read(args);
        ASSERT_TRUE(r.done);
        EXPECT_EQ(*r.done, 0);
        EXPECT_EQ(r.out, help);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Command_Line, TheLastValueWinsAndTheSettingsComeInTheirOrder)
{
    // The process id keeps test processes running at once from sharing the file.
    const std::string path = testing::TempDir() + "commandline_test_" + std::to_string(getpid()) + ".toml";
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs("mutation_rate = 0.5\n", f);
    std::fclose(f);
    const Read r = read({"--n", "3", "--n=42", "--file", "a", "--file", "b", "--flag", "--set", "step_cost=2",
                         "--settings", path, "--set", "mutation_rate=0.25"});
    // Removed before the first check, so a failed assertion leaves no file behind.
    std::remove(path.c_str());
    EXPECT_FALSE(r.done) << r.err;
    EXPECT_EQ(r.n, 42);
    EXPECT_EQ(r.file, "b");
    EXPECT_TRUE(r.flag);
    // Both values of mutation_rate are kept, 0.5 from the file and 0.25 from --set, with step_cost
    // between them.
    ASSERT_EQ(r.given.size(), 3u);
    EXPECT_EQ(r.given[0].name, "mutation_rate");  // the file's first, then each --set in order
    EXPECT_EQ(r.given[0].source, path + ": line 1");
    EXPECT_EQ(r.given[1].name, "step_cost");
    EXPECT_EQ(r.given[2].value, "0.25");
    EXPECT_EQ(r.dir, "");
}

TEST(Command_Line, HelpRowsWrapTheirMeaningBesideTheTerm)
{
    // Meanings start after the indent of 2 and a term column of 26; a one-letter term leaves 25
    // spaces, hence substr(1). The two runs of 60 letters don't share a line, so the second goes
    // below the first at column 28.
    const std::string long_meaning(60, 'a'), to_column(26, ' ');
    EXPECT_EQ(commandline::help_rows({{"x", "short"}, {"a term longer than the column of meanings", "b"},
                                      {"y", long_meaning + " " + long_meaning}}),
              "  x" + to_column.substr(1) + "short\n" +
              "  a term longer than the column of meanings b\n" +
              "  y" + to_column.substr(1) + long_meaning + "\n" +
              "  " + to_column + long_meaning + "\n");
}
