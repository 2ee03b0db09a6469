// The record of a replayed generation as a JSON document, and the report page that carries it.
#include "replay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "model/settings.h"
#include "report_page.h"
#include "run/statistics.h"

// ---------------------------------------------------------------------------------------------
// JSON

namespace {

// Appends JSON values to a string; floats in their shortest form that reads back exactly. Written
// here rather than with a JSON library: a library writes a float as the double it widens to
// (0.1f as 0.10000000149011612), and the record promises the float's own shortest form.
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
    // A mean over trials: a whole number in integer form, as a count is written, else its shortest form.
    CJson &mean(double v)
    {
        if (v == std::floor(v) && std::fabs(v) < 0x1p53) return number(static_cast<long long>(v));
        return number(v);
    }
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

// A creature of trial `trial`, which a record of one trial does not name.
void write_creature(CJson &j, const CCreature_Record &c, int trial, bool trials)
{
    j.raw("{").key("index").number(c.index);
    if (trials) j.raw(",").key("trial").number(trial);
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
    // The map is the same in every trial; a record of several trials names each creature's and each
    // food cell's trial.
    const CEvaluation_Record &r = replay.records.front();
    const bool trials = replay.records.size() > 1;
    CJson j;
    j.raw("{").key("format").string("evolve replay").raw(",").key("version").number(1);
    j.raw(",\n").key("state_file").string(replay.state_path);
    j.raw(",").key("state").raw("{").key("generation").number(replay.from.generation);
    j.raw(",").key("words").array(replay.from.words).raw("}");
    j.raw(",").key("generation").number(replay.next.generation);

    // The settings the generation ran with, numbers as the record writes them; one brought in later
    // only when it is not the default.
    j.raw(",\n").key("settings").raw("{");
    bool first = true;
    for (const settings::CSetting_Info &info : settings::table()) {
        if (info.later && settings::is_default(replay.settings, info.name)) continue;
        const std::string value = settings::value_text(replay.settings, info.name);
        j.raw(first ? "" : ",").key(info.name);
        first = false;
        if (std::string_view(info.name) == "inhibitory") j.string(value); else j.raw(value);
    }
    j.raw("}");

    // The map and the food.
    j.raw(",\n").key("map").raw("{").key("width").number(r.width).raw(",").key("height").number(r.height);
    j.raw(",").key("rows").raw("[");
    for (std::size_t row = 0; row < r.rows.size(); ++row) j.raw(row ? ",\n" : "\n").string(r.rows[row]);
    j.raw("]}");
    j.raw(",\n").key("food").raw("[");
    bool any_food = false;
    for (std::size_t t = 0; t < replay.records.size(); ++t) {
        for (const CFood_Record &food : replay.records[t].food) {
            j.raw(any_food ? "," : "");
            any_food = true;
            if (!trials) {
                j.array(std::array<int, 4>{food.row, food.column, food.eaten_step, food.eaten_by});
                continue;
            }
            j.array(std::array<int, 5>{food.row, food.column, food.eaten_step, food.eaten_by, static_cast<int>(t)});
        }
    }
    j.raw("]");

    // Totals over the trials, the ranking and the proof.
    long long steps = 0, food_eaten = 0, crashes = 0, axon_tips = 0;
    int passes = 0;
    for (const CEvaluation_Record &trial : replay.records) {
        for (const CCreature_Record &c : trial.creatures) {
            steps += c.lifespan;
            passes = std::max(passes, c.lifespan);
        }
        food_eaten += trial.food_eaten;
        crashes += trial.crashes;
        axon_tips += trial.axon_tips_seen;
    }
    j.raw(",\n").key("totals").raw("{").key("passes").number(passes).raw(",").key("steps").number(steps);
    j.raw(",").key("food_eaten").number(food_eaten).raw(",").key("crashes").number(crashes);
    j.raw(",").key("axon_tips").number(axon_tips).raw("}");
    j.raw(",\n").key("ranking").array(replay.measured.creature);
    j.raw(",\n").key("check").raw("{").key("done").raw(check.done ? "true" : "false");
    j.raw(",").key("against").string(check.against);
    j.raw(",").key("matches").raw(check.done && check.difference.empty() ? "true" : "false");
    j.raw(",").key("difference").string(check.difference).raw("}");

    // The statistics of the run, when given; the columns that its file lacks are left out.
    j.raw(",\n").key("history").raw("[");
    const std::vector<const statistics::CColumn *> taken = statistics::record_columns();
    for (std::size_t h = 0; h < run.stats.size(); ++h) {
        const CHistory_Row &row = run.stats[h];
        j.raw(h ? ",\n" : "\n").raw("{").key("generation").number(row.generation);
        for (std::size_t k = 0; k < taken.size() && k < row.values.size(); ++k)
            if (taken[k]->record == statistics::In_Record::always || row.values[k] >= 0)
                j.raw(",").key(taken[k]->name).number(row.values[k]);
        j.raw("}");
    }
    j.raw("]");

    // The champions and the lineage of the run, when given.
    j.raw(",\n").key("champions").raw("[");
    for (std::size_t k = 0; k < run.champions.size(); ++k) {
        const CChampion_Row &c = run.champions[k];
        j.raw(k ? ",[" : "[").number(c.generation).raw(",").mean(c.lifespan).raw(",").mean(c.food_eaten);
        j.raw(",").mean(c.crashes).raw("]");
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
    for (std::size_t t = 0; t < replay.records.size(); ++t) {
        for (int c = 0; c < CEvaluation_Record::size; ++c) {
            j.raw(t == 0 && c == 0 ? "\n" : ",\n");
            write_creature(j, replay.records[t].creatures[c], static_cast<int>(t), trials);
        }
    }
    j.raw("]}\n");
    return std::move(j.text);
}

std::string report_html(const std::string &json)
{
    // The record goes where the page's data element holds its placeholder.
    const std::string_view page = report_page();
    const std::string_view placeholder = "@REPLAY_JSON@";
    const std::size_t at = page.find(placeholder);
    return std::string(page.substr(0, at)).append(json).append(page.substr(at + placeholder.size()));
}
