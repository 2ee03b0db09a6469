// The run driver: starts fresh or resumes from the state file "log", then runs generations, and
// after each one replaces "log" (the previous one kept as "log.old") so that both always hold a
// complete state, whenever the process is stopped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/result.h"

class CEvolution_Master;

// Generation number and the three 16-bit words of the 48-bit generator state (w0 least significant).
struct CRun_State {
    std::uint32_t generation = 0;
    unsigned short words[3] = {1, 2, 3};
};

struct CEvaluation_Stats;

// One generation as the run makes it: seeds the generator from the state words, counts the
// generation, evaluates and breeds, then reads the generator state back into the words. Returns the
// random draws the generation made.
std::uint64_t run_generation(CEvolution_Master &population, CRun_State &state, CEvaluation_Stats &measured);

// The median of n values (the mean of the two middle ones when n is even).
double median_of(const int *values, int n);

// Reads the four header numbers; fields that do not scan keep their values.
void read_state_header(FILE *f, CRun_State &state);
void write_state_header(FILE *f, const CRun_State &state);

// Saving a state, in two steps. write_new_state writes the complete state to a fresh "log.tmp" and
// flushes it to disk; install_new_state then moves "log" to "log.old" and the new file, of
// `generation`, to "log", each move atomic, and flushes the directory. Each fails with the message to
// report, which says what "log" and "log.old" hold when that is not what they held before.
CResult<void> write_new_state(const CRun_State &state, CEvolution_Master &population);
CResult<void> install_new_state(std::uint32_t generation);

// The whole program: parses the options, then runs. Returns the exit status.
int run_driver(int argc, char **argv);
