// The statistics file of a run (evolve --stats): a header row naming the columns, then one row per
// generation. Its columns are one table, as the settings are: each column's name, meaning and
// format, where its value comes from, the form of the file that brought it in and whether the
// replay's record keeps it. The table writes the header and the rows, names the columns for the
// help and the replay, and knows every earlier form of the file: a file begun by an earlier version
// keeps getting rows of its own form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CGeneration_Stats;
struct CDiversity;

namespace statistics {

// What the row of a generation is made from.
struct CFigures {
    std::uint32_t generation;               // the generation made, as the "log" saved after it says
    const CGeneration_Stats &evaluation;    // its evaluation over its trials, in rank order
    std::uint64_t draws;                    // the random numbers it drew
    double seconds;                         // the wall-clock time it took
    const CDiversity &diversity;            // of the population it evaluated
};

// Whether the replay's record (and the page showing it) takes a column from a statistics file:
// not at all, from every file (a file without the column is refused), or where the file has it.
enum class In_Record { no, always, where_given };

struct CColumn {
    const char *name;
    const char *meaning;
    const char *format;                       // printf conversion of the value, a double
    double (*value)(const CFigures &);        // where the value comes from
    int form;                                 // the form of the file that brought the column in
    In_Record record;
};

// The columns in the order of the file; every column brought in by a later form comes after those
// of the earlier forms.
const std::vector<CColumn> &columns();

// The columns the replay's record takes besides the generation, the key of its rows: those it takes
// from every file, then those it takes where the file has them, each in the order of the file.
std::vector<const CColumn *> record_columns();

// The newest form of the file.
int newest_form();

// The form of a file begun for a run of `trials` trials per generation: the newest, but a run of one
// trial begins the form before the column of the trials, so that its file is as it always was.
int form_to_begin(int trials);

// The header of a file of form `form`: the names of its columns, comma-separated, and a line feed.
std::string header(int form);

// The form of a file whose first line (without its line feed) is `first_line`: the earlier form
// whose header it is, otherwise the newest.
int form_of(std::string_view first_line);

// The row of a generation in form `form`, ended by a line feed.
std::string row(const CFigures &figures, int form);

}  // namespace statistics
