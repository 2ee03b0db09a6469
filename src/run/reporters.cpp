/*
 * Passes the figures of a generation just installed to the watch and checkpoints functions; of
 * these reporters only CKept_Checkpoints can fail.
 */
#include "reporters.h"

#include <cstdio>

#include "checkpoints.h"
#include "watch.h"

CStop_Line::CStop_Line(bool any_saved, std::uint32_t saved)
{
    // Set before the handlers go in, so that a signal arriving at once finds the line filled.
    watch::set_stop_line(any_saved, saved);
    watch::install_stop_handlers();
}

CResult<void> CStop_Line::state_installed(const CGeneration_Report &report)
{
    watch::set_stop_line(true, report.figures.generation);
    return {};
}

CResult<void> CKept_Checkpoints::start(bool resumed, std::uint32_t saved) const
{
    if (CResult<void> prepared = checkpoints::prepare(); !prepared) return prepared;
    // With `every` 50, a resume from 120 keeps nothing here and 150 is kept next; `every` must not
    // be 0.
    if (resumed && saved % every == 0) return checkpoints::keep(saved);
    return {};
}

CResult<void> CKept_Checkpoints::state_installed(const CGeneration_Report &report)
{
    if (report.figures.generation % every != 0) return {};
    return checkpoints::keep(report.figures.generation);
}

CResult<void> CStatus_Lines::state_installed(const CGeneration_Report &report)
{
    const statistics::CFigures &f = report.figures;
    const watch::CStatus line{f.generation, f.seconds, report.left, report.mean_seconds};
    std::fputs(watch::status_line(line, f.evaluation, f.diversity).c_str(), stderr);
    return {};
}
