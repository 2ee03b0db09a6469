// Entry point of the replay program, which turns a state file into a report; the program lives in
// the core library. A record out of step with its evaluation, or no memory, ends it with status 1.
#include <cstdio>
#include <exception>

#include "replay.h"

int main(int argc, char **argv)
{
    try {
        return replay_driver(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "replay: %s\n", e.what());
        return 1;
    }
}
