// Distinct genomes and mean pairwise Hamming distance, against a plain count over the genome lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "model/evolutionmaster.h"
#include "run/diversity.h"
#include "test_support.h"

using namespace test_support;

namespace {

// A population of the given genome lines, read as a state file's genome part.
struct Population {
    explicit Population(const std::vector<std::string> &lines)
    {
        for (const std::string &l : lines) text += l + "\n";
        FILE *f = fmemopen(text.data(), text.size(), "r");
        master = new CEvolution_Master(f, "no-such-directory/field.map");
        std::fclose(f);
    }
    ~Population() { delete master; }
    std::string text;
    CEvolution_Master *master;
};

// The figures counted the plain way: a set of lines, and character comparisons of every pair.
CDiversity plain_count(const std::vector<std::string> &lines)
{
    CDiversity d;
    d.distinct = static_cast<int>(std::set<std::string>(lines.begin(), lines.end()).size());
    long long total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            for (std::size_t b = 0; b < 1514; ++b) total += lines[i][b] != lines[j][b];
    d.diversity = static_cast<double>(total) / 4950;
    return d;
}

}  // namespace

TEST(Diversity, AgreesWithAPlainCount)
{
    const std::string zeros(1514, '0');
    const auto with_bit = [&](std::initializer_list<int> bits) {
        std::string s = zeros;
        for (int b : bits) s[b] = '1';
        return s;
    };
    struct Case {
        const char *name;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases;
    cases.push_back({"all the same", std::vector<std::string>(100, zeros)});
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i) lines.push_back(genome_line(random_genome(1000 + i)));
        cases.push_back({"all random", lines});
    }
    {
        // Three kinds in 50, 30 and 20 copies, differing at word edges and in the last bit.
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back(i < 50 ? with_bit({0, 63}) : i < 80 ? with_bit({64, 1513}) : with_bit({1472, 1473, 1513}));
        cases.push_back({"three kinds", lines});
    }
    {
        // Each genome a neighbour of the last by one bit: 100 distinct, small distances.
        std::vector<std::string> lines(1, zeros);
        for (int i = 1; i < 100; ++i) lines.push_back(lines.back()), lines.back()[i * 15] = '1';
        cases.push_back({"a chain", lines});
    }
    for (const Case &c : cases) {
        Population p(c.lines);
        const CDiversity got = diversity_of(CPopulation_Bits(*p.master));
        const CDiversity want = plain_count(c.lines);
        EXPECT_EQ(got.distinct, want.distinct) << c.name;
        EXPECT_DOUBLE_EQ(got.diversity, want.diversity) << c.name;
    }
}

TEST(Diversity, PackedLinesAreTheStateFileLines)
{
    // A short genome (a NUL in its text ends it) reads back padded with '0', as print_genomes writes it.
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) lines.push_back(genome_line(random_genome(77 + i)));
    lines[5][40] = '\0';
    Population p(lines);
    const CPopulation_Bits bits(*p.master);
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    p.master->print_genomes(memory);
    std::fclose(memory);
    const std::string written(buffer, size);
    std::free(buffer);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(bits.line(i), written.substr(i * 1515, 1514)) << i;
    EXPECT_EQ(bits.line(5).substr(40), std::string(1474, '0'));
}
