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

#include <toml++/toml.h>

#include "base/build_info.h"
#include "base/runfiles.h"

namespace settings {

const char *const record_name = "run.toml";

namespace {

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
        {{"selection_power", "0.333", "the rank weight of rank i is (1 / ((i + 11) x 0.1)) ^ selection_power (finite, >= 0)"},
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

// A TOML value as the text a setting is read from: numbers as written, strings as they are.
bool node_text(const toml::node &node, std::string &text)
{
    if (const auto *v = node.as_integer()) {
        text = std::to_string(v->get());
        return true;
    }
    if (const auto *v = node.as_floating_point()) {
        text = shortest(v->get());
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

// Parses a TOML text; "" or the message naming the file and the line.
std::string parse_toml(const std::string &text, const std::string &path, toml::table &out)
{
    try {
        out = toml::parse(std::string_view(text), std::string_view(path));
    } catch (const toml::parse_error &e) {
        return path + ": line " + std::to_string(e.source().begin.line) + ": not TOML: " + std::string(e.description());
    }
    return "";
}

// Reads one `name = value` pair of a TOML file as a setting.
std::string read_pair(std::string_view key, const toml::node &node, const std::string &path, std::vector<CGiven> &given)
{
    const std::string name(key);
    const std::string where = at_line(path, node);
    std::string text;
    if (find_field(name) == nullptr) return where + "unknown setting '" + name + "' (the settings are " + all_names() + ")";
    if (!node_text(node, text)) return where + "setting " + name + " needs a number or a string";
    CSettings scratch;
    if (const std::string error = assign(scratch, name, text); !error.empty()) return where + error;
    given.push_back({name, text, where.substr(0, where.size() - 2)});
    return "";
}

std::string read_pairs(const toml::table &table, const std::string &path, std::vector<CGiven> &given)
{
    for (const auto &[key, node] : table)
        if (const std::string error = read_pair(key.str(), node, path, given); !error.empty()) return error;
    return "";
}

template <typename T>
bool whole_in(const toml::node &node, long long low, long long high, T &out)
{
    const auto *v = node.as_integer();
    if (v == nullptr || v->get() < low || v->get() > high) return false;
    out = static_cast<T>(v->get());
    return true;
}

std::string history_entry(const toml::node &node, const std::string &path, CChange &change)
{
    const std::string where = at_line(path, node);
    const toml::table *entry = node.as_table();
    if (entry == nullptr) return where + "a [[history]] entry must be a table";
    for (const auto &[key, value] : *entry) {
        const std::string_view name = key.str();
        const std::string here = at_line(path, value);
        bool ok = true;
        if (name == "generation") ok = whole_in(value, 0, UINT32_MAX, change.generation);
        else if (name == "setting" && value.is_string()) change.setting = value.as_string()->get();
        else if (name == "date" && value.is_string()) change.date = value.as_string()->get();
        else if (name == "old") ok = node_text(value, change.old_value);
        else if (name == "new") ok = node_text(value, change.new_value);
        else return here + "unknown key '" + std::string(name) + "' in a [[history]] entry";
        if (!ok) return here + "bad value of '" + std::string(name) + "' in a [[history]] entry";
    }
    if (change.setting == "field.map") return "";
    CSettings scratch;
    std::string error = assign(scratch, change.setting, change.old_value);
    if (error.empty()) error = assign(scratch, change.setting, change.new_value);
    return error.empty() ? "" : where + "[[history]]: " + error;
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
        return "unknown setting '" + std::string(name) + "', given '" + std::string(text) + "' (the settings are " +
               all_names() + ")";
    const std::string bad = "setting " + std::string(name) + " needs ";
    const std::string given = ", not '" + std::string(text) + "'";
    double real = 0;
    int whole = 0;
    switch (f->kind) {
    case Kind::rate:
        if (!parse_double(text, real) || !(real >= 0.0 && real <= 1.0)) return bad + "a number from 0 to 1" + given;
        s.*(f->real) = real;
        return "";
    case Kind::power:
        if (!parse_double(text, real) || !std::isfinite(real) || real < 0.0)
            return bad + "a finite number of at least 0" + given;
        s.*(f->real) = real;
        return "";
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
    if (eq == std::string_view::npos || eq == 0)
        return "--set needs NAME=VALUE, not '" + std::string(text) + "'";
    const std::string name(text.substr(0, eq)), value(text.substr(eq + 1));
    CSettings scratch;
    if (const std::string error = assign(scratch, name, value); !error.empty()) return "--set: " + error;
    given.push_back({name, value, "--set"});
    return "";
}

std::string read_settings_file(const std::string &path, std::vector<CGiven> &given)
{
    std::string text;
    toml::table doc;
    std::string error = runfiles::read_regular(path, text);
    if (error.empty()) error = parse_toml(text, path, doc);
    if (!error.empty()) return error;
    // Settings at the top, or under [settings] as the run record keeps them.
    for (const auto &[key, node] : doc) {
        if (key.str() == "settings" && node.is_table())
            error = read_pairs(*node.as_table(), path, given);
        else
            error = read_pair(key.str(), node, path, given);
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
    return "";
}

std::string record_text(const CRun_Record &r)
{
    std::string t =
        "# The record of this run, kept by evolve: the settings in force, how the run began and every change\n"
        "# made on a resume with --change (each holds from its generation on).\n";
    t += "version = " + quoted(r.version) + "\n";
    t += "started = " + quoted(r.started) + "\n";
    t += "first_generation = " + std::to_string(r.first_generation) + "\n";
    if (r.seed >= 0) t += "seed = " + std::to_string(r.seed) + "\n";
    t += "field_map_hash = " + quoted(r.map_hash) + "\n";
    t += "\n[settings]\n";
    for (const CField &f : fields())
        t += std::string(f.info.name) + " = " + toml_value(f.info.name, value_text(r.settings, f.info.name)) + "\n";
    for (const CChange &c : r.history) {
        t += "\n[[history]]\n";
        t += "generation = " + std::to_string(c.generation) + "\n";
        t += "setting = " + quoted(c.setting) + "\n";
        t += "old = " + toml_value(c.setting, c.old_value) + "\n";
        t += "new = " + toml_value(c.setting, c.new_value) + "\n";
        t += "date = " + quoted(c.date) + "\n";
    }
    return t;
}

std::string parse_record(const std::string &text, const std::string &path, CRun_Record &r)
{
    toml::table doc;
    if (std::string error = parse_toml(text, path, doc); !error.empty()) return error;
    r = {};
    for (const auto &[key, node] : doc) {
        const std::string_view name = key.str();
        const std::string where = at_line(path, node);
        bool ok = true;
        if (name == "version" && node.is_string()) r.version = node.as_string()->get();
        else if (name == "started" && node.is_string()) r.started = node.as_string()->get();
        else if (name == "field_map_hash" && node.is_string()) r.map_hash = node.as_string()->get();
        else if (name == "seed") ok = whole_in(node, 0, (1LL << 48) - 1, r.seed);
        else if (name == "first_generation") ok = whole_in(node, 0, UINT32_MAX, r.first_generation);
        else if (name == "settings" && node.is_table()) {
            std::vector<CGiven> given;
            std::string error = read_pairs(*node.as_table(), path, given);
            if (error.empty()) error = apply_given(r.settings, given);
            if (!error.empty()) return error;
        } else if (name == "history" && node.is_array()) {
            for (const toml::node &entry : *node.as_array()) {
                CChange change;
                if (std::string error = history_entry(entry, path, change); !error.empty()) return error;
                r.history.push_back(change);
            }
        } else {
            return where + "unknown key '" + std::string(name) + "' or a value of the wrong type";
        }
        if (!ok) return where + "bad value of '" + std::string(name) + "'";
    }
    return "";
}

std::string read_record(const std::string &path, CRun_Record &r, bool &missing)
{
    std::string text;
    const std::string error = runfiles::read_regular(path, text, nullptr, &missing);
    return error.empty() ? parse_record(text, path, r) : error;
}

CSettings settings_at(const CRun_Record &r, std::uint32_t generation)
{
    CSettings s = r.settings;
    for (auto change = r.history.rbegin(); change != r.history.rend(); ++change)
        if (change->generation > generation && change->setting != "field.map")
            assign(s, change->setting, change->old_value);
    return s;
}

std::string file_hash(const std::string &path)
{
    // 64-bit FNV-1a: enough to tell a changed map from the one the run began with.
    std::string text;
    if (!runfiles::read_regular(path, text).empty()) return "";
    std::uint64_t h = 0xcbf29ce484222325;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    char hex[32];
    std::snprintf(hex, sizeof hex, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
    return hex;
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

const char *program_version() { return build_info::version(); }

}  // namespace settings
