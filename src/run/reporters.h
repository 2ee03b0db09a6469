// What a run reports of each generation, as a list of reporters that the run's loop tells at two
// points of the save, each in the order of the list: once the new state is on disk and before it
// replaces "log" (the rows of the row files: a row is then never missing, and one whose state did
// not land is dropped at the next start), and once it is "log", with SIGINT and SIGTERM held back
// (the line a stop prints, the kept checkpoint, the status line). A new output is a reporter more.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "statistics.h"

class CEvolution_Master;
class CPopulation_Bits;

// A generation just made, as its reporters see it.
struct CGeneration_Report {
    const statistics::CFigures &figures;  // its number, its evaluation, draws, seconds and diversity
    const CPopulation_Bits &evaluated;    // the population as it stood before the generation
    const CEvolution_Master &bred;        // the population bred from it
    long long left;                       // generations this process runs after it; -1 until stopped
    double mean_seconds;                  // per generation so far in this process
};

class CGeneration_Reporter {
public:
    virtual ~CGeneration_Reporter() = default;
    // The new state is on disk and "log" not yet replaced. Fails with the message to report; the new
    // state is then discarded.
    virtual CResult<void> state_written(const CGeneration_Report &) { return {}; }
    // The new state is "log". Fails with the message to report.
    virtual CResult<void> state_installed(const CGeneration_Report &) { return {}; }
};

// The line that a stop by SIGINT or SIGTERM prints (see watch.h), kept saying which generation
// "log" holds.
class CStop_Line final : public CGeneration_Reporter {
public:
    // Installs the handlers, "log" holding generation `saved` (a fresh run none, `any_saved` false).
    CStop_Line(bool any_saved, std::uint32_t saved);
    CResult<void> state_installed(const CGeneration_Report &report) override;
};

// The state of every `every`-th generation kept as checkpoints/log.<generation> (see checkpoints.h).
class CKept_Checkpoints final : public CGeneration_Reporter {
public:
    explicit CKept_Checkpoints(std::uint32_t every) : every(every) {}
    // Makes the checkpoint directory; a resume from a generation to keep keeps it now (a kill between
    // a new "log" and its checkpoint leaves it to make). Fails with the message to report.
    CResult<void> start(bool resumed, std::uint32_t saved) const;
    CResult<void> state_installed(const CGeneration_Report &report) override;

private:
    std::uint32_t every;
};

// The status line of each generation on standard error (see watch.h).
class CStatus_Lines final : public CGeneration_Reporter {
public:
    CResult<void> state_installed(const CGeneration_Report &report) override;
};
