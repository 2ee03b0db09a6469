// The experiment settings: the constants of the genetic algorithm and of the world that a user may
// change for a run (CSettings), their names, values as text and checks, and the settings given on a
// command line or in a file. The files that hold them are run/runrecord's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a growing cell's 8-bit inhibitory field value decides a connection's sign against its draw r:
// raw, inhibitory when the value > r (so every value from 1 up always is); fraction, when
// value / 255.0 > r, the field read as a probability.
enum class Inhibitory_Reading { raw, fraction };

// The settings of a run; the defaults are the constants the system has always had.
struct CSettings {
    double mutation_rate = 0.0;      // a bit of a child is inverted when its draw r < mutation_rate
    double crossover_rate = 0.2;     // a pair is crossed when its test draw r < crossover_rate
    double selection_power = 0.333;  // rank weight (1 / ((i + 11) * 0.1)) ^ selection_power
    int trials = 1;                  // evaluations per generation, the genomes ranked on their total lifespan
    int elitism = 0;                 // the best genomes copied unchanged into the next generation's first places
    double food_probability = 0.1;   // a free cell gets food when its draw u < food_probability
    int start_energy = 200;          // a creature's energy at construction
    int food_energy = 20;            // energy gained per food cell eaten
    int step_cost = 1;               // energy lost per step
    int crash_cost = 10;             // energy lost per crash
    Inhibitory_Reading inhibitory = Inhibitory_Reading::raw;

    bool operator==(const CSettings &) const = default;
};

namespace settings {

// One setting as the help and the README list it. A setting brought in after runs had begun (`later`)
// may be missing from their records, where it has its default; the replay's record shows it only
// when it is not the default, so that the record of a run with the defaults stays as it was.
struct CSetting_Info {
    const char *name;
    const char *default_text;
    const char *meaning;
    bool later = false;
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
// Whether `name` is a setting's.
bool known(std::string_view name);
// Whether setting `name` takes a number (every one but inhibitory, which takes a word).
bool takes_number(std::string_view name);
// Whether setting `name` holds its default in `s`.
bool is_default(const CSettings &s, std::string_view name);
// The names of every setting, in table order, as a message lists them ("mutation_rate, ...").
std::string names();

// A text for a message: as it is, or its start when it is long.
std::string shown(std::string_view text);
// A double in its shortest form that reads back the same, with a point or an exponent (as
// value_text writes a setting's double).
std::string shortest(double v);

// A setting given on the command line or in a settings file, in the order given, with where it
// came from for messages ("--set" or "FILE: line N").
struct CGiven {
    std::string name, value, source;
};
// "NAME=VALUE" of --set, checked; "" or the message.
std::string parse_set_option(std::string_view text, std::vector<CGiven> &given);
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

}  // namespace settings
