// The micro-benchmarks' entry point: Google Benchmark's own, after --version (one line: the
// version and the build the figures come from).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "base/build_info.h"

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(build_info::version_line("micro_bench").c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
