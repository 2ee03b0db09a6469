#include "main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "drand48_lease.h"
#include "evolutionmaster.h"
#include "progress.h"

namespace {

const char *const log_name = "log";
const char *const old_log_name = "log.old";
const char *const tmp_name = "log.tmp";
const char *const link_name = "log.link";
const char *const open_for_writing_failed = "*** log file could not be opened for writing.\n";

const char *const usage_text =
    "Usage: evolve [--generations N] [--stats FILE] [--seed N] [--help]\n"
    "\n"
    "Evolves 100 genomes in the map \"field.map\" of the current directory. It resumes from the\n"
    "state file \"log\" when one exists and otherwise starts from random genomes. After every\n"
    "generation it writes a new \"log\" and keeps the previous one as \"log.old\"; stop it at any\n"
    "time and start it again in the same directory to resume exactly where it stood.\n"
    "\n"
    "  --generations N  stop with status 0 after the N-th generation this process runs\n"
    "                   (default: run until stopped)\n"
    "  --stats FILE     append one CSV row per generation to FILE: generation, longest, median,\n"
    "                   mean and shortest life in steps, food eaten, crashes, random draws,\n"
    "                   seconds\n"
    "  --seed N         for a fresh start only: draw the random population from generator\n"
    "                   state N (0 <= N < 2^48) instead of the default start, so that each seed\n"
    "                   gives its own replicate run; refused when \"log\" exists\n"
    "  --help           show this help\n";

struct CRun_Options {
    long long generations = -1;  // -1: run until stopped
    std::string stats_path;
    long long seed = -1;  // -1: the default start
};

enum class Parse_Outcome { run, help, bad };

// A whole number in [low, high), decimal digits only.
bool parse_number(const char *text, long long low, long long high, long long &out)
{
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && *end == '\0' && out >= low && out < high;
}

Parse_Outcome parse_options(int argc, char **argv, CRun_Options &options)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string value;
        const auto eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        const bool takes_value = name == "--generations" || name == "--stats" || name == "--seed";
        if (arg == "--help" || arg == "-h") return Parse_Outcome::help;
        if (!takes_value) {
            std::fprintf(stderr, "evolve: unknown option '%s'\n", argv[i]);
            return Parse_Outcome::bad;
        }
        if (eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            std::fprintf(stderr, "evolve: option '%s' needs a value\n", argv[i]);
            return Parse_Outcome::bad;
        }
        if (name == "--generations" && !parse_number(value.c_str(), 1, LLONG_MAX, options.generations)) {
            std::fprintf(stderr, "evolve: --generations needs a whole number of at least 1, not '%s'\n", value.c_str());
            return Parse_Outcome::bad;
        }
        if (name == "--seed" && !parse_number(value.c_str(), 0, 1LL << 48, options.seed)) {
            std::fprintf(stderr, "evolve: --seed needs a whole number from 0 to 2^48 - 1, not '%s'\n", value.c_str());
            return Parse_Outcome::bad;
        }
        if (name == "--stats") {
            if (value.empty()) {
                std::fprintf(stderr, "evolve: --stats needs a file name\n");
                return Parse_Outcome::bad;
            }
            options.stats_path = value;
        }
    }
    return Parse_Outcome::run;
}

std::string error_text(const char *what, int err) { return std::string("*** ") + what + ": " + std::strerror(err) + "\n"; }

// Opens "log" for reading. Only a missing file means a fresh start; any other failure is an error,
// since starting afresh would rotate the unreadable run away.
FILE *open_log_for_reading(std::string &error)
{
    FILE *f = std::fopen(log_name, "r");
    if (!f) {
        if (errno != ENOENT) error = error_text("log file could not be opened for reading", errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "*** log file could not be opened for reading: not a regular file\n";
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// Copies "log" to `to`, flushed to disk; for file systems without hard links.
bool copy_log(const char *to)
{
    FILE *in = std::fopen(log_name, "rb");
    if (!in) return false;
    FILE *out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char buf[1 << 16];
    for (std::size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;) ok = std::fwrite(buf, 1, n, out) == n;
    ok = ok && !std::ferror(in) && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

// Moves the current "log", if any, to "log.old" by linking it under a temporary name and renaming
// that over "log.old": "log.old" is always either the old or the new complete file.
std::string rotate_log()
{
    unlink(link_name);
    if (link(log_name, link_name) != 0) {
        if (errno == ENOENT) return "";  // first generation of a fresh run: nothing to keep
        if (!copy_log(link_name)) return error_text("log file could not be copied to log.old", errno);
    }
    if (rename(link_name, old_log_name) != 0) return error_text("log.old could not be replaced", errno);
    return "";
}

void sync_directory()
{
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// Drops the rows of generations past `generation`: they were written for a state that never
// replaced "log", and the generation runs again. Returns false on an I/O error.
bool drop_rows_past(const std::string &path, std::uint32_t generation)
{
    FILE *in = std::fopen(path.c_str(), "r");
    if (!in) return errno == ENOENT;
    std::string kept, line;
    int dropped = 0;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        line += static_cast<char>(c);
        if (c != '\n') continue;
        const bool row = line[0] >= '0' && line[0] <= '9';
        if (row && std::strtoull(line.c_str(), nullptr, 10) > generation) ++dropped; else kept += line;
        line.clear();
    }
    std::fclose(in);
    if (dropped == 0) return true;

    const std::string tmp = path + ".tmp";
    FILE *out = std::fopen(tmp.c_str(), "w");
    if (!out) return false;
    const bool ok = std::fwrite(kept.data(), 1, kept.size(), out) == kept.size() && std::fflush(out) == 0 &&
                    fsync(fileno(out)) == 0;
    if (std::fclose(out) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    std::fprintf(stderr, "evolve: %s: dropped %d row(s) past generation %lu, whose state was never saved\n",
                 path.c_str(), dropped, static_cast<unsigned long>(generation));
    return true;
}

// Opens the statistics file for appending and writes the column names into a new one.
FILE *open_stats(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "a");
    if (!f) return nullptr;
    if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == 0)
        std::fputs("generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds\n", f);
    return f;
}

bool append_stats(FILE *f, std::uint32_t generation, const CEvaluation_Stats &s, std::uint64_t draws, double seconds)
{
    const int n = CEvaluation_Stats::creatures;
    const int *life = s.lifespan;
    long long total = 0;
    for (int i = 0; i < n; ++i) total += life[i];
    std::fprintf(f, "%lu,%d,%g,%g,%d,%lld,%lld,%llu,%.3f\n", static_cast<unsigned long>(generation),
                 *std::max_element(life, life + n), median_of(life, n), static_cast<double>(total) / n,
                 *std::min_element(life, life + n), s.food_eaten, s.crashes, static_cast<unsigned long long>(draws),
                 seconds);
    return std::fflush(f) == 0 && !std::ferror(f);
}

// A fresh population drawn from generator state `seed`; the first generation continues the same
// sequence, so the state words become the state after the population's draws.
std::unique_ptr<CEvolution_Master> seeded_population(long long seed, CRun_State &state)
{
    CDrand48_Lease::set_state(static_cast<std::uint64_t>(seed));
    auto population = std::make_unique<CEvolution_Master>();
    CDrand48_Lease::unpack(CDrand48_Lease::state(), state.words);
    return population;
}

// Reads "log" when it exists; otherwise draws a random population. Returns null after reporting an
// error; `status` is then the exit status.
std::unique_ptr<CEvolution_Master> start_population(const CRun_Options &options, CRun_State &state, int &status)
{
    status = 1;
    std::string error;
    FILE *log = open_log_for_reading(error);
    if (!error.empty()) {
        std::fputs(error.c_str(), stderr);
        return nullptr;
    }
    if (log && options.seed >= 0) {
        std::fclose(log);
        std::fputs("evolve: --seed starts a fresh run, but \"log\" exists here; resume without --seed or use an empty "
                   "directory\n", stderr);
        status = 2;
        return nullptr;
    }
    if (!log) {
        std::fputs("*** log file could not be opened for reading.\n", stderr);
        return options.seed >= 0 ? seeded_population(options.seed, state) : std::make_unique<CEvolution_Master>();
    }
    read_state_header(log, state);
    auto population = std::make_unique<CEvolution_Master>(log);
    std::fclose(log);
    return population;
}

int run(const CRun_Options &options)
{
    // A full disk or a file size limit must give a failed write we can report, not a killed process.
    std::signal(SIGXFSZ, SIG_IGN);

    CRun_State state;
    int status = 0;
    const std::unique_ptr<CEvolution_Master> population = start_population(options, state, status);
    if (!population) return status;
    if (!population->get_world().load_error().empty()) {
        std::fprintf(stderr, "evolve: %s\n", population->get_world().load_error().c_str());
        return 1;
    }
    CProgress_Lines progress(stdout);
    population->get_world().add_observer(&progress);
    std::unique_ptr<FILE, int (*)(FILE *)> stats(nullptr, std::fclose);
    if (!options.stats_path.empty() &&
        !(drop_rows_past(options.stats_path, state.generation) && (stats.reset(open_stats(options.stats_path)), stats))) {
        std::fprintf(stderr, "evolve: %s: %s\n", options.stats_path.c_str(), std::strerror(errno));
        return 1;
    }

    for (long long done = 0; options.generations < 0 || done < options.generations; ++done) {
        const auto started = std::chrono::steady_clock::now();
        CEvaluation_Stats result;
        const std::uint64_t draws = run_generation(*population, state, result);

        // The statistics row goes in after the new state is on disk and before it replaces "log":
        // a row is then never missing, and one whose state did not land is dropped at the next start.
        std::string error = write_new_state(state, *population);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (error.empty() && stats &&
            !append_stats(stats.get(), state.generation, result, draws, seconds)) {
            error = "evolve: " + options.stats_path + ": " + std::strerror(errno) + "\n";
            unlink(tmp_name);
        }
        if (error.empty()) error = install_new_state();
        if (!error.empty()) {
            std::fputs(error.c_str(), stderr);
            return 1;
        }
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

double median_of(const int *values, int n)
{
    int sorted[CEvaluation_Stats::creatures];
    std::copy(values, values + n, sorted);
    std::sort(sorted, sorted + n);
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

std::uint64_t run_generation(CEvolution_Master &population, CRun_State &state, CEvaluation_Stats &measured)
{
    const std::uint64_t seeded = CDrand48_Lease::pack(state.words);
    CDrand48_Lease::set_state(seeded);
    ++state.generation;
    measured = population.make_turn();
    const std::uint64_t after = CDrand48_Lease::state();
    CDrand48_Lease::unpack(after, state.words);
    return CDrand48_Lease::distance(seeded, after);
}

void read_state_header(FILE *f, CRun_State &state)
{
    unsigned long generation = state.generation;
    short words[3] = {static_cast<short>(state.words[0]), static_cast<short>(state.words[1]),
                      static_cast<short>(state.words[2])};
    // The result of the scan is not examined: what did not scan keeps its value.
    (void)!std::fscanf(f, "%lu\n%hi\n%hi\n%hi\n", &generation, &words[0], &words[1], &words[2]);
    state.generation = static_cast<std::uint32_t>(generation);
    for (int i = 0; i < 3; ++i) state.words[i] = static_cast<unsigned short>(words[i]);
}

void write_state_header(FILE *f, const CRun_State &state)
{
    std::fprintf(f, "%lu\n%hi\n%hi\n%hi\n", static_cast<unsigned long>(state.generation),
                 static_cast<short>(state.words[0]), static_cast<short>(state.words[1]),
                 static_cast<short>(state.words[2]));
}

std::string write_new_state(const CRun_State &state, CEvolution_Master &population)
{
    FILE *f = std::fopen(tmp_name, "w");
    if (!f) return open_for_writing_failed;
    write_state_header(f, state);
    population.print_genomes(f);
    if (std::fflush(f) != 0 || std::ferror(f) || fsync(fileno(f)) != 0) {
        const int err = errno;
        std::fclose(f);
        unlink(tmp_name);
        return error_text("log file could not be written", err);
    }
    if (std::fclose(f) != 0) {
        const int err = errno;
        unlink(tmp_name);
        return error_text("log file could not be written", err);
    }
    return "";
}

std::string install_new_state()
{
    // Keep the previous state as "log.old", then put the new one in place.
    std::string error = rotate_log();
    if (error.empty() && rename(tmp_name, log_name) != 0) error = error_text("log file could not be replaced", errno);
    if (!error.empty()) {
        unlink(tmp_name);
        return error;
    }
    sync_directory();
    return "";
}

int run_driver(int argc, char **argv)
{
    CRun_Options options;
    switch (parse_options(argc, argv, options)) {
    case Parse_Outcome::help:
        std::fputs(usage_text, stdout);
        return 0;
    case Parse_Outcome::bad:
        std::fputs(usage_text, stderr);
        return 2;
    case Parse_Outcome::run:
        break;
    }
    return run(options);
}
