#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "development_helpers.h"
#include "model/brain.h"

using namespace development_test;

namespace {

constexpr int genome_bits = 1514;
constexpr std::uint64_t start_state = 0x1234ABCD330Eull;

MyBitString uniform_genome(bool bit)
{
    MyBitString g;
    for (int i = 0; i < genome_bits; ++i) {
        if (bit) g.set(i); else g.clear(i);
    }
    return g;
}

MyBitString random_genome(std::mt19937 &gen)
{
    MyBitString g;
    for (int i = 0; i < genome_bits; ++i) {
        if ((gen() >> 16) & 1) g.set(i); else g.clear(i);
    }
    return g;
}

int threshold_field(const MyBitString &genome, int neuron) { return genome.value_at(264 + 97 * neuron + 89, 8); }

// What a development produced, bit for bit, and how many draws it took.
struct Developed {
    std::vector<std::uint32_t> weights;     // [target * 16 + source]
    std::vector<std::uint32_t> thresholds;  // neurons 0..9
    long draws;

    bool operator==(const Developed &) const = default;
};

Developed develop(const MyBitString &genome, std::uint64_t state = start_state)
{
    set_generator_state(state);
    const Draw_Counter draws;
    const CBrain brain(genome);
    Developed d{{}, {}, draws.made()};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) d.weights.push_back(std::bit_cast<std::uint32_t>(brain.get_weight(i, j)));
    for (int n = 0; n < 10; ++n) d.thresholds.push_back(std::bit_cast<std::uint32_t>(brain.get_threshold(n)));
    return d;
}

float weight(const Developed &d, int i, int j) { return std::bit_cast<float>(d.weights[i * 16 + j]); }

// The shape every developed controller has: no input to the sensors, no output from the wheels, no
// self-connections, every receiving row zero or normalised; thresholds from their genome bits.
void expect_controller_shape(const Developed &d, const MyBitString &genome)
{
    for (int i = 0; i < 16; ++i) {
        float total = 0.0f;
        for (int j = 0; j < 16; ++j) {
            if (i < 4 || j == 4 || j == 5 || j == i) {
                EXPECT_EQ(weight(d, i, j), 0.0f) << i << "," << j;
            }
            total += std::fabs(weight(d, i, j));
        }
        if (total != 0.0f) {
            EXPECT_NEAR(total, 1.0f, 1e-6f) << "row " << i;
        }
    }
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(std::bit_cast<float>(d.thresholds[n]), static_cast<float>(threshold_field(genome, n) / 127.0)) << n;
}

}  // namespace

TEST(Development, UniformGenomes)
{
    // All zeros: no substance is emitted in any amount and no cell is inhibitory; all ones: every
    // cell is inhibitory, the thresholds are 255/127.
    for (bool bit : {false, true}) {
        SCOPED_TRACE(bit);
        const MyBitString genome = uniform_genome(bit);
        const Developed d = develop(genome);
        expect_controller_shape(d, genome);
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(std::bit_cast<float>(d.thresholds[n]), bit ? static_cast<float>(255 / 127.0) : 0.0f);
        for (int i = 4; i < 16; ++i)
            for (int j = 0; j < 16; ++j) EXPECT_TRUE(bit ? weight(d, i, j) <= 0.0f : weight(d, i, j) >= 0.0f);
    }
}

TEST(Development, RandomGenomesKeepTheControllerShape)
{
    std::mt19937 gen(4711);
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        const MyBitString genome = random_genome(gen);
        expect_controller_shape(develop(genome, start_state + k), genome);
    }
}

// A neuron's threshold bits have no influence on development.
TEST(Development, ThresholdBitsChangeOnlyTheThreshold)
{
    std::mt19937 gen(99);
    const MyBitString genome = random_genome(gen);
    MyBitString changed = genome;
    for (int i = 0; i < 8; ++i) changed.invert(264 + 97 * 3 + 89 + i);
    Developed a = develop(genome);
    Developed b = develop(changed);
    EXPECT_NE(a.thresholds[3], b.thresholds[3]);
    a.thresholds[3] = b.thresholds[3];
    EXPECT_EQ(a, b);
}

// Storage reused from earlier developments must leave no trace in a later one.
TEST(Development, RepeatsExactlyAfterOtherDevelopments)
{
    std::mt19937 gen(2024);
    const MyBitString first = random_genome(gen);
    const MyBitString second = random_genome(gen);
    const Developed before = develop(first);
    develop(second);
    develop(uniform_genome(true));
    EXPECT_EQ(develop(first), before);
}

// Three controllers pinned bit for bit, with the number of draws their development took: every
// later change to development must reproduce them. To pin anew after a deliberate change of
// behaviour, run this test with EVOLVE_PIN_DEVELOPMENT=1, which rewrites the file.
TEST(Development, PinnedControllers)
{
    std::mt19937 gen(1514);
    const std::pair<std::string, MyBitString> genomes[] = {
        {"zeros", uniform_genome(false)}, {"ones", uniform_genome(true)}, {"random", random_genome(gen)}};
    const std::string path = std::string(TESTDATA_DIR) + "/development_fixture.txt";

    if (std::getenv("EVOLVE_PIN_DEVELOPMENT") != nullptr) {
        std::ofstream out(path);
        out << std::hex;
        out << "# Controllers developed with the generator state 0x" << start_state
            << ": name, draws (decimal), 10 thresholds and 16 x 16 weights as float bits (hex).\n";
        for (const auto &[name, genome] : genomes) {
            const Developed d = develop(genome);
            out << "genome " << name << "\ndraws " << std::dec << d.draws << std::hex << "\nthresholds";
            for (std::uint32_t t : d.thresholds) out << ' ' << t;
            out << "\nweights\n";
            for (int i = 0; i < 16; ++i) {
                for (int j = 0; j < 16; ++j) out << (j ? " " : "") << d.weights[i * 16 + j];
                out << '\n';
            }
        }
        GTEST_SKIP() << "pinned anew in " << path;
    }

    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    std::getline(in, line);  // header
    for (const auto &[name, genome] : genomes) {
        SCOPED_TRACE(name);
        std::string word, pinned_name;
        Developed pinned{std::vector<std::uint32_t>(256), std::vector<std::uint32_t>(10), 0};
        in >> word >> pinned_name;
        ASSERT_EQ(pinned_name, name);
        in >> word >> std::dec >> pinned.draws >> word >> std::hex;
        for (std::uint32_t &t : pinned.thresholds) in >> t;
        in >> word;
        for (std::uint32_t &w : pinned.weights) in >> w;
        ASSERT_TRUE(in);
        const Developed d = develop(genome);
        EXPECT_EQ(d.draws, pinned.draws);
        EXPECT_EQ(d.thresholds, pinned.thresholds);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                EXPECT_EQ(d.weights[i * 16 + j], pinned.weights[i * 16 + j]) << "weights[" << i << "][" << j << "]";
    }
}
