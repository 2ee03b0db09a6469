// The population: 100 genomes of 1514 bits and the world they are tried in. Each turn the world
// ranks the genomes, and rank-weighted roulette selection, one-point crossover and the mutation pass
// breed the next population, with the rates and the selection power of the run's settings.
#pragma once

#include <cstdio>
#include <vector>

#include "MyBitString.h"
#include "design.h"
#include "settings.h"
#include "world.h"

// How one child of a breeding came about: its two parents by rank in the evaluated population (0
// the best), the prefix length its pair exchanged (0 when the pair made no crossover) and the bits
// the mutation pass inverted in it; or, for an elite copy, its one parent, unchanged.
struct CChild_Origin {
    int parents[2] = {};
    int crossover = 0;
    int mutations = 0;
    bool elite = false;  // a copy of parents[0] alone
};

// What the evaluation of a generation measured over its trials, for the run's statistics: per
// genome in the ranking that breeding follows, its creature index (its line in the state file) and
// its totals over the trials; and the totals of all creatures of all trials.
struct CGeneration_Stats {
    static constexpr int creatures = design::population_size;
    int trials = 1;
    long long lifespan[creatures] = {};  // steps lived, over the trials
    long long eaten[creatures] = {};     // food cells eaten, the start cells included
    long long crashed[creatures] = {};
    int creature[creatures] = {};
    long long steps = 0;       // creature steps simulated
    long long food_eaten = 0;
    long long crashes = 0;

    // Rank v's mean life over its trials, in steps.
    double mean_lifespan(int v) const { return static_cast<double>(lifespan[v]) / trials; }
    // The median of the genomes' mean lives (the mean of the two middle ones).
    double median_lifespan() const;
    // The ranking of a generation from its trials' figures, each in that trial's rank order: by total
    // lifespan, the longest first, and equal totals in the order of the first trial. A single trial
    // keeps its own ranking, since its order of death is that of lifespan, with the same tie rule.
    static CGeneration_Stats ranked(const std::vector<CEvaluation_Stats> &trials);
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
    CGeneration_Stats make_turn();
    // The trials of the settings, one evaluation after another of the genomes in their order (creature
    // i carries genome i in each), then the genomes in the order of their ranking.
    CGeneration_Stats calc_fitnesses();
    // The next population: the `elitism` best genomes unchanged in places 0 to elitism - 1, then the
    // children of pairs, two a pair; when the places left are odd, the last pair's second child is
    // bred, all its draws made, and dropped.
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
