// The evolution program: starts fresh or resumes from the state file "log", then runs generations,
// and after each one replaces "log" (the previous one kept as "log.old") so that both always hold a
// complete state, whenever the process is stopped.
#pragma once

// The whole program: parses the options, then runs. Returns the exit status.
int run_driver(int argc, char **argv);
