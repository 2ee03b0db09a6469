// Whole generations in memory: reads a map and a state file, runs generations exactly as the
// program does (no file is written), and prints per generation the seconds and the work done.
// Without arguments it measures the two bundled populations on the default map and then how the cost
// of a generation grows with the map.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "evolutionmaster.h"
#include "growingaxonlist.h"
#include "main.h"
#include "runloader.h"

namespace {

const char *const usage_text =
    "Usage: generation [--map FILE] [--state FILE] [--generations G]\n"
    "\n"
    "Runs G generations (default 3) in memory from the state file on the map and prints, per\n"
    "generation: seconds, creature steps simulated, growth passes, axon tips left, random draws,\n"
    "then the totals. With neither --map nor --state it runs the bundled fresh and evolved\n"
    "populations on the default map, then the fresh one on maps of 50, 100, 200 and 400 cells a side.\n";

struct Figures {
    double seconds = 0;
    long long steps = 0, passes = 0, tips = 0;
    unsigned long long draws = 0;

    void add(const Figures &f)
    {
        seconds += f.seconds, steps += f.steps, passes += f.passes, tips += f.tips, draws += f.draws;
    }
};

void print_row(const char *label, const Figures &f)
{
    std::printf("%-12s %9.3f %12lld %10lld %10lld %12llu\n", label, f.seconds, f.steps, f.passes, f.tips, f.draws);
}

// Runs `generations` generations from the state file on the map; returns false when a file is bad.
bool run(const std::string &map, const std::string &state_path, int generations, bool print_each, Figures &total)
{
    CResult<CLoaded_Run> run = load_run(state_path, map, false);
    if (!run) {
        std::fprintf(stderr, "generation: %s\n", run.error().c_str());
        return false;
    }
    CEvolution_Master &population = *run->population;
    CRun_State &state = run->state;

    for (int g = 0; g < generations; ++g) {
        // One generation exactly as the driver runs it.
        const CGrowing_Axon_List::Totals before = CGrowing_Axon_List::totals();
        const auto started = std::chrono::steady_clock::now();
        CEvaluation_Stats result;
        Figures f;
        f.draws = run_generation(population, state, result);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        f.steps = result.steps;
        f.passes = static_cast<long long>(CGrowing_Axon_List::totals().passes - before.passes);
        f.tips = static_cast<long long>(CGrowing_Axon_List::totals().tips_released - before.tips_released);
        total.add(f);
        if (print_each) print_row(("gen " + std::to_string(state.generation)).c_str(), f);
    }
    return true;
}

void print_header(const std::string &title)
{
    std::printf("\n%s\n%-12s %9s %12s %10s %10s %12s\n", title.c_str(), "", "seconds", "steps", "passes", "tips",
                "draws");
}

bool measure(const std::string &map, const std::string &state, int generations)
{
    print_header(state + " on " + map);
    Figures total;
    if (!run(map, state, generations, true, total)) return false;
    print_row("total", total);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string map, state;
    int generations = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--map" && has_value) {
            map = argv[++i];
        } else if (arg == "--state" && has_value) {
            state = argv[++i];
        } else if (arg == "--generations" && has_value && (generations = std::atoi(argv[++i])) > 0) {
        } else {
            std::fputs(usage_text, stderr);
            return 2;
        }
    }
    if (!map.empty() || !state.empty()) {
        return measure(map.empty() ? MAPS_DIR "/field.map" : map, state.empty() ? BENCH_DATA "/fresh.log" : state,
                       generations)
                   ? 0
                   : 1;
    }

    // The bundled populations on the default map.
    const std::string fresh = BENCH_DATA "/fresh.log", evolved = BENCH_DATA "/evolved.log";
    if (!measure(MAPS_DIR "/field.map", fresh, generations) || !measure(MAPS_DIR "/field.map", evolved, generations))
        return 1;

    // The fresh population, one generation per map size.
    print_header("one generation of the fresh population by map size");
    const std::vector<std::pair<std::string, std::string>> maps = {
        {"50 x 50", BENCH_DATA "/map-50.map"},
        {"100 x 100", MAPS_DIR "/field.map"},
        {"200 x 200", BENCH_DATA "/map-200.map"},
        {"400 x 400", BENCH_DATA "/map-400.map"},
    };
    for (const auto &[label, path] : maps) {
        Figures f;
        if (!run(path, fresh, 1, false, f)) return 1;
        print_row(label.c_str(), f);
    }
    return 0;
}
