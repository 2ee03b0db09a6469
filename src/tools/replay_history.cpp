// Reading the rows a run appends to its statistics, champions and lineage files, each value checked
// and each bad line named.
#include "replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "base/runfiles.h"
#include "run/statistics.h"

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
        CResult<std::string> text = runfiles::read_text(path);
        if (!text) return text.error();
        text_ = std::move(*text);
        int line_number = 0;
        for (const std::string_view line : runfiles::text_lines(text_)) {
            ++line_number;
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
    std::string columns(const std::vector<const char *> &names, std::vector<int> &out) const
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
std::string read_numbers(const std::string &path, const std::vector<const char *> &required,
                         const std::vector<const char *> &optional, std::size_t whole, Take take)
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

double CHistory_Row::value(std::string_view name) const
{
    const std::vector<const statistics::CColumn *> taken = statistics::record_columns();
    for (std::size_t k = 0; k < taken.size() && k < values.size(); ++k)
        if (name == taken[k]->name) return values[k];
    return -1;
}

std::string read_history(const std::string &path, std::vector<CHistory_Row> &rows)
{
    std::vector<const char *> required = {statistics::columns().front().name}, optional;
    for (const statistics::CColumn *c : statistics::record_columns())
        (c->record == statistics::In_Record::always ? required : optional).push_back(c->name);
    return read_numbers(path, required, optional, 1, [&](const std::vector<double> &v) {
        rows.push_back({static_cast<long long>(v[0]), std::vector<double>(v.begin() + 1, v.end())});
    });
}

std::string read_champions(const std::string &path, std::vector<CChampion_Row> &rows)
{
    // The generation a whole number; the figures means over the trials, whole with one trial.
    return read_numbers(path, {"generation", "lifespan", "food_eaten", "crashes"}, {}, 1,
                        [&](const std::vector<double> &v) { rows.push_back({static_cast<long long>(v[0]), v[1], v[2], v[3]}); });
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
