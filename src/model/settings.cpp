/*
 * Ties each setting name to a member of CSettings through one descriptor list, which parsing,
 * range checks, printing and comparison all go by. Text enters through assign, which reports
 * failure as a message and success as an empty string. Options given as NAME=VALUE are first tried
 * on a scratch object and queued, and apply_given later writes the queue into the real settings.
 * Values are compared by the text value_text makes of them. check_for_map judges values in
 * combination with a map's free cells, so it belongs after the last assignment.
 */
#include "settings.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "design.h"
#include "evolutionmaster.h"

namespace settings {

namespace {

// What a setting's value may be: a number from 0 to 1, a selection power, a whole number from
// `low` to `high`, or the reading of the inhibitory field.
enum class Kind { rate, power, whole, reading };

// At most one of the two member pointers is set. With both null the setting is the inhibitory
// reading, which assign and value_text reach by name. The range low to high is read for whole
// numbers only.
struct CField {
    CSetting_Info info;
    Kind kind;
    double CSettings::*real = nullptr;
    int CSettings::*whole = nullptr;
    int low = 0, high = INT_MAX;
};

// The most trials a generation may make: a generation takes as many times as long as one
// evaluation, and its draws, counted as the distance the generator went, stay far within its period.
constexpr int most_trials = 1000;

const std::vector<CField> &fields()
{
    // Entries without a range take 0 to INT_MAX, as food_energy and crash_cost do. The lower bound
    // of 1 on step_cost also keeps the division in check_for_map defined. The list order is the
    // order in which names, table and differences report.
    static const std::vector<CField> list = {
        {{"mutation_rate", "0.0", "a bit of a child is inverted when its mutation draw r < mutation_rate (1514 draws per child whatever the rate)"},
         Kind::rate, &CSettings::mutation_rate},
        {{"crossover_rate", "0.2", "a pair is crossed when its test draw r < crossover_rate (the length is drawn only then)"},
         Kind::rate, &CSettings::crossover_rate},
        {{"selection_power", "0.333", "the rank weight of rank i is (1 / ((i + 11) x 0.1)) ^ selection_power (from 0 to "
                                      "about 36.4, where every weight is a normal float)"},
         Kind::power, &CSettings::selection_power},
        {{"trials", "1", "evaluations of the population per generation, one after another in the one generator "
                         "sequence; the genomes are ranked on their total lifespan, equal totals in the order of the first "
                         "(1 to 1000)", true},
         Kind::whole, nullptr, &CSettings::trials, 1, most_trials},
        {{"elitism", "0", "the best genomes of the ranking copied unchanged into the first places of the next "
                          "generation; the pairs breed the rest (0 to 100)", true},
         Kind::whole, nullptr, &CSettings::elitism, 0, design::population_size},
        {{"food_probability", "0.1", "a free cell gets food when its draw u < food_probability"},
         Kind::rate, &CSettings::food_probability},
        {{"start_energy", "200", "a creature's energy when it is made (>= 1)"}, Kind::whole, nullptr,
         &CSettings::start_energy, 1},
        {{"food_energy", "20", "energy gained per food cell eaten, the start cell included (>= 0)"},
         Kind::whole, nullptr, &CSettings::food_energy},
        {{"step_cost", "1", "energy lost per step (>= 1, so that every evaluation ends)"}, Kind::whole, nullptr,
         &CSettings::step_cost, 1},
        {{"crash_cost", "10", "energy lost per crash (>= 0)"}, Kind::whole, nullptr, &CSettings::crash_cost},
        {{"inhibitory", "raw", "raw: a connection is inhibitory when the field value (0..255) > its draw r, so every "
                               "value from 1 up always is; fraction: when value / 255.0 > r"},
         Kind::reading},
    };
    return list;
}

// The match is exact, case included. The pointer leads into the static list, which never changes,
// so it stays valid.
const CField *find_field(std::string_view name)
{
    for (const CField &f : fields())
        if (name == f.info.name) return &f;
    return nullptr;
}

// from_chars skips no leading space, takes no plus sign and ignores the locale. The test on end
// refuses trailing characters, as in "0.5x". It does accept "inf" and "nan", so callers must rule
// those out themselves.
bool parse_double(std::string_view text, double &out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "1.0" and "1e3" fail here, since parsing stops after the 1. A number too large for int comes
// back as an error instead of wrapping.
bool parse_int(std::string_view text, int &out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

const std::vector<CSetting_Info> &table()
{
    static const std::vector<CSetting_Info> list = [] {
        std::vector<CSetting_Info> infos;
        for (const CField &f : fields()) infos.push_back(f.info);
        return infos;
    }();
    return list;
}

// s is written only after the text has passed its checks, so a refused value leaves it as it was.
std::string assign(CSettings &s, std::string_view name, std::string_view text)
{
    const CField *f = find_field(name);
    if (f == nullptr)
        return "unknown setting '" + shown(name) + "', given '" + shown(text) + "' (the settings are " + names() + ")";
    const std::string bad = "setting " + std::string(name) + " needs ";
    const std::string given = ", not '" + shown(text) + "'";
    double real = 0;
    int whole = 0;
    // Rates and powers break out to the shared store after the switch. The other two kinds store
    // and return inside their case, because their real pointer is null.
    switch (f->kind) {
    case Kind::rate:
        // The range test is negated so that NaN is refused: its comparisons are all false, and
        // asking for real < 0 or real > 1 would let it through.
        if (!parse_double(text, real) || !(real >= 0.0 && real <= 1.0)) return bad + "a number from 0 to 1" + given;
        break;
    // The last rank, 99, decides the upper end: its base is 1 / (110 x 0.1) = 1/11, and
    // (1/11)^36.4 is about 1.2e-38, just above the smallest normal float of about 1.18e-38.
    case Kind::power:
        if (!parse_double(text, real) || !std::isfinite(real) || real < 0.0)
            return bad + "a finite number of at least 0" + given;
        // Beyond about 36.4 the lowest ranks' weights round below the smallest normal float, and from
        // about 1091 all of them to 0: selection would draw for ever.
        if (!CEvolution_Master::rank_weights_usable(real))
            return bad + "a number from 0 to about 36.4, for which every rank weight is a normal float" + given;
        break;
    case Kind::whole:
        if (!parse_int(text, whole) || whole < f->low || whole > f->high)
            return bad + "a whole number from " + std::to_string(f->low) + " to " +
                   (f->high == INT_MAX ? std::string("2^31 - 1") : std::to_string(f->high)) + given;
        s.*(f->whole) = whole;
        return "";
    case Kind::reading:
        if (text != "raw" && text != "fraction") return bad + "raw or fraction" + given;
        s.inhibitory = text == "raw" ? Inhibitory_Reading::raw : Inhibitory_Reading::fraction;
        return "";
    }
    // -0 is the same setting as 0, and is kept as 0 so that its text is the same too.
    s.*(f->real) = real == 0.0 ? 0.0 : real;
    return "";
}

// An unknown name gives an empty text, which no known setting has.
std::string value_text(const CSettings &s, std::string_view name)
{
    const CField *f = find_field(name);
    if (f == nullptr) return "";
    if (f->real != nullptr) return shortest(s.*(f->real));
    if (f->whole != nullptr) return std::to_string(s.*(f->whole));
    return s.inhibitory == Inhibitory_Reading::raw ? "raw" : "fraction";
}

// Comparing texts loses nothing for reals, because shortest writes enough digits to tell any two
// different finite doubles apart.
std::vector<std::string> differences(const CSettings &a, const CSettings &b)
{
    std::vector<std::string> names;
    for (const CField &f : fields())
        if (value_text(a, f.info.name) != value_text(b, f.info.name)) names.push_back(f.info.name);
    return names;
}

// Only the first '=' splits, so "a=b=c" is name a with value "b=c". An empty value gets past the
// split and is refused by assign. Nothing joins the queue unless it would be accepted.
std::string parse_set_option(std::string_view text, std::vector<CGiven> &given)
{
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return "--set needs NAME=VALUE, not '" + shown(text) + "'";
    const std::string name(text.substr(0, eq)), value(text.substr(eq + 1));
    CSettings scratch;
    if (const std::string error = assign(scratch, name, value); !error.empty()) return "--set: " + error;
    given.push_back({name, value, "--set"});
    return "";
}

bool known(std::string_view name) { return find_field(name) != nullptr; }

bool takes_number(std::string_view name)
{
    const CField *f = find_field(name);
    return f != nullptr && f->kind != Kind::reading;
}
bool is_default(const CSettings &s, std::string_view name) { return value_text(s, name) == value_text(CSettings{}, name); }

std::string names()
{
    std::string text;
    for (const CField &f : fields()) {
        if (!text.empty()) text += ", ";
        text += f.info.name;
    }
    return text;
}

// Keeps messages short whatever was typed: a text of 41 bytes appears as its first 40, then "...
// (41 bytes)".
std::string shown(std::string_view text)
{
    constexpr std::size_t kept = 40;
    if (text.size() <= kept) return std::string(text);
    return std::string(text.substr(0, kept)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// to_chars without a precision gives the fewest digits that read back as the same double, at most
// 24 characters, so the buffer cannot run out.
std::string shortest(double v)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    std::string text(buffer, end);
    // A whole value such as 1 comes out as "1" and becomes "1.0". The 'n' in the set keeps inf and
    // nan from getting the suffix.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Applied in order, so a later entry for the same name wins. The first failure stops the loop,
// with the entries before it already in s.
std::string apply_given(CSettings &s, const std::vector<CGiven> &given)
{
    for (const CGiven &g : given)
        if (const std::string error = assign(s, g.name, g.value); !error.empty()) return g.source + ": " + error;
    return "";
}

std::string check_for_map(const CSettings &s, long long free_cells)
{
    // The most a creature can hold: its start and every food cell of the map; the least: 1, then a
    // crash and a step.
    const long long most = s.start_energy + static_cast<long long>(s.food_energy) * free_cells;
    // Without food energy the map adds nothing, and start_energy alone already fits an int.
    if (s.food_energy > 0 && (free_cells > INT_MAX || most > INT_MAX))
        return "start_energy " + std::to_string(s.start_energy) + " and food_energy " + std::to_string(s.food_energy) +
               " could overflow a creature's energy on this map of " + std::to_string(free_cells) +
               " free cells: start_energy + food_energy x free cells must stay below 2^31";
    // 1LL makes the subtraction 64-bit; in int, two large costs would overflow before the
    // comparison.
    if (1LL - s.step_cost - s.crash_cost < INT_MIN)
        return "step_cost " + std::to_string(s.step_cost) + " and crash_cost " + std::to_string(s.crash_cost) +
               " could overflow a creature's energy: their sum must stay at most 2^31";

    // The food is shared, each cell eaten once: the creatures' steps together take at most all the
    // energy there is, each step step_cost of it (and each creature's last step may take less).
    const long long creatures = CEvolution_Master::population_size;
    const long long energy = creatures * s.start_energy + static_cast<long long>(s.food_energy) * free_cells;
    // The added creatures cover one last, partly paid step each. With the default settings and
    // 1000 free cells, energy is 100 x 200 + 20 x 1000 = 40000, giving 40000 / 1 + 100 = 40100
    // steps.
    const long long steps = energy / s.step_cost + creatures;
    if (steps >= evaluation_steps_limit)
        return "start_energy " + std::to_string(s.start_energy) + ", food_energy " + std::to_string(s.food_energy) +
               " and step_cost " + std::to_string(s.step_cost) + " could make an evaluation on this map of " +
               std::to_string(free_cells) + " free cells last " + std::to_string(steps) +
               " creature steps (hours to days): (100 x start_energy + food_energy x free cells) / step_cost must stay "
               "below 2^32";
    return "";
}

}  // namespace settings
