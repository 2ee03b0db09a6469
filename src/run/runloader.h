// Loading a run into memory: the population read from a state file (or drawn afresh) with its world
// built from the map, and the state the next generation continues from; and the step that makes one
// generation of it. Every program that runs a generation (evolve, replay, the benchmarks, assess)
// builds its run here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/evolutionmaster.h"
#include "statefile.h"

// The map of a run directory, which a run there is evaluated on.
constexpr const char *map_name = "field.map";

struct CLoaded_Run {
    std::unique_ptr<CEvolution_Master> population;
    CRun_State state;  // generation and generator words of the state file
};

// A stream reading `text` in memory (an empty text gives a stream at its end).
using CText_Stream = std::unique_ptr<FILE, int (*)(FILE *)>;
CText_Stream open_text(const std::string &text);

// The run that continues the state file whose bytes are `text`, read as the run reads "log" when it
// resumes (the header, then 100 genome lines), on the map at `map_path`. Fails with the map's
// message when the map cannot be used.
CResult<CLoaded_Run> load_state_text(const std::string &text, const std::string &map_path);

// The same from the state file at `state_path`: a regular file (opened without blocking) in the exact
// form the run writes, or, with `accept_damaged`, any form. Fails with a message naming the file.
CResult<CLoaded_Run> load_run(const std::string &state_path, const std::string &map_path, bool accept_damaged);

// A fresh run on the map at `map_path`: 100 random genomes drawn from the generator as it stands, or
// from generator state `seed` when it is not negative (the state words then hold the state after the
// population's draws). Fails with the map's message.
CResult<CLoaded_Run> fresh_run(const std::string &map_path, long long seed);

// Genomes drawn as a fresh start draws its population, and the generator state that the fresh
// start's first generation begins from.
struct CFresh_Genomes {
    std::vector<MyBitString> genomes;
    std::uint64_t first_generation_state = 0;
};

// `count` genomes drawn one after another as fresh_run draws its 100 (the first 100 are its
// population): from generator state `seed`, or when it is negative from state 0, the generator's
// own before anything seeds it, as a fresh start without a seed has it. The first generation then
// begins from the state after the draws with a seed, from the state file's default words without.
CFresh_Genomes fresh_genomes(int count, long long seed);

// One generation as the run makes it: seeds the generator from the state words, counts the
// generation, evaluates (in the trials of the population's settings) and breeds, then reads the
// generator state back into the words. Returns the random draws the generation made.
std::uint64_t run_generation(CEvolution_Master &population, CRun_State &state, CGeneration_Stats &measured);
