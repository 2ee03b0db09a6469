/*
 * Turns the figures of one generation into a line of comma-separated text, driven by a table that
 * pairs a column name and printf format with a function computing a double. A form is a number
 * that admits the columns whose own form is no larger. The caller gets one from form_to_begin for
 * a new file or form_of for an existing one, then must pass the same number to header and row so
 * that names and values line up.
 */
#include "statistics.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "diversity.h"
#include "model/evolutionmaster.h"

namespace statistics {

namespace {

// The life figures are those of each genome's mean life over its trials, and the counts the means
// of a trial; with one trial they are whole numbers, which "%.15g" writes as "%.0f" does.
const long long *life_begin(const CFigures &f) { return f.evaluation.lifespan; }
const long long *life_end(const CFigures &f) { return f.evaluation.lifespan + CGeneration_Stats::creatures; }

// The cast comes before the division to keep the fraction: a total of 7 over 2 trials gives 3.5,
// not 3.
double per_trial(const CFigures &f, long long total) { return static_cast<double>(total) / f.evaluation.trials; }

// The lifespans are sums over the trials, so a total of 46,720 steps for 100 creatures and 2
// trials is divided by 200 and gives 233.6.
double mean_life(const CFigures &f)
{
    long long total = 0;
    for (const long long *life = life_begin(f); life != life_end(f); ++life) total += *life;
    return static_cast<double>(total) / (static_cast<double>(CGeneration_Stats::creatures) * f.evaluation.trials);
}

}  // namespace

const std::vector<CColumn> &columns()
{
    using R = In_Record;
    // Built once, on the first call, so the pointers record_columns hands out stay valid. An entry
    // with a lower form must not follow one with a higher form, because newest_form reads the last
    // entry.
    static const std::vector<CColumn> list = {
        {"generation", "the generation's number, as in the first line of the log written after it", "%.0f",
         [](const CFigures &f) { return static_cast<double>(f.generation); }, 1, R::always},
        {"longest", "the longest life, in simulation steps (of a genome, its mean over the trials)", "%.15g",
         [](const CFigures &f) { return per_trial(f, *std::max_element(life_begin(f), life_end(f))); }, 1, R::always},
        {"median", "the median life, in steps", "%g", [](const CFigures &f) { return f.evaluation.median_lifespan(); },
         1, R::always},
        {"mean", "the mean life, in steps", "%g", mean_life, 1, R::where_given},
        {"shortest", "the shortest life, in steps", "%.15g",
         [](const CFigures &f) { return per_trial(f, *std::min_element(life_begin(f), life_end(f))); }, 1, R::always},
        {"food_eaten", "food cells eaten by all creatures together, start cells included (in a trial, on average)",
         "%.15g", [](const CFigures &f) { return per_trial(f, f.evaluation.food_eaten); }, 1, R::where_given},
        {"crashes", "wall or edge crashes of all creatures together (in a trial, on average)", "%.15g",
         [](const CFigures &f) { return per_trial(f, f.evaluation.crashes); }, 1, R::where_given},
        {"draws", "random numbers drawn", "%.0f", [](const CFigures &f) { return static_cast<double>(f.draws); }, 1,
         R::no},
        {"seconds", "wall-clock seconds the generation took", "%.3f", [](const CFigures &f) { return f.seconds; }, 1,
         R::no},
        {"distinct", "distinct genomes among the 100 evaluated (100 for a fresh random population)", "%.0f",
         [](const CFigures &f) { return static_cast<double>(f.diversity.distinct); }, 2, R::where_given},
        {"diversity", "mean Hamming distance between two of the 100 evaluated genomes, in bits, over all 4,950 pairs", "%g",
         [](const CFigures &f) { return f.diversity.diversity; }, 2, R::where_given},
        {"trials", "evaluations of the population in the generation (setting trials); the life figures are each "
                   "genome's mean over them", "%.0f",
         [](const CFigures &f) { return static_cast<double>(f.evaluation.trials); }, 3, R::no},
    };
    return list;
}

std::vector<const CColumn *> record_columns()
{
    // The two passes yield longest, median, shortest, then mean, food_eaten, crashes, distinct,
    // diversity.
    std::vector<const CColumn *> taken;
    for (const In_Record kind : {In_Record::always, In_Record::where_given})
        for (std::size_t k = 1; k < columns().size(); ++k)
            if (columns()[k].record == kind) taken.push_back(&columns()[k]);
    return taken;
}

int newest_form() { return columns().back().form; }

int form_to_begin(int trials)
{
    if (trials > 1) return newest_form();
    const auto column = std::find_if(columns().begin(), columns().end(),
                                     [](const CColumn &c) { return std::string_view(c.name) == "trials"; });
    // With the trials column in form 3 this gives 2. The search result is dereferenced directly,
    // so the table must keep an entry named "trials".
    return column->form - 1;
}

std::string header(int form)
{
    std::string text;
    for (const CColumn &c : columns()) {
        if (c.form > form) continue;
        if (!text.empty()) text += ',';
        text += c.name;
    }
    return text + "\n";
}

int form_of(std::string_view first_line)
{
    // The newest header is not compared: an empty or unknown line ends up with that form anyway.
    for (int form = 1; form < newest_form(); ++form)
        if (header(form) == std::string(first_line) + "\n") return form;
    return newest_form();
}

std::string row(const CFigures &figures, int form)
{
    std::string text;
    for (const CColumn &c : columns()) {
        // The same test as in header, which keeps the values under their names.
        if (c.form > form) continue;
        char value[64];
        std::snprintf(value, sizeof value, c.format, c.value(figures));
        if (!text.empty()) text += ',';
        text += value;
    }
    return text + "\n";
}

}  // namespace statistics
