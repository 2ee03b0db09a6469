// The files that keep the settings with a run: a settings file of NAME = VALUE lines (TOML) and
// the run record "run.toml", which holds the settings in force, how the run began and every change
// made on a resume, with the generation from which it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/settings.h"

namespace settings {

// The settings of a TOML file of `name = value` lines (or the same under a [settings] table),
// checked and added to `given`. The file is ASCII text (printable characters, tabs and line ends), a
// float in it is read from its text as a --set value is, and a setting may be given once (at the
// top or under [settings]). Fails with the message naming the file, the line, the setting and the
// value, a wrong command line (status 2).
CResult<void> read_settings_file(const std::string &path, std::vector<CGiven> &given);
// The same for the text of such a file, named `path` in messages: "" or the message.
std::string read_settings_text(const std::string &text, const std::string &path, std::vector<CGiven> &given);

// One change of a setting (or of the map, setting "field.map" with the maps' hashes) made on a
// resume: it holds from `generation` on.
struct CChange {
    std::uint32_t generation = 0;
    std::string setting, old_value, new_value, date;
};

// The run record "run.toml": the settings now in force, how the run began and every change since.
struct CRun_Record {
    CSettings settings;
    long long seed = -1;  // -1: no --seed given
    std::string version;  // of the program that began the record
    std::string map_hash;
    std::string started;  // date, UTC
    std::uint32_t first_generation = 0;  // the generation of "log" when the record began
    std::vector<CChange> history;
    // As read: the first thing that a record evolve writes holds and this one lacks ("" when it is
    // whole), such as "no setting crash_cost under [settings]". Only a record laid out before the
    // run's first start (as sweep init does) may lack something.
    std::string lacking;
};

extern const char *const record_name;  // "run.toml"

// The record as TOML.
std::string record_text(const CRun_Record &r);
// Reads the record from its text; keys it lacks keep their defaults, and `lacking` names the first.
// "" or the message naming `path`, the line and the problem.
std::string parse_record(const std::string &text, const std::string &path, CRun_Record &r);
// Reads the record at `path`, a regular file: nothing when there is none (not an error). Fails with
// the message naming the file, the line and the problem.
CResult<std::optional<CRun_Record>> read_record(const std::string &path);
// The changes of the record that hold only from a generation later than `generation`, as recorded.
std::vector<CChange> changes_after(const CRun_Record &r, std::uint32_t generation);
// The settings that generation `generation` ran with: the record's, with the changes after it
// taken back.
CSettings settings_at(const CRun_Record &r, std::uint32_t generation);
// The message refusing the record at `path` that lacks what `r.lacking` names, where the run has
// begun (a state file is there to go on from).
std::string damaged_record_message(const std::string &path, const CRun_Record &r);

// The hash of a file's bytes as text, or the message naming the file that cannot be read.
CResult<std::string> file_hash(const std::string &path);
// The date and time now, UTC, as 2026-01-31T12:00:00Z.
std::string now_utc();
// The program's version: git describe of the tree it was built from.
const char *program_version();

}  // namespace settings
