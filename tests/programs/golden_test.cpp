// Pins whole runs bit for bit: three generations on two bundled maps must give exactly these state
// files, progress output and statistics (all but the seconds; the last two columns, distinct
// genomes and diversity, are figures of the populations evaluated). Any change to a draw, a rounding or
// an order anywhere in the system shows here; a faster implementation must leave them unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "run_support.h"
#include "scenarios.h"

using namespace run_support;

namespace {

using scenarios::fnv1a;

struct Golden {
    const char *map;
    std::uint64_t log, log_old, progress;
    const char *stats;
};

void expect_golden(const Golden &g)
{
    Run_Dir d(g.map);
    const Run_Result r = d.run({"--generations", "3", "--stats", "stats.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fnv1a(read_file(d / "log")), g.log) << std::hex << fnv1a(read_file(d / "log"));
    EXPECT_EQ(fnv1a(read_file(d / "log.old")), g.log_old) << std::hex << fnv1a(read_file(d / "log.old"));
    EXPECT_EQ(fnv1a(r.out), g.progress) << std::hex << fnv1a(r.out);
    EXPECT_EQ(stats_without_seconds(read_file(d / "stats.csv")), g.stats);
}

}  // namespace

TEST(Golden, DefaultMap)
{
    expect_golden({"field.map", 0xd7b93efed91db793, 0xb7aff53db77e02e6, 0x8a8f3dfc1c7c9027,
                   "generation,longest,median,mean,shortest,food_eaten,crashes,draws,distinct,diversity\n"
                   "1,640,220,233.55,170,195,55,8617982,100,756.986\n"
                   "2,490,230,238.61,80,233,81,7559416,73,748.576\n"
                   "3,590,220,251.13,160,285,60,10558752,57,737.357\n"});
}

TEST(Golden, OpenMap)
{
    expect_golden({"open.map", 0x83fdc40ffccba195, 0xf08c3a49a0199c5e, 0x8a8f3dfc1c7c9027,
                   "generation,longest,median,mean,shortest,food_eaten,crashes,draws,distinct,diversity\n"
                   "1,300,200,216.5,160,104,43,7797571,100,756.986\n"
                   "2,300,220,221.8,170,130,42,10301937,72,747.888\n"
                   "3,300,210,212.78,120,102,77,8893167,65,740.473\n"});
}

namespace scenarios {
// A scenario shows by its name in the test's output.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }
}  // namespace scenarios

// Every pinned scenario of bench/scenarios.txt, as evolve runs it from the scenario's state file:
// the state file it writes has the pinned hash that bench/generation checks as well.
class Pinned_Scenario : public testing::TestWithParam<scenarios::Scenario> {};

TEST_P(Pinned_Scenario, EndsWithThePinnedStateFile)
{
    const scenarios::Scenario &s = GetParam();
    Run_Dir d;
    write_file(d / "field.map", read_file(fs::path(SOURCE_DIR) / s.map));
    write_file(d / "log", read_file(fs::path(SOURCE_DIR) / s.state));
    const Run_Result r = d.run({"--generations", std::to_string(s.generations)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scenarios::fnv1a(read_file(d / "log")), s.hash) << std::hex << scenarios::fnv1a(read_file(d / "log"));
}

INSTANTIATE_TEST_SUITE_P(Golden, Pinned_Scenario, testing::ValuesIn(scenarios::read(SOURCE_DIR "/bench/scenarios.txt")),
                         [](const testing::TestParamInfo<scenarios::Scenario> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
