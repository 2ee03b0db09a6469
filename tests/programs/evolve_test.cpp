/*
 * Checks the saved state of a run: the header with the generation and three generator words, the
 * number of draws between two generator states, and the report when a new state cannot be put in
 * place. The header tests use memory streams, while the saving test uses real files in a directory
 * of its own. Words are written as signed 16-bit numbers and read back as unsigned ones.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/drand48_lease.h"
#include "programs/evolve.h"
#include "run_support.h"
#include "test_support.h"

using namespace test_support;

namespace {

CRun_State read_header(const std::string &text)
{
    CRun_State state;
    // The stream is opened for reading only, so the cast does not lead to a write into the text.
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    read_state_header(f, state);
    std::string rest;
    for (int c; (c = std::fgetc(f)) != EOF;) rest += static_cast<char>(c);
    std::fclose(f);
    EXPECT_TRUE(rest.empty() || rest[0] == 'G') << "genome text must start after the white space: " << rest;
    return state;
}

}  // namespace

TEST(StateHeader, ScanningVariants)
{
    // -25536 reads as 65536 - 25536 = 40000, and 4294967297 is 2^32 + 1, hence generation 1. In
    // the last case G stops the scan at the first word and must itself stay unread.
    struct Case {
        std::string text;
        std::uint32_t generation;
        unsigned short w0, w1, w2;
    } cases[] = {
        {"17\n5\n6\n7\nG", 17, 5, 6, 7},
        {"17 5 6 7\n\n\n  G", 17, 5, 6, 7},  // one line, blank lines after it
        {"", 0, 1, 2, 3},                    // an empty file keeps every default
        {"9\n-1\n-25536\n0\nG", 9, 65535, 40000, 0},
        {"4294967297\n1\n1\n1\nG", 1, 1, 1, 1},  // the generation wraps at 2^32
        {"8\nG", 8, 1, 2, 3},                    // what does not scan keeps its default
    };
    for (const Case &c : cases) {
        const CRun_State s = read_header(c.text);
        EXPECT_EQ(s.generation, c.generation) << c.text;
        EXPECT_EQ(s.words[0], c.w0) << c.text;
        EXPECT_EQ(s.words[1], c.w1) << c.text;
        EXPECT_EQ(s.words[2], c.w2) << c.text;
    }
}

TEST(StateHeader, WordsAreWrittenAsSignedShorts)
{
    CRun_State s;
    s.generation = 4000000000u;
    s.words[0] = 65535;
    s.words[1] = 40000;
    s.words[2] = 32767;
    char buf[128] = {};
    FILE *f = fmemopen(buf, sizeof buf, "w");
    write_state_header(f, s);
    // Closing flushes the stream into buf, so it must come before the comparison. 40000 is written
    // as 40000 - 65536 = -25536.
    std::fclose(f);
    EXPECT_STREQ(buf, "4000000000\n-1\n-25536\n32767\n");
}

TEST(GeneratorDistance, CountsDrawsBetweenStates)
{
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{0x330E}, lcg_mask, std::uint64_t{0x123456789ABC}}) {
        for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 151400ull, 999983ull}) {
            ASSERT_EQ(CDrand48_Lease::distance(start, advance(start, n)), n) << start << " " << n;
        }
    }
}

TEST(Saving, AFailedLastStepSaysWhatEachFileHolds)
{
    // No new state to put in place: the last rename fails after "log" became "log.old" too.
    struct Case {
        bool log_there;
        const char *message;
    } cases[] = {
        {true, "*** log file could not be replaced: No such file or directory; log and log.old both hold generation 4, "
               "and generation 5 was not saved (it runs again at the next start)\n"},
        {false, "*** log file could not be replaced: No such file or directory\n"},
    };
    const std::filesystem::path start = std::filesystem::current_path();
    for (const Case &c : cases) {
        // mkdtemp writes the final name into this array, so each case needs a fresh template.
        char dir[] = "/tmp/evolve-save-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        std::filesystem::current_path(dir);
        if (c.log_there) run_support::write_file("log", "the state of generation 4\n");
        // The argument is the generation being saved, so the log in place holds the one before it,
        // 4.
        const std::string error = install_new_state(5).error();
        const bool rotated = std::filesystem::exists("log.old");
        const std::string old_log = rotated ? run_support::read_file("log.old") : "";
        // The old directory is restored before the temporary one is removed and before the checks,
        // so a failed check cannot leave later tests elsewhere.
        std::filesystem::current_path(start);
        std::filesystem::remove_all(dir);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(rotated, c.log_there);
        if (rotated) {
            EXPECT_EQ(old_log, "the state of generation 4\n");
        }
    }
}
