/*
 * Builds a run from state text, a state file or random draws, and steps it one generation at a
 * time. The loaders end in checked(), so a world without a usable map comes back as a failure. The
 * drand48 state is shared by the process, so seeding, drawing and reading it back must keep their
 * order.
 */
#include "runloader.h"

#include <algorithm>
#include <new>

#include "base/drand48_lease.h"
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

CText_Stream open_text(const std::string &text)
{
    // An empty text is opened as one byte, which is read off below to leave the stream at its end.
    // The stream reads `text` in place, so `text` must outlive it.
    CText_Stream f(fmemopen(const_cast<char *>(text.empty() ? "" : text.data()), std::max<std::size_t>(text.size(), 1), "r"),
                   std::fclose);
    if (!f) throw std::bad_alloc();
    if (text.empty()) std::fgetc(f.get());
    return f;
}

CResult<CLoaded_Run> load_state_text(const std::string &text, const std::string &map_path)
{
    // The header is read first; the population's constructor goes on from where that leaves the
    // stream.
    const CText_Stream state = open_text(text);
    CLoaded_Run run;
    read_state_header(state.get(), run.state);
    run.population = std::make_unique<CEvolution_Master>(state.get(), map_path.c_str());
    return checked(std::move(run));
}

CResult<CLoaded_Run> load_run(const std::string &state_path, const std::string &map_path, bool accept_damaged)
{
    const CState_Read state = read_state_file(state_path, true, accept_damaged);
    if (state.missing || !state.cannot_read.empty())
        return CResult<CLoaded_Run>::failure(state_path + ": cannot be read: " +
                                             (state.missing ? std::string("no such file") : state.cannot_read));
    // `accept_damaged` lets a defect of form through, but never a missing or unreadable file.
    if (!state.defect.empty() && !accept_damaged)
        return CResult<CLoaded_Run>::failure(state_path + " is damaged: " + state.defect);
    return load_state_text(state.text, map_path);
}

CResult<CLoaded_Run> fresh_run(const std::string &map_path, long long seed)
{
    // The seed must be set before the constructor draws the genomes, and the words taken after it.
    CLoaded_Run run;
    if (seed >= 0) CDrand48_Lease::set_state(static_cast<std::uint64_t>(seed));
    run.population = std::make_unique<CEvolution_Master>(map_path.c_str());
    if (seed >= 0) CDrand48_Lease::unpack(CDrand48_Lease::state(), run.state.words);
    return checked(std::move(run));
}

CFresh_Genomes fresh_genomes(int count, long long seed)
{
    CFresh_Genomes fresh;
    CDrand48_Lease::set_state(seed >= 0 ? static_cast<std::uint64_t>(seed) : 0);
    for (int g = 0; g < count; ++g) fresh.genomes.push_back(CEvolution_Master::random_genome());
    fresh.first_generation_state = seed >= 0 ? CDrand48_Lease::state() : CDrand48_Lease::pack(CRun_State{}.words);
    return fresh;
}

std::uint64_t run_generation(CEvolution_Master &population, CRun_State &state, CGeneration_Stats &measured)
{
    // The words in `state`, not the generator as it stands, decide the draws, so draws made
    // between two generations change nothing.
    const std::uint64_t seeded = CDrand48_Lease::pack(state.words);
    CDrand48_Lease::set_state(seeded);
    ++state.generation;
    measured = population.make_turn();
    const std::uint64_t after = CDrand48_Lease::state();
    CDrand48_Lease::unpack(after, state.words);
    return CDrand48_Lease::distance(seeded, after);
}
