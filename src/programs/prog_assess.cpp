// Entry point of the assess program, which tries evolved genomes on a map without breeding; the
// program lives in the core library.
#include "base/program.h"
#include "tools/assess.h"

int main(int argc, char **argv)
{
    return run_program("assess", [&] { return assess_driver(argc, argv); });
}
