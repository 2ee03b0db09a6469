#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <CLI/CLI.hpp>

#include "evolutionmaster.h"
#include "runfiles.h"
#include "runloader.h"
#include "statefile.h"

extern const char *const report_page;  // report_page.cpp

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A stream reading `text`; an empty text gives a stream at its end (fmemopen takes no empty buffer).
File open_text(const std::string &text)
{
    File f(fmemopen(const_cast<char *>(text.empty() ? "" : text.data()), std::max<std::size_t>(text.size(), 1), "r"),
           std::fclose);
    if (!f) throw std::bad_alloc();
    if (text.empty()) std::fgetc(f.get());
    return f;
}

// Reads the whole regular file at `path` into `text`, opened without blocking; `id`, when given,
// gets the file's identity, and `missing` whether there is no such file. Returns "" or a message
// naming the file.
std::string read_regular(const std::string &path, std::string &text, struct stat *id = nullptr,
                         bool *missing = nullptr)
{
    std::string why;
    const int fd = runfiles::open_regular(path, O_RDONLY, why);
    if (missing != nullptr) *missing = fd < 0 && errno == ENOENT;
    if (fd < 0) return path + ": cannot open: " + why;
    if (id != nullptr) fstat(fd, id);
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    const int err = errno;
    close(fd);
    errno = err;
    return n < 0 ? path + ": cannot read: " + std::strerror(err) : "";
}

// Bytes of a genome line in a state file: 1514 characters and the one dropped after them.
constexpr std::size_t genome_line = CEvolution_Master::genome_length + 1;

// The bred genomes in the state file's form.
std::string genome_lines(CEvolution_Master &population)
{
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (memory == nullptr) throw std::bad_alloc();
    population.print_genomes(memory);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Replaying and checking

std::string replay_generation(const std::string &map_path, const std::string &state_path, CReplay &out,
                              const CSettings &settings)
{
    std::string text;
    const std::string error = read_text(state_path, text);
    return error.empty() ? replay_state(map_path, state_path, text, out, settings) : error;
}

std::string replay_state(const std::string &map_path, const std::string &state_path, const std::string &text,
                         CReplay &out, const CSettings &settings)
{
    // The state file, read as the run reads it when it resumes.
    CResult<CLoaded_Run> run = load_run(open_text(text).get(), map_path);
    if (!run) return run.error();
    CEvolution_Master &population = *run->population;
    population.set_settings(settings);
    out.settings = settings;

    // The generation exactly as the run makes it, its evaluation watched by the recorder.
    out.state_path = state_path;
    out.from = run->state;
    out.next = run->state;
    {
        CEvaluation_Recorder recorder(population.get_world());
        CEvaluation_Stats measured;
        run_generation(population, out.next, measured);
        out.record = recorder.take();
    }
    out.next_genomes = genome_lines(population);
    return "";
}

std::string read_text(const std::string &path, std::string &text) { return read_regular(path, text); }

std::string compare_with_state(const CReplay &replay, const std::string &name, const std::string &text)
{
    // The header, as the run reads it; `rest` is what follows it.
    CRun_State actual;
    const File f = open_text(text);
    read_state_header(f.get(), actual);
    const std::size_t header = static_cast<std::size_t>(std::max(0L, std::ftell(f.get())));
    if (actual.generation != replay.next.generation)
        return name + " holds generation " + std::to_string(actual.generation) + ", but replaying " + replay.state_path +
               " (generation " + std::to_string(replay.from.generation) + ") makes generation " +
               std::to_string(replay.next.generation);
    if (!std::equal(actual.words, actual.words + 3, replay.next.words))
        return name + ": the generator state differs from the replay's";

    // The genomes, each 1514 characters and one more; only '1' is a set bit, and bits past the end
    // of the file are clear.
    const std::string_view rest = std::string_view(text).substr(std::min(header, text.size()));
    for (int g = 0; g < CEvolution_Master::population_size; ++g) {
        for (int b = 0; b < CEvolution_Master::genome_length; ++b) {
            const std::size_t at = g * genome_line + b;
            const bool expected = replay.next_genomes[at] == '1';
            const bool found = at < rest.size() && rest[at] == '1';
            if (expected != found)
                return name + ": genome " + std::to_string(g) + " differs from the replay's (first at bit " +
                       std::to_string(b) + ")";
        }
    }
    return "";
}

std::string compare_with_state_file(const CReplay &replay, const std::string &path)
{
    std::string text;
    const std::string error = read_text(path, text);
    return error.empty() ? compare_with_state(replay, path, text) : error;
}

// ---------------------------------------------------------------------------------------------
// The run's files of rows: statistics, champions, lineage

namespace {

// Splits a CSV line at its commas; a field in double quotes may hold commas, and loses its quotes.
std::vector<std::string_view> split(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        if (start < line.size() && line[start] == '"') {
            const std::size_t close = line.find('"', start + 1);
            if (close == std::string_view::npos) {
                fields.push_back(line.substr(start));
                return fields;
            }
            fields.push_back(line.substr(start + 1, close - start - 1));
            start = close + 1;
            if (start >= line.size()) return fields;
            ++start;  // the comma after the closing quote
            continue;
        }
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// A finite number filling the whole field ("nan" and "inf" would not be JSON).
bool parse_field(std::string_view text, double &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A CSV file with a header row that names the columns.
class CTable {
public:
    // Reads the file; "" or a message naming it.
    std::string read(const std::string &path)
    {
        path_ = path;
        const std::string error = read_text(path, text_);
        if (!error.empty()) return error;
        int line_number = 0;
        for (std::size_t start = 0; start < text_.size();) {
            std::size_t end = text_.find('\n', start);
            if (end == std::string::npos) end = text_.size();
            std::string_view line(text_.data() + start, end - start);
            start = end + 1;
            ++line_number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            if (header_.empty()) {
                header_ = split(line);
                header_line_ = line_number;
            } else {
                rows_.push_back({line_number, split(line)});
            }
        }
        if (header_.empty()) return path + ": empty, no header row";
        return "";
    }

    // The index of a column, or -1.
    int column(const char *name) const
    {
        const auto found = std::find(header_.begin(), header_.end(), name);
        return found == header_.end() ? -1 : static_cast<int>(found - header_.begin());
    }
    // The indices of columns that must be there; "" or a message naming the first missing one.
    std::string columns(std::initializer_list<const char *> names, std::vector<int> &out) const
    {
        for (const char *name : names) {
            out.push_back(column(name));
            if (out.back() < 0) return where(header_line_) + "no column \"" + name + "\"";
        }
        return "";
    }

    std::size_t rows() const { return rows_.size(); }
    const std::vector<std::string_view> &row(std::size_t r) const { return rows_[r].second; }

    // The number in column `index` of row r (a column that the file lacks, index -1, reads as -1);
    // "" or a message naming the line and the column.
    std::string number(std::size_t r, int index, double &value) const
    {
        value = -1;
        if (index < 0) return "";
        const std::vector<std::string_view> &fields = rows_[r].second;
        if (static_cast<std::size_t>(index) < fields.size() && parse_field(fields[index], value)) return "";
        return where(rows_[r].first) + "no number in column \"" + std::string(header_[index]) + "\"";
    }
    // The same for a whole number from 0 to 2^63 - 1, which a count or an id must be to be taken
    // as a 64-bit integer.
    std::string whole(std::size_t r, int index, double &value) const
    {
        std::string error = number(r, index, value);
        if (!error.empty() || index < 0 || (value >= 0 && value < 0x1p63 && value == std::floor(value))) return error;
        return where(rows_[r].first) + "no whole number from 0 to 2^63 - 1 in column \"" + std::string(header_[index]) +
               "\"";
    }
    std::string where(int line) const { return path_ + ": line " + std::to_string(line) + ": "; }
    int line_of(std::size_t r) const { return rows_[r].first; }

private:
    std::string path_, text_;
    std::vector<std::string_view> header_;
    int header_line_ = 1;
    std::vector<std::pair<int, std::vector<std::string_view>>> rows_;
};

// Reads the numbers of the given columns of every row, the first `whole` of them whole numbers;
// each row's values go to `take`.
template <typename Take>
std::string read_numbers(const std::string &path, std::initializer_list<const char *> required,
                         std::initializer_list<const char *> optional, std::size_t whole, Take take)
{
    CTable table;
    std::string error = table.read(path);
    std::vector<int> index;
    if (error.empty()) error = table.columns(required, index);
    if (!error.empty()) return error;
    for (const char *name : optional) index.push_back(table.column(name));
    std::vector<double> values(index.size());
    for (std::size_t r = 0; r < table.rows(); ++r) {
        for (std::size_t k = 0; k < index.size(); ++k)
            if (!(error = k < whole ? table.whole(r, index[k], values[k]) : table.number(r, index[k], values[k])).empty())
                return error;
        take(values);
    }
    return "";
}

// A list of ids as the lineage file writes it: "[12, 57]", or "[NONE]" for none.
bool parse_ancestors(std::string_view text, std::vector<long long> &ids)
{
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
    if (text == "NONE") return true;
    for (std::string_view item : split(text)) {
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        long long id = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), id);
        if (error != std::errc() || end != item.data() + item.size()) return false;
        ids.push_back(id);
    }
    return true;
}

}  // namespace

std::string read_history(const std::string &path, std::vector<CHistory_Row> &rows)
{
    return read_numbers(path, {"generation", "longest", "median", "shortest"},
                        {"mean", "food_eaten", "crashes", "distinct", "diversity"}, 1, [&](const std::vector<double> &v) {
                            rows.push_back({static_cast<long long>(v[0]), v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
                        });
}

std::string read_champions(const std::string &path, std::vector<CChampion_Row> &rows)
{
    return read_numbers(path, {"generation", "lifespan", "food_eaten", "crashes"}, {}, 4,
                        [&](const std::vector<double> &v) {
                            rows.push_back({static_cast<long long>(v[0]), static_cast<long long>(v[1]),
                                            static_cast<long long>(v[2]), static_cast<long long>(v[3])});
                        });
}

std::string read_lineage(const std::string &path, long long first, long long last, std::vector<CLineage_Row> &rows)
{
    CTable table;
    std::string error = table.read(path);
    std::vector<int> index;
    if (error.empty()) error = table.columns({"id", "origin_time", "crossover", "mutations", "ancestor_list"}, index);
    if (!error.empty()) return error;
    for (std::size_t r = 0; r < table.rows(); ++r) {
        double v[4];
        for (int k = 0; k < 4; ++k)
            if (!(error = table.whole(r, index[k], v[k])).empty()) return error;
        if (v[1] < first || v[1] > last) continue;
        CLineage_Row row{static_cast<long long>(v[0]), static_cast<long long>(v[1]), static_cast<long long>(v[2]),
                         static_cast<long long>(v[3]), {}};
        const std::vector<std::string_view> &fields = table.row(r);
        if (static_cast<std::size_t>(index[4]) >= fields.size() || !parse_ancestors(fields[index[4]], row.ancestors))
            return table.where(table.line_of(r)) + "no list of ids in column \"ancestor_list\"";
        rows.push_back(std::move(row));
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// JSON

namespace {

// Appends JSON values to a string; floats in their shortest form that reads back exactly.
class CJson {
public:
    std::string text;

    CJson &raw(std::string_view s)
    {
        text += s;
        return *this;
    }
    CJson &key(const char *name)
    {
        string(name);
        text += ':';
        return *this;
    }
    CJson &number(double v) { return shortest(v); }
    CJson &number(float v) { return shortest(v); }
    CJson &number(long long v)
    {
        text += std::to_string(v);
        return *this;
    }
    CJson &number(int v) { return number(static_cast<long long>(v)); }
    CJson &number(std::uint32_t v) { return number(static_cast<long long>(v)); }

    // '<' too is escaped, so the document can stand inside an HTML script element.
    CJson &string(std::string_view s)
    {
        text += '"';
        for (const char c : s) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (static_cast<unsigned char>(c) < 0x20 || c == '<') {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                text += escape;
            } else {
                text += c;
            }
        }
        text += '"';
        return *this;
    }

    template <typename Range>
    CJson &array(const Range &values)
    {
        text += '[';
        bool first = true;
        for (const auto &v : values) {
            if (!first) text += ',';
            first = false;
            number(v);
        }
        text += ']';
        return *this;
    }

private:
    // JSON has no nan or infinity: a record holding one is refused rather than written invalid.
    template <typename T>
    CJson &shortest(T v)
    {
        if (!std::isfinite(v)) throw std::domain_error("the record holds a number that is not finite, which JSON cannot hold");
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        text.append(buffer, result.ptr);
        return *this;
    }
};

void write_creature(CJson &j, const CCreature_Record &c)
{
    j.raw("{").key("index").number(c.index);
    j.raw(",").key("rank").number(c.rank);
    j.raw(",").key("lifespan").number(c.lifespan);
    j.raw(",").key("food_eaten").number(static_cast<int>(c.meal_steps.size()));
    j.raw(",").key("crashes").number(static_cast<int>(c.crash_steps.size()));
    j.raw(",").key("start").raw("{").key("column").number(static_cast<int>(c.x[0]));
    j.raw(",").key("row").number(static_cast<int>(c.y[0]));
    j.raw(",").key("heading").number(c.heading[0]).raw("}");
    j.raw(",\n").key("x").array(c.x);
    j.raw(",\n").key("y").array(c.y);
    j.raw(",\n").key("heading").array(c.heading);
    j.raw(",\n").key("energy").array(c.energy);
    j.raw(",\n").key("crash_steps").array(c.crash_steps);
    j.raw(",").key("meal_steps").array(c.meal_steps);
    j.raw(",\n").key("thresholds").array(c.thresholds);
    j.raw(",").key("weights").raw("[");
    for (int target = 0; target < CBrain::cell_count; ++target) j.raw(target ? "," : "").array(c.weights[target]);
    j.raw("],\n").key("axon_tips").raw("[");
    for (std::size_t t = 0; t < c.axon_tips.size(); ++t) {
        const CAxon_Tip &tip = c.axon_tips[t];
        j.raw(t ? "," : "").array(std::array<int, 4>{tip.x, tip.y, tip.z, tip.home});
    }
    j.raw("]}");
}

}  // namespace

std::string replay_json(const CReplay &replay, const CRun_History &run, const CReplay_Check &check)
{
    const CEvaluation_Record &r = replay.record;
    CJson j;
    j.raw("{").key("format").string("evolve replay").raw(",").key("version").number(1);
    j.raw(",\n").key("state_file").string(replay.state_path);
    j.raw(",").key("state").raw("{").key("generation").number(replay.from.generation);
    j.raw(",").key("words").array(replay.from.words).raw("}");
    j.raw(",").key("generation").number(replay.next.generation);

    // The settings the generation ran with, numbers as the record writes them.
    j.raw(",\n").key("settings").raw("{");
    for (std::size_t s = 0; s < settings::table().size(); ++s) {
        const char *name = settings::table()[s].name;
        const std::string value = settings::value_text(replay.settings, name);
        j.raw(s ? "," : "").key(name);
        if (std::string_view(name) == "inhibitory") j.string(value); else j.raw(value);
    }
    j.raw("}");

    // The map and the food.
    j.raw(",\n").key("map").raw("{").key("width").number(r.width).raw(",").key("height").number(r.height);
    j.raw(",").key("rows").raw("[");
    for (std::size_t row = 0; row < r.rows.size(); ++row) j.raw(row ? ",\n" : "\n").string(r.rows[row]);
    j.raw("]}");
    j.raw(",\n").key("food").raw("[");
    for (std::size_t f = 0; f < r.food.size(); ++f) {
        const CFood_Record &food = r.food[f];
        j.raw(f ? "," : "").array(std::array<int, 4>{food.row, food.column, food.eaten_step, food.eaten_by});
    }
    j.raw("]");

    // Totals, the ranking and the proof.
    long long steps = 0;
    int passes = 0;
    for (const CCreature_Record &c : r.creatures) {
        steps += c.lifespan;
        passes = std::max(passes, c.lifespan);
    }
    j.raw(",\n").key("totals").raw("{").key("passes").number(passes).raw(",").key("steps").number(steps);
    j.raw(",").key("food_eaten").number(r.food_eaten).raw(",").key("crashes").number(r.crashes);
    j.raw(",").key("axon_tips").number(r.axon_tips_seen).raw("}");
    j.raw(",\n").key("ranking").array(r.ranking);
    j.raw(",\n").key("check").raw("{").key("done").raw(check.done ? "true" : "false");
    j.raw(",").key("against").string(check.against);
    j.raw(",").key("matches").raw(check.done && check.difference.empty() ? "true" : "false");
    j.raw(",").key("difference").string(check.difference).raw("}");

    // The statistics of the run, when given; the columns that its file lacks are left out.
    j.raw(",\n").key("history").raw("[");
    for (std::size_t h = 0; h < run.stats.size(); ++h) {
        const CHistory_Row &row = run.stats[h];
        j.raw(h ? ",\n" : "\n").raw("{").key("generation").number(row.generation);
        j.raw(",").key("longest").number(row.longest).raw(",").key("median").number(row.median);
        j.raw(",").key("shortest").number(row.shortest);
        const std::pair<const char *, double> optional[] = {{"mean", row.mean},         {"food_eaten", row.food_eaten},
                                                            {"crashes", row.crashes},   {"distinct", row.distinct},
                                                            {"diversity", row.diversity}};
        for (const auto &[name, value] : optional)
            if (value >= 0) j.raw(",").key(name).number(value);
        j.raw("}");
    }
    j.raw("]");

    // The champions and the lineage of the run, when given.
    j.raw(",\n").key("champions").raw("[");
    for (std::size_t k = 0; k < run.champions.size(); ++k) {
        const CChampion_Row &c = run.champions[k];
        j.raw(k ? "," : "").array(std::array<long long, 4>{c.generation, c.lifespan, c.food_eaten, c.crashes});
    }
    j.raw("]");
    j.raw(",\n").key("lineage").raw("[");
    for (std::size_t k = 0; k < run.lineage.size(); ++k) {
        const CLineage_Row &l = run.lineage[k];
        j.raw(k ? ",\n" : "\n").raw("[").number(l.id).raw(",").number(l.origin_time).raw(",").number(l.crossover);
        j.raw(",").number(l.mutations).raw(",").array(l.ancestors).raw("]");
    }
    j.raw("]");

    j.raw(",\n").key("creatures").raw("[");
    for (int c = 0; c < CEvaluation_Record::size; ++c) {
        j.raw(c ? ",\n" : "\n");
        write_creature(j, r.creatures[c]);
    }
    j.raw("]}\n");
    return std::move(j.text);
}

std::string report_html(const std::string &json)
{
    // The record goes where the page's data element holds its placeholder.
    const std::string page = report_page;
    const std::string placeholder = "@REPLAY_JSON@";
    const std::size_t at = page.find(placeholder);
    return page.substr(0, at) + json + page.substr(at + placeholder.size());
}

// ---------------------------------------------------------------------------------------------
// The program

namespace {

const char *const usage_text =
    "Usage: replay [--dir DIR] [--from FILE] [--out FILE] [--json FILE] [--stats FILE]\n"
    "              [--champions FILE] [--lineage FILE] [--accept-damaged-log] [--help]\n"
    "\n"
    "Replays, in memory, the generation that follows a state file of a run: the map \"field.map\"\n"
    "and the state file in DIR, the same evaluation and breeding as the run. No state file is\n"
    "written. It records every creature's path, energy, meals, crashes, death and rank, its\n"
    "controller, and for the five best the axon tips of their development, and writes them as a\n"
    "report page that opens in a web browser.\n"
    "\n"
    "  --dir DIR     the run's directory (default: the current directory)\n"
    "  --from FILE   the state file to replay, in DIR: \"log\" (default), \"log.old\" or a kept\n"
    "                checkpoint such as \"checkpoints/log.40\"; replaying \"log.old\" while \"log\"\n"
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
    "\n"
    "The generation is replayed with the settings it ran with, from the run's record\n"
    "\"run.toml\" in DIR and its history (the default settings when there is none); the page\n"
    "shows them. Paths given to --out, --json, --stats, --champions and --lineage are taken\n"
    "from the current directory.\n";

struct CReplay_Options {
    std::string dir = ".";
    std::string from = "log";
    std::string out = "report.html";
    std::string json_path;
    std::string stats_path;
    std::string champions_path;
    std::string lineage_path;
    bool accept_damaged_log = false;
};

enum class Parse_Outcome { run, help, bad };

Parse_Outcome parse_options(int argc, char **argv, CReplay_Options &options)
{
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    bool help = false;
    app.add_flag("--help,-h", help);
    app.add_flag("--accept-damaged-log", options.accept_damaged_log)->disable_flag_override();
    const std::pair<const char *, std::string *> values[] = {
        {"--dir", &options.dir},         {"--from", &options.from},           {"--out", &options.out},
        {"--json", &options.json_path},  {"--stats", &options.stats_path},    {"--champions", &options.champions_path},
        {"--lineage", &options.lineage_path}};
    for (const auto &[name, target] : values) app.add_option(name, *target)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (help) return Parse_Outcome::help;
        // CLI11's words for an option without its value or a flag given one, in this program's.
        const std::string what = e.what();
        std::string name = what.substr(0, what.find_first_of(": "));
        if (name.rfind("--", 0) != 0) name = "--" + name;
        if (what.find("flag override") != std::string::npos)
            std::fprintf(stderr, "replay: option '%s' takes no value\n", name.c_str());
        else if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) != nullptr)
            std::fprintf(stderr, "replay: option '%s' needs a value\n", name.c_str());
        else
            std::fprintf(stderr, "replay: %s\n", what.c_str());
        return Parse_Outcome::bad;
    }
    if (help) return Parse_Outcome::help;
    if (!app.remaining().empty()) {
        std::fprintf(stderr, "replay: unknown option '%s'\n", app.remaining().front().c_str());
        return Parse_Outcome::bad;
    }
    for (const auto &[name, target] : values) {
        if (app.count(name) && target->empty()) {
            std::fprintf(stderr, "replay: option '%s' needs a value\n", name);
            return Parse_Outcome::bad;
        }
    }
    return Parse_Outcome::run;
}

std::string in_dir(const std::string &dir, const std::string &name)
{
    return dir == "." || name.front() == '/' ? name : dir + "/" + name;
}

// The generation in the header of a state file, or -1 when it cannot be read.
long long header_generation(const std::string &path)
{
    std::string text;
    if (!read_regular(path, text).empty()) return -1;
    const File f = open_text(text);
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
// file replayed and the one to check the replay against. A save that replaces "log" while they are
// read makes them be read again.
struct CRun_States {
    bool log_exists = false;
    std::string log, from, next;
    std::string next_path;  // "" when there is nothing to check against
};

std::string read_run_states(const std::string &dir, const std::string &from, CRun_States &states)
{
    const std::string log_path = in_dir(dir, "log");
    for (int attempt = 0; attempt < 10; ++attempt) {
        states = {};
        struct stat read_id = {}, now;
        bool missing = false;
        std::string error = read_regular(log_path, states.log, &read_id, &missing);
        states.log_exists = error.empty();
        if (!states.log_exists && !missing) return error;
        if (from == "log" && !states.log_exists) return error;
        if (from != "log" && !(error = read_regular(in_dir(dir, from), states.from)).empty()) return error;
        if (from == "log") states.from = states.log;
        states.next_path = state_after(dir, from);
        if (states.next_path == log_path) {
            if (!states.log_exists) continue;
            states.next = states.log;
        } else if (!states.next_path.empty() && !(error = read_regular(states.next_path, states.next)).empty()) {
            return error;
        }
        const bool log_now = stat(log_path.c_str(), &now) == 0;
        if (log_now == states.log_exists && (!log_now || (now.st_dev == read_id.st_dev && now.st_ino == read_id.st_ino)))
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

double median_life(const CEvaluation_Record &r)
{
    std::array<int, CEvaluation_Record::size> life;
    for (int c = 0; c < CEvaluation_Record::size; ++c) life[c] = r.creatures[c].lifespan;
    return median_of(life.data(), CEvaluation_Record::size);
}

// The settings that the generation after the state file `state_text` ran with: those of the run's
// record in `dir` at that generation, the defaults when there is no record. A change of the map
// after that generation is told as a warning: the replay runs on the map there is now.
std::string settings_of_generation(const std::string &dir, const std::string &state_text, CSettings &out)
{
    settings::CRun_Record record;
    bool missing = false;
    const std::string error = settings::read_record(in_dir(dir, settings::record_name), record, missing);
    if (missing) return "";
    if (!error.empty()) return error;
    const File f = open_text(state_text);
    CRun_State state;
    read_state_header(f.get(), state);
    const std::uint32_t generation = state.generation + 1;
    out = settings::settings_at(record, generation);
    for (const settings::CChange &change : record.history)
        if (change.setting == "field.map" && change.generation > generation)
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
    switch (parse_options(argc, argv, options)) {
    case Parse_Outcome::help:
        std::fputs(usage_text, stdout);
        return 0;
    case Parse_Outcome::bad:
        std::fputs(usage_text, stderr);
        return 2;
    case Parse_Outcome::run:
        break;
    }

    // The outputs must be regular files and none of the run's own.
    for (const auto &[option, path] : {std::pair{"--out", &options.out}, std::pair{"--json", &options.json_path}}) {
        const std::string refused = path->empty() ? "" : runfiles::check_output_path(option, *path, options.dir);
        if (refused.empty()) continue;
        std::fprintf(stderr, "replay: %s\n", refused.c_str());
        return 2;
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
    if (!(error = read_run_states(options.dir, options.from, states)).empty()) return fail(error);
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
    if (check.done) check.difference = compare_with_state(replay, states.next_path, states.next);

    // The outputs.
    const std::string json = replay_json(replay, history, check);
    if (!options.json_path.empty() && !(error = runfiles::write_file_atomically(options.json_path, json)).empty())
        return fail(error);
    if (!(error = runfiles::write_file_atomically(options.out, report_html(json))).empty()) return fail(error);

    const CEvaluation_Record &r = replay.record;
    std::printf("generation %lu replayed from %s: longest life %d steps, median %g, shortest %d; report in %s\n",
                static_cast<unsigned long>(replay.next.generation), replay.state_path.c_str(),
                r.creatures[r.ranking.front()].lifespan, median_life(r), r.creatures[r.ranking.back()].lifespan,
                options.out.c_str());
    if (check.done && !check.difference.empty()) return fail("the replay does not match the run: " + check.difference);
    if (check.done) std::puts("replay matches the run");
    std::fflush(stdout);
    return 0;
}
