#include "evolve.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <variant>

#include <CLI/CLI.hpp>

#include "base/drand48_lease.h"
#include "base/program.h"
#include "base/runfiles.h"
#include "model/evolutionmaster.h"
#include "model/settings.h"
#include "run/checkpoints.h"
#include "run/diversity.h"
#include "run/progress.h"
#include "run/rowfiles.h"
#include "run/runloader.h"
#include "run/statefile.h"
#include "run/statistics.h"
#include "run/watch.h"

namespace {

const char *const map_name = "field.map";

const char *const usage_text =
    "Usage: evolve [--generations N] [--stats FILE] [--seed N] [--progress] [--quiet]\n"
    "              [--champions FILE] [--lineage FILE] [--keep-every N] [--accept-damaged-log]\n"
    "              [--set NAME=VALUE]... [--settings FILE] [--change] [--help]\n"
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
    "                   seconds, distinct genomes, mean pairwise Hamming distance in bits\n"
    "  --seed N         for a fresh start only: draw the random population from generator\n"
    "                   state N (0 <= N < 2^48) instead of the default start, so that each seed\n"
    "                   gives its own replicate run; refused when \"log\" exists\n"
    "  --progress       a status line per generation on standard error (life, food, crashes,\n"
    "                   distinct genomes, seconds, time left) even when it is not a terminal;\n"
    "                   on a terminal the line is there without this option\n"
    "  --quiet          no per-creature progress lines on standard output\n"
    "  --champions FILE append one CSV row per generation to FILE: generation, lifespan, food\n"
    "                   eaten, crashes and genome of the longest-lived creature\n"
    "  --lineage FILE   append one CSV row per child to FILE: id, ancestor_list (the ids of its\n"
    "                   two parents), origin_time, crossover length, bits mutated\n"
    "                   (see docs/lineage.md)\n"
    "  --keep-every N   keep the state of every N-th generation as checkpoints/log.<generation>\n"
    "  --accept-damaged-log\n"
    "                   resume from a \"log\" that is not exactly as the program writes it\n"
    "                   (a damaged or hand-made state), reading it as it is; without it such\n"
    "                   a \"log\" is refused\n"
    "  --set NAME=VALUE set one of the settings below (repeatable; a later one wins)\n"
    "  --settings FILE  the settings of a TOML file of NAME = VALUE lines (--set overrides it)\n"
    "  --change         on a resume, go on with settings (or a field.map) that differ from the\n"
    "                   run's record \"run.toml\"; each change is added to its history, from the\n"
    "                   next generation on. Without it such a resume is refused\n"
    "  --help           show this help\n"
    "\n"
    "A fresh start writes the record \"run.toml\": the settings, any --seed, the program's version,\n"
    "a hash of field.map and the date. A resume takes its settings from there (a directory\n"
    "without one runs with the defaults and gets one). The settings, with their defaults:\n";

// The help: the options, then every setting with its default and meaning.
std::string usage()
{
    std::string text = usage_text;
    for (const settings::CSetting_Info &s : settings::table()) {
        std::string line = std::string("  ") + s.name + " = " + s.default_text;
        line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
        // The meaning, wrapped below 96 columns.
        std::string meaning = s.meaning;
        while (line.size() + meaning.size() > 96) {
            std::size_t cut = meaning.rfind(' ', 96 - line.size());
            text += line + meaning.substr(0, cut) + "\n";
            meaning = meaning.substr(cut + 1);
            line.assign(28, ' ');
        }
        text += line + meaning + "\n";
    }
    return text;
}

struct CRun_Options {
    long long generations = -1;  // -1: run until stopped
    std::string stats_path;
    long long seed = -1;  // -1: the default start
    bool progress = false;
    bool quiet = false;
    std::string champions_path;
    std::string lineage_path;
    long long keep_every = 0;  // 0: keep no checkpoints
    bool accept_damaged_log = false;
    std::vector<settings::CGiven> given;  // from --settings, then --set, in order
    bool change = false;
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

// What CLI11 refuses, in this program's words: an option without its value, a flag given one.
void report_parse_error(const CLI::ParseError &e)
{
    const std::string what = e.what();
    std::string name = what.substr(0, what.find_first_of(": "));
    if (name.rfind("--", 0) != 0) name = "--" + name;
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) == nullptr)
        std::fprintf(stderr, "evolve: %s\n", what.c_str());
    else if (what.find("flag override") != std::string::npos)
        std::fprintf(stderr, "evolve: option '%s' takes no value\n", name.c_str());
    else
        std::fprintf(stderr, "evolve: option '%s' needs a value\n", name.c_str());
}

// The whole numbers and the settings given as text, checked with the messages of each option.
bool check_values(const CLI::App &app, const std::string (&numbers)[3], const std::string &settings_path,
                  const std::vector<std::string> &sets, CRun_Options &options)
{
    if (app.count("--generations") && !parse_number(numbers[0].c_str(), 1, LLONG_MAX, options.generations)) {
        std::fprintf(stderr, "evolve: --generations needs a whole number of at least 1, not '%s'\n", numbers[0].c_str());
        return false;
    }
    if (app.count("--seed") && !parse_number(numbers[1].c_str(), 0, 1LL << 48, options.seed)) {
        std::fprintf(stderr, "evolve: --seed needs a whole number from 0 to 2^48 - 1, not '%s'\n", numbers[1].c_str());
        return false;
    }
    if (app.count("--keep-every") && !parse_number(numbers[2].c_str(), 1, UINT32_MAX, options.keep_every)) {
        std::fprintf(stderr, "evolve: --keep-every needs a whole number of at least 1, not '%s'\n", numbers[2].c_str());
        return false;
    }
    for (const auto &[name, path] : {std::pair{"--stats", &options.stats_path}, std::pair{"--champions", &options.champions_path},
                                     std::pair{"--lineage", &options.lineage_path}}) {
        if (app.count(name) && path->empty()) {
            std::fprintf(stderr, "evolve: %s needs a file name\n", name);
            return false;
        }
    }
    std::string error;
    if (app.count("--settings")) error = settings::read_settings_file(settings_path, options.given);
    for (const std::string &set : sets)
        if (error.empty()) error = settings::parse_set_option(set, options.given);
    if (!error.empty()) std::fprintf(stderr, "evolve: %s\n", error.c_str());
    return error.empty();
}

Parse_Outcome parse_options(int argc, char **argv, CRun_Options &options)
{
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    bool help = false;
    std::string numbers[3], settings_path;
    std::vector<std::string> sets;
    const auto last = CLI::MultiOptionPolicy::TakeLast;
    app.add_flag("--help,-h", help);
    for (auto [name, flag] : {std::pair{"--progress", &options.progress}, std::pair{"--quiet", &options.quiet},
                              std::pair{"--accept-damaged-log", &options.accept_damaged_log},
                              std::pair{"--change", &options.change}})
        app.add_flag(name, *flag)->disable_flag_override();
    app.add_option("--generations", numbers[0])->multi_option_policy(last);
    app.add_option("--seed", numbers[1])->multi_option_policy(last);
    app.add_option("--keep-every", numbers[2])->multi_option_policy(last);
    app.add_option("--stats", options.stats_path)->multi_option_policy(last);
    app.add_option("--champions", options.champions_path)->multi_option_policy(last);
    app.add_option("--lineage", options.lineage_path)->multi_option_policy(last);
    app.add_option("--settings", settings_path)->multi_option_policy(last);
    app.add_option("--set", sets)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (help) return Parse_Outcome::help;
        report_parse_error(e);
        return Parse_Outcome::bad;
    }
    if (help) return Parse_Outcome::help;
    if (!app.remaining().empty()) {
        std::fprintf(stderr, "evolve: unknown option '%s'\n", app.remaining().front().c_str());
        return Parse_Outcome::bad;
    }
    return check_values(app, numbers, settings_path, sets, options) ? Parse_Outcome::run : Parse_Outcome::bad;
}

// Reads "log" when it exists; otherwise draws a random population. What the start says on standard
// error once it goes ahead (the fresh start's line, a damaged log's warning) is added to `notes`.
// Fails with the message to report and the exit status.
struct CStart_Failure {
    std::string message;
    int status = 1;
};
std::variant<CLoaded_Run, CStart_Failure> start_run(const CRun_Options &options, std::string &notes)
{
    const CState_Read log = read_state_file(log_name, false, options.accept_damaged_log);
    if (!log.cannot_read.empty())
        return CStart_Failure{"*** log file could not be opened for reading: " + log.cannot_read + "\n"};
    if (!log.missing && options.seed >= 0) {
        return CStart_Failure{"evolve: --seed starts a fresh run, but \"log\" exists here; resume without --seed or "
                              "use an empty directory\n",
                              2};
    }
    if (log.missing) {
        notes += "*** log file could not be opened for reading.\n";
        CResult<CLoaded_Run> fresh = fresh_run(map_name, options.seed);
        if (!fresh) return CStart_Failure{"evolve: " + fresh.error() + "\n"};
        return std::move(*fresh);
    }

    // A damaged state is read only when the user accepts it.
    if (!log.defect.empty() && !options.accept_damaged_log)
        return CStart_Failure{"*** " + damaged_state_message(log_name, log.defect, old_log_name) + "\n"};
    if (!log.defect.empty()) notes += "evolve: warning: log is damaged (" + log.defect + "); reading it as it is\n";
    CResult<CLoaded_Run> resumed = load_state_text(log.text, map_name);
    if (!resumed) return CStart_Failure{"evolve: " + resumed.error() + "\n"};
    return std::move(*resumed);
}

// The refusal of a resume whose settings or map differ from the record (`recorded`, the settings it
// gives generation `from`), one line for each.
void report_differences(const settings::CRun_Record &record, const CSettings &recorded, const CSettings &wanted,
                        const std::vector<std::string> &changed, const CRun_Options &options, const std::string &map_hash,
                        std::uint32_t from)
{
    for (const std::string &name : changed) {
        std::string source = "--set";
        for (const settings::CGiven &g : options.given)
            if (g.name == name) source = g.source;
        std::fprintf(stderr, "evolve: %s records %s = %s, but %s gives %s; add --change to go on with it from generation %lu\n",
                     settings::record_name, name.c_str(), settings::value_text(recorded, name).c_str(), source.c_str(),
                     settings::value_text(wanted, name).c_str(), static_cast<unsigned long>(from));
    }
    if (!map_hash.empty())
        std::fprintf(stderr, "evolve: field.map is not the map %s records (hash %s, now %s); add --change to go on with "
                     "it from generation %lu\n", settings::record_name, record.map_hash.c_str(), map_hash.c_str(),
                     static_cast<unsigned long>(from));
}

// How a start goes on with its record: the settings and the record, whether the record must be
// written, and what to say of it once the start goes ahead.
struct CSettled {
    settings::CRun_Record record;
    bool write = false;
    std::string notes;
};

// A resume with a record: it goes on with the settings that the record gives the next generation,
// `from` (for a run resumed from before its latest changes, a kept checkpoint put back as "log",
// not the latest ones: the run then takes each change again at its generation). A given value or a
// map that differs is refused unless --change adds it to the history, which can only follow the
// recorded changes. Returns 0 or the exit status, the refusal printed.
int settle_resume(const CRun_Options &options, std::uint32_t from, const std::string &map_hash, CSettled &settled)
{
    settings::CRun_Record &record = settled.record;
    const std::vector<settings::CChange> ahead = settings::changes_after(record, from);
    const CSettings recorded = settings::settings_at(record, from);
    for (const settings::CChange &change : ahead) {
        if (change.setting != "field.map") continue;
        std::fprintf(stderr, "evolve: log holds generation %lu, but %s records a change of field.map from generation %lu "
                     "on: the run cannot go through it again with one map file; resume from a state of generation %lu "
                     "or later\n", static_cast<unsigned long>(from - 1), settings::record_name,
                     static_cast<unsigned long>(change.generation), static_cast<unsigned long>(change.generation - 1));
        return 2;
    }
    CSettings wanted = recorded;
    if (const std::string error = settings::apply_given(wanted, options.given); !error.empty()) {
        std::fprintf(stderr, "evolve: %s\n", error.c_str());
        return 2;
    }
    const std::vector<std::string> changed = settings::differences(recorded, wanted);
    const bool map_changed = record.map_hash != map_hash;
    if ((!changed.empty() || map_changed) && !options.change) {
        report_differences(record, recorded, wanted, changed, options, map_changed ? map_hash : "", from);
        return 2;
    }
    if (!ahead.empty()) {
        if (!changed.empty() || map_changed) {
            std::fprintf(stderr, "evolve: log holds generation %lu, before the changes %s records from generation %lu on: "
                         "a change can only follow them; resume without it, or from a later state\n",
                         static_cast<unsigned long>(from - 1), settings::record_name,
                         static_cast<unsigned long>(ahead.front().generation));
            return 2;
        }
        settled.notes = "evolve: log holds generation " + std::to_string(from - 1) + ", before the changes " +
                        settings::record_name + " records from generation " + std::to_string(ahead.front().generation) +
                        " on: the run resumes at generation " + std::to_string(from) +
                        " with the settings recorded for it and takes each change at its generation\n";
        return 0;
    }
    const std::string now = settings::now_utc();
    for (const std::string &name : changed)
        record.history.push_back({from, name, settings::value_text(recorded, name), settings::value_text(wanted, name), now});
    if (map_changed) record.history.push_back({from, "field.map", record.map_hash, map_hash, now});
    settled.write = !changed.empty() || map_changed;
    record.settings = wanted;
    record.map_hash = map_hash;
    return 0;
}

// Settles the settings of this start and what becomes of the record "run.toml": a fresh start
// begins the record (from the settings a prepared record holds, then what was given); a resume runs
// with the record's settings (see settle_resume). A directory without a record resumes with the
// defaults and gets one; a resume finds a damaged record refused. Every setting the run will use is
// checked against the map. Nothing is written or printed but a refusal. Returns 0 or the exit status.
int settle_settings(const CRun_Options &options, bool resumed, std::uint32_t generation, const CWorld &world,
                    CSettled &settled)
{
    settings::CRun_Record &record = settled.record;
    bool missing = false;
    if (const std::string error = settings::read_record(settings::record_name, record, missing); !error.empty()) {
        if (!missing) {
            std::fprintf(stderr, "evolve: %s\n", error.c_str());
            return 1;
        }
        record = {};
    }
    if (resumed && !missing && !record.lacking.empty()) {
        std::fprintf(stderr, "evolve: %s\n", settings::damaged_record_message(settings::record_name, record).c_str());
        return 1;
    }
    CResult<std::string> map_hash = settings::file_hash(map_name);
    if (!map_hash) {
        std::fprintf(stderr, "evolve: %s\n", map_hash.error().c_str());
        return 1;
    }

    if (missing || !resumed) {
        // The record begins now: a fresh start's with the settings wanted (from a record laid out
        // before it, then what was given), an older run's with the defaults it has run with so far.
        CSettings wanted = record.settings;
        if (const std::string error = settings::apply_given(wanted, options.given); !error.empty()) {
            std::fprintf(stderr, "evolve: %s\n", error.c_str());
            return 2;
        }
        record = {};
        record.settings = resumed ? CSettings{} : wanted;
        record.seed = options.seed;
        record.version = settings::program_version();
        record.map_hash = *map_hash;
        record.started = settings::now_utc();
        record.first_generation = generation;
    }
    if (resumed) {
        if (const int status = settle_resume(options, generation + 1, *map_hash, settled); status != 0) return status;
    }
    settled.write = settled.write || missing || !resumed;

    // The settings of the next generation, and those of each change still ahead.
    std::vector<std::uint32_t> generations{generation + 1};
    for (const settings::CChange &change : settings::changes_after(record, generation + 1)) generations.push_back(change.generation);
    for (const std::uint32_t g : generations)
        if (const std::string error = settings::check_for_map(settings::settings_at(record, g), world.free_cells());
            !error.empty()) {
            std::fprintf(stderr, "evolve: %s\n", error.c_str());
            return 2;
        }
    return 0;
}

// The start up to the first generation: the run loaded and its settings settled, the notes not yet
// printed and the record not yet written. Fails with the exit status, the refusal printed.
struct CStart {
    bool resumed = false;  // from a "log"
    CLoaded_Run run;
    CSettled settled;
    std::string notes;
};
std::variant<CStart, int> prepare_start(const CRun_Options &options)
{
    CStart start;
    start.resumed = access(log_name, F_OK) == 0;
    std::variant<CLoaded_Run, CStart_Failure> loaded = start_run(options, start.notes);
    if (const CStart_Failure *failed = std::get_if<CStart_Failure>(&loaded)) {
        std::fputs(failed->message.c_str(), stderr);
        return failed->status;
    }
    start.run = std::move(std::get<CLoaded_Run>(loaded));
    if (const int status = settle_settings(options, start.resumed, start.run.state.generation,
                                           start.run.population->get_world(), start.settled);
        status != 0)
        return status;
    start.notes += start.settled.notes;
    return start;
}

int run(const CRun_Options &options)
{
    // A full disk or a file size limit must give a failed write we can report, not a killed process.
    std::signal(SIGXFSZ, SIG_IGN);

    // The outputs must be regular files other than the run's own; then one process per directory.
    const std::pair<const char *, const std::string &> outputs[] = {
        {"--stats", options.stats_path}, {"--champions", options.champions_path}, {"--lineage", options.lineage_path}};
    for (const auto &[option, path] : outputs) {
        const std::string refused = path.empty() ? "" : runfiles::check_output_path(option, path, ".");
        if (refused.empty()) continue;
        std::fprintf(stderr, "evolve: %s\n", refused.c_str());
        return 2;
    }
    // Each its own file: rows of two kinds under one header would make neither file readable.
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            if (outputs[a].second.empty() || !runfiles::same_file_named(outputs[a].second, outputs[b].second)) continue;
            std::fprintf(stderr, "evolve: %s %s: the same file as %s %s; give each option a file of its own\n",
                         outputs[b].first, outputs[b].second.c_str(), outputs[a].first, outputs[a].second.c_str());
            return 2;
        }
    }

    // Whatever can refuse the start is found before the lock is taken or a line printed, so that a
    // refused start leaves the directory as it was. Under the lock the start is made again, from the
    // generator as it stood and the files as they are then (another process may have gone on in
    // between, and is refused again there if it changed them so).
    const std::uint64_t generator = CDrand48_Lease::state();
    if (const std::variant<CStart, int> trial = prepare_start(options); std::holds_alternative<int>(trial))
        return std::get<int>(trial);
    runfiles::CRun_Lock lock;
    if (const std::string busy = lock.acquire("."); !busy.empty()) {
        std::fprintf(stderr, "evolve: %s\n", busy.c_str());
        return 1;
    }
    CDrand48_Lease::set_state(generator);
    std::variant<CStart, int> prepared = prepare_start(options);
    if (const int *status = std::get_if<int>(&prepared)) return *status;
    CStart &start = std::get<CStart>(prepared);
    std::fputs(start.notes.c_str(), stderr);
    const bool resumed = start.resumed;
    CRun_State &state = start.run.state;
    const std::unique_ptr<CEvolution_Master> &population = start.run.population;
    const settings::CRun_Record &record = start.settled.record;
    if (start.settled.write) {
        if (const std::string error = runfiles::write_file_atomically(settings::record_name, settings::record_text(record));
            !error.empty()) {
            std::fprintf(stderr, "evolve: %s\n", error.c_str());
            return 1;
        }
    }
    rowfiles::CRow_Files files;
    std::string error =
        files.open({options.stats_path, options.champions_path, options.lineage_path}, state.generation).error();
    // A kill between a new "log" and its checkpoint leaves the checkpoint to make now.
    if (error.empty() && options.keep_every > 0) error = checkpoints::prepare();
    if (error.empty() && resumed && options.keep_every > 0 && state.generation % options.keep_every == 0)
        error = checkpoints::keep(state.generation);
    if (!error.empty()) {
        std::fputs(error.c_str(), stderr);
        return 1;
    }
    CProgress_Lines progress(stdout);
    if (!options.quiet) population->get_world().add_observer(&progress);
    const bool status_lines = options.progress || isatty(STDERR_FILENO);
    watch::set_stop_line(resumed, state.generation);
    watch::install_stop_handlers();

    double total_seconds = 0;
    for (long long done = 0; options.generations < 0 || done < options.generations; ++done) {
        const auto started = std::chrono::steady_clock::now();
        // The settings the record gives this generation: a run resumed from before the record's
        // latest changes takes each of them again at its generation.
        if (const CSettings now = settings::settings_at(record, state.generation + 1); !(now == population->settings()))
            population->set_settings(now);
        const CPopulation_Bits evaluated(*population);
        CEvaluation_Stats result;
        const std::uint64_t draws = run_generation(*population, state, result);
        const CDiversity diversity = diversity_of(evaluated);

        // A lock file removed under the run (taken for a stale one) lets another process take the
        // directory: stop before anything of this generation is written, the state files complete.
        if (const std::string lost = lock.lost(); !lost.empty()) {
            std::fprintf(stderr, "evolve: %s; stopped so that no two processes work in this directory at once\n",
                         lost.c_str());
            std::fputs(watch::stop_line(resumed || done > 0, state.generation - 1).c_str(), stderr);
            return 1;
        }

        // The rows go in after the new state is on disk and before it replaces "log": a row is then
        // never missing, and one whose state did not land is dropped at the next start.
        error = write_new_state(state, *population).error();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (error.empty()) {
            const statistics::CFigures figures{state.generation, result, draws, seconds, diversity};
            error = files.append({figures, evaluated, *population}).error();
            if (!error.empty()) discard_new_state();
        }
        if (error.empty()) {
            const watch::CHeld_Stops held;
            error = install_new_state(state.generation).error();
            if (error.empty()) watch::set_stop_line(true, state.generation);
        }
        if (error.empty() && options.keep_every > 0 && state.generation % options.keep_every == 0)
            error = checkpoints::keep(state.generation);
        if (!error.empty()) {
            std::fputs(error.c_str(), stderr);
            return 1;
        }

        // The status line, with the time left when the number of generations is known.
        total_seconds += seconds;
        if (status_lines) {
            const long long left = options.generations < 0 ? -1 : options.generations - done - 1;
            const watch::CStatus line{state.generation, seconds, left, total_seconds / static_cast<double>(done + 1)};
            std::fputs(watch::status_line(line, result, diversity).c_str(), stderr);
        }
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int run_driver(int argc, char **argv)
{
    CRun_Options options;
    switch (parse_options(argc, argv, options)) {
    case Parse_Outcome::help:
        std::fputs(usage().c_str(), stdout);
        return 0;
    case Parse_Outcome::bad:
        print_synopsis("evolve", usage_text);
        return 2;
    case Parse_Outcome::run:
        break;
    }
    return run(options);
}
