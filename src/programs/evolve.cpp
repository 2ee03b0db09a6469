#include "evolve.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "base/runfiles.h"
#include "evolve_options.h"
#include "model/evolutionmaster.h"
#include "run/diversity.h"
#include "run/progress.h"
#include "run/reporters.h"
#include "run/rowfiles.h"
#include "run/runstart.h"
#include "run/statefile.h"
#include "run/watch.h"

namespace {

// Prints a failure and gives its exit status.
int failed(const CFailure &failure)
{
    std::fputs(failure.message.c_str(), stderr);
    return failure.status;
}

// The outputs asked for must be regular files other than the run's own, each a file of its own:
// rows of two kinds under one header would make neither file readable. Fails with the refusal.
CResult<void> check_outputs(const CEvolve_Options &options)
{
    const std::pair<const char *, const std::string &> outputs[] = {
        {"--stats", options.stats_path}, {"--champions", options.champions_path}, {"--lineage", options.lineage_path}};
    for (const auto &[option, path] : outputs) {
        if (path.empty()) continue;
        if (CResult<void> checked = runfiles::check_output_path(option, path, "."); !checked)
            return CFailure{"evolve: " + checked.error() + "\n", checked.status()};
    }
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            if (outputs[a].second.empty() || !runfiles::same_file_named(outputs[a].second, outputs[b].second)) continue;
            return CFailure{std::string("evolve: ") + outputs[b].first + " " + outputs[b].second + ": the same file as " +
                                outputs[a].first + " " + outputs[a].second + "; give each option a file of its own\n",
                            2};
        }
    }
    return {};
}

// The reporters of the run's generations, in the order they report: the row files asked for, the
// stop line, the kept checkpoints, the status lines. Opens the row files and prepares the
// checkpoints, "log" holding generation `saved` and the next generation running with `next`; fails
// with the message to report.
CResult<std::vector<std::unique_ptr<CGeneration_Reporter>>> reporters_of(const CEvolve_Options &options, bool resumed,
                                                                         std::uint32_t saved, const CSettings &next)
{
    std::vector<std::unique_ptr<CGeneration_Reporter>> reporters;
    const auto rows = [&](auto file, const std::string &path) -> CResult<void> {
        if (path.empty()) return {};
        if (CResult<void> opened = file->open(path, saved); !opened) return opened;
        reporters.push_back(std::move(file));
        return {};
    };
    if (CResult<void> opened = rows(std::make_unique<rowfiles::CStats_Rows>(next.trials), options.stats_path); !opened)
        return opened.failed();
    if (CResult<void> opened = rows(std::make_unique<rowfiles::CChampion_Rows>(), options.champions_path); !opened)
        return opened.failed();
    if (CResult<void> opened = rows(std::make_unique<rowfiles::CLineage_Rows>(), options.lineage_path); !opened)
        return opened.failed();
    std::unique_ptr<CKept_Checkpoints> kept;
    if (options.keep_every > 0) {
        kept = std::make_unique<CKept_Checkpoints>(static_cast<std::uint32_t>(options.keep_every));
        if (CResult<void> started = kept->start(resumed, saved); !started) return started.failed();
    }
    reporters.push_back(std::make_unique<CStop_Line>(resumed, saved));
    if (kept) reporters.push_back(std::move(kept));
    if (options.progress || isatty(STDERR_FILENO)) reporters.push_back(std::make_unique<CStatus_Lines>());
    return reporters;
}

int run(const CEvolve_Options &options)
{
    // A full disk or a file size limit must give a failed write we can report, not a killed process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (CResult<void> checked = check_outputs(options); !checked) return failed(checked.failed());

    // Whatever can refuse the start is found under the lock of the directory itself, before the
    // lock file is made or a line printed, so that a refused start leaves the directory as it was.
    // Where the directory cannot be locked, the lock file guards the checks as well.
    runfiles::CRun_Lock lock;
    const auto busy = [](const CResult<void> &locked) { return failed({"evolve: " + locked.error() + "\n", 1}); };
    if (CResult<void> locked = lock.lock_directory("."); !locked) return busy(locked);
    if (!lock.directory_locked())
        if (CResult<void> locked = lock.lock_file(); !locked) return busy(locked);
    CResult<CStart> prepared = prepare_start(options.start);
    if (!prepared) return failed(prepared.failed());
    if (lock.directory_locked())
        if (CResult<void> locked = lock.lock_file(); !locked) return busy(locked);
    CStart &start = *prepared;
    std::fputs(start.notes.c_str(), stderr);
    CRun_State &state = start.run.state;
    CEvolution_Master &population = *start.run.population;
    if (start.write_record) {
        if (CResult<void> written = runfiles::write_file_atomically(settings::record_name, settings::record_text(start.record));
            !written)
            return failed({"evolve: " + written.error() + "\n", 1});
    }
    CResult<std::vector<std::unique_ptr<CGeneration_Reporter>>> opened =
        reporters_of(options, start.resumed, state.generation, settings::settings_at(start.record, state.generation + 1));
    if (!opened) return failed(opened.failed());
    const std::vector<std::unique_ptr<CGeneration_Reporter>> &reporters = *opened;
    CProgress_Lines progress(stdout);
    if (!options.quiet) population.get_world().add_observer(&progress);

    double total_seconds = 0;
    for (long long done = 0; options.generations < 0 || done < options.generations; ++done) {
        const auto started = std::chrono::steady_clock::now();
        // The settings the record gives this generation: a run resumed from before the record's
        // latest changes takes each of them again at its generation.
        if (const CSettings now = settings::settings_at(start.record, state.generation + 1); !(now == population.settings()))
            population.set_settings(now);
        const CPopulation_Bits evaluated(population);
        CGeneration_Stats result;
        const std::uint64_t draws = run_generation(population, state, result);
        const CDiversity diversity = diversity_of(evaluated);

        // A lock file removed under the run (taken for a stale one) lets another process take the
        // directory: stop before anything of this generation is written, the state files complete.
        if (CResult<void> held = lock.held(); !held) {
            std::fprintf(stderr, "evolve: %s; stopped so that no two processes work in this directory at once\n",
                         held.error().c_str());
            std::fputs(watch::stop_line(start.resumed || done > 0, state.generation - 1).c_str(), stderr);
            return 1;
        }

        // The new state on disk, then the reporters at the two points of its save.
        if (CResult<void> written = write_new_state(state, population); !written) return failed(written.failed());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        total_seconds += seconds;
        const statistics::CFigures figures{state.generation, result, draws, seconds, diversity};
        const CGeneration_Report report{figures, evaluated, population,
                                        options.generations < 0 ? -1 : options.generations - done - 1,
                                        total_seconds / static_cast<double>(done + 1)};
        for (const std::unique_ptr<CGeneration_Reporter> &reporter : reporters) {
            if (CResult<void> reported = reporter->state_written(report); !reported) {
                discard_new_state();
                return failed(reported.failed());
            }
        }
        const watch::CHeld_Stops stops;
        if (CResult<void> installed = install_new_state(state.generation); !installed) return failed(installed.failed());
        for (const std::unique_ptr<CGeneration_Reporter> &reporter : reporters)
            if (CResult<void> reported = reporter->state_installed(report); !reported) return failed(reported.failed());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int run_driver(int argc, char **argv)
{
    CEvolve_Options options;
    if (const std::optional<int> done = read_options(argc, argv, options)) return *done;
    return run(options);
}
