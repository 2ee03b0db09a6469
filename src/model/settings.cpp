#include "settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>

#include "base/runfiles.h"
#include "evolutionmaster.h"

// The TOML reader checks what it expects of the text as it reads, and some versions let a file
// break those expectations: a failed check becomes an error of the file being read, never an abort
// or, with NDEBUG, an assumption that the compiler takes as true. So NDEBUG is lifted for the
// reader, whose checks all go through here.
namespace settings {
[[noreturn]] void toml_check_failed(const char *check);
}
#undef NDEBUG
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::settings::toml_check_failed(#expr))
#include <toml++/toml.h>

#ifndef EVOLVE_VERSION
#define EVOLVE_VERSION "unknown"
#endif

namespace settings {

const char *const record_name = "run.toml";

namespace {

// A check of the TOML reader that failed on the text it was reading.
struct CToml_Check_Failed : std::logic_error {
    using std::logic_error::logic_error;
};

// What a setting's value may be.
enum class Kind { rate, power, at_least_one, at_least_zero, reading };

struct CField {
    CSetting_Info info;
    Kind kind;
    double CSettings::*real = nullptr;
    int CSettings::*whole = nullptr;
};

const std::vector<CField> &fields()
{
    static const std::vector<CField> list = {
        {{"mutation_rate", "0.0", "a bit of a child is inverted when its mutation draw r < mutation_rate (1514 draws per child whatever the rate)"},
         Kind::rate, &CSettings::mutation_rate},
        {{"crossover_rate", "0.2", "a pair is crossed when its test draw r < crossover_rate (the length is drawn only then)"},
         Kind::rate, &CSettings::crossover_rate},
        {{"selection_power", "0.333", "the rank weight of rank i is (1 / ((i + 11) x 0.1)) ^ selection_power (from 0 to "
                                      "about 36.4, where every weight is a normal float)"},
         Kind::power, &CSettings::selection_power},
        {{"food_probability", "0.1", "a free cell gets food when its draw u < food_probability"},
         Kind::rate, &CSettings::food_probability},
        {{"start_energy", "200", "a creature's energy when it is made (>= 1)"}, Kind::at_least_one, nullptr,
         &CSettings::start_energy},
        {{"food_energy", "20", "energy gained per food cell eaten, the start cell included (>= 0)"},
         Kind::at_least_zero, nullptr, &CSettings::food_energy},
        {{"step_cost", "1", "energy lost per step (>= 1, so that every evaluation ends)"}, Kind::at_least_one, nullptr,
         &CSettings::step_cost},
        {{"crash_cost", "10", "energy lost per crash (>= 0)"}, Kind::at_least_zero, nullptr, &CSettings::crash_cost},
        {{"inhibitory", "raw", "raw: a connection is inhibitory when the field value (0..255) > its draw r, so every "
                               "value from 1 up always is; fraction: when value / 255.0 > r"},
         Kind::reading},
    };
    return list;
}

const CField *find_field(std::string_view name)
{
    for (const CField &f : fields())
        if (name == f.info.name) return &f;
    return nullptr;
}

std::string all_names()
{
    std::string names;
    for (const CField &f : fields()) {
        if (!names.empty()) names += ", ";
        names += f.info.name;
    }
    return names;
}

// A text for a message: as it is, or its start when it is long.
std::string shown(std::string_view text)
{
    constexpr std::size_t kept = 40;
    if (text.size() <= kept) return std::string(text);
    return std::string(text.substr(0, kept)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// A double in its shortest form that reads back the same, with a point or an exponent so that TOML
// reads it as a float.
std::string shortest(double v)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

bool parse_double(std::string_view text, double &out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool parse_int(std::string_view text, int &out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A TOML basic string.
std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A setting's value as a TOML value: a string for the reading and the map's hash, else the number.
std::string toml_value(std::string_view setting, const std::string &text)
{
    return setting == "inhibitory" || setting == "field.map" ? quoted(text) : text;
}

// Where `text` leaves what the settings files and the record may hold: ASCII text of printable
// characters, tabs and line ends (a carriage return only before a line feed). The TOML reader is
// not trusted with more: some versions misread a non-ASCII character where a key or a blank is
// expected. "" or "line N: ...".
std::string text_defect(std::string_view text)
{
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f) || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            continue;
        char byte[16];
        std::snprintf(byte, sizeof byte, "byte 0x%02x", c);
        return "line " + std::to_string(line) + ": " + (c == '\r' ? "a carriage return without a line feed" : byte) +
               ": only printable ASCII, tabs and line ends may be here";
    }
    return "";
}

// A TOML document with its text, so that a value can be read as it was written.
struct CDocument {
    std::string_view text;
    std::vector<std::size_t> line_starts;
    toml::table table;

    // The text of a value on one line as written; "" when its place is not known.
    std::string_view written(const toml::node &node) const
    {
        const toml::source_region &at = node.source();
        if (at.begin.line != at.end.line || at.begin.line == 0 || at.begin.line > line_starts.size() ||
            at.end.column < at.begin.column || at.begin.column == 0)
            return {};
        const std::size_t from = line_starts[at.begin.line - 1] + at.begin.column - 1;
        const std::size_t length = at.end.column - at.begin.column;
        return from + length <= text.size() ? text.substr(from, length) : std::string_view();
    }
};

// A TOML value as the text a setting is read from: integers as numbers, strings as they are, and
// floats as written, so that they are read as a --set value is (a decimal that no double holds,
// such as 1e-400, is refused rather than read as 0); TOML's digit separators and plus sign go.
bool node_text(const toml::node &node, const CDocument &doc, std::string &text)
{
    if (const auto *v = node.as_integer()) {
        text = std::to_string(v->get());
        return true;
    }
    if (const auto *v = node.as_floating_point()) {
        text.clear();
        for (const char c : doc.written(node))
            if (c != '_' && !(c == '+' && text.empty())) text += c;
        if (text.empty()) text = shortest(v->get());
        return true;
    }
    if (const auto *v = node.as_string()) {
        text = v->get();
        return true;
    }
    return false;
}

std::string at_line(const std::string &path, const toml::node &node)
{
    return path + ": line " + std::to_string(node.source().begin.line) + ": ";
}

// Parses a TOML text, which `doc` then refers to; "" or the message naming the file and the line.
std::string parse_toml(const std::string &text, const std::string &path, CDocument &doc)
{
    if (const std::string defect = text_defect(text); !defect.empty()) return path + ": " + defect;
    doc.text = text;
    doc.line_starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') doc.line_starts.push_back(i + 1);
    try {
        doc.table = toml::parse(std::string_view(text), std::string_view(path));
    } catch (const toml::parse_error &e) {
        return path + ": line " + std::to_string(e.source().begin.line) + ": not TOML: " + std::string(e.description());
    } catch (const CToml_Check_Failed &e) {
        return path + ": not TOML: its reader stopped at a check of its own (" + e.what() + ")";
    }
    return "";
}

// Reads one `name = value` pair of a TOML file as a setting.
std::string read_pair(std::string_view key, const toml::node &node, const CDocument &doc, const std::string &path,
                      std::vector<CGiven> &given)
{
    const std::string name(key);
    const std::string where = at_line(path, node);
    std::string text;
    if (find_field(name) == nullptr)
        return where + "unknown setting '" + shown(name) + "' (the settings are " + all_names() + ")";
    if (!node_text(node, doc, text)) return where + "setting " + name + " needs a number or a string";
    CSettings scratch;
    if (const std::string error = assign(scratch, name, text); !error.empty()) return where + error;
    given.push_back({name, text, where.substr(0, where.size() - 2)});
    return "";
}

std::string read_pairs(const toml::table &table, const CDocument &doc, const std::string &path, std::vector<CGiven> &given)
{
    for (const auto &[key, node] : table)
        if (const std::string error = read_pair(key.str(), node, doc, path, given); !error.empty()) return error;
    return "";
}

// A setting given both at the top of a settings file and under its [settings] table; "" when none is.
std::string given_twice(const CDocument &doc, const std::string &path)
{
    const toml::table *under = doc.table["settings"].as_table();
    if (under == nullptr) return "";
    for (const auto &[key, node] : *under)
        if (const toml::node *top = doc.table.get(key.str()))
            return at_line(path, node) + "setting " + shown(key.str()) + " is given again under [settings] (at the top on line " +
                   std::to_string(top->source().begin.line) + "); give it once";
    return "";
}

bool is_ascii(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A string of ASCII characters, as the record is ASCII text (an escape may give any character, which
// the record could not be written back with).
bool ascii_string(const toml::node &node, std::string &out)
{
    const auto *v = node.as_string();
    if (v == nullptr || !is_ascii(v->get())) return false;
    out = v->get();
    return true;
}

template <typename T>
bool whole_in(const toml::node &node, long long low, long long high, T &out)
{
    const auto *v = node.as_integer();
    if (v == nullptr || v->get() < low || v->get() > high) return false;
    out = static_cast<T>(v->get());
    return true;
}

std::string history_entry(const toml::node &node, const CDocument &doc, const std::string &path, CChange &change)
{
    const std::string where = at_line(path, node);
    const toml::table *entry = node.as_table();
    if (entry == nullptr) return where + "a [[history]] entry must be a table";
    for (const auto &[key, value] : *entry) {
        const std::string_view name = key.str();
        const std::string here = at_line(path, value);
        bool ok = true;
        if (name == "generation") ok = whole_in(value, 0, UINT32_MAX, change.generation);
        else if (name == "setting" || name == "date") ok = ascii_string(value, name == "date" ? change.date : change.setting);
        else if (name == "old") ok = node_text(value, doc, change.old_value);
        else if (name == "new") ok = node_text(value, doc, change.new_value);
        else return here + "unknown key '" + shown(name) + "' in a [[history]] entry";
        if (!ok) return here + "bad value of '" + std::string(name) + "' in a [[history]] entry";
    }
    for (const char *key : {"generation", "setting", "old", "new", "date"})
        if (!entry->contains(key)) return where + "a [[history]] entry without '" + key + "'";
    if (change.setting == "field.map")
        return is_ascii(change.old_value) && is_ascii(change.new_value) ? "" : where + "[[history]]: a map hash that is not ASCII";
    // Each value as the record writes it, which reads back the same.
    CSettings scratch;
    for (std::string *value : {&change.old_value, &change.new_value}) {
        if (const std::string error = assign(scratch, change.setting, *value); !error.empty()) return where + "[[history]]: " + error;
        *value = value_text(scratch, change.setting);
    }
    return "";
}

// The first thing that a record evolve writes holds and `doc` lacks; "" when it is whole (an entry of
// the history is refused when it lacks something).
std::string lacking(const toml::table &doc)
{
    if (doc.empty()) return "it holds nothing";
    for (const char *key : {"version", "started", "first_generation", "field_map_hash"})
        if (!doc.contains(key)) return std::string("no ") + key;
    if (doc["field_map_hash"].value_or(std::string_view()).empty()) return "an empty field_map_hash";
    const toml::table *settings = doc["settings"].as_table();
    if (settings == nullptr) return "no [settings] table";
    for (const CField &f : fields())
        if (!settings->contains(f.info.name)) return std::string("no setting ") + f.info.name + " under [settings]";
    return "";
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

std::string assign(CSettings &s, std::string_view name, std::string_view text)
{
    const CField *f = find_field(name);
    if (f == nullptr)
        return "unknown setting '" + shown(name) + "', given '" + shown(text) + "' (the settings are " + all_names() + ")";
    const std::string bad = "setting " + std::string(name) + " needs ";
    const std::string given = ", not '" + shown(text) + "'";
    double real = 0;
    int whole = 0;
    switch (f->kind) {
    case Kind::rate:
        if (!parse_double(text, real) || !(real >= 0.0 && real <= 1.0)) return bad + "a number from 0 to 1" + given;
        break;
    case Kind::power:
        if (!parse_double(text, real) || !std::isfinite(real) || real < 0.0)
            return bad + "a finite number of at least 0" + given;
        // Beyond about 36.4 the lowest ranks' weights round below the smallest normal float, and from
        // about 1091 all of them to 0: selection would draw for ever.
        if (!CEvolution_Master::rank_weights_usable(real))
            return bad + "a number from 0 to about 36.4, for which every rank weight is a normal float" + given;
        break;
    case Kind::at_least_one:
    case Kind::at_least_zero: {
        const int low = f->kind == Kind::at_least_one ? 1 : 0;
        if (!parse_int(text, whole) || whole < low)
            return bad + "a whole number from " + std::to_string(low) + " to 2^31 - 1" + given;
        s.*(f->whole) = whole;
        return "";
    }
    case Kind::reading:
        if (text != "raw" && text != "fraction") return bad + "raw or fraction" + given;
        s.inhibitory = text == "raw" ? Inhibitory_Reading::raw : Inhibitory_Reading::fraction;
        return "";
    }
    // -0 is the same setting as 0, and is kept as 0 so that its text is the same too.
    s.*(f->real) = real == 0.0 ? 0.0 : real;
    return "";
}

std::string value_text(const CSettings &s, std::string_view name)
{
    const CField *f = find_field(name);
    if (f == nullptr) return "";
    if (f->real != nullptr) return shortest(s.*(f->real));
    if (f->whole != nullptr) return std::to_string(s.*(f->whole));
    return s.inhibitory == Inhibitory_Reading::raw ? "raw" : "fraction";
}

std::vector<std::string> differences(const CSettings &a, const CSettings &b)
{
    std::vector<std::string> names;
    for (const CField &f : fields())
        if (value_text(a, f.info.name) != value_text(b, f.info.name)) names.push_back(f.info.name);
    return names;
}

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

std::string read_settings_file(const std::string &path, std::vector<CGiven> &given)
{
    std::string text;
    const std::string error = runfiles::read_regular(path, text);
    return error.empty() ? read_settings_text(text, path, given) : error;
}

std::string read_settings_text(const std::string &text, const std::string &path, std::vector<CGiven> &given)
{
    CDocument doc;
    std::string error = parse_toml(text, path, doc);
    if (error.empty()) error = given_twice(doc, path);
    if (!error.empty()) return error;
    // Settings at the top, or under [settings] as the run record keeps them.
    for (const auto &[key, node] : doc.table) {
        if (key.str() == "settings" && node.is_table())
            error = read_pairs(*node.as_table(), doc, path, given);
        else
            error = read_pair(key.str(), node, doc, path, given);
        if (!error.empty()) return error;
    }
    return "";
}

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
    if (s.food_energy > 0 && (free_cells > INT_MAX || most > INT_MAX))
        return "start_energy " + std::to_string(s.start_energy) + " and food_energy " + std::to_string(s.food_energy) +
               " could overflow a creature's energy on this map of " + std::to_string(free_cells) +
               " free cells: start_energy + food_energy x free cells must stay below 2^31";
    if (1LL - s.step_cost - s.crash_cost < INT_MIN)
        return "step_cost " + std::to_string(s.step_cost) + " and crash_cost " + std::to_string(s.crash_cost) +
               " could overflow a creature's energy: their sum must stay at most 2^31";

    // The food is shared, each cell eaten once: the creatures' steps together take at most all the
    // energy there is, each step step_cost of it (and each creature's last step may take less).
    const long long creatures = CEvolution_Master::population_size;
    const long long energy = creatures * s.start_energy + static_cast<long long>(s.food_energy) * free_cells;
    const long long steps = energy / s.step_cost + creatures;
    if (steps >= evaluation_steps_limit)
        return "start_energy " + std::to_string(s.start_energy) + ", food_energy " + std::to_string(s.food_energy) +
               " and step_cost " + std::to_string(s.step_cost) + " could make an evaluation on this map of " +
               std::to_string(free_cells) + " free cells last " + std::to_string(steps) +
               " creature steps (hours to days): (100 x start_energy + food_energy x free cells) / step_cost must stay "
               "below 2^32";
    return "";
}

std::string record_text(const CRun_Record &r)
{
    std::string t =
        "# The record of this run, kept by evolve: how the run began, every change made on a resume with\n"
        "# --change (each holds from its generation on) and, last, the settings in force.\n";
    t += "version = " + quoted(r.version) + "\n";
    t += "started = " + quoted(r.started) + "\n";
    t += "first_generation = " + std::to_string(r.first_generation) + "\n";
    if (r.seed >= 0) t += "seed = " + std::to_string(r.seed) + "\n";
    t += "field_map_hash = " + quoted(r.map_hash) + "\n";
    for (const CChange &c : r.history) {
        t += "\n[[history]]\n";
        t += "generation = " + std::to_string(c.generation) + "\n";
        t += "setting = " + quoted(c.setting) + "\n";
        t += "old = " + toml_value(c.setting, c.old_value) + "\n";
        t += "new = " + toml_value(c.setting, c.new_value) + "\n";
        t += "date = " + quoted(c.date) + "\n";
    }
    // The settings come last, each on its line, so that a record cut short anywhere lacks one.
    t += "\n[settings]\n";
    for (const CField &f : fields())
        t += std::string(f.info.name) + " = " + toml_value(f.info.name, value_text(r.settings, f.info.name)) + "\n";
    return t;
}

std::string parse_record(const std::string &text, const std::string &path, CRun_Record &r)
{
    CDocument doc;
    if (std::string error = parse_toml(text, path, doc); !error.empty()) return error;
    r = {};
    for (const auto &[key, node] : doc.table) {
        const std::string_view name = key.str();
        const std::string where = at_line(path, node);
        bool ok = true;
        if (name == "version" || name == "started" || name == "field_map_hash")
            ok = ascii_string(node, name == "version" ? r.version : name == "started" ? r.started : r.map_hash);
        else if (name == "seed") ok = whole_in(node, 0, (1LL << 48) - 1, r.seed);
        else if (name == "first_generation") ok = whole_in(node, 0, UINT32_MAX, r.first_generation);
        else if (name == "settings" && node.is_table()) {
            std::vector<CGiven> given;
            std::string error = read_pairs(*node.as_table(), doc, path, given);
            if (error.empty()) error = apply_given(r.settings, given);
            if (!error.empty()) return error;
        } else if (name == "history" && node.is_array()) {
            for (const toml::node &entry : *node.as_array()) {
                CChange change;
                if (std::string error = history_entry(entry, doc, path, change); !error.empty()) return error;
                r.history.push_back(change);
            }
        } else {
            return where + "unknown key '" + shown(name) + "' or a value of the wrong type";
        }
        if (!ok) return where + "bad value of '" + std::string(name) + "'";
    }
    r.lacking = lacking(doc.table);
    return "";
}

std::string read_record(const std::string &path, CRun_Record &r, bool &missing)
{
    std::string text;
    const std::string error = runfiles::read_regular(path, text, nullptr, &missing);
    return error.empty() ? parse_record(text, path, r) : error;
}

std::vector<CChange> changes_after(const CRun_Record &r, std::uint32_t generation)
{
    std::vector<CChange> later;
    for (const CChange &change : r.history)
        if (change.generation > generation) later.push_back(change);
    return later;
}

CSettings settings_at(const CRun_Record &r, std::uint32_t generation)
{
    CSettings s = r.settings;
    const std::vector<CChange> later = changes_after(r, generation);
    for (auto change = later.rbegin(); change != later.rend(); ++change)
        if (change->setting != "field.map") assign(s, change->setting, change->old_value);
    return s;
}

std::string damaged_record_message(const std::string &path, const CRun_Record &r)
{
    return path + " is damaged: " + r.lacking + "; the record of a run that has begun is whole (put back what is missing to go on)";
}

CResult<std::string> file_hash(const std::string &path)
{
    // 64-bit FNV-1a: enough to tell a changed map from the one the run began with.
    std::string text;
    if (const std::string error = runfiles::read_regular(path, text); !error.empty())
        return CResult<std::string>::failure(error);
    std::uint64_t h = 0xcbf29ce484222325;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    char hex[32];
    std::snprintf(hex, sizeof hex, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
    return std::string(hex);
}

std::string now_utc()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

const char *program_version() { return EVOLVE_VERSION; }

[[noreturn]] void toml_check_failed(const char *check) { throw CToml_Check_Failed(check); }

}  // namespace settings
