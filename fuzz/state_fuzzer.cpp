// Any bytes as a state file: the reader must yield a generation number, three state words and 100
// genomes of at most 1514 bits, and writing the population back must give 100 lines of exactly 1514
// characters '0' or '1'. The check of the exact form must find in the first bytes that the run
// reads of a file (state_read_limit) what it finds in the whole file, and a state it finds sound
// must be written back by the run byte for byte as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/runfiles.h"
#include "model/evolutionmaster.h"
#include "run/statefile.h"

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    std::size_t at = 0;
    const runfiles::CByte_Source source = [&](char *buffer, std::size_t wanted) {
        const std::size_t n = std::min(wanted, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return static_cast<ssize_t>(n);
    };
    const std::string defect = read_state(source, false).defect;
    check(defect == state_text_defect(bytes), "the first bytes read and the whole file show different defects");
    FILE *f = fmemopen(bytes.data(), bytes.size() ? bytes.size() : 1, "r");
    if (bytes.empty()) std::fgetc(f);  // an empty file: fmemopen cannot make one, so start at its end
    CRun_State state;
    read_state_header(f, state);
    CEvolution_Master population(f, "/nonexistent/field.map");
    std::fclose(f);

    for (int i = 0; i < CEvolution_Master::population_size; ++i)
        check(population.genome(i).length() <= CEvolution_Master::genome_length, "genome longer than 1514 bits");

    char *out = nullptr;
    std::size_t out_size = 0;
    FILE *w = open_memstream(&out, &out_size);
    population.print_genomes(w);
    std::fclose(w);
    check(out_size == 100u * 1515, "written population is not 100 lines of 1515 bytes");
    if (defect.empty()) {
        char *header = nullptr;
        std::size_t header_size = 0;
        FILE *h = open_memstream(&header, &header_size);
        write_state_header(h, state);
        std::fclose(h);
        check(std::string(header, header_size) + std::string(out, out_size) == bytes,
              "a sound state is not written back as it was read");
        std::free(header);
    }
    for (std::size_t i = 0; i < out_size; ++i) {
        const bool line_end = i % 1515 == 1514;
        check(line_end ? out[i] == '\n' : (out[i] == '0' || out[i] == '1'), "written genome line holds a stray byte");
    }
    std::free(out);
    return 0;
}
