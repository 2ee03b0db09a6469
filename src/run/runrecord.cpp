#include "runrecord.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "base/runfiles.h"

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

namespace settings {

const char *const record_name = "run.toml";

namespace {

// A check of the TOML reader that failed on the text it was reading.
struct CToml_Check_Failed : std::logic_error {
    using std::logic_error::logic_error;
};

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
    return takes_number(setting) ? text : quoted(text);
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

// How a file's numbers may be written: a settings file as TOML numbers; a run record also in quotes,
// as the sweep laid out a condition's numbers before it wrote them as numbers.
enum class Quoted_Numbers { refused, accepted };

// Reads one `name = value` pair of a TOML file as a setting.
std::string read_pair(std::string_view key, const toml::node &node, const CDocument &doc, const std::string &path,
                      Quoted_Numbers quoted_numbers, std::vector<CGiven> &given)
{
    const std::string name(key);
    const std::string where = at_line(path, node);
    std::string text;
    if (!known(name))
        return where + "unknown setting '" + shown(name) + "' (the settings are " + names() + ")";
    if (!node_text(node, doc, text)) return where + "setting " + name + " needs a number or a string";
    // A number in quotes is a string to TOML: the file does not say what it seems to.
    if (node.is_string() && takes_number(name) && quoted_numbers == Quoted_Numbers::refused)
        return where + "setting " + name + " needs a number, not the string \"" + shown(text) + "\" (write it without quotes)";
    CSettings scratch;
    if (const std::string error = assign(scratch, name, text); !error.empty()) return where + error;
    given.push_back({name, text, where.substr(0, where.size() - 2)});
    return "";
}

std::string read_pairs(const toml::table &table, const CDocument &doc, const std::string &path, Quoted_Numbers quoted_numbers,
                       std::vector<CGiven> &given)
{
    for (const auto &[key, node] : table)
        if (const std::string error = read_pair(key.str(), node, doc, path, quoted_numbers, given); !error.empty())
            return error;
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
    // A setting brought in later is missing from the records of the runs begun before it, and has its
    // default there.
    for (const CSetting_Info &s : table())
        if (!s.later && !settings->contains(s.name)) return std::string("no setting ") + s.name + " under [settings]";
    return "";
}

}  // namespace

CResult<void> read_settings_file(const std::string &path, std::vector<CGiven> &given)
{
    CResult<std::string> text = runfiles::read_text(path);
    if (!text) return CResult<void>::failure(text.error(), 2);
    if (const std::string error = read_settings_text(*text, path, given); !error.empty())
        return CResult<void>::failure(error, 2);
    return {};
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
            error = read_pairs(*node.as_table(), doc, path, Quoted_Numbers::refused, given);
        else
            error = read_pair(key.str(), node, doc, path, Quoted_Numbers::refused, given);
        if (!error.empty()) return error;
    }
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
    for (const CSetting_Info &s : table()) t += std::string(s.name) + " = " + toml_value(s.name, value_text(r.settings, s.name)) + "\n";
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
            std::string error = read_pairs(*node.as_table(), doc, path, Quoted_Numbers::accepted, given);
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

CResult<std::optional<CRun_Record>> read_record(const std::string &path)
{
    const runfiles::CFile_Read file = runfiles::read_file(path);
    if (file.missing) return std::optional<CRun_Record>();
    if (!file.error.empty()) return CResult<std::optional<CRun_Record>>::failure(file.error);
    CRun_Record r;
    if (const std::string error = parse_record(file.text, path, r); !error.empty())
        return CResult<std::optional<CRun_Record>>::failure(error);
    return std::optional<CRun_Record>(std::move(r));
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
    // 64-bit FNV-1a: enough to tell a changed map from the one the run began with. The file is
    // hashed as it is read, never held whole (a large map is tens of megabytes).
    std::uint64_t h = 0xcbf29ce484222325;
    const CResult<void> read = runfiles::read_pieces(path, [&h](std::string_view piece) {
        for (const char c : piece) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    });
    if (!read) return CResult<std::string>::failure(read.error());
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

[[noreturn]] void toml_check_failed(const char *check) { throw CToml_Check_Failed(check); }

}  // namespace settings
