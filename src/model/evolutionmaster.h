// The population: 100 genomes of 1514 bits and the world they are tried in. Each turn the world
// ranks the genomes, and rank-weighted roulette selection, one-point crossover and the mutation pass
// breed the next population, with the rates and the selection power of the run's settings.
#pragma once

#include <cstdio>

#include "MyBitString.h"
#include "design.h"
#include "settings.h"
#include "world.h"

// How one child of a breeding came about: its two parents by rank in the evaluated population (0
// the best), the prefix length its pair exchanged (0 when the pair made no crossover) and the bits
// the mutation pass inverted in it.
struct CChild_Origin {
    int parents[2] = {};
    int crossover = 0;
    int mutations = 0;
};

class CEvolution_Master {
public:
    static constexpr int population_size = design::population_size;
    static constexpr int genome_length = design::genome_length;

    // 100 random genomes from the generator as it stands (random_genome, one after another), then the
    // world from the map file.
    explicit CEvolution_Master(const char *map_path = "field.map");
    // A random genome as the fresh population draws each of its own: one draw per bit, bit 0 first,
    // a bit set when twice its draw truncates to 1.
    static MyBitString random_genome();
    // 100 genomes read from an open state file positioned at the first genome character, then the
    // world. The file stays open.
    explicit CEvolution_Master(FILE *state, const char *map_path = "field.map");
    ~CEvolution_Master();
    CEvolution_Master(const CEvolution_Master &) = delete;
    CEvolution_Master &operator=(const CEvolution_Master &) = delete;

    // The settings of breeding and of the world's evaluations from now on; the defaults until set.
    void set_settings(const CSettings &s);
    const CSettings &settings() const { return settings_; }

    // One generation: rank the genomes, then breed the next population.
    CEvaluation_Stats make_turn();
    CEvaluation_Stats calc_fitnesses();
    void reproduce();

    // Roulette selection over 100 cumulative weights; a draw above the last weight is drawn again.
    int select_one(float *cumulative);

    // The origin of each child of the last reproduce(), by child index (its line in the state file).
    const CChild_Origin &child_origin(int i) const { return origins[i]; }

    // The 100 genome lines of the state file: 1514 characters '0' or '1' and a line feed each.
    void print_genomes(FILE *f);

    MyBitString &genome(int i) { return *genomes[i]; }
    CWorld &get_world() { return *world; }

    // Prefix length exchanged by a crossover whose length draw is r2: trunc(r2 * 1514 - 1) + 1,
    // evaluated exactly.
    static int crossover_length(double r2);

    // The mutation pass with the given probability: one draw per bit, bit 0 first, a bit inverted
    // when its draw lies below the probability; returns the bits inverted. With a probability of
    // exactly 0 no draw can lie below it, and the pass jumps the generator over its draws instead.
    static int mutate(MyBitString &g, double probability);
    // The same, always drawing bit by bit: the form the jump must match.
    static int mutate_each_bit(MyBitString &g, double probability);

    // The cumulative rank weights that select_one is given, index 0 the best rank, for the selection
    // power `power`.
    static void cumulative_rank_weights(float cumulative[population_size], double power = CSettings{}.selection_power);
    // Whether every rank weight for `power` and their sum are positive normal floats: with weights
    // that round to 0 the shares are 0 / 0 and selection would draw for ever.
    static bool rank_weights_usable(double power);

    // ---- For the tests only: nothing in the programs uses these. ----
    // One crossover of a pair, one mutation pass of a child, as reproduce makes them.
    void Crossover(BitString &a, BitString &b);
    void BitFlip_Mutation(MyBitString &g);

private:
    // The weight of rank i: (1.0 / ((i + 11) x 0.1)) ^ power in double, rounded to float.
    static float rank_weight(int i, double power);
    // Crossover and BitFlip_Mutation, returning the prefix length exchanged and the bits inverted.
    int cross(BitString &a, BitString &b);
    int mutate(MyBitString &g);

    MyBitString *genomes[population_size] = {};
    CWorld *world = nullptr;
    CChild_Origin origins[population_size];  // of the children of the last breeding
    CSettings settings_;
};
