// The files of rows that a run appends to after every generation, each a reporter of the rows at
// the first point of the save (see reporters.h): the statistics (one row per generation, see
// statistics.h), the champions and the lineage (see lineage.h). Each is a regular file written a
// whole row at a time; a start first drops the rows of a generation whose state was never saved, so
// that a resumed run has the rows of every generation exactly once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/result.h"
#include "reporters.h"

namespace rowfiles {

// One file of rows, open for appending.
class CRow_File {
public:
    // Drops from the file at `path` the rows whose first field is past `last` (they were written
    // for a state that never replaced "log", of generation `saved`) and a partial last row, saying
    // so on standard error; then opens it for appending, a regular file only, writing `header` into
    // a new one. Fails with the message to report.
    CResult<void> open(const std::string &path, std::uint32_t saved, unsigned long long last, const std::string &header);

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

// The statistics file: a row per generation, in the form of the file (a file begun by an earlier
// version keeps getting rows of its own form).
class CStats_Rows final : public CGeneration_Reporter {
public:
    // A new file is begun in the form for a run of `trials` trials per generation (that of the
    // generation after the one saved).
    explicit CStats_Rows(int trials) : trials(trials) {}
    // Opens the file at `path`, "log" holding generation `saved` (see CRow_File::open).
    CResult<void> open(const std::string &path, std::uint32_t saved);
    CResult<void> state_written(const CGeneration_Report &report) override;

private:
    CRow_File file;
    int trials;
    int form = 0;
};

// The champions file: a row per generation for its best genome, the first of its ranking.
class CChampion_Rows final : public CGeneration_Reporter {
public:
    CResult<void> open(const std::string &path, std::uint32_t saved);
    CResult<void> state_written(const CGeneration_Report &report) override;

private:
    CRow_File file;
};

// The lineage file: a row per child bred, and first the fresh population's.
class CLineage_Rows final : public CGeneration_Reporter {
public:
    CResult<void> open(const std::string &path, std::uint32_t saved);
    CResult<void> state_written(const CGeneration_Report &report) override;

private:
    CRow_File file;
};

}  // namespace rowfiles
