// Entry point of the replay program, which turns a state file into a report; it lives in the core library.
#include "replay.h"

int main(int argc, char **argv) { return replay_driver(argc, argv); }
