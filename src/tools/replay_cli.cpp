// The replay program's command line: which state file of which run directory to replay, what to
// check it against, and where the page and the JSON go.
#include "replay.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "base/runfiles.h"
#include "model/settings.h"
#include "run/commandline.h"
#include "run/runloader.h"
#include "run/runrecord.h"
#include "run/statefile.h"

// ---------------------------------------------------------------------------------------------
// The program

namespace {

const char *const usage_text =
    "Usage: replay [--dir DIR] [--from FILE] [--out FILE] [--json FILE] [--stats FILE]\n"
    "              [--champions FILE] [--lineage FILE] [--accept-damaged-log] [--help]\n"
    "              [--version] [--bash-completion]\n"
    "\n"
    "Replays, in memory, the generation that follows a state file of a run: the map \"field.map\"\n"
    "and the state file in DIR, the same evaluation and breeding as the run. No state file is\n"
    "written. It records every creature's path, energy, meals, crashes, death and rank, its\n"
    "controller, and for the five best the axon tips of their development, and writes them as a\n"
    "report page that opens in a web browser.\n"
    "\n"
    "  --dir DIR     the run's directory (default: the current directory)\n"
    "  --from FILE   the state file to replay, in DIR: \"log.old\", \"log\" or a kept checkpoint\n"
    "                such as \"checkpoints/log.40\" (default: \"log.old\", the last generation the\n"
    "                run finished, when it is there; else, after a single generation, \"log\", the\n"
    "                generation the run makes next); replaying \"log.old\" while \"log\"\n"
    "                exists checks that the bred state equals \"log\", and replaying a checkpoint\n"
    "                of generation g checks it against the state of generation g + 1 where one\n"
    "                is at hand (checkpoints/log.<g+1>, \"log\" or \"log.old\"); it prints \"replay\n"
    "                matches the run\", or exits with status 1 naming what differs; when\n"
    "                \"log.old\" holds the same state as \"log\" (a save cut short), \"log\" is\n"
    "                replayed instead\n"
    "  --out FILE    the report page (default: report.html)\n"
    "  --json FILE   also write the record as JSON to FILE\n"
    "  --stats FILE  the run's statistics file, to plot the life of every generation\n"
    "  --champions FILE  the run's champions file (evolve --champions), to plot the champions'\n"
    "                lifespans\n"
    "  --lineage FILE    the run's lineage file (evolve --lineage), to show each creature's\n"
    "                ancestry a few generations back\n"
    "  --accept-damaged-log\n"
    "                read state files that are not exactly as the run writes them (damaged or\n"
    "                hand-made) as they are; without it they are refused\n"
    "  --help        show this help\n"
    "  --version     show the version and the build: compiler, profile, link-time optimisation\n"
    "  --bash-completion\n"
    "                print the bash completion of this program's options\n"
    "\n"
    "The generation is replayed with the settings it ran with, from the run's record\n"
    "\"run.toml\" in DIR and its history (the default settings when there is none); the page\n"
    "shows them. Paths given to --out, --json, --stats, --champions and --lineage are taken\n"
    "from the current directory.\n";

struct CReplay_Options {
    std::string dir = ".";
    std::string from;  // "" until read: the default is settled from the run's files
    std::string out = "report.html";
    std::string json_path;
    std::string stats_path;
    std::string champions_path;
    std::string lineage_path;
    bool accept_damaged_log = false;
};

// Reads the command line into `options`: nothing to go on, or the exit status when the program is
// done (the help printed, or the command line refused).
std::optional<int> read_options(int argc, char **argv, CReplay_Options &options)
{
    commandline::CCommand_Line line("replay", usage_text);
    line.flag("--accept-damaged-log", options.accept_damaged_log);
    line.text("--dir", options.dir, nullptr, commandline::Value::folder);
    for (const auto &[name, value] :
         {std::pair{"--from", &options.from}, std::pair{"--out", &options.out},
          std::pair{"--json", &options.json_path}, std::pair{"--stats", &options.stats_path},
          std::pair{"--champions", &options.champions_path}, std::pair{"--lineage", &options.lineage_path}})
        line.text(name, *value);
    return line.read(argc, argv);
}

std::string in_dir(const std::string &dir, const std::string &name)
{
    return dir == "." || name.front() == '/' ? name : dir + "/" + name;
}

// The state file replayed without --from: "log.old" when the run has one, the state before the last
// generation it finished, else "log".
std::string default_from(const std::string &dir)
{
    struct stat st;
    return lstat(in_dir(dir, "log.old").c_str(), &st) == 0 ? "log.old" : "log";
}

// The generation in the header of a state file, or -1 when it cannot be read (a damaged file
// is read no further than the check of one would read it).
long long header_generation(const std::string &path)
{
    CResult<std::string> text = runfiles::read_text(path, state_read_limit(false));
    if (!text) return -1;
    const CText_Stream f = open_text(*text);
    CRun_State state;
    read_state_header(f.get(), state);
    return state.generation;
}

// The state file to check a replay of `from` against: for "log.old", "log" when it exists; for any
// other file but "log", the first of the kept checkpoint of the next generation, "log" and
// "log.old" that holds the generation after it. "" when there is none.
std::string state_after(const std::string &dir, const std::string &from)
{
    struct stat st;
    if (from == "log") return "";
    if (from == "log.old") return stat(in_dir(dir, "log").c_str(), &st) == 0 ? in_dir(dir, "log") : "";
    const long long generation = header_generation(in_dir(dir, from));
    if (generation < 0) return "";
    const std::string next = "log." + std::to_string(generation + 1);
    const std::size_t slash = from.rfind('/');
    const std::string beside = slash == std::string::npos ? next : from.substr(0, slash + 1) + next;
    for (const std::string &candidate : {beside, std::string("log"), std::string("log.old")}) {
        const std::string path = in_dir(dir, candidate);
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && header_generation(path) == generation + 1) return path;
    }
    return "";
}

// The state files of a run that may be going on, read as one consistent set: "log", the state
// file replayed and the one to check the replay against, each no further than state_read_limit
// (a damaged file is refused from its first bytes). A save that replaces "log" while they are read
// makes them be read again.
struct CRun_States {
    bool log_exists = false;
    std::string log, from, next;
    std::string next_path;  // "" when there is nothing to check against
};

std::string read_run_states(const std::string &dir, const std::string &from, bool accept_damaged, CRun_States &states)
{
    const std::string log_path = in_dir(dir, "log");
    const std::size_t limit = state_read_limit(accept_damaged);
    for (int attempt = 0; attempt < 10; ++attempt) {
        states = {};
        struct stat now;
        runfiles::CFile_Read log = runfiles::read_file(log_path, limit);
        states.log_exists = log.error.empty();
        if (!states.log_exists && !log.missing) return log.error;
        if (from == "log" && !states.log_exists) return log.error;
        states.log = std::move(log.text);
        if (from != "log") {
            CResult<std::string> text = runfiles::read_text(in_dir(dir, from), limit);
            if (!text) return text.error();
            states.from = std::move(*text);
        }
        if (from == "log") states.from = states.log;
        states.next_path = state_after(dir, from);
        if (states.next_path == log_path) {
            if (!states.log_exists) continue;
            states.next = states.log;
        } else if (!states.next_path.empty()) {
            CResult<std::string> text = runfiles::read_text(states.next_path, limit);
            if (!text) return text.error();
            states.next = std::move(*text);
        }
        const bool log_now = stat(log_path.c_str(), &now) == 0;
        if (log_now == states.log_exists && (!log_now || (now.st_dev == log.id.st_dev && now.st_ino == log.id.st_ino)))
            return "";
    }
    return log_path + ": replaced again and again while being read; try again";
}

// The defect of a state file's text, "" when it is sound or when damaged ones are accepted (then
// with a warning).
std::string refuse_damaged(const CReplay_Options &options, const std::string &path, const std::string &text,
                           const std::string &previous)
{
    const std::string defect = state_text_defect(text);
    if (defect.empty()) return "";
    if (!options.accept_damaged_log) return damaged_state_message(path, defect, previous);
    std::fprintf(stderr, "replay: warning: %s is damaged (%s); reading it as it is\n", path.c_str(), defect.c_str());
    return "";
}

// The settings that the generation after the state file `state_text` ran with: those of the run's
// record in `dir` at that generation, the defaults when there is no record; a record that lacks
// something is damaged. A change of the map after that generation is told as a warning: the replay
// runs on the map there is now.
std::string settings_of_generation(const std::string &dir, const std::string &state_text, CSettings &out)
{
    const std::string path = in_dir(dir, settings::record_name);
    CResult<std::optional<settings::CRun_Record>> read = settings::read_record(path);
    if (!read) return read.error();
    if (!read->has_value()) return "";
    const settings::CRun_Record &record = **read;
    if (!record.lacking.empty()) return settings::damaged_record_message(path, record);
    const CText_Stream f = open_text(state_text);
    CRun_State state;
    read_state_header(f.get(), state);
    const std::uint32_t generation = state.generation + 1;
    out = settings::settings_at(record, generation);
    for (const settings::CChange &change : settings::changes_after(record, generation))
        if (change.setting == "field.map")
            std::fprintf(stderr, "replay: warning: field.map was changed from generation %lu on; generation %lu ran on "
                         "the map before, and this replay uses the present one\n",
                         static_cast<unsigned long>(change.generation), static_cast<unsigned long>(generation));
    return "";
}

// Generations of ancestry that the page can show.
constexpr long long ancestry_depth = 4;

int fail(const std::string &message)
{
    std::fprintf(stderr, "replay: %s\n", message.c_str());
    return 1;
}

}  // namespace

int replay_driver(int argc, char **argv)
{
    CReplay_Options options;
    if (const std::optional<int> done = read_options(argc, argv, options)) return *done;
    if (options.from.empty()) options.from = default_from(options.dir);

    // The outputs must be regular files and none of the run's own.
    for (const auto &[option, path] : {std::pair{"--out", &options.out}, std::pair{"--json", &options.json_path}}) {
        if (path->empty()) continue;
        if (CResult<void> checked = runfiles::check_output_path(option, *path, options.dir); !checked) {
            std::fprintf(stderr, "replay: %s\n", checked.error().c_str());
            return checked.status();
        }
    }

    // The inputs: the run's files of rows first, so that a wrong path fails before the long part.
    CRun_History history;
    std::string error;
    if (!options.stats_path.empty() && !(error = read_history(options.stats_path, history.stats)).empty())
        return fail(error);
    if (!options.champions_path.empty() && !(error = read_champions(options.champions_path, history.champions)).empty())
        return fail(error);
    // The ancestry of the individuals of the generation replayed, a few generations back (a state
    // file that cannot be read is reported by the replay).
    const std::string from_path = in_dir(options.dir, options.from);
    const long long generation = header_generation(from_path) + 1;
    if (!options.lineage_path.empty() &&
        !(error = read_lineage(options.lineage_path, generation - ancestry_depth, generation, history.lineage)).empty())
        return fail(error);

    // The state files, read before the replay as one set: a run going on in the directory moves
    // them on meanwhile.
    CRun_States states;
    if (!(error = read_run_states(options.dir, options.from, options.accept_damaged_log, states)).empty()) return fail(error);
    std::string state_path = from_path;
    const std::string log_path = in_dir(options.dir, "log");
    if (options.from == "log.old" && states.log_exists && states.from == states.log) {
        // A save stops for a moment (or was cut short) with "log.old" the same file as "log".
        std::printf("%s holds the same state as %s (a save between its two steps); replaying %s instead\n",
                    from_path.c_str(), log_path.c_str(), log_path.c_str());
        state_path = log_path;
        states.next_path.clear();
    }
    const std::string previous = state_path == log_path ? in_dir(options.dir, "log.old") : "";
    if (!(error = refuse_damaged(options, state_path, states.from, previous)).empty()) return fail(error);

    // The state that the run saved after this generation, when it is there.
    CReplay_Check check;
    if (!states.next_path.empty()) {
        if (!(error = refuse_damaged(options, states.next_path, states.next, "")).empty()) return fail(error);
        check.done = true;
        check.against = states.next_path;
    }
    // The settings of the generation replayed, from the run's record (the defaults without one).
    CSettings run_settings;
    if (!(error = settings_of_generation(options.dir, states.from, run_settings)).empty()) return fail(error);
    CReplay replay;
    error = replay_state(in_dir(options.dir, "field.map"), state_path, states.from, replay, run_settings);
    if (!error.empty()) return fail(error);
    if (!replay.map_warning.empty()) std::fprintf(stderr, "replay: warning: %s\n", replay.map_warning.c_str());
    if (check.done) check.difference = compare_with_state(replay, states.next_path, states.next);

    // The outputs.
    const std::string json = replay_json(replay, history, check);
    if (!options.json_path.empty())
        if (CResult<void> written = runfiles::write_file_atomically(options.json_path, json); !written)
            return fail(written.error());
    if (CResult<void> written = runfiles::write_file_atomically(options.out, report_html(json)); !written)
        return fail(written.error());

    // The life figures of the ranking: with several trials, the genomes' means over them.
    const CGeneration_Stats &m = replay.measured;
    const std::string trials = m.trials > 1 ? " (" + std::to_string(m.trials) + " trials, lives the genomes' means)" : "";
    std::printf("generation %lu replayed from %s%s: longest life %.15g steps, median %g, shortest %.15g; report in %s\n",
                static_cast<unsigned long>(replay.next.generation), replay.state_path.c_str(), trials.c_str(),
                m.mean_lifespan(0), m.median_lifespan(), m.mean_lifespan(CGeneration_Stats::creatures - 1),
                options.out.c_str());
    if (check.done && !check.difference.empty()) return fail("the replay does not match the run: " + check.difference);
    if (check.done) std::puts("replay matches the run");
    std::fflush(stdout);
    return 0;
}
