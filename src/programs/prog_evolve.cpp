// Entry point of the evolution program; the driver lives in the core library.
#include "base/program.h"
#include "evolve.h"

int main(int argc, char **argv)
{
    return run_program("evolve", [&] { return run_driver(argc, argv); });
}
