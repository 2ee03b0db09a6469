// The evolve program's command line: its options, its help (the options, then every setting with
// its default and meaning, then the columns of the statistics file) and their reading.
#pragma once

#include <optional>
#include <string>

#include "run/runstart.h"

struct CEvolve_Options {
    long long generations = -1;  // -1: run until stopped
    std::string stats_path, champions_path, lineage_path;
    bool progress = false;
    bool quiet = false;
    long long keep_every = 0;  // 0: keep no checkpoints
    CStart_Options start;      // --seed, --accept-damaged-log, the settings given, --change
};

// Reads the command line into `options`: nothing to go on, or the exit status when the program is
// done (the help printed, or the command line refused).
std::optional<int> read_options(int argc, char **argv, CEvolve_Options &options);
