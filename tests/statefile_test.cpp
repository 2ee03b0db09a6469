// The exact form of a state file: what the program writes always passes, and each kind of damage is
// named at its first defect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "evolutionmaster.h"
#include "main.h"
#include "statefile.h"

namespace {

std::string header(const CRun_State &state)
{
    char *text = nullptr;
    std::size_t size = 0;
    // The stream writes into a buffer it allocates itself. Text and size are sure to be up to date
    // only after a flush or close, so the file is closed before the string is made, and the buffer
    // must then be freed.
    FILE *f = open_memstream(&text, &size);
    write_state_header(f, state);
    std::fclose(f);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Room for 100 lines of 1514 characters and a line feed each, but filled throughout with one
// character: the line feeds are still to be put in.
std::string genome_lines(char fill = '0') { return std::string(100 * 1515, fill); }

std::string sound_state()
{
    std::string genomes = genome_lines();
    // The last place of each line: index 1514 for genome 0, 3029 for genome 1.
    for (int g = 0; g < 100; ++g) genomes[g * 1515 + 1514] = '\n';
    // The generation, then the three generator words, each on its own line, 14 characters in all
    // before the genomes.
    return "12\n-1\n0\n32767\n" + genomes;
}

}  // namespace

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
    // The generator words are held as unsigned 16-bit values but stand in the file as signed ones,
    // so 32768 must be written as -32768 and 65535 as -1 to pass the check.
    for (const CRun_State &state : {CRun_State{}, CRun_State{4294967295u, {32768, 65535, 32767}}, CRun_State{0, {0, 0, 0}}})
        EXPECT_EQ(state_text_defect(header(state) + genomes), "") << header(state);
}

TEST(State_File, EachDamageIsNamedAtItsFirstDefect)
{
    const std::string sound = sound_state();
    // The offset of the first genome character, 14. The search finds the header's 32767, since the
    // genomes here are all zeros.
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
    // The whole message must match, not just a part. A failure prints only the first 40
    // characters, as a full state has over 150000.
    for (const Case &c : cases) EXPECT_EQ(state_text_defect(c.text), c.defect) << c.text.substr(0, 40);

    // The stream form finds the same.
    for (const Case &c : cases) {
        std::string text = c.text + " ";  // fmemopen takes no empty buffer: the extra byte is cut off
        FILE *f = fmemopen(text.data(), c.text.size() ? c.text.size() : 1, "r");
        // For the empty case the stream holds the one extra byte. Reading it first leaves nothing,
        // so the check meets the end of the file at once.
        if (c.text.empty()) std::fgetc(f);
        EXPECT_EQ(state_file_defect(f), c.defect);
        // The stream reads straight from text, so it is closed before text goes out of scope.
        std::fclose(f);
    }
}
