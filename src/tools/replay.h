// Replays the generation that follows a state file, in memory, exactly as the run made it: the map,
// the state file's generator words and genomes, the same evaluation and breeding. Nothing is written
// to the run's files. Also the proof that a replay is the run (the bred state against the next
// state file), the JSON form of the record and the report page that shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/evolutionmaster.h"
#include "model/settings.h"
#include "recorder.h"
#include "run/statefile.h"

// A replayed generation: the records of its evaluations, one per trial, and the state the run saved
// after it.
struct CReplay {
    std::string state_path;   // the state file replayed
    CRun_State from;          // its header
    std::vector<CEvaluation_Record> records;  // by trial
    CGeneration_Stats measured;  // its figures over the trials, as the run's statistics take them
    CRun_State next;          // generation and generator words after breeding
    std::string next_genomes; // the bred genomes as the state file holds them, 100 lines
    CSettings settings;       // the settings the generation ran with
    std::string map_warning;  // the map's line that does not read as it looks, or ""
};

// Replays the generation after the state file at `state_path` on the map at `map_path`, with
// `settings`. Returns "" or a message naming the file that could not be used.
std::string replay_generation(const std::string &map_path, const std::string &state_path, CReplay &out,
                              const CSettings &settings = CSettings{});
// The same from the text of the state file, named `state_path`.
std::string replay_state(const std::string &map_path, const std::string &state_path, const std::string &text,
                         CReplay &out, const CSettings &settings = CSettings{});

// Compares the bred state with the text of a state file, named `name` in the message, read as the
// run reads one. Returns "" when they agree, otherwise what differs first: the generation, the
// generator state or a genome (by index, with the first differing bit).
std::string compare_with_state(const CReplay &replay, const std::string &name, const std::string &text);
// The same for the state file at `path`; for the tests only (the replay program reads its state
// files itself).
std::string compare_with_state_file(const CReplay &replay, const std::string &path);

// One row of a run's statistics file: its generation and the values of the columns that the record
// takes (statistics::record_columns(), in that order), -1 for a column the file lacks (a file of an
// earlier version has no distinct and diversity).
struct CHistory_Row {
    long long generation = 0;
    std::vector<double> values;

    // The value of column `name`, -1 when the file lacks it or the record does not take it.
    double value(std::string_view name) const;
};

// Reads the record's columns of a statistics file: the generation and those it takes from every
// file, which must be there, and the others where the file has them. Returns "" or a message naming
// the file and the line.
std::string read_history(const std::string &path, std::vector<CHistory_Row> &rows);

// One row of a champions file (evolve --champions), without the genome: its figures are means over
// the generation's trials, whole numbers for a generation of one trial.
struct CChampion_Row {
    long long generation = 0;
    double lifespan = 0, food_eaten = 0, crashes = 0;
};
std::string read_champions(const std::string &path, std::vector<CChampion_Row> &rows);

// One row of a lineage file (evolve --lineage); `ancestors` is empty for the fresh population.
struct CLineage_Row {
    long long id = 0, origin_time = 0, crossover = 0, mutations = 0;
    std::vector<long long> ancestors;
};
// Reads the rows of a lineage file whose origin_time lies in [first, last].
std::string read_lineage(const std::string &path, long long first, long long last, std::vector<CLineage_Row> &rows);

// What the page shows of the run beyond the replayed generation.
struct CRun_History {
    std::vector<CHistory_Row> stats;
    std::vector<CChampion_Row> champions;
    std::vector<CLineage_Row> lineage;
};

// What the report says about the proof.
struct CReplay_Check {
    bool done = false;
    std::string against;     // the state file compared with
    std::string difference;  // "" when the replay matches
};

// The record as a JSON document (described in docs/replay-json.md).
std::string replay_json(const CReplay &replay, const CRun_History &history, const CReplay_Check &check);

// The self-contained report page showing a JSON record.
std::string report_html(const std::string &json);

// The replay program: parses the options, replays, checks, writes. Returns the exit status.
int replay_driver(int argc, char **argv);
