/*
 * Builds a run, either from a state file or from random draws, and passes it through one check
 * that turns the world's map error into a failure result. The overload taking a path opens the
 * file, hands the stream to the other overload and closes it afterwards. The header must be read
 * before the population is built, because both take their part from the same stream position.
 */
#include "runloader.h"

#include "drand48_lease.h"
#include "statefile.h"

namespace {

// The run with its population, or the map's message when its world has no map.
CResult<CLoaded_Run> checked(CLoaded_Run run)
{
    const std::string &map_error = run.population->get_world().load_error();
    if (!map_error.empty()) return CResult<CLoaded_Run>::failure(map_error);
    return run;
}

}  // namespace

CResult<CLoaded_Run> load_run(FILE *state, const std::string &map_path)
{
    CLoaded_Run run;
    read_state_header(state, run.state);
    run.population = std::make_unique<CEvolution_Master>(state, map_path.c_str());
    return checked(std::move(run));
}

CResult<CLoaded_Run> load_run(const std::string &state_path, const std::string &map_path, bool accept_damaged)
{
    const CState_Open opened = open_state_file(state_path, true, accept_damaged);
    if (opened.file == nullptr) {
        if (!opened.defect.empty())
            return CResult<CLoaded_Run>::failure(state_path + " is damaged: " + opened.defect);
        return CResult<CLoaded_Run>::failure(state_path + ": cannot be read: " +
                                             (opened.missing ? std::string("no such file") : opened.cannot_open));
    }
    CResult<CLoaded_Run> run = load_run(opened.file, map_path);
    std::fclose(opened.file);
    return run;
}

CResult<CLoaded_Run> fresh_run(const std::string &map_path, long long seed)
{
    CLoaded_Run run;
    if (seed >= 0) CDrand48_Lease::set_state(static_cast<std::uint64_t>(seed));
    run.population = std::make_unique<CEvolution_Master>(map_path.c_str());
    // Taken after the constructor has made its draws, so that the next generation goes on from
    // there. Without a seed the words stay as CRun_State made them.
    if (seed >= 0) CDrand48_Lease::unpack(CDrand48_Lease::state(), run.state.words);
    return checked(std::move(run));
}
