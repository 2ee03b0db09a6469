// Loading a run: every program builds its run from a state file and a map here, so a bad file must
// come back as a message naming it, and a good one as exactly the state the file holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/drand48_lease.h"
#include "run/runloader.h"
#include "run_support.h"

namespace {

const std::string bundled_map = std::string(MAPS_DIR) + "/small.map";
const std::string bundled_state = std::string(MAPS_DIR) + "/../bench/data/fresh.log";

}  // namespace

TEST(Load_Run, ReadsTheHeaderAndTheGenomesOfAStateFile)
{
    CResult<CLoaded_Run> run = load_run(bundled_state, bundled_map, false);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run.error(), "");

    // The genomes are the file's lines after the four header lines.
    const std::string text = run_support::read_file(bundled_state);
    std::size_t at = 0;
    for (int line = 0; line < 4; ++line) at = text.find('\n', at) + 1;
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    run->population->print_genomes(memory);
    std::fclose(memory);
    EXPECT_EQ(std::string(buffer, size), text.substr(at));
    std::free(buffer);
}

TEST(Load_Run, NamesTheFileThatCannotBeUsed)
{
    run_support::Run_Dir run_dir("small.map");
    const auto dir = [&](const char *name) { return (run_dir / name).string(); };
    run_support::write_file(run_dir / "damaged", "1\n2\n3\n4\n0101\n");
    run_support::write_file(run_dir / "empty.map", "");
    ASSERT_EQ(mkfifo(dir("fifo").c_str(), 0600), 0);
    struct Case {
        std::string state, map;
        bool accept_damaged;
        std::string message_part;
    } cases[] = {
        {dir("missing"), bundled_map, false, "missing: cannot be read: no such file"},
        {dir("fifo"), bundled_map, false, "fifo: cannot be read: not a regular file"},
        {dir("damaged"), bundled_map, false, "damaged is damaged: line 5"},
        {bundled_state, dir("empty.map"), false, "empty.map"},
        {bundled_state, dir("missing.map"), false, "missing.map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state + " on " + c.map);
        CResult<CLoaded_Run> run = load_run(c.state, c.map, c.accept_damaged);
        ASSERT_FALSE(run);
        EXPECT_NE(run.error().find(c.message_part), std::string::npos) << run.error();
    }
    // A damaged file accepted as it is reads as the lenient reader reads it.
    EXPECT_TRUE(load_run(dir("damaged"), bundled_map, true));
}

TEST(Load_Run, AFreshRunFromAStateDrawsTheSamePopulation)
{
    CResult<CLoaded_Run> a = fresh_run(bundled_map, 12345);
    CResult<CLoaded_Run> b = fresh_run(bundled_map, 12345);
    ASSERT_TRUE(a && b);
    for (int i = 0; i < CEvolution_Master::population_size; ++i)
        EXPECT_TRUE(a->population->genome(i) == b->population->genome(i)) << "genome " << i;
    EXPECT_EQ(std::vector<unsigned short>(a->state.words, a->state.words + 3),
              std::vector<unsigned short>(b->state.words, b->state.words + 3));
    // The state words are the generator's after the population's 100 x 1514 draws.
    EXPECT_EQ(CDrand48_Lease::pack(a->state.words), CDrand48_Lease::jump(12345, 100 * 1514));
}
