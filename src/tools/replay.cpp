// Replaying a generation in memory exactly as the run made it, and checking the bred state against
// the state file the run saved after it.
#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/runfiles.h"
#include "model/evolutionmaster.h"
#include "run/runloader.h"

namespace {

// Bytes of a genome line in a state file: 1514 characters and the one dropped after them.
constexpr std::size_t genome_line = CEvolution_Master::genome_length + 1;

// The bred genomes in the state file's form.
std::string genome_lines(CEvolution_Master &population)
{
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (memory == nullptr) throw std::bad_alloc();
    population.print_genomes(memory);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Replaying and checking

std::string replay_generation(const std::string &map_path, const std::string &state_path, CReplay &out,
                              const CSettings &settings)
{
    CResult<std::string> text = runfiles::read_text(state_path);
    return text ? replay_state(map_path, state_path, *text, out, settings) : text.error();
}

std::string replay_state(const std::string &map_path, const std::string &state_path, const std::string &text,
                         CReplay &out, const CSettings &settings)
{
    // The state file, read as the run reads it when it resumes.
    CResult<CLoaded_Run> run = load_state_text(text, map_path);
    if (!run) return run.error();
    CEvolution_Master &population = *run->population;
    population.set_settings(settings);
    out.settings = settings;
    out.map_warning = population.get_world().load_warning();

    // The generation exactly as the run makes it, its evaluation watched by the recorder.
    out.state_path = state_path;
    out.from = run->state;
    out.next = run->state;
    {
        CEvaluation_Recorder recorder(population.get_world());
        run_generation(population, out.next, out.measured);
        out.records = recorder.take();
    }
    out.next_genomes = genome_lines(population);
    return "";
}

std::string compare_with_state(const CReplay &replay, const std::string &name, const std::string &text)
{
    // The header, as the run reads it; `rest` is what follows it.
    CRun_State actual;
    const CText_Stream f = open_text(text);
    read_state_header(f.get(), actual);
    const std::size_t header = static_cast<std::size_t>(std::max(0L, std::ftell(f.get())));
    if (actual.generation != replay.next.generation)
        return name + " holds generation " + std::to_string(actual.generation) + ", but replaying " + replay.state_path +
               " (generation " + std::to_string(replay.from.generation) + ") makes generation " +
               std::to_string(replay.next.generation);
    if (!std::equal(actual.words, actual.words + 3, replay.next.words))
        return name + ": the generator state differs from the replay's";

    // The genomes, each 1514 characters and one more; only '1' is a set bit, and bits past the end
    // of the file are clear.
    const std::string_view rest = std::string_view(text).substr(std::min(header, text.size()));
    for (int g = 0; g < CEvolution_Master::population_size; ++g) {
        for (int b = 0; b < CEvolution_Master::genome_length; ++b) {
            const std::size_t at = g * genome_line + b;
            const bool expected = replay.next_genomes[at] == '1';
            const bool found = at < rest.size() && rest[at] == '1';
            if (expected != found)
                return name + ": genome " + std::to_string(g) + " differs from the replay's (first at bit " +
                       std::to_string(b) + ")";
        }
    }
    return "";
}

std::string compare_with_state_file(const CReplay &replay, const std::string &path)
{
    CResult<std::string> text = runfiles::read_text(path);
    return text ? compare_with_state(replay, path, *text) : text.error();
}
