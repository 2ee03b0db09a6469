// Whole generations in memory: reads a map and a state file, runs generations exactly as the
// program does (no file is written), and prints per run the seconds, the work done and the hash of
// the state file the run would write. Without arguments it runs the pinned scenarios and checks
// their hashes, then measures how the cost of a generation grows with the map, and how many runs
// side by side share the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/build_info.h"
#include "base/drand48_lease.h"
#include "base/program.h"
#include "base/runfiles.h"
#include "model/development/growingaxonlist.h"
#include "model/evolutionmaster.h"
#include "run/runloader.h"
#include "scenarios.h"

namespace {

const char *const usage_text =
    "Usage: generation [--validate] [--repeat R] [--scenarios-only] [--sizes S,S,...]\n"
    "                  [--runs-up-to N] [--runs-generations G]\n"
    "       generation --map FILE --state FILE [--generations G]\n"
    "       generation --make-map SIDE FILE\n"
    "       generation --version\n"
    "\n"
    "Without --map and --state: runs every pinned scenario of bench/scenarios.txt R times (default\n"
    "3) and prints the best seconds, creature steps, growth passes, axon tips left, random draws and\n"
    "the hash of the state file it ends with, marked ok or MISMATCH against the pinned hash\n"
    "(--validate: exit status 1 on any mismatch). Then, unless --scenarios-only, one generation of the\n"
    "fresh population on maps of each side S (default 50,100,200,400,1000,2000,4096,8192; 5% walls,\n"
    "made at run time), with the part of it that grows with the map; and 1, 2, 4, ... N runs side by\n"
    "side (N defaults to the number of processors), each G generations (default 1) of the fresh\n"
    "population on the default map: generations per second in all and against one run.\n"
    "\n"
    "--map FILE --state FILE: G generations (default 3) from that state on that map, per generation.\n"
    "--make-map SIDE FILE: writes the map of side SIDE that the size table runs on.\n";

constexpr double wall_share = 0.05;

struct Figures {
    double seconds = 0;
    long long steps = 0, passes = 0, tips = 0;
    unsigned long long draws = 0;
};

void print_header(const std::string &title)
{
    std::printf("\n%s\n%-16s %9s %12s %10s %10s %12s  %s\n", title.c_str(), "", "seconds", "steps", "passes", "tips",
                "draws", "state hash");
}

void print_row(const std::string &label, const Figures &f, std::uint64_t hash, const char *verdict)
{
    std::printf("%-16s %9.3f %12lld %10lld %10lld %12llu  %016llx %s\n", label.c_str(), f.seconds, f.steps, f.passes,
                f.tips, f.draws, static_cast<unsigned long long>(hash), verdict);
}

// A run read from its files as evolve reads them: the state file's header and genomes, the map.
struct Run {
    CRun_State state;
    std::unique_ptr<CEvolution_Master> population;

    Run(const std::string &map, const std::string &state_path)
    {
        CResult<CLoaded_Run> loaded = load_run(state_path, map, false);
        if (!loaded) throw std::runtime_error(loaded.error());
        state = loaded->state;
        population = std::move(loaded->population);
    }

    // One generation exactly as the driver runs it.
    Figures generation()
    {
        const CGrowing_Axon_List::Totals before = CGrowing_Axon_List::totals();
        const auto started = std::chrono::steady_clock::now();
        CGeneration_Stats result;
        Figures f;
        f.draws = run_generation(*population, state, result);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        f.steps = result.steps;
        f.passes = static_cast<long long>(CGrowing_Axon_List::totals().passes - before.passes);
        f.tips = static_cast<long long>(CGrowing_Axon_List::totals().tips_released - before.tips_released);
        return f;
    }

    // The hash of the state file evolve would write now: the same bytes, written to memory.
    std::uint64_t hash() const
    {
        char *bytes = nullptr;
        std::size_t size = 0;
        FILE *f = open_memstream(&bytes, &size);
        if (f == nullptr) throw std::bad_alloc();
        write_state_header(f, state);
        population->print_genomes(f);
        std::fclose(f);
        const std::uint64_t h = scenarios::fnv1a(std::string_view(bytes, size));
        std::free(bytes);
        return h;
    }
};

void add(Figures &total, const Figures &f)
{
    total.seconds += f.seconds, total.steps += f.steps, total.passes += f.passes, total.tips += f.tips;
    total.draws += f.draws;
}

// G generations of any run, one row each, then the hash of the state they end with.
void measure(const std::string &map, const std::string &state, int generations)
{
    Run run(map, state);
    print_header(state + " on " + map);
    Figures total;
    for (int g = 0; g < generations; ++g) {
        const Figures f = run.generation();
        add(total, f);
        std::printf("gen %-12u %9.3f %12lld %10lld %10lld %12llu\n", run.state.generation, f.seconds, f.steps, f.passes,
                    f.tips, f.draws);
    }
    print_row("total", total, run.hash(), "");
}

// Every pinned scenario `repeat` times: the best time, and whether every repetition ended with the
// pinned hash. Returns the number of scenarios that did not.
int run_scenarios(int repeat)
{
    print_header("pinned scenarios (bench/scenarios.txt; best of " + std::to_string(repeat) + ")");
    int mismatches = 0;
    for (const scenarios::Scenario &s : scenarios::read(SOURCE_DIR "/bench/scenarios.txt")) {
        Figures best;
        std::uint64_t hash = 0;
        bool pinned = true;
        for (int k = 0; k < repeat; ++k) {
            Run run(SOURCE_DIR "/" + s.map, SOURCE_DIR "/" + s.state);
            Figures total;
            for (int g = 0; g < s.generations; ++g) add(total, run.generation());
            hash = run.hash();
            pinned = pinned && hash == s.hash;
            if (k == 0 || total.seconds < best.seconds) best = total;
        }
        mismatches += pinned ? 0 : 1;
        print_row(s.name, best, hash, pinned ? "ok" : "MISMATCH");
    }
    return mismatches;
}

// The map of the size table: `side` x `side` cells, walls strewn at random over 5% of them (a
// generator of its own, seeded by the side, so each side's map is always the same).
void make_map(int side, const std::string &path)
{
    const int fd = runfiles::create_fresh(path);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    std::mt19937 gen(static_cast<unsigned>(side));
    std::bernoulli_distribution is_wall(wall_share);
    std::fprintf(f, "%d\n%d\n", side, side);
    std::string row(static_cast<std::size_t>(side) + 1, '\n');
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) row[c] = is_wall(gen) ? 'X' : '.';
        std::fwrite(row.data(), 1, row.size(), f);
    }
    if (std::fclose(f) != 0) throw std::runtime_error(path + ": cannot write");
}

// A directory of its own for the generated maps, removed again at the end.
struct Scratch_Dir {
    std::filesystem::path path;
    Scratch_Dir()
    {
        std::string name = (std::filesystem::temp_directory_path() / "generation-bench-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error(name + ": cannot create: " + std::strerror(errno));
        path = name;
    }
    ~Scratch_Dir() { std::filesystem::remove_all(path); }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One generation of the fresh population per map side. "load" is reading the map and the state,
// "new grid" the food grid of the map's first evaluation (the whisker's index of the walls is laid
// out then, once per map), "per-map part" the food grid of every generation: made, scattered and
// released.
void run_sizes(const std::vector<int> &sides)
{
    std::printf("\none generation of the fresh population by map side (%g%% walls)\n", wall_share * 100);
    std::printf("%-8s %9s %9s %13s %11s %9s\n", "side", "load s", "new grid", "per-map part", "generation", "share");
    Scratch_Dir dir;
    for (const int side : sides) {
        const std::string path = (dir.path / ("map-" + std::to_string(side) + ".map")).string();
        make_map(side, path);
        auto started = std::chrono::steady_clock::now();
        Run run(path, SOURCE_DIR "/bench/data/fresh.log");
        const double load = seconds_since(started);

        // The food grids are made aside, the generator's state put back, so the generation that
        // follows is the program's own.
        CWorld &world = run.population->get_world();
        const std::uint64_t words = CDrand48_Lease::pack(run.state.words);
        started = std::chrono::steady_clock::now();
        world.make_food_grid();
        world.release_food_grid();
        const double first_grid = seconds_since(started);
        started = std::chrono::steady_clock::now();
        world.scatter_food();
        world.release_food_grid();
        const double per_map = seconds_since(started);
        CDrand48_Lease::set_state(words);

        const Figures f = run.generation();
        std::printf("%-8d %9.3f %9.3f %13.3f %11.3f %8.1f%%\n", side, load, first_grid, per_map, f.seconds,
                    100 * per_map / f.seconds);
        std::remove(path.c_str());
    }
}

// `count` processes side by side, each `generations` generations of the fresh population on the
// default map. Each loads its run first; the clock starts once all are ready. Returns the seconds
// from then until the last has finished; `peak_kb` gets the largest resident memory of any.
double run_side_by_side(int count, int generations, long &peak_kb)
{
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid == 0) {
            close(ready[0]), close(go[1]);
            int status = 0;
            try {
                Run run(MAPS_DIR "/field.map", SOURCE_DIR "/bench/data/fresh.log");
                char c = 0;
                if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 0) _exit(1);
                for (int g = 0; g < generations; ++g) run.generation();
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
        children.push_back(pid);
    }
    close(ready[1]), close(go[0]);
    char c;
    for (int i = 0; i < count; ++i)
        if (read(ready[0], &c, 1) != 1) throw std::runtime_error("a run side by side stopped before it began");
    const auto started = std::chrono::steady_clock::now();
    close(go[1]);
    bool failed = false;
    peak_kb = 0;
    for (const pid_t pid : children) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
    }
    const double seconds = seconds_since(started);
    close(ready[0]);
    if (failed) throw std::runtime_error("a run side by side failed");
    return seconds;
}

void run_many(int most, int generations)
{
    std::printf("\nruns side by side (%d generation%s of the fresh population each, default map)\n", generations,
                generations == 1 ? "" : "s");
    std::printf("%-6s %10s %15s %11s %15s\n", "runs", "seconds", "generations/s", "efficiency", "peak MB per run");
    std::fflush(stdout);
    std::vector<int> counts;
    for (int n = 1; n < most; n *= 2) counts.push_back(n);
    counts.push_back(most);
    double one_rate = 0;
    for (const int n : counts) {
        long peak_kb = 0;
        const double seconds = run_side_by_side(n, generations, peak_kb);
        const double rate = n * generations / seconds;
        if (n == 1) one_rate = rate;
        std::printf("%-6d %10.3f %15.3f %10.0f%% %15.1f\n", n, seconds, rate, 100 * rate / (n * one_rate),
                    peak_kb / 1024.0);
    }
}

int positive(const char *text)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return (*end == '\0' && v > 0 && v <= 1000000) ? static_cast<int>(v) : 0;
}

std::vector<int> side_list(const std::string &text)
{
    std::vector<int> sides;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const int side = positive(text.substr(start, end - start).c_str());
        if (side == 0 || side > CWorld::max_side || static_cast<long long>(side) * side > CWorld::max_cells) return {};
        sides.push_back(side);
        start = end + 1;
    }
    return sides;
}

int usage_error()
{
    std::fputs(usage_text, stderr);
    return 2;
}

int run_bench(int argc, char **argv)
{
    std::string map, state;
    int generations = 3, repeat = 3, runs_up_to = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
        runs_generations = 1;
    bool validate = false, scenarios_only = false;
    std::vector<int> sides = {50, 100, 200, 400, 1000, 2000, 4096, 8192};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts(build_info::version_line("generation").c_str());
            return 0;
        } else if (arg == "--make-map" && i + 2 < argc) {
            const std::vector<int> side = side_list(argv[i + 1]);
            if (side.size() != 1 || argc != 4) return usage_error();
            make_map(side[0], argv[i + 2]);
            return 0;
        } else if (arg == "--validate") {
            validate = true;
        } else if (arg == "--scenarios-only") {
            scenarios_only = true;
        } else if (arg == "--map" && has_value) {
            map = argv[++i];
        } else if (arg == "--state" && has_value) {
            state = argv[++i];
        } else if (arg == "--generations" && has_value && (generations = positive(argv[++i])) > 0) {
        } else if (arg == "--repeat" && has_value && (repeat = positive(argv[++i])) > 0) {
        } else if (arg == "--runs-up-to" && has_value && (runs_up_to = positive(argv[++i])) > 0) {
        } else if (arg == "--runs-generations" && has_value && (runs_generations = positive(argv[++i])) > 0) {
        } else if (arg == "--sizes" && has_value && !(sides = side_list(argv[++i])).empty()) {
        } else {
            return usage_error();
        }
    }
    if (!map.empty() || !state.empty()) {
        measure(map.empty() ? MAPS_DIR "/field.map" : map, state.empty() ? SOURCE_DIR "/bench/data/fresh.log" : state,
                generations);
        return 0;
    }

    const int mismatches = run_scenarios(repeat);
    if (mismatches > 0)
        std::fprintf(stderr, "generation: %d scenario%s did not end with the pinned hash\n", mismatches,
                     mismatches == 1 ? "" : "s");
    if (validate && mismatches > 0) return 1;
    if (!scenarios_only) {
        run_sizes(sides);
        run_many(runs_up_to, runs_generations);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    return run_program("generation", [&] { return run_bench(argc, argv); });
}
