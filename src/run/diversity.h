// How varied a population is: its genomes packed 64 bits to a word, the number of distinct genomes
// and their mean pairwise Hamming distance.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/design.h"

class CEvolution_Master;

// The 100 genomes of a population as the state file holds them (1514 bits each, missing bits clear),
// packed bit 0 first into 24 words per genome.
class CPopulation_Bits {
public:
    static constexpr int genomes = design::population_size;
    static constexpr int bits = design::genome_length;
    static constexpr int words = (bits + 63) / 64;
    using Genome = std::array<std::uint64_t, words>;

    CPopulation_Bits() = default;
    explicit CPopulation_Bits(CEvolution_Master &population);

    Genome &genome(int i) { return genome_[i]; }
    const Genome &genome(int i) const { return genome_[i]; }

    // Genome i as its state-file line of 1514 '0'/'1', without the line feed.
    std::string line(int i) const;

private:
    std::array<Genome, genomes> genome_{};
};

struct CDiversity {
    int distinct = 0;       // genomes that differ from every other, counting one of each kind
    double diversity = 0;   // mean Hamming distance over all pairs of genomes, in bits
};

CDiversity diversity_of(const CPopulation_Bits &population);
