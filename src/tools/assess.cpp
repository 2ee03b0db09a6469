/*
 * Scores existing genomes by simulating them, without breeding, and reports the results as CSV
 * rows and a short summary. The driver reads the command line, loads genomes from a state file, a
 * champions file or a random draw, settles the settings, runs the trials and then formats the
 * rows. The genomes must be loaded before the settings, since their generations choose which
 * recorded settings apply. The genome and generation vectors run in parallel, and a row refers to
 * both by index. Evaluations take their randomness from a shared generator, which is put back to
 * the trial's state before each evaluation so that the genomes of a trial meet the same
 * conditions.
 */
#include "assess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "base/drand48_lease.h"
#include "base/runfiles.h"
#include "model/evolutionmaster.h"
#include "model/world.h"
#include "replay.h"
#include "run/checkpoints.h"
#include "run/commandline.h"
#include "run/lineage.h"
#include "run/runloader.h"
#include "run/runrecord.h"

namespace {

// A shared evaluation takes exactly this many genomes, which is why group fills up a shorter
// group.
constexpr int group_size = CEvaluation_Stats::creatures;
constexpr int genome_length = CEvolution_Master::genome_length;

// A genome as a state file or a champions file writes it: 1514 characters '0' or '1'.
bool is_genome(std::string_view text)
{
    return text.size() == static_cast<std::size_t>(genome_length) &&
           text.find_first_not_of("01") == std::string_view::npos;
}

// The genome of such a text.
MyBitString genome_of(std::string_view text)
{
    // The copy supplies the terminating zero that c_str() promises; a string_view into a longer
    // line has none at its end.
    const std::string bits(text);
    return atoMyBitString(bits.c_str(), '1');
}

// A whole number of at most 18 digits filling the whole field.
bool parse_whole(std::string_view text, long long &value)
{
    // Eighteen digits stay below the limit of long long (about 9.2 * 10^18), so std::stoll cannot
    // throw for range. Signs and blanks are refused, and `value` is left untouched on failure.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    value = std::stoll(std::string(text));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading the genomes

std::string read_assess_state(const std::string &path, const std::string &map_path, CAssess_Genomes &out)
{
    CResult<CLoaded_Run> run = load_run(path, map_path, false);
    if (!run) return run.error();
    // Set only after a successful load: the driver takes has_state to mean that `state` can start
    // trial 0.
    out.has_state = true;
    out.state = CDrand48_Lease::pack(run->state.words);
    for (int g = 0; g < CEvolution_Master::population_size; ++g) {
        out.genomes.push_back(run->population->genome(g));
        // The genomes in a state headed 12 are evaluated by generation 13. Widening before the
        // addition keeps a header of 4294967295 from wrapping to 0.
        out.generation.push_back(static_cast<long long>(run->state.generation) + 1);
    }
    return "";
}

std::string read_assess_champions(const std::string &path, CAssess_Genomes &out)
{
    // Reading stops at the first unusable line and returns a message naming it; genomes taken
    // before that line stay in `out`, so a caller must discard `out` on error.
    CResult<std::string> text = runfiles::read_text(path);
    if (!text) return text.error();
    const std::string_view header(lineage::champions_header);
    int line_number = 0;
    for (const std::string_view line : runfiles::text_lines(*text)) {
        ++line_number;
        const std::string where = path + ": line " + std::to_string(line_number) + ": ";
        if (line_number == 1) {
            // The last character of the header constant is left off, because the rest must match
            // the line exactly.
            if (line != header.substr(0, header.size() - 1))
                return where + "expected the header \"" + std::string(header.substr(0, header.size() - 1)) + "\"";
            continue;
        }
        // Blank lines are skipped after they have been counted, so the line numbers in messages
        // still match the file. A blank first line fails the header check instead.
        if (line.empty()) continue;

        // generation,lifespan,food_eaten,crashes,genome: the first and the last are what is used.
        const std::size_t first_comma = line.find(',');
        const std::size_t last_comma = line.rfind(',');
        long long generation = 0;
        // A line without a comma is refused here, before last_comma is used; further down both
        // positions are therefore valid.
        if (first_comma == std::string_view::npos || !parse_whole(line.substr(0, first_comma), generation))
            return where + "no whole number in column \"generation\"";
        // Exactly four commas make five fields. The three in the middle are counted but not
        // parsed, since nothing here uses them.
        if (std::count(line.begin(), line.end(), ',') != 4 || !is_genome(line.substr(last_comma + 1)))
            return where + "expected 5 fields, the last a genome of " + std::to_string(genome_length) +
                   " characters '0' or '1'";
        // Both vectors grow together, so that index g names the same champion in each.
        out.genomes.push_back(genome_of(line.substr(last_comma + 1)));
        out.generation.push_back(generation);
    }
    // No lines at all and a header without champions get separate messages. Past both checks there
    // is at least one genome, which settle_settings needs when it looks for the smallest and
    // largest generation.
    if (line_number == 0) return path + ": empty, no header row";
    if (out.genomes.empty()) return path + ": no champions, only the header";
    return "";
}

void read_assess_random(int count, long long seed, CAssess_Genomes &out)
{
    CFresh_Genomes fresh = fresh_genomes(count, seed);
    out.genomes = std::move(fresh.genomes);
    // Must follow the move above, since the length is taken from the new genomes. Unlike the two
    // file readers, this one replaces what `out` held.
    out.generation.assign(out.genomes.size(), 1);
    out.has_state = true;
    // The state after the genomes were drawn, not the seed they were drawn from, so trial 0 goes
    // on where a fresh start's first generation would.
    out.state = fresh.first_generation_state;
}

// ---------------------------------------------------------------------------------------------
// The trials

std::uint64_t trial_seed(std::uint64_t base, int trial)
{
    // The distance is counted from the base and not from the previous trial, so a trial's seed can
    // be computed without running those before it. With a stride of 2^32, trial 3 lies
    // 12,884,901,888 draws on. The cast makes the multiplication 64 bits wide.
    return CDrand48_Lease::jump(base, static_cast<std::uint64_t>(trial) * trial_stride);
}

namespace {

// One creature alone in the world: the food scattered, the creature placed, its steps until it dies.
CAssess_Row alone(CWorld &world, const MyBitString &genome)
{
    CAssess_Row row;
    // The food has to lie before the creature is placed, because place_creature reports through
    // `ate` whether the start cell held some.
    world.scatter_food();
    bool ate = false;
    std::unique_ptr<CCreature> creature = world.place_creature(genome, ate);
    row.food = ate ? 1 : 0;
    // The step in which the creature dies is counted too. Rank and copy are not touched here and
    // keep their defaults.
    while (creature->alive()) {
        const CStep_Outcome outcome = world.step(*creature);
        ++row.lifespan;
        row.food += outcome.ate ? 1 : 0;
        row.crashes += outcome.crashed ? 1 : 0;
    }
    world.release_food_grid();
    return row;
}

// One evaluation of the group of `count` genomes from `first`, filled up to 100 with copies; the
// rows in slot order.
void group(CWorld &world, const CAssess_Genomes &genomes, int first, int count, std::vector<CAssess_Row> &rows)
{
    // Sized once and not resized afterwards, so the addresses stored in `pointers` stay valid
    // during the evaluation.
    std::vector<MyBitString> slots(group_size);
    MyBitString *pointers[group_size];
    for (int s = 0; s < group_size; ++s) {
        // With first 200 and count 30, slots 0 to 29 take genomes 200 to 229, slot 30 starts again
        // at 200 and slot 99 takes 209. The count must be at least 1.
        slots[s] = genomes.genomes[first + s % count];
        pointers[s] = &slots[s];
    }
    const CEvaluation_Stats stats = world.evaluate(pointers);
    std::vector<CAssess_Row> by_slot(group_size);
    // The results come in rank order, and creature[v] gives the slot of rank v. If creature[0] is
    // 42, slot 42 lived longest and its row gets rank 0. Writing through by_slot puts the rows
    // back in slot order.
    for (int v = 0; v < group_size; ++v) {
        const int s = stats.creature[v];
        CAssess_Row &row = by_slot[s];
        row.genome = first + s % count;
        row.lifespan = stats.lifespan[v];
        row.food = stats.eaten[v];
        row.crashes = stats.crashed[v];
        row.rank = v;
        // The first `count` slots hold the genomes themselves, so a full group has no copies.
        row.copy = s >= count;
    }
    // Adds 100 rows even for a short group; the copies are told apart by their flag alone.
    rows.insert(rows.end(), by_slot.begin(), by_slot.end());
}

}  // namespace

std::string assess_genomes(const std::string &map_path, const CAssess_Genomes &genomes, const CAssess_Options &options,
                           std::vector<CAssess_Row> &rows,
                           const std::function<void(long long done, long long total)> &progress)
{
    // The world is loaded once and reused for all the trials. A map that fails to load ends the
    // call with its message before a row is added.
    CWorld world(map_path.c_str());
    if (!world.load_error().empty()) return world.load_error();
    world.set_settings(options.settings);
    const int n = static_cast<int>(genomes.genomes.size());
    // Rounds up to whole groups: 250 genomes make (250 + 99) / 100 = 3 evaluations per trial, or
    // 250 when each lives alone.
    const long long per_trial = options.alone ? n : (n + group_size - 1) / group_size;
    const long long total = per_trial * options.trials;
    long long done = 0;
    for (int t = 0; t < options.trials; ++t) {
        const std::uint64_t seed = trial_seed(options.seed, t);
        // Rows from here on belong to this trial. The loop at its end stamps them with trial and
        // seed, leaving those of earlier trials as they are.
        const std::size_t trial_start = rows.size();
        for (int first = 0; first < n; first += options.alone ? 1 : group_size) {
            // Set before each evaluation and not once per trial: the one before has moved the
            // generator on, and the next group or lone genome would otherwise meet other food and
            // start cells.
            CDrand48_Lease::set_state(seed);
            if (options.alone) {
                rows.push_back(alone(world, genomes.genomes[first]));
                // alone sees just the genome, so its index is filled in here.
                rows.back().genome = first;
            } else {
                // The last group may be short: with 250 genomes and first at 200 the count is 50.
                group(world, genomes, first, std::min(group_size, n - first), rows);
            }
            // An empty function means no reporting. `done` advances only inside this call and
            // serves nothing else.
            if (progress) progress(++done, total);
        }
        for (std::size_t r = trial_start; r < rows.size(); ++r) {
            rows[r].trial = t;
            rows[r].seed = seed;
        }
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Output

std::string assess_csv(const CAssess_Genomes &genomes, const std::vector<CAssess_Row> &rows)
{
    std::string text = "genome,generation,trial,seed,lifespan,food_eaten,crashes,rank,copy\n";
    // The longest possible row, with 32-bit ints and 64-bit generation and seed, is under 120
    // characters, so snprintf does not cut one.
    char line[160];
    // Copies are written as well, marked in the last column, whereas assess_summary leaves them
    // out.
    for (const CAssess_Row &r : rows) {
        std::snprintf(line, sizeof line, "%d,%lld,%d,%" PRIu64 ",%d,%d,%d,%d,%d\n", r.genome, genomes.generation[r.genome],
                      r.trial, r.seed, r.lifespan, r.food, r.crashes, r.rank, r.copy ? 1 : 0);
        text += line;
    }
    return text;
}

std::string assess_summary(const CAssess_Genomes &genomes, const std::vector<CAssess_Row> &rows)
{
    std::vector<int> lifespans;
    long long food = 0, crashes = 0;
    std::vector<long long> life_of(genomes.genomes.size()), trials_of(genomes.genomes.size());
    for (const CAssess_Row &r : rows) {
        // Copies would give some genomes of a short group more weight than others. For 30 genomes
        // and one shared trial there are 100 rows, of which 30 are counted.
        if (r.copy) continue;
        lifespans.push_back(r.lifespan);
        food += r.food;
        crashes += r.crashes;
        life_of[r.genome] += r.lifespan;
        ++trials_of[r.genome];
    }
    // Returns before the means divide by the count and before front() and back() are read, neither
    // of which is possible without rows.
    if (lifespans.empty()) return "no evaluations\n";
    // The median, shortest and longest below are read by position and rely on this order.
    std::sort(lifespans.begin(), lifespans.end());
    const double count = static_cast<double>(lifespans.size());
    long long sum = 0;
    for (const int l : lifespans) sum += l;

    // The best genome: the longest mean lifespan, the first of equals.
    std::size_t best = 0;
    // Compares the means by cross-multiplying, which avoids rounding: 300 steps over 2 trials
    // against 450 over 3 compares 900 with 900. Being equal, they leave the earlier genome as the
    // best.
    for (std::size_t g = 1; g < life_of.size(); ++g)
        if (life_of[g] * trials_of[best] > life_of[best] * trials_of[g]) best = g;

    // The median averages two positions of the sorted list: for 4 values those are 1 and 2, while
    // for 5 both are 2, which gives the middle value itself.
    char text[512];
    std::snprintf(text, sizeof text,
                  "evaluations: %zu (%zu genomes)\n"
                  "lifespan: median %.1f, mean %.2f, shortest %d, longest %d\n"
                  "food eaten: mean %.2f\n"
                  "crashes: mean %.2f\n"
                  "longest mean lifespan: genome %zu (generation %lld), %.2f steps over %lld trials\n",
                  lifespans.size(), genomes.genomes.size(),
                  (lifespans[(lifespans.size() - 1) / 2] + lifespans[lifespans.size() / 2]) / 2.0,
                  static_cast<double>(sum) / count, lifespans.front(), lifespans.back(), static_cast<double>(food) / count,
                  static_cast<double>(crashes) / count, best, genomes.generation[best],
                  static_cast<double>(life_of[best]) / static_cast<double>(trials_of[best]), trials_of[best]);
    return text;
}

// ---------------------------------------------------------------------------------------------
// The program

namespace {

// The limits and defaults stated here are written out by hand; those enforced are in read_command
// and CAssess_Command, so a change to one needs the same change in the other.
const char *const usage_text =
    "Usage: assess (--state FILE | --champions FILE | --random N) [--map FILE] [--trials N]\n"
    "              [--seed N] [--out FILE] [--alone] [--progress] [--set NAME=VALUE]...\n"
    "              [--settings FILE] [--help] [--version] [--bash-completion]\n"
    "\n"
    "Evaluates evolved genomes on a map without breeding: the 100 genomes of a state file, the\n"
    "champions of a run, or random genomes as a fresh start draws them, trial after trial, and\n"
    "writes one CSV row per genome per trial.\n"
    "\n"
    "  --state FILE      a state file (log, log.old, a checkpoint): its 100 genomes\n"
    "  --champions FILE  a champions file (evolve --champions): any number of genomes\n"
    "  --random N        N random genomes, 1 to 1000000, drawn as a fresh start draws its 100\n"
    "                    (evolve --seed N with the --seed given; the first 100 are its population)\n"
    "  --map FILE        the map (default: the field.map of the input's run; with --random, needed)\n"
    "  --trials N        trials, 1 to 1000000 (default: 1): the evaluations assess makes, not\n"
    "                    the run's setting trials (see below)\n"
    "  --seed N          generator state of trial 0, 0 to 2^48 - 1 (default: the state file's own,\n"
    "                    else 0); with --random, the state the genomes are drawn from (default: none,\n"
    "                    as a fresh start without --seed), trial 0 then starting where a fresh start's\n"
    "                    first generation starts\n"
    "  --out FILE        the CSV file to write (default: none, the summary only)\n"
    "  --alone           each creature alone in the world, one evaluation per genome per trial\n"
    "  --progress        a progress bar on standard error even when it is not a terminal\n"
    "  --set NAME=VALUE  set one setting, over the file's (repeatable; a later one wins)\n"
    "  --settings FILE   a TOML file of NAME = VALUE settings, over the run's\n"
    "  --help            show this help\n"
    "  --version         show the version and the build: compiler, profile, link-time optimisation\n"
    "  --bash-completion\n"
    "                    print the bash completion of this program's options and settings\n"
    "\n"
    "Each trial is one evaluation as the run makes it: the food scattered, the creatures placed\n"
    "and developed, the shared simulation until all have died. Genomes go in groups of 100 in file\n"
    "order; a last group of fewer is filled up with copies of its own genomes, whose rows have copy\n"
    "1. With --alone every genome lives alone in the world, one evaluation per genome per trial.\n"
    "\n"
    "Trial t starts from the generator state reached from the --seed state after t * 2^32 draws\n"
    "(trial 0 from that state itself), and every evaluation of a trial starts from it, so all the\n"
    "genomes of a trial meet the same food and start cells. With --state and without --seed, trial\n"
    "0 starts from the state file's own generator state: one trial then makes the evaluation of the\n"
    "generation that follows the state file, as the run made it. One trial of --random 100 is the\n"
    "first generation of the fresh start that draws them, so that random genomes on a map, the\n"
    "baseline of what evolution made, are one command.\n"
    "\n"
    "The CSV columns: genome (the line of the state file, the row of the champions file, the draw\n"
    "of a random one, from 0), generation (the generation that evaluates a state file's genomes; a\n"
    "champion's generation; 1 for random genomes, as a fresh start evaluates them first),\n"
    "trial, seed (the trial's generator state), lifespan (steps), food_eaten (the start cell\n"
    "included), crashes, rank (0 the longest-lived of its group; always 0 alone), copy. The same\n"
    "inputs give the same bytes. A summary goes to standard output; a progress bar to standard error\n"
    "when it is a terminal, or with --progress.\n"
    "\n"
    "The run of an input is the directory that holds it, or for a kept checkpoint\n"
    "(RUN/checkpoints/log.<g>) the run directory above it: its field.map is the default map, and\n"
    "--out may name none of its own files.\n"
    "\n"
    "The settings: every trial runs with those of the run that made the genomes, from the run's\n"
    "record \"run.toml\": with --state, the settings of the generation that evaluates the\n"
    "state file's genomes (its header + 1), as replay takes them; with --champions, those of the\n"
    "latest champion's generation (the largest in the file; a warning names the settings that\n"
    "changed between the champions' generations). Without a record (and for random genomes), the\n"
    "defaults (evolve --help lists them). --settings FILE and then each --set NAME=VALUE override\n"
    "them; the summary states the settings used.\n"
    "\n"
    "Two settings of the run are about its generations, not about one evaluation, and change\n"
    "nothing here: trials, the evaluations a generation of the run ranks its genomes on (their\n"
    "total lifespan), and elitism, the best genomes the run copies into its next generation\n"
    "(assess breeds nothing). They are taken and shown with the others. How many times assess\n"
    "tries each genome is its own --trials, each trial from a stretch of the generator of its own;\n"
    "its trial 0 of a state file is the first of the run's trials of the next generation.\n"
    "\n"
    "Exit status: 0 done, 1 an input that cannot be used, 2 a wrong command line.\n"
    "\n"
    "Example: the champions of a run on another map, 10 trials:\n"
    "  assess --champions run/champions.csv --map maps/open.map --trials 10 --out open.csv\n";

struct CAssess_Command {
    std::string state_path, champions_path, map_path, out_path;
    std::vector<settings::CGiven> given;  // from --settings, then --set, in order
    // Later code tests this for being above 0 to recognise the random mode; the option's lower
    // limit of 1 keeps a given value from looking like none.
    long long random = 0;                 // the random genomes to draw; 0 for none
    long long trials = 1;
    long long seed = 0;
    // seed_given is needed because a seed of 0 is valid and is also the default.
    bool seed_given = false, alone = false, progress = false;
};

// The directory that holds `path`.
std::string directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // "log" gives ".", "/log" gives "/" and "run/log" gives "run".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The run directory of the input at `path`: the directory that holds it or, for a kept checkpoint
// (a file in a run's checkpoints/), the run directory above it, whose record, map and own files
// are the checkpoint's.
std::string run_directory_of(const std::string &path)
{
    // Goes up one level and down into the checkpoints directory again, then compares device and
    // inode with the starting directory. That recognises a checkpoint by where it lies, even when
    // the path is a bare file name or passes through a symbolic link. If either directory cannot
    // be examined, the holding directory is the answer.
    const std::string dir = directory_of(path);
    const std::string parent = dir == "." ? ".." : dir + "/..";
    struct stat here, kept;
    if (stat(dir.c_str(), &here) != 0 || stat((parent + "/" + checkpoints::directory).c_str(), &kept) != 0 ||
        here.st_dev != kept.st_dev || here.st_ino != kept.st_ino)
        return dir;
    // By its name where the path gives it, else as the directory above.
    if (dir == checkpoints::directory) return ".";
    // For "run/checkpoints/log.5" this gives "run", a shorter name than "run/checkpoints/.." for
    // paths and messages. The leading slash in the suffix keeps a directory whose name merely ends
    // the same way from matching.
    if (dir.ends_with(std::string("/") + checkpoints::directory)) return directory_of(dir);
    // Reached when the name does not show it, for example ".." for a bare file name given from
    // inside the checkpoints directory.
    return parent;
}

// Reads the command line into `command`: nothing to go on, or the exit status when the program is
// done (the help printed, or the command line refused).
std::optional<int> read_command(int argc, char **argv, CAssess_Command &command)
{
    // The calls below only tie options to fields; the fields are filled by line.read, so the
    // checks between options have to come after it.
    commandline::CCommand_Line line("assess", usage_text);
    line.text("--state", command.state_path);
    line.text("--champions", command.champions_path);
    line.whole("--random", 1, 1000000, "from 1 to 1000000", command.random);
    line.text("--map", command.map_path);
    line.whole("--trials", 1, 1000000, "from 1 to 1000000", command.trials);
    line.whole("--seed", 0, CDrand48_Lease::state_mask, "from 0 to 2^48 - 1", command.seed);
    line.text("--out", command.out_path);
    line.flag("--alone", command.alone);
    line.flag("--progress", command.progress);
    line.settings(command.given);
    if (const std::optional<int> done = line.read(argc, argv)) return done;
    // The three truth values add up as 0 or 1 each, so none and more than one are refused by the
    // same test. An empty file name counts as not given.
    if (!command.state_path.empty() + !command.champions_path.empty() + line.given("--random") != 1)
        return line.refuse("give one of --state FILE, --champions FILE and --random N");
    if (line.given("--random") && command.map_path.empty())
        return line.refuse("--random needs --map FILE: random genomes belong to no run");
    command.seed_given = line.given("--seed");
    return std::nullopt;
}

// The progress bar: redrawn when the share done grows by a percent, ended by a line feed.
class CProgress_Bar {
public:
    explicit CProgress_Bar(bool shown) : shown_(shown) {}
    void operator()(long long done, long long total)
    {
        if (!shown_) return;
        // `total` must not be 0; assess_genomes reports after an evaluation, when it is at least
        // 1.
        const int percent = static_cast<int>(done * 100 / total);
        // Limits a run of a million evaluations to about a hundred redraws. The last call gets
        // through even at an unchanged percentage, because it writes the closing line feed.
        if (percent == last_ && done != total) return;
        last_ = percent;
        // Scales the percentage to 40 characters, rounding down: 56 percent fills 22.
        const int filled = percent * 40 / 100;
        // The carriage return overwrites the previous bar. The text does not get shorter as `done`
        // grows, so nothing of the old one remains.
        std::fprintf(stderr, "\rassess: [%s%s] %3d%% (%lld of %lld evaluations)", std::string(filled, '#').c_str(),
                     std::string(40 - filled, '.').c_str(), percent, done, total);
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool shown_;
    // No percentage equals -1, so the first call draws the bar even at 0 percent.
    int last_ = -1;
};

// The output must be no file of the run's and not the input itself.
std::string check_output(const CAssess_Command &command, const std::string &input)
{
    if (CResult<void> checked = runfiles::check_output_path("--out", command.out_path, run_directory_of(input)); !checked)
        return checked.error();
    // Device and inode expose the same file behind another spelling or a link. An output that does
    // not exist yet fails its stat and so passes this test.
    struct stat in, out;
    if (stat(input.c_str(), &in) == 0 && stat(command.out_path.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        return "--out " + command.out_path + " is the input file " + input;
    return "";
}

// Hands the status back so that a caller can print and return in one statement; 1 stands for an
// unusable input, 2 for a wrong command line.
int fail(const std::string &message, int status = 1)
{
    std::fprintf(stderr, "assess: %s\n", message.c_str());
    return status;
}

// The generation whose settings a genome of `genomes` ran with, as the record counts generations.
std::uint32_t record_generation(long long generation)
{
    // A champions file may hold numbers of up to 18 digits, and a plain cast would wrap 4294967296
    // round to 0. Clamping takes it to 4294967295, the last generation the type can hold.
    return static_cast<std::uint32_t>(std::clamp<long long>(generation, 0, UINT32_MAX));
}

// The settings of the trials: the record of the input's run at the genomes' generation (the latest
// champion's), the defaults without one, then what was given, checked against the map. `where`
// tells the summary which. Returns 0 or the exit status.
int settle_settings(const CAssess_Command &command, const std::string &input, const CAssess_Genomes &genomes,
                    CSettings &out, std::string &where)
{
    // For random genomes `input` is the map, and a record beside it is deliberately passed over
    // below: they get the defaults.
    const std::string record_path = run_directory_of(input) + "/" + settings::record_name;
    CResult<std::optional<settings::CRun_Record>> read =
        command.random > 0 ? CResult<std::optional<settings::CRun_Record>>(std::nullopt) : settings::read_record(record_path);
    if (!read) return fail(read.error());
    // An absent record is no error and leaves `out` as the caller passed it, which the driver does
    // with default settings. A record that cannot be read has already ended the call above.
    const bool missing = !read->has_value();
    const settings::CRun_Record record = missing ? settings::CRun_Record{} : **read;
    if (!missing && !record.lacking.empty()) return fail(settings::damaged_record_message(record_path, record));
    where = "the defaults";
    if (!missing) {
        // Needs at least one genome, which the readers ensure. For a state file both ends are the
        // same generation, so the warning below concerns champions alone.
        const auto [first, last] = std::minmax_element(genomes.generation.begin(), genomes.generation.end());
        out = settings::settings_at(record, record_generation(*last));
        where = record_path + " at generation " + std::to_string(*last);
        for (const std::string &name : settings::differences(settings::settings_at(record, record_generation(*first)), out))
            std::fprintf(stderr, "assess: warning: %s changed between generations %lld and %lld; all are tried with "
                         "generation %lld's value %s\n", name.c_str(), *first, *last, *last,
                         settings::value_text(out, name).c_str());
    }
    if (!command.given.empty()) where += ", then --settings/--set";
    // Applied after the record so that given values win. A failure returns 2, since these values
    // come from the command line.
    if (const std::string error = settings::apply_given(out, command.given); !error.empty()) return fail(error, 2);

    // A creature's energy must not overflow on the map the trials use.
    const CWorld world(command.map_path.c_str());
    // This world serves to check the map and count its free cells; assess_genomes loads its own.
    // The map's warning is printed here and not there, so it appears once.
    if (!world.load_error().empty()) return fail(world.load_error());
    if (!world.load_warning().empty()) std::fprintf(stderr, "assess: warning: %s\n", world.load_warning().c_str());
    // Has to come last, because the check is on the final values together with this map.
    if (const std::string error = settings::check_for_map(out, world.free_cells()); !error.empty())
        return fail(command.map_path + ": " + error, 2);
    return 0;
}

// The settings as one line: every one as NAME=VALUE, then where they came from.
std::string settings_line(const CSettings &s, const std::string &where)
{
    std::string line = "settings:";
    // Walks the settings table, so a setting added there shows up here without a change.
    for (const settings::CSetting_Info &info : settings::table())
        line += std::string(" ") + info.name + "=" + settings::value_text(s, info.name);
    return line + " (" + where + ")\n";
}

}  // namespace

int assess_driver(int argc, char **argv)
{
    CAssess_Command command;
    // A value means the program is finished, whether help was printed or the line was refused, and
    // becomes the exit status.
    if (const std::optional<int> done = read_command(argc, argv, command)) return *done;
    // The input whose run the genomes come from; random genomes come from none, and the map stands
    // in for it where the output is checked.
    const std::string &input = command.random > 0 ? command.map_path
                               : command.state_path.empty() ? command.champions_path : command.state_path;
    // "run/champions.csv" gives "run/field.map", and so does "run/checkpoints/log.5". With random
    // genomes `input` refers to map_path itself, but read_command has refused an empty one, so it
    // does not change here.
    if (command.map_path.empty()) command.map_path = run_directory_of(input) + "/field.map";
    // Checked before the genomes are read and the trials run, so a refused name costs no
    // simulation time.
    if (!command.out_path.empty()) {
        const std::string refused = check_output(command, input);
        if (!refused.empty()) {
            std::fprintf(stderr, "assess: %s\n", refused.c_str());
            return 2;
        }
    }

    // The genomes, then the trials.
    CAssess_Genomes genomes;
    std::string error;
    // A seed of -1 tells the draw that none was given; the option's range starts at 0, so it
    // cannot clash with a real one.
    if (command.random > 0)
        read_assess_random(static_cast<int>(command.random), command.seed_given ? command.seed : -1, genomes);
    else
        error = command.state_path.empty() ? read_assess_champions(input, genomes)
                                           : read_assess_state(input, command.map_path, genomes);
    if (!error.empty()) return fail(error);
    CAssess_Options options;
    std::string settings_from;
    if (const int settled = settle_settings(command, input, genomes, options.settings, settings_from); settled != 0)
        return settled;
    options.trials = static_cast<int>(command.trials);
    options.alone = command.alone;
    // A given --seed starts trial 0 for state and champions files. For random genomes it was spent
    // on drawing them, so the state after the draw is used. Without --seed a state file supplies
    // its own state, while champions carry none and get the default 0.
    options.seed = (command.seed_given && command.random == 0) || !genomes.has_state ? static_cast<std::uint64_t>(command.seed)
                                                                                      : genomes.state;
    CProgress_Bar bar(command.progress || isatty(STDERR_FILENO) == 1);
    std::vector<CAssess_Row> rows;
    error = assess_genomes(command.map_path, genomes, options, rows, [&](long long done, long long total) { bar(done, total); });
    if (!error.empty()) return fail(error);

    // Written before the summary is printed, so a failed write ends with status 1 and nothing on
    // standard output.
    if (!command.out_path.empty())
        if (CResult<void> written = runfiles::write_file_atomically(command.out_path, assess_csv(genomes, rows)); !written)
            return fail(written.error());
    const std::string what = command.random == 0 ? input
                             : std::to_string(command.random) + " random genomes drawn " +
                                   (command.seed_given ? "from seed " + std::to_string(command.seed) : std::string("without a seed"));
    // Prints the state trial 0 really started from, which for random genomes differs from the
    // --seed value named in `what`.
    std::printf("assess: %s on %s, %d trial%s from seed %" PRIu64 "%s\n", what.c_str(), command.map_path.c_str(),
                options.trials, options.trials == 1 ? "" : "s", options.seed, command.alone ? ", each creature alone" : "");
    std::fputs(settings_line(options.settings, settings_from).c_str(), stdout);
    std::fputs(assess_summary(genomes, rows).c_str(), stdout);
    return 0;
}
