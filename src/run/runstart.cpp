#include "runstart.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "statefile.h"

namespace {

// The text of a printf format with its arguments.
template <typename... Args>
std::string formatted(const char *format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

CFailure refused(const std::string &message, int status) { return {"evolve: " + message + "\n", status}; }

// Reads "log" when it exists; otherwise draws a random population. What the start says on standard
// error once it goes ahead (the fresh start's line, a damaged log's warning) is added to `notes`.
CResult<CLoaded_Run> start_run(const CStart_Options &options, std::string &notes)
{
    const CState_Read log = read_state_file(log_name, false, options.accept_damaged_log);
    if (!log.cannot_read.empty())
        return CFailure{"*** log file could not be opened for reading: " + log.cannot_read + "\n"};
    if (!log.missing && options.seed >= 0) {
        return refused("--seed starts a fresh run, but \"log\" exists here; resume without --seed or use an empty "
                       "directory",
                       2);
    }
    if (log.missing) {
        notes += "*** log file could not be opened for reading.\n";
        CResult<CLoaded_Run> fresh = fresh_run(map_name, options.seed);
        if (!fresh) return refused(fresh.error(), 1);
        return fresh;
    }

    // A damaged state is read only when the user accepts it.
    if (!log.defect.empty() && !options.accept_damaged_log)
        return CFailure{"*** " + damaged_state_message(log_name, log.defect, old_log_name) + "\n"};
    if (!log.defect.empty()) notes += "evolve: warning: log is damaged (" + log.defect + "); reading it as it is\n";
    CResult<CLoaded_Run> resumed = load_state_text(log.text, map_name);
    if (!resumed) return refused(resumed.error(), 1);
    return resumed;
}

// The refusal of a resume whose settings or map differ from the record (`recorded`, the settings it
// gives generation `from`), one line for each.
std::string differences_refused(const settings::CRun_Record &record, const CSettings &recorded, const CSettings &wanted,
                                const std::vector<std::string> &changed, const CStart_Options &options,
                                const std::string &map_hash, std::uint32_t from)
{
    std::string lines;
    for (const std::string &name : changed) {
        std::string source = "--set";
        for (const settings::CGiven &g : options.given)
            if (g.name == name) source = g.source;
        lines += formatted("evolve: %s records %s = %s, but %s gives %s; add --change to go on with it from generation %lu\n",
                           settings::record_name, name.c_str(), settings::value_text(recorded, name).c_str(),
                           source.c_str(), settings::value_text(wanted, name).c_str(), static_cast<unsigned long>(from));
    }
    if (!map_hash.empty())
        lines += formatted("evolve: field.map is not the map %s records (hash %s, now %s); add --change to go on with it "
                           "from generation %lu\n",
                           settings::record_name, record.map_hash.c_str(), map_hash.c_str(),
                           static_cast<unsigned long>(from));
    return lines;
}

// A resume with a record: it goes on with the settings that the record gives the next generation,
// `from` (for a run resumed from before its latest changes, a kept checkpoint put back as "log",
// not the latest ones: the run then takes each change again at its generation). A given value or a
// map that differs is refused unless --change adds it to the history, which can only follow the
// recorded changes.
CResult<void> settle_resume(const CStart_Options &options, std::uint32_t from, const std::string &map_hash, CStart &start)
{
    settings::CRun_Record &record = start.record;
    const std::vector<settings::CChange> ahead = settings::changes_after(record, from);
    const CSettings recorded = settings::settings_at(record, from);
    for (const settings::CChange &change : ahead) {
        if (change.setting != "field.map") continue;
        return CFailure{formatted("evolve: log holds generation %lu, but %s records a change of field.map from generation "
                                  "%lu on: the run cannot go through it again with one map file; resume from a state of "
                                  "generation %lu or later\n",
                                  static_cast<unsigned long>(from - 1), settings::record_name,
                                  static_cast<unsigned long>(change.generation),
                                  static_cast<unsigned long>(change.generation - 1)),
                        2};
    }
    CSettings wanted = recorded;
    if (const std::string error = settings::apply_given(wanted, options.given); !error.empty()) return refused(error, 2);
    const std::vector<std::string> changed = settings::differences(recorded, wanted);
    const bool map_changed = record.map_hash != map_hash;
    if ((!changed.empty() || map_changed) && !options.change)
        return CFailure{differences_refused(record, recorded, wanted, changed, options, map_changed ? map_hash : "", from), 2};
    if (!ahead.empty()) {
        if (!changed.empty() || map_changed) {
            return CFailure{formatted("evolve: log holds generation %lu, before the changes %s records from generation %lu "
                                      "on: a change can only follow them; resume without it, or from a later state\n",
                                      static_cast<unsigned long>(from - 1), settings::record_name,
                                      static_cast<unsigned long>(ahead.front().generation)),
                            2};
        }
        start.notes += "evolve: log holds generation " + std::to_string(from - 1) + ", before the changes " +
                       settings::record_name + " records from generation " + std::to_string(ahead.front().generation) +
                       " on: the run resumes at generation " + std::to_string(from) +
                       " with the settings recorded for it and takes each change at its generation\n";
        return {};
    }
    const std::string now = settings::now_utc();
    for (const std::string &name : changed)
        record.history.push_back({from, name, settings::value_text(recorded, name), settings::value_text(wanted, name), now});
    if (map_changed) record.history.push_back({from, "field.map", record.map_hash, map_hash, now});
    start.write_record = !changed.empty() || map_changed;
    record.settings = wanted;
    record.map_hash = map_hash;
    return {};
}

// Settles the settings of this start and what becomes of the record "run.toml": a fresh start
// begins the record (from the settings a prepared record holds, then what was given); a resume runs
// with the record's settings (see settle_resume). A directory without a record resumes with the
// defaults and gets one; a resume finds a damaged record refused. Every setting the run will use is
// checked against the map.
CResult<void> settle_settings(const CStart_Options &options, CStart &start)
{
    const std::uint32_t generation = start.run.state.generation;
    CResult<std::optional<settings::CRun_Record>> read = settings::read_record(settings::record_name);
    if (!read) return refused(read.error(), 1);
    const bool missing = !read->has_value();
    settings::CRun_Record &record = start.record;
    record = missing ? settings::CRun_Record{} : std::move(**read);
    if (start.resumed && !missing && !record.lacking.empty())
        return refused(settings::damaged_record_message(settings::record_name, record), 1);
    CResult<std::string> map_hash = settings::file_hash(map_name);
    if (!map_hash) return refused(map_hash.error(), 1);

    if (missing || !start.resumed) {
        // The record begins now: a fresh start's with the settings wanted (from a record laid out
        // before it, then what was given), an older run's with the defaults it has run with so far.
        CSettings wanted = record.settings;
        if (const std::string error = settings::apply_given(wanted, options.given); !error.empty()) return refused(error, 2);
        record = {};
        record.settings = start.resumed ? CSettings{} : wanted;
        record.seed = options.seed;
        record.version = settings::program_version();
        record.map_hash = *map_hash;
        record.started = settings::now_utc();
        record.first_generation = generation;
    }
    if (start.resumed)
        if (CResult<void> settled = settle_resume(options, generation + 1, *map_hash, start); !settled) return settled;
    start.write_record = start.write_record || missing || !start.resumed;

    // The settings of the next generation, and those of each change still ahead.
    std::vector<std::uint32_t> generations{generation + 1};
    for (const settings::CChange &change : settings::changes_after(record, generation + 1)) generations.push_back(change.generation);
    const long long free_cells = start.run.population->get_world().free_cells();
    for (const std::uint32_t g : generations)
        if (const std::string error = settings::check_for_map(settings::settings_at(record, g), free_cells); !error.empty())
            return refused(error, 2);
    return {};
}

}  // namespace

CResult<CStart> prepare_start(const CStart_Options &options)
{
    CStart start;
    start.resumed = access(log_name, F_OK) == 0;
    CResult<CLoaded_Run> loaded = start_run(options, start.notes);
    if (!loaded) return loaded.failed();
    start.run = std::move(*loaded);
    if (CResult<void> settled = settle_settings(options, start); !settled) return settled.failed();
    return start;
}
