#!/usr/bin/python3
"""A figure from a sweep: for each map a panel, for each condition the median of a statistic over
its runs, generation by generation, over the range from its lowest to its highest run.

    PYTHONPATH=python docs/sweep_figure.py runs runs.png [--metric longest]

Needs the package evolve_runs (python/, or pip install ./python) and matplotlib."""

import argparse

import matplotlib

matplotlib.use("Agg")  # to a file, no display needed
import matplotlib.pyplot as plt  # noqa: E402

from evolve_runs import read_sweep  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sweep", help="the sweep directory (scripts/sweep init --dir)")
    parser.add_argument("figure", help="the figure to write (.png, .svg or .pdf)")
    parser.add_argument("--metric", default="longest", help="a column of the statistics (default: longest)")
    args = parser.parse_args()

    rows = read_sweep(args.sweep)
    maps = rows.groupby("map")
    figure, axes = plt.subplots(1, len(maps), figsize=(5 * len(maps), 4), sharey=True, squeeze=False)
    for ax, (name, of_map) in zip(axes[0], maps):
        for condition, of_condition in of_map.groupby("condition"):
            runs = of_condition.groupby("generation")[args.metric]
            median = runs.median()
            line, = ax.plot(median.index, median, label=f"{condition} ({of_condition['seed'].nunique()} runs)")
            ax.fill_between(median.index, runs.min(), runs.max(), color=line.get_color(), alpha=0.2)
        ax.set_title(name)
        ax.set_xlabel("generation")
        ax.legend(title="condition", fontsize="small")
    axes[0][0].set_ylabel(f"{args.metric}: median and range of the runs")
    figure.savefig(args.figure, dpi=100, bbox_inches="tight")


if __name__ == "__main__":
    main()
