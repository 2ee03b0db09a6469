// Development of a controller from its genome, which runs 100 times per generation. Each iteration
// develops one genome of a fixed set of random genomes, from a fixed generator state per genome.
// Reported per development (averaged over the set): time, growth passes, axon tips left when growth
// ends, and random draws made.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/drand48_lease.h"
#include "model/brain.h"
#include "model/development/growingaxonlist.h"

namespace {

constexpr int genome_count = 20;

std::vector<MyBitString> random_genomes()
{
    std::mt19937 gen(31415);
    std::vector<MyBitString> genomes(genome_count);
    for (MyBitString &g : genomes)
        for (int i = 0; i < 1514; ++i) {
            if ((gen() >> 16) & 1) g.set(i); else g.clear(i);
        }
    return genomes;
}

void seed_for(int k)
{
    const unsigned short words[3] = {0x330E, static_cast<unsigned short>(k), 0x1234};
    CDrand48_Lease::set_state(CDrand48_Lease::pack(words));
}

std::uint64_t generator_state() { return CDrand48_Lease::state(); }

// Draws between two generator states, by stepping the generator's recurrence.
long draws_between(std::uint64_t from, std::uint64_t to)
{
    long n = 0;
    for (; from != to; ++n) from = (0x5DEECE66Dull * from + 0xB) & ((std::uint64_t{1} << 48) - 1);
    return n;
}

}  // namespace

static void BM_Development(benchmark::State &state)
{
    const std::vector<MyBitString> genomes = random_genomes();

    // The figures, from one untimed development of each genome.
    const CGrowing_Axon_List::Totals before = CGrowing_Axon_List::totals();
    long draws = 0;
    for (int k = 0; k < genome_count; ++k) {
        seed_for(k);
        const std::uint64_t start = generator_state();
        const CBrain brain(genomes[k]);
        draws += draws_between(start, generator_state());
    }
    const CGrowing_Axon_List::Totals after = CGrowing_Axon_List::totals();

    int k = 0;
    for (auto _ : state) {
        seed_for(k);
        const CBrain brain(genomes[k]);
        benchmark::DoNotOptimize(brain.get_weight(4, 0));
        k = (k + 1) % genome_count;
    }
    state.counters["passes"] = static_cast<double>(after.passes - before.passes) / genome_count;
    state.counters["tips_left"] = static_cast<double>(after.tips_released - before.tips_released) / genome_count;
    state.counters["draws"] = static_cast<double>(draws) / genome_count;
}
BENCHMARK(BM_Development)->Unit(benchmark::kMillisecond);
