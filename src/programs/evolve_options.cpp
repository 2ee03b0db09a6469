/*
 * Builds the evolve program's help text and turns its command line into a CEvolve_Options.
 * read_options hands the finished help to a command line object, ties option names to fields of
 * the caller's struct, and only then lets that object read argv. The settings and statistics parts
 * of the help come from the tables in the settings and statistics modules, so a new entry there
 * shows up in the help without an edit here.
 */
#include "evolve_options.h"

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/settings.h"
#include "run/commandline.h"
#include "run/statistics.h"

namespace {

// Only the first part of the help. It must end with the sentence that introduces the settings,
// because help() puts the settings rows straight after it. Options are described here by hand, so
// one added or changed in read_options needs its text changed here too.
const char *const usage_text =
    "Usage: evolve [--generations N] [--stats FILE] [--seed N] [--progress] [--quiet]\n"
    "              [--champions FILE] [--lineage FILE] [--keep-every N] [--accept-damaged-log]\n"
    "              [--set NAME=VALUE]... [--settings FILE] [--change] [--help] [--version]\n"
    "              [--bash-completion]\n"
    "\n"
    "Evolves 100 genomes in the map \"field.map\" of the current directory. It resumes from the\n"
    "state file \"log\" when one exists and otherwise starts from random genomes. After every\n"
    "generation it writes a new \"log\" and keeps the previous one as \"log.old\"; stop it at any\n"
    "time and start it again in the same directory to resume exactly where it stood.\n"
    "\n"
    "  --generations N  stop with status 0 after the N-th generation this process runs\n"
    "                   (default: run until stopped)\n"
    "  --stats FILE     append one CSV row per generation to FILE, in the columns listed last\n"
    "  --seed N         for a fresh start only: draw the random population from generator\n"
    "                   state N (0 <= N < 2^48) instead of the default start, so that each seed\n"
    "                   gives its own replicate run; refused when \"log\" exists\n"
    "  --progress       a status line per generation on standard error (life, food, crashes,\n"
    "                   distinct genomes, seconds, time left) even when it is not a terminal;\n"
    "                   on a terminal the line is there without this option\n"
    "  --quiet          no per-creature progress lines on standard output\n"
    "  --champions FILE\n"
    "                   append one CSV row per generation to FILE: generation, lifespan, food\n"
    "                   eaten, crashes and genome of the longest-lived creature (with several\n"
    "                   trials, the longest total life; its figures its means over them)\n"
    "  --lineage FILE   append one CSV row per child to FILE: id, ancestor_list (the ids of its\n"
    "                   two parents, of an elite copy its one), origin_time, crossover length,\n"
    "                   bits mutated (see docs/lineage.md)\n"
    "  --keep-every N   keep the state of every N-th generation as checkpoints/log.<generation>\n"
    "  --accept-damaged-log\n"
    "                   resume from a \"log\" that is not exactly as the program writes it\n"
    "                   (a damaged or hand-made state), reading it as it is; without it such\n"
    "                   a \"log\" is refused\n"
    "  --set NAME=VALUE\n"
    "                   set one of the settings below (repeatable; a later one wins)\n"
    "  --settings FILE  the settings of a TOML file of NAME = VALUE lines (--set overrides it)\n"
    "  --change         on a resume, go on with settings (or a field.map) that differ from the\n"
    "                   run's record \"run.toml\"; each change is added to its history, from the\n"
    "                   next generation on. Without it such a resume is refused\n"
    "  --help           show this help\n"
    "  --version        show the version and the build: compiler, profile, link-time optimisation\n"
    "  --bash-completion\n"
    "                   print the bash completion of this program's options and settings\n"
    "\n"
    "A fresh start writes the record \"run.toml\": the settings, any --seed, the program's version,\n"
    "a hash of field.map and the date. A resume takes its settings from there (a directory\n"
    "without one runs with the defaults and gets one). The settings, with their defaults:\n";

// The help: the options, then every setting with its default and meaning, then the statistics
// file's columns.
std::string help()
{
    std::vector<std::pair<std::string, std::string>> rows;
    // The left column shows a setting as NAME = VALUE, the form a settings file takes.
    for (const settings::CSetting_Info &s : settings::table())
        rows.emplace_back(std::string(s.name) + " = " + s.default_text, s.meaning);
    std::string text = usage_text + commandline::help_rows(rows);
    // The same vector serves both tables; without this the settings would be listed again among
    // the statistics columns.
    rows.clear();
    for (const statistics::CColumn &c : statistics::columns()) rows.emplace_back(c.name, c.meaning);
    // The columns have to stay at the end, since the text for --stats refers to them as listed
    // last.
    return text + "\nThe columns of the statistics file (--stats), in this order:\n" + commandline::help_rows(rows);
}

}  // namespace

// Nothing here resets `options`, so it should arrive newly constructed: its initial values are
// what stand for options not given.
std::optional<int> read_options(int argc, char **argv, CEvolve_Options &options)
{
    // The help is put together on every start, not just for --help, because the constructor takes
    // it as an argument.
    commandline::CCommand_Line line("evolve", help());
    // The pairs hold pointers because the list stores copies: a plain bool would be set in the
    // copy and never reach `options`.
    for (auto [name, flag] : {std::pair{"--progress", &options.progress}, std::pair{"--quiet", &options.quiet},
                              std::pair{"--accept-damaged-log", &options.start.accept_damaged_log},
                              std::pair{"--change", &options.start.change}})
        line.flag(name, *flag);
    // The default -1 lies outside the accepted range, so it cannot be confused with a typed
    // number. The wording names just the lower bound, though LLONG_MAX itself is refused as well.
    line.whole("--generations", 1, LLONG_MAX - 1, "of at least 1", options.generations);
    // The largest seed is 281474976710655. The shift needs 1LL, as 48 places would overflow a
    // 32-bit int.
    line.whole("--seed", 0, (1LL << 48) - 1, "from 0 to 2^48 - 1", options.start.seed);
    // A typed 0 is out of range; leaving the option out is the way to keep no checkpoints, through
    // the default 0.
    line.whole("--keep-every", 1, UINT32_MAX - 1, "of at least 1", options.keep_every);
    line.text("--stats", options.stats_path, "a file name");
    line.text("--champions", options.champions_path, "a file name");
    line.text("--lineage", options.lineage_path, "a file name");
    line.settings(options.start.given);
    // This comes last because it receives only argv: the names and their targets must already be
    // known from the calls above.
    return line.read(argc, argv);
}
