// Trials of evolved genomes without breeding: the genomes of a state file or a champions file are
// evaluated on a map, trial after trial, each trial from its own generator state, in groups of 100
// as a run evaluates them or each creature alone in the world.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/MyBitString.h"
#include "model/settings.h"

// The genomes to try, with what names each in the rows: its index (the line in the state file, the
// row in the champions file, the draw of random ones, from 0) and its generation (the generation
// that evaluates a state file's genomes, its header + 1; a champion's own generation; 1 for random
// genomes, which a fresh start evaluates first).
struct CAssess_Genomes {
    std::vector<MyBitString> genomes;
    std::vector<long long> generation;
    bool has_state = false;          // read from a state file or drawn, whose generator state follows
    std::uint64_t state = 0;         // that generator state, as a 48-bit number
};

// Reads the 100 genomes of the state file at `path`, which must be exactly as the run writes it, as
// the run loads it on the map at `map_path`. Returns "" or a message naming the file and its first
// defect, or the map and its problem.
std::string read_assess_state(const std::string &path, const std::string &map_path, CAssess_Genomes &out);

// Reads the genomes of a champions file (evolve --champions): the header
// "generation,lifespan,food_eaten,crashes,genome", then rows whose generation is a whole number
// and whose genome is 1514 characters '0' or '1'. Returns "" or a message naming the file and line.
std::string read_assess_champions(const std::string &path, CAssess_Genomes &out);

// `count` random genomes, drawn as a fresh start draws its population from generator state `seed`
// (negative: no seed, as a fresh start without --seed), each evaluated first in generation 1; the
// trials then begin from the state the fresh start's first generation begins from, so that one
// trial of the first 100 is that first generation.
void read_assess_random(int count, long long seed, CAssess_Genomes &out);

// One genome's result in one trial.
struct CAssess_Row {
    int genome = 0;            // index into CAssess_Genomes
    int trial = 0;
    std::uint64_t seed = 0;    // the generator state the trial starts from
    int lifespan = 0;          // steps lived
    int food = 0;              // food cells eaten, the start cell included
    int crashes = 0;
    int rank = 0;              // 0 the longest-lived of its group (always 0 alone)
    bool copy = false;         // a copy filling up the last group; not a result of its own
};

struct CAssess_Options {
    int trials = 1;
    std::uint64_t seed = 0;  // the generator state of trial 0
    bool alone = false;
    CSettings settings;      // the world's, the creatures' and their development's
};

// Trial t starts from the generator state reached from the base state after t * trial_stride
// draws (a jump, no draws made): the trials are disjoint stretches of the one drand48 sequence
// while a trial draws fewer than 2^32 numbers. Trial 0 starts from the base state itself.
constexpr std::uint64_t trial_stride = std::uint64_t{1} << 32;
std::uint64_t trial_seed(std::uint64_t base, int trial);

// Evaluates the genomes on the map at `map_path` as `options` say, with its settings; every group of a trial (every
// creature of a trial, alone) starts from the trial's generator state, so all meet the same food
// and start cells. Groups take 100 genomes in file order; a last group of fewer is filled up with
// its own genomes again from its first, rows marked as copies. `progress` is called after each
// evaluation with the evaluations done and the total. Rows come trial by trial, then in genome
// order within a group. Returns "" or the map's load error (the settings must have been checked
// against the map, see settings::check_for_map). The generator state is left changed.
std::string assess_genomes(const std::string &map_path, const CAssess_Genomes &genomes, const CAssess_Options &options,
                           std::vector<CAssess_Row> &rows,
                           const std::function<void(long long done, long long total)> &progress = {});

// The CSV of the rows: genome,generation,trial,seed,lifespan,food_eaten,crashes,rank,copy.
std::string assess_csv(const CAssess_Genomes &genomes, const std::vector<CAssess_Row> &rows);

// The summary of the rows that are no copies: counts, lifespan figures, food and crashes, and the
// genome with the longest mean lifespan.
std::string assess_summary(const CAssess_Genomes &genomes, const std::vector<CAssess_Row> &rows);

// The assess program: parses the options, evaluates, writes. Returns the exit status.
int assess_driver(int argc, char **argv);
