#!/usr/bin/python3
"""The table and the figure of the README's experiment "Selection that is not luck", from the
sweep that docs/trials_experiment.sh runs: per map and condition, the runs' own mean life at their
last generation, the re-test of their last populations (assess-population.csv) and of their
champions of generations 201 to 300 (assess-champions.csv), and Mann-Whitney U tests of each
condition against the defaults (trials=1,elitism=0) on the re-tests, Holm-corrected over all of
them, with the Vargha-Delaney A12 (scripts/sweep_stats.py computes both).

    docs/trials_experiment.py RUNS OUT [--champions-from G]   # OUT.md (the table, also printed), OUT.png

Needs matplotlib for the figure; the statistics are the standard library's."""

import argparse
import csv
import os
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "scripts"))
import sweep_stats  # noqa: E402

DEFAULTS = "trials=1,elitism=0"
CHAMPIONS_FROM = 201  # the champions re-tested by default: generations CHAMPIONS_FROM to the last
SMOOTHING = 10  # generations over which the figure's lines are averaged


def rows_of(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def run_figures(run, champions_from):
    """One run's figures: its own mean life at its last generation, the mean re-test life of its
    last population, and the median recorded and re-tested life of its late champions (each
    champion's re-test its mean over the trials)."""
    stats = rows_of(run / "stats.csv")
    champions = [r for r in rows_of(run / "champions.csv") if int(r["generation"]) >= champions_from]
    population = [float(r["lifespan"]) for r in rows_of(run / "assess-population.csv") if r["copy"] == "0"]
    if not champions:
        raise ValueError(f"{run}: no champions from generation {champions_from} on")
    retests = {}
    for r in rows_of(run / "assess-champions.csv"):
        if r["copy"] == "0" and int(r["generation"]) >= champions_from:
            retests.setdefault(int(r["genome"]), []).append(float(r["lifespan"]))
    trials = int(stats[-1].get("trials") or 1)
    by_generation = {int(r["generation"]): float(r["mean"]) for r in stats}
    last = int(stats[-1]["generation"])
    return {
        "generation": last,
        "trials": trials,
        "own": by_generation[last],
        # After as many evaluations of the population as the runs of one trial make in all.
        "same_cost": by_generation[last // trials],
        "population": statistics.fmean(population),
        "recorded": statistics.median(float(r["lifespan"]) for r in champions),
        "champions": statistics.median(statistics.fmean(v) for v in retests.values()),
        "history": [(int(r["generation"]), float(r["mean"])) for r in stats],
    }


def read_runs(top, champions_from):
    """{map: {condition: [figures of each run]}}, runs by seed."""
    runs = {}
    for seed_file in sorted(Path(top).glob("*/*/seed-*/seed")):
        run = seed_file.parent
        condition = (run / "condition").read_text().strip()
        runs.setdefault(run.parent.parent.name, {}).setdefault(condition, []).append(run_figures(run, champions_from))
    return runs


def conditions_of(of_map):
    return [DEFAULTS] + sorted(c for c in of_map if c != DEFAULTS)


def tests(runs):
    """Each condition against the defaults on both re-tests: (map, condition, measure, p, A12),
    p Holm-corrected over all of them."""
    found = []
    for name, of_map in sorted(runs.items()):
        for condition in conditions_of(of_map)[1:]:
            for measure in ("population", "champions"):
                a = [r[measure] for r in of_map[condition]]
                b = [r[measure] for r in of_map[DEFAULTS]]
                _, p, _ = sweep_stats.mann_whitney(a, b)
                found.append([name, condition, measure, p, sweep_stats.vargha_delaney(a, b)])
    for row, p in zip(found, sweep_stats.holm([row[3] for row in found])):
        row[3] = p
    return found


def table(runs, champions_from):
    found = {(m, c, k): (p, a) for m, c, k, p, a in tests(runs)}
    lines = ["| map | condition | runs | own mean life, last generation | the same, as many evaluations | "
             f"re-test: last population | p, A12 | champions {champions_from}+: recorded | re-tested | p, A12 |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for name, of_map in sorted(runs.items()):
        for condition in conditions_of(of_map):
            figures = of_map[condition]

            def med(key):
                return statistics.median(r[key] for r in figures)

            def test(key):
                if condition == DEFAULTS:
                    return "-"
                p, a = found[(name, condition, key)]
                return f"{p:.2g}, {a:.2f}"
            same_cost = f"{med('same_cost'):.1f} (gen. {figures[0]['generation'] // figures[0]['trials']})"
            lines.append(f"| {name} | {condition} | {len(figures)} | {med('own'):.1f} | {same_cost} | {med('population'):.1f} | "
                         f"{test('population')} | {med('recorded'):.1f} | {med('champions'):.1f} | {test('champions')} |")
    return "\n".join(lines) + "\n"


def figure(runs, path, champions_from):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    maps = sorted(runs)
    fig, axes = plt.subplots(3, len(maps), figsize=(6 * len(maps), 12.5), squeeze=False)
    for column, name in enumerate(maps):
        of_map = runs[name]
        conditions = conditions_of(of_map)
        by_generations, by_cost, bottom = axes[0][column], axes[1][column], axes[2][column]
        for k, condition in enumerate(conditions):
            colour = sweep_stats.COLOURS[k]
            by_generation = {}
            for run in of_map[condition]:
                for generation, mean in run["history"]:
                    by_generation.setdefault(generation, []).append(mean)
            generations = sorted(by_generation)
            medians = [statistics.median(by_generation[g]) for g in generations]
            smooth = [statistics.fmean(medians[max(0, i - SMOOTHING + 1):i + 1]) for i in range(len(medians))]
            label = f"{condition} ({len(of_map[condition])} runs)"
            by_generations.plot(generations, smooth, color=colour, label=label)
            trials = of_map[condition][0]["trials"]
            by_cost.plot([g * trials for g in generations], smooth, color=colour, label=label)
            for offset, key, marker in ((-0.15, "population", "o"), (0.15, "champions", "s")):
                values = [r[key] for r in of_map[condition]]
                bottom.scatter([k + offset] * len(values), values, color=colour, marker=marker, alpha=0.55, s=18)
                bottom.hlines(statistics.median(values), k + offset - 0.1, k + offset + 0.1, color="black")
        by_generations.set_title(f"{name}: mean life in the runs' own evaluations")
        by_generations.set_xlabel("generation")
        by_cost.set_title(f"{name}: the same by the work done")
        by_cost.set_xlabel("evaluations of the population (generation x trials)")
        by_cost.set_xlim(0, max(r["generation"] for c in conditions for r in of_map[c]))
        for ax in (by_generations, by_cost):
            ax.set_ylabel(f"median of the runs, mean of {SMOOTHING} generations")
            ax.legend(fontsize="small")
        bottom.set_xticks(range(len(conditions)), [c.replace(",", "\n") for c in conditions])
        bottom.set_title(f"{name}: re-tests of each run, 5 trials on new food (bars: medians)")
        bottom.set_ylabel("mean life (steps)")
        keys = [("o", "the last population's 100 genomes"), ("s", f"its champions of generations {champions_from}+")]
        bottom.legend(handles=[plt.Line2D([], [], color="grey", marker=m, linestyle="", label=t) for m, t in keys],
                      fontsize="small")
    fig.tight_layout()
    temporary = f"{path}.tmp.{os.getpid()}"
    fig.savefig(temporary, dpi=90, format="png")
    os.replace(temporary, path)


def write(path, text):
    temporary = f"{path}.tmp.{os.getpid()}"
    with open(temporary, "w") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("runs", help="the sweep directory (DIR/runs of docs/trials_experiment.sh)")
    parser.add_argument("out", help="the prefix of the table (OUT.md) and the figure (OUT.png)")
    parser.add_argument("--champions-from", type=int, default=CHAMPIONS_FROM, metavar="G",
                        help=f"the first generation of the champions taken (default {CHAMPIONS_FROM})")
    args = parser.parse_args()
    try:
        runs = read_runs(args.runs, args.champions_from)
    except (OSError, ValueError, KeyError, statistics.StatisticsError) as e:
        sys.exit(f"trials_experiment: {e}")
    if not runs:
        sys.exit(f"trials_experiment: {args.runs}: no runs of a sweep with conditions")
    text = table(runs, args.champions_from)
    write(args.out + ".md", text)
    sys.stdout.write(text)
    figure(runs, args.out + ".png", args.champions_from)


if __name__ == "__main__":
    main()
