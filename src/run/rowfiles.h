// The files of rows that a run appends to after every generation: the statistics (one row per
// generation, see statistics.h), the champions and the lineage (see lineage.h). Each is a regular
// file written a whole row at a time; a start first drops the rows of a generation whose state was
// never saved, so that a resumed run has the rows of every generation exactly once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/result.h"

class CEvolution_Master;
class CPopulation_Bits;
namespace statistics {
struct CFigures;
}

namespace rowfiles {

// One file of rows, open for appending.
class CRow_File {
public:
    // Drops from the file at `path` the rows whose first field is past `last` (they were written
    // for a state that never replaced "log", of generation `saved`) and a partial last row, saying
    // so on standard error; then opens it for appending, a regular file only, writing `header` into
    // a new one. Fails with the message to report.
    CResult<void> open(const std::string &path, std::uint32_t saved, unsigned long long last, const std::string &header);

    bool is_open() const { return file != nullptr; }
    // The first line of the file as it was opened (its header), without the line feed.
    const std::string &first_line() const { return first; }

    // Appends `rows` as one piece: a write that fails part way is cut off again. Fails with the
    // message to report.
    CResult<void> append(const std::string &rows);

private:
    std::string path;
    std::unique_ptr<FILE, int (*)(FILE *)> file{nullptr, std::fclose};
    std::string first;
};

// Where the row files go; an empty path for a file not wanted.
struct CPaths {
    std::string stats, champions, lineage;
};

// What a generation leaves for the row files.
struct CGeneration {
    const statistics::CFigures &figures;
    const CPopulation_Bits &evaluated;  // the population as it stood before the generation
    const CEvolution_Master &bred;      // the population bred from it
};

// The row files of a run.
class CRow_Files {
public:
    // Opens each file wanted (see CRow_File::open), "log" holding generation `saved`. A statistics
    // file begun by an earlier version keeps getting rows of its own form.
    CResult<void> open(const CPaths &paths, std::uint32_t saved);

    // Appends the rows of the generation just made to each file. Fails with the message to report.
    CResult<void> append(const CGeneration &made);

private:
    CRow_File stats_file, champions_file, lineage_file;
    int stats_form = 0;
};

}  // namespace rowfiles
