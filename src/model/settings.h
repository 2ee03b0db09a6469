// The experiment settings: the constants of the genetic algorithm and of the world that a user may
// change for a run (CSettings), their names and texts, the settings file and the run record
// "run.toml" that keeps them with the run, with every change made on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// How a growing cell's 8-bit inhibitory field value decides a connection's sign against its draw r:
// raw, inhibitory when the value > r (so every value from 1 up always is); fraction, when
// value / 255.0 > r, the field read as a probability.
enum class Inhibitory_Reading { raw, fraction };

// The settings of a run; the defaults are the constants the system has always had.
struct CSettings {
    double mutation_rate = 0.0;      // a bit of a child is inverted when its draw r < mutation_rate
    double crossover_rate = 0.2;     // a pair is crossed when its test draw r < crossover_rate
    double selection_power = 0.333;  // rank weight (1 / ((i + 11) * 0.1)) ^ selection_power
    double food_probability = 0.1;   // a free cell gets food when its draw u < food_probability
    int start_energy = 200;          // a creature's energy at construction
    int food_energy = 20;            // energy gained per food cell eaten
    int step_cost = 1;               // energy lost per step
    int crash_cost = 10;             // energy lost per crash
    Inhibitory_Reading inhibitory = Inhibitory_Reading::raw;

    bool operator==(const CSettings &) const = default;
};

namespace settings {

// One setting as the help and the README list it.
struct CSetting_Info {
    const char *name;
    const char *default_text;
    const char *meaning;
};
const std::vector<CSetting_Info> &table();

// Sets setting `name` from its text (a number, or raw / fraction for inhibitory). Returns "" or
// the message naming the setting and the value (an unknown name, a malformed or out of range value).
std::string assign(CSettings &s, std::string_view name, std::string_view text);
// The value of setting `name` as text that reads back to the same value (doubles in their shortest
// exact form, always with a point or an exponent).
std::string value_text(const CSettings &s, std::string_view name);
// The names of the settings in which a and b differ, in table order.
std::vector<std::string> differences(const CSettings &a, const CSettings &b);

// A setting given on the command line or in a settings file, in the order given, with where it
// came from for messages ("--set" or "FILE: line N").
struct CGiven {
    std::string name, value, source;
};
// "NAME=VALUE" of --set, checked; "" or the message.
std::string parse_set_option(std::string_view text, std::vector<CGiven> &given);
// The settings of a TOML file of `name = value` lines (or the same under a [settings] table),
// checked; "" or the message naming the file, the line, the setting and the value. The file is
// ASCII text (printable characters, tabs and line ends), a float in it is read from its text as a
// --set value is, and a setting may be given once (at the top or under [settings]).
std::string read_settings_file(const std::string &path, std::vector<CGiven> &given);
// The same for the text of such a file, named `path` in messages.
std::string read_settings_text(const std::string &text, const std::string &path, std::vector<CGiven> &given);
// Applies what was given to `s`; "" or the message of the first that does not fit.
std::string apply_given(CSettings &s, const std::vector<CGiven> &given);

// Refuses settings whose energy could overflow a 32-bit integer on a map with `free_cells` free
// cells (a creature can at most eat every one of them once), or with which an evaluation there could
// take evaluation_steps_limit steps of its creatures or more. "" or the message.
std::string check_for_map(const CSettings &s, long long free_cells);
// The creature steps that an evaluation must end below at worst (hours of a generation at about a
// microsecond a step): every step costs its creature step_cost, and all the energy there is comes
// from the creatures' start and each food cell once.
constexpr long long evaluation_steps_limit = 1LL << 32;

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
// Reads the record at `path`, a regular file; `missing` tells that there is none (not an error).
std::string read_record(const std::string &path, CRun_Record &r, bool &missing);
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
