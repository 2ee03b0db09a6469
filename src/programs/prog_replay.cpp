// Entry point of the replay program, which turns a state file into a report; the program lives in
// the core library.
#include "base/program.h"
#include "tools/replay.h"

int main(int argc, char **argv)
{
    return run_program("replay", [&] { return replay_driver(argc, argv); });
}
