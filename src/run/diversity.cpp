/*
 * Packs each genome into 64-bit words, so that genomes can be compared and their differences
 * counted a word at a time. diversity_of works on the packed form alone and relies on the unused
 * high bits of the last word being equal in all genomes.
 */
#include "diversity.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "model/evolutionmaster.h"

CPopulation_Bits::CPopulation_Bits(CEvolution_Master &population)
{
    for (int i = 0; i < genomes; ++i) {
        const MyBitString &g = population.genome(i);
        // The last word is partial: 1514 - 64 * 23 leaves 42 bits to fetch.
        for (int w = 0; w < words; ++w) genome_[i][w] = g.bits_at(64 * w, std::min(64, bits - 64 * w));
    }
}

std::string CPopulation_Bits::line(int i) const
{
    std::string text(bits, '0');
    for (int b = 0; b < bits; ++b)
        if ((genome_[i][b >> 6] >> (b & 63)) & 1) text[b] = '1';
    return text;
}

CDiversity diversity_of(const CPopulation_Bits &population)
{
    constexpr int n = CPopulation_Bits::genomes;
    CDiversity result;

    // Distinct genomes: sort copies and count the runs.
    std::vector<CPopulation_Bits::Genome> sorted(n);
    for (int i = 0; i < n; ++i) sorted[i] = population.genome(i);
    std::sort(sorted.begin(), sorted.end());
    result.distinct = static_cast<int>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());

    // Every pair's Hamming distance, a popcount per word.
    long long total = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const CPopulation_Bits::Genome &a = population.genome(i), &b = population.genome(j);
            for (int w = 0; w < CPopulation_Bits::words; ++w) total += std::popcount(a[w] ^ b[w]);
        }
    // 100 genomes make 4950 pairs; the cast keeps the fraction of the mean.
    result.diversity = static_cast<double>(total) / (n * (n - 1) / 2);
    return result;
}
