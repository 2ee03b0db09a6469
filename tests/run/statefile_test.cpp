// The state file: its header read and written as the run does, the exact form (what the program
// writes always passes, and each kind of damage is named at its first defect), and the save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/evolutionmaster.h"
#include "run/statefile.h"
#include "run_support.h"

namespace {

// A state is handled here as text: four header lines, the generation and three generator words,
// then 100 genome lines of 1514 characters. The helpers build such text or read its header through
// memory streams, and the damage cases are cut and spliced from one sound text. state_text_defect
// judges a whole text, while read_state pulls the bytes through a callback, so the tests can hold
// the two against each other and feed in read errors. The last test leaves memory and lets
// install_new_state rename real files in a temporary directory.
std::string header(const CRun_State &state)
{
    char *text = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    write_state_header(f, state);
    // The stream sets text and size when it is flushed or closed, so the string can be built only
    // after this; the buffer is then the caller's to free.
    std::fclose(f);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Room for 100 lines of 1514 characters and a line feed each, but filled with one character
// throughout: the line feeds are still to be set.
std::string genome_lines(char fill = '0') { return std::string(100 * 1515, fill); }

std::string sound_state()
{
    std::string genomes = genome_lines();
    // The last place of each 1515-byte line: 1514 for genome 0 and 151499, the final byte, for
    // genome 99.
    for (int g = 0; g < 100; ++g) genomes[g * 1515 + 1514] = '\n';
    return "12\n-1\n0\n32767\n" + genomes;
}

CRun_State read_header(const std::string &text)
{
    CRun_State state;
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    read_state_header(f, state);
    std::string rest;
    // c is an int so that EOF stays distinct from a byte of value 0xff.
    for (int c; (c = std::fgetc(f)) != EOF;) rest += static_cast<char>(c);
    std::fclose(f);
    EXPECT_TRUE(rest.empty() || rest[0] == 'G') << "genome text must start after the white space: " << rest;
    return state;
}

}  // namespace

TEST(StateHeader, ScanningVariants)
{
    // Words are taken modulo 65536, so -1 is read as 65535 and -25536 as 40000. The generation
    // 4294967297 is 2^32 + 1 and becomes 1. The defaults that show through are generation 0 and
    // words 1, 2, 3.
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
    // From 32768 up a word is written less 65536: 40000 becomes -25536 and 65535 becomes -1, while
    // 32767 is the largest that stays as it is.
    CRun_State s;
    s.generation = 4000000000u;
    s.words[0] = 65535;
    s.words[1] = 40000;
    s.words[2] = 32767;
    char buf[128] = {};
    FILE *f = fmemopen(buf, sizeof buf, "w");
    write_state_header(f, s);
    std::fclose(f);
    EXPECT_STREQ(buf, "4000000000\n-1\n-25536\n32767\n");
}

TEST(State_File, WhatTheProgramWritesIsSound)
{
    // Random genomes and the extreme header values, written as the run writes them.
    CEvolution_Master population("/nonexistent/field.map");
    char *text = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    population.print_genomes(f);
    std::fclose(f);
    const std::string genomes(text, size);
    std::free(text);
    // The word 32768 is written as -32768, so both ends of the signed range are covered.
    for (const CRun_State &state : {CRun_State{}, CRun_State{4294967295u, {32768, 65535, 32767}}, CRun_State{0, {0, 0, 0}}})
        EXPECT_EQ(state_text_defect(header(state) + genomes), "") << header(state);
}

TEST(State_File, EachDamageIsNamedAtItsFirstDefect)
{
    const std::string sound = sound_state();
    const std::size_t genome0 = sound.find('\n', sound.find("32767")) + 1;
    struct Case {
        std::string text;
        const char *defect;
    } cases[] = {
        {"", "line 1: expected the generation, a whole number from 0 to 4294967295 on a line of its own, found end of file"},
        {"12 -1 0 32767\n" + sound.substr(genome0), "line 1: expected a line feed after '12', found ' '"},
        {"012\n" + sound.substr(3), "line 1: expected the generation, a whole number from 0 to 4294967295 on a line of its own, found '012'"},
        {"4294967296\n" + sound.substr(3), "line 1: expected the generation, a whole number from 0 to 4294967295 on a line of its own, found '4294967296'"},
        {"12\n-0\n" + sound.substr(6), "line 2: expected a generator word, a whole number from -32768 to 32767 on a line of its own, found '-0'"},
        {"12\n-1\n0\n32768\n" + sound.substr(genome0), "line 4: expected a generator word, a whole number from -32768 to 32767 on a line of its own, found '32768'"},
        {"12\r\n-1\n0\n32767\n" + sound.substr(genome0), "line 1: expected a line feed after '12', found a carriage return"},
        {sound.substr(0, genome0 + 3 * 1515 + 700), "line 8: expected genome 3 of 100, 1514 characters '0' or '1', found end of file after 700 characters"},
        {sound.substr(0, genome0 + 3 * 1515), "line 8: expected genome 3 of 100, 1514 characters '0' or '1', found end of file"},
        {sound.substr(0, genome0 + 1000) + sound.substr(genome0 + 1514), "line 5: expected genome 0 of 100, 1514 characters '0' or '1', found a line feed after 1000 characters"},
        {sound.substr(0, genome0 + 1514) + "1" + sound.substr(genome0 + 1514), "line 5: expected a line feed after 1514 characters '0' or '1', found '1'"},
        {sound.substr(0, genome0 + 99 * 1515 + 5) + "2" + sound.substr(genome0 + 99 * 1515 + 6), "line 104: expected genome 99 of 100, 1514 characters '0' or '1', found '2' at character 6"},
        {sound.substr(0, genome0 + 7) + '\x80' + sound.substr(genome0 + 8), "line 5: expected genome 0 of 100, 1514 characters '0' or '1', found byte 0x80 at character 8"},
        {sound + "\n", "line 105: expected the end of the file, found a line feed"},
        {sound.substr(0, sound.size() - 1), "line 104: expected a line feed after 1514 characters '0' or '1', found end of file"},
    };
    EXPECT_EQ(state_text_defect(sound), "");
    for (const Case &c : cases) EXPECT_EQ(state_text_defect(c.text), c.defect) << c.text.substr(0, 40);

    // Read as the run reads a file, no further than its limit: the same defect, even far past it.
    const std::string sound_then_more = sound + std::string(10 << 20, '1');
    // A first line of over a million digits, so the limit is reached before any line feed is seen.
    const std::string long_header = "12" + std::string(1 << 20, '0') + "\n" + sound.substr(3);
    for (const std::string *text : {&sound_then_more, &long_header}) EXPECT_NE(state_text_defect(*text), "");
    std::vector<std::string> texts{sound, sound_then_more, long_header};
    for (const Case &c : cases) texts.push_back(c.text);
    for (const std::string &text : texts) {
        std::size_t at = 0;
        const CState_Read read = read_state(
            [&](char *buffer, std::size_t size) {
                // At the end of the text n is 0, which the reader takes as end of file, as with
                // read(2).
                const std::size_t n = std::min(size, text.size() - at);
                std::copy_n(text.data() + at, n, buffer);
                at += n;
                return static_cast<ssize_t>(n);
            },
            false);
        EXPECT_EQ(read.defect, state_text_defect(text)) << text.substr(0, 40);
        // A sound state is 151514 bytes, so the bound leaves room to notice extra bytes but not to
        // take in the megabytes of the two long texts.
        EXPECT_LE(at, 200000u) << "read all of a damaged file of " << text.size() << " bytes";
    }
}

// A file of `text` as read(2) gives it: at most `piece` bytes at a time, every other read
// interrupted (EINTR) when `interrupted`, and an input/output error at byte `fail_at` when it is
// read for the `failing_pass`-th time (a read after the end reads the file again from its start).
struct Faulty_File {
    std::string text;
    // The default lies beyond any text, so no read fails. The cases fill these fields by position,
    // so their order matters.
    std::size_t fail_at = SIZE_MAX;
    int failing_pass = 1;
    std::size_t piece = SIZE_MAX;
    bool interrupted = false;

    std::size_t at = 0;
    int pass = 1;
    // Set once a read has returned 0; the next read then starts the file over and counts a new
    // pass.
    bool ended = false;
    long calls = 0;

    ssize_t read(char *buffer, std::size_t size)
    {
        // The first call is interrupted, then every second one, so a reader that gives up on EINTR
        // gets nothing.
        if (interrupted && calls++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        if (ended) {
            ended = false;
            at = 0;
            ++pass;
        }
        const bool failing = pass == failing_pass;
        if (failing && at >= fail_at) {
            errno = EIO;
            return -1;
        }
        std::size_t n = std::min({size, piece, text.size() - at});
        // The bytes before fail_at are still handed over: with fail_at 5 a large first read
        // returns 5 bytes, and the error comes on the next call.
        if (failing) n = std::min(n, fail_at - at);
        ended = n == 0;
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return static_cast<ssize_t>(n);
    }
};

TEST(State_File, EachByteIsReadOnceAndEveryReadIsChecked)
{
    const std::string sound = sound_state();
    struct Case {
        const char *name;
        Faulty_File file;
        bool readable;
    } cases[] = {
        {"fails at the first byte", {sound, 0}, false},
        {"fails in the header", {sound, 5}, false},
        {"fails among the genomes", {sound, 100000}, false},
        {"fails at the last byte", {sound, sound.size() - 1}, false},
        {"fails only when read again", {sound, 100000, 2}, true},
        {"a byte at a time, interrupted", {sound, SIZE_MAX, 1, 1, true}, true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An EINTR has to be retried and an EIO reported. The case that fails in pass 2 is
        // readable only if read_state does not go through the file again after its end.
        const CState_Read read = read_state([&](char *buffer, std::size_t size) { return c.file.read(buffer, size); }, false);
        EXPECT_EQ(read.cannot_read, c.readable ? "" : "cannot be read: Input/output error");
        // What the reader gets is exactly what was checked: the file as it is, or nothing.
        EXPECT_EQ(read.text, c.readable ? sound : "");
        EXPECT_EQ(read.defect, "");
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
    // install_new_state uses names relative to the current directory, so each case works in a
    // directory of its own and returns here before that one is removed.
    const std::filesystem::path start = std::filesystem::current_path();
    for (const Case &c : cases) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char dir[] = "/tmp/evolve-save-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        std::filesystem::current_path(dir);
        if (c.log_there) run_support::write_file("log", "the state of generation 4\n");
        // Generation 5 is the one being saved, so the message gives 5 - 1 = 4 for what the files
        // still hold.
        const std::string error = install_new_state(5).error();
        const bool rotated = std::filesystem::exists("log.old");
        const std::string old_log = rotated ? run_support::read_file("log.old") : "";
        std::filesystem::current_path(start);
        std::filesystem::remove_all(dir);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(rotated, c.log_there);
        if (rotated) {
            EXPECT_EQ(old_log, "the state of generation 4\n");
        }
    }
}
