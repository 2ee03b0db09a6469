#!/usr/bin/env python3
"""Replicate statistics and plots of a sweep, for 'sweep summary'.

Reads the merged statistics of a sweep (one row per run and generation), writes them to
PREFIX.csv, groups the runs by map and condition, and writes per group and generation the median
across runs of one column with a 95 % bootstrap confidence band; at one generation, pairwise Mann-Whitney U tests between the
conditions of each map, Holm-corrected, with the Vargha-Delaney A12 effect size; the plots of
both (gnuplot, SVG, PNG and PDF); and box plots of the 'assess' files found in the runs.

Names (maps, conditions, paths) are data throughout: they reach gnuplot only inside data files,
never as part of its program, and no shell is ever run.
"""

import argparse
import csv
import hashlib
import math
import os
import random
import stat
import subprocess
import sys
import tempfile

ONE_CONDITION = "-"
# How the plots label the columns they know; any other column of the statistics files is labelled
# by its name.
AXIS_LABELS = {"longest": "longest life (steps)", "median": "median life (steps)", "mean": "mean life (steps)",
               "shortest": "shortest life (steps)", "food_eaten": "food eaten (cells)", "crashes": "crashes",
               "draws": "random draws", "seconds": "seconds per generation", "distinct": "distinct genomes",
               "diversity": "mean pairwise distance (bits)"}
# Okabe-Ito colours, distinguishable with colour-blindness; dash patterns tell them apart in grey.
COLOURS = ("#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000", "#F0E442")
DASHES = ("solid", "(8,4)", "(2,3)", "(8,3,2,3)", "(12,4)", "(4,2,4,6)", "(1,2)", "(6,2,1,2,1,2)")


class Failure(Exception):
    """An input that cannot be used; the message names it."""


# ---------------------------------------------------------------------------------------------
# Statistics

def median(values):
    s = sorted(values)
    n = len(s)
    return (s[(n - 1) // 2] + s[n // 2]) / 2


def percentile(sorted_values, q):
    """The q-quantile by linear interpolation between order statistics (Hyndman-Fan type 7)."""
    h = (len(sorted_values) - 1) * q
    low = math.floor(h)
    high = min(low + 1, len(sorted_values) - 1)
    return sorted_values[low] + (h - low) * (sorted_values[high] - sorted_values[low])


def group_rng(seed, *key):
    """A generator of its own for one group: its band stays when other groups come or go."""
    digest = hashlib.sha256(repr((seed,) + key).encode()).digest()
    return random.Random(int.from_bytes(digest[:8], "big"))


def bootstrap_band(values, resamples, rng):
    """The 2.5 % and 97.5 % quantiles of the medians of `resamples` resamples with replacement."""
    n = len(values)
    low, high = (n - 1) // 2, n // 2
    medians = []
    for _ in range(resamples):
        resample = sorted(rng.choices(values, k=n))
        medians.append((resample[low] + resample[high]) / 2)
    medians.sort()
    return percentile(medians, 0.025), percentile(medians, 0.975)


def midranks(values):
    """Ranks from 1, ties given the mean of the ranks they span; also the sizes of the tie groups."""
    order = sorted(range(len(values)), key=lambda i: values[i])
    ranks = [0.0] * len(values)
    ties = []
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            ranks[order[k]] = (i + j) / 2 + 1
        ties.append(j - i + 1)
        i = j + 1
    return ranks, ties


def exact_upper_tail(u, n1, n2):
    """P(U >= u) under the null hypothesis, without ties, from the counts of the orderings by U."""
    # counts[i][j][k]: orderings of i values of the first sample and j of the second with U = k. The
    # largest value is from the first sample (it exceeds all j others: U grows by j) or the second.
    counts = [[[1] for _ in range(n2 + 1)] for _ in range(n1 + 1)]
    for i in range(1, n1 + 1):
        for j in range(1, n2 + 1):
            row = [0] * (i * j + 1)
            for k, c in enumerate(counts[i - 1][j]):
                row[k + j] += c
            for k, c in enumerate(counts[i][j - 1]):
                row[k] += c
            counts[i][j] = row
    return sum(counts[n1][n2][math.ceil(u):]) / math.comb(n1 + n2, n1)


def mann_whitney(a, b, exact_limit=50):
    """Two-sided Mann-Whitney U test of a against b: (U of a, p, method).

    Without ties and with both samples of at most `exact_limit` values, p is exact; otherwise it is
    the normal approximation with the tie correction of the variance and a continuity correction
    of 0.5 (SciPy's 'asymptotic' method). When all values are equal, p is 1."""
    n1, n2 = len(a), len(b)
    ranks, ties = midranks(list(a) + list(b))
    u1 = sum(ranks[:n1]) - n1 * (n1 + 1) / 2
    u = max(u1, n1 * n2 - u1)
    if max(ties) == 1 and max(n1, n2) <= exact_limit:
        return u1, min(1.0, 2 * exact_upper_tail(u, n1, n2)), "exact"
    n = n1 + n2
    tie_term = sum(t ** 3 - t for t in ties) / (n * (n - 1))
    sigma = math.sqrt(n1 * n2 / 12 * ((n + 1) - tie_term))
    if sigma == 0:
        return u1, 1.0, "normal"
    z = (u - n1 * n2 / 2 - 0.5) / sigma
    return u1, min(1.0, math.erfc(z / math.sqrt(2))), "normal"


def vargha_delaney(a, b):
    """A12: the probability that a value of a exceeds one of b, ties counted half."""
    greater = sum(1 for x in a for y in b if x > y)
    equal = sum(1 for x in a for y in b if x == y)
    return (greater + equal / 2) / (len(a) * len(b))


def holm(pvalues):
    """Holm's step-down adjustment of p-values, in their order."""
    m = len(pvalues)
    order = sorted(range(m), key=lambda i: pvalues[i])
    adjusted = [0.0] * m
    running = 0.0
    for step, i in enumerate(order):
        running = max(running, min(1.0, (m - step) * pvalues[i]))
        adjusted[i] = running
    return adjusted


# ---------------------------------------------------------------------------------------------
# Reading the sweep

def open_regular(path, mode="r"):
    """A stream (`mode` "r" or "rb") of the regular file at `path`, opened without blocking on a FIFO
    or a device."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError as e:
        raise Failure(f"{path}: cannot open: {e.strerror}") from None
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise Failure(f"{path}: not a regular file")
    os.set_blocking(fd, True)
    return open(fd, mode, newline="") if mode == "r" else open(fd, mode)


def read_merged(path, metric, compare_maps):
    """Rows of the merged CSV as {(map, condition): {run: {generation: value}}}."""
    with open_regular(path) as f:
        reader = csv.DictReader(f)
        if metric not in (reader.fieldnames or []):
            raise Failure(f"{path}: no column '{metric}'")
        groups = {}
        for line, row in enumerate(reader, start=2):
            if row[metric] in ("", None):
                raise Failure(f"{path}: line {line}: no value of '{metric}' (the run's statistics lack it)")
            try:
                value = float(row[metric])
                generation = int(row["generation"])
            except ValueError:
                raise Failure(f"{path}: line {line}: no number in '{metric}' or 'generation'") from None
            condition = row.get("condition") or ONE_CONDITION
            key = ("all maps", row["map"]) if compare_maps else (row["map"], condition)
            run = (row["map"], condition, row["seed"])
            groups.setdefault(key, {}).setdefault(run, {})[generation] = value
    if not groups:
        raise Failure(f"{path}: no rows")
    return groups


def bands(groups, resamples, seed):
    """Per group and generation: runs, median, band low and high."""
    out = []
    for (map_name, condition), runs in sorted(groups.items()):
        generations = sorted({g for values in runs.values() for g in values})
        for g in generations:
            values = [values[g] for values in runs.values() if g in values]
            low, high = bootstrap_band(values, resamples, group_rng(seed, map_name, condition, g))
            out.append((map_name, condition, g, len(values), median(values), low, high))
    return out


def last_common_generation(groups):
    return min(max(values) for runs in groups.values() for values in runs.values())


def tests(groups, generation):
    """Pairwise tests between the conditions of each map at `generation`, Holm over all of them."""
    rows = []
    maps = sorted({m for m, _ in groups})
    for map_name in maps:
        conditions = sorted(c for m, c in groups if m == map_name)
        for i, ca in enumerate(conditions):
            for cb in conditions[i + 1:]:
                a = [v[generation] for v in groups[(map_name, ca)].values() if generation in v]
                b = [v[generation] for v in groups[(map_name, cb)].values() if generation in v]
                if not a or not b:
                    continue
                u, p, method = mann_whitney(a, b)
                rows.append([map_name, ca, cb, len(a), len(b), median(a), median(b), u, p, None,
                             vargha_delaney(a, b), method])
    for row, adjusted in zip(rows, holm([r[8] for r in rows])):
        row[9] = adjusted
    return rows


# ---------------------------------------------------------------------------------------------
# Writing

def write_atomically(path, content):
    """Writes `path` (text or bytes) through a fresh temporary file beside it (O_EXCL, never a link
    followed), flushed to disk, then renamed over it, and the directory flushed. Whatever is there
    by that name must be a regular file (or a link to one, which is replaced, not written through);
    a failure names the file."""
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            raise Failure(f"{path}: not a regular file")
    except FileNotFoundError:
        pass
    directory = os.path.dirname(path) or "."
    try:
        fd, tmp = tempfile.mkstemp(dir=directory, prefix=".sweep-")
    except OSError as e:
        raise Failure(f"{path}: cannot write: {e.strerror}") from None
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
        dir_fd = os.open(directory, os.O_RDONLY)
        try:
            os.fsync(dir_fd)
        finally:
            os.close(dir_fd)
    except OSError as e:
        if os.path.lexists(tmp):
            os.unlink(tmp)
        raise Failure(f"{path}: cannot write: {e.strerror}") from None
    except BaseException:
        os.unlink(tmp)
        raise


def write_work(path, text):
    """Writes a file of the work directory that gnuplot reads; a failure names the file."""
    try:
        with open(path, "w") as f:
            f.write(text)
    except OSError as e:
        raise Failure(f"{path}: cannot write: {e.strerror}") from None


def csv_text(header, rows):
    lines = [header] + rows
    out = []
    for row in lines:
        out.append(",".join(csv_field(v) for v in row))
    return "\n".join(out) + "\n"


def csv_field(value):
    if isinstance(value, float):
        value = f"{value:.10g}"
    value = str(value)
    if any(c in value for c in ',"\n\r'):
        value = '"' + value.replace('"', '""') + '"'
    return value


def readable(value):
    """A name on one line of the table: line ends and tabs as spaces."""
    return " ".join(str(value).split())


def table_text(rows, metric, generation):
    header = ["map", "A", "B", "n_A", "n_B", "median_A", "median_B", "U", "p", "p_holm", "A12", "p by"]
    cells = [[readable(r[0]), readable(r[1]), readable(r[2]), str(r[3]), str(r[4]), f"{r[5]:.1f}", f"{r[6]:.1f}",
              f"{r[7]:g}", f"{r[8]:.4g}", f"{r[9]:.4g}", f"{r[10]:.3f}", r[11]] for r in rows]
    widths = [max(len(c[k]) for c in [header] + cells) for k in range(len(header))]
    lines = [f"Mann-Whitney U tests of {metric} at generation {generation}, two-sided; p_holm: Holm over "
             f"all {len(rows)} tests; A12: Vargha-Delaney, P(A > B) + P(A = B) / 2",
             "  ".join(h.ljust(w) for h, w in zip(header, widths)).rstrip(),
             "  ".join("-" * w for w in widths)]
    lines += ["  ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip() for row in cells]
    if not rows:
        lines.append("(no map with two conditions to compare)")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------
# Plots

GNUPLOT_HEAD = """\
# Called with -c: ARG1 the terminal, ARG2 the output file, ARG3 the y axis label, ARG4 the title.
if (ARG1 eq "svg") { set terminal svg size 1000,%(height)d dynamic font "Helvetica,13" background rgb "white" }
if (ARG1 eq "pngcairo") { set terminal pngcairo size 1000,%(height)d font "Helvetica,11" }
if (ARG1 eq "png") { set terminal png size 1000,%(height)d }
if (ARG1 eq "pdfcairo") { set terminal pdfcairo size 7in,%(inches).2fin font "Helvetica,9" }
set output ARG2
set datafile separator "\\t"
set style fill transparent solid 0.18 noborder
set key outside right top vertical Left reverse noenhanced samplen 4 spacing 1.3 width 1
set grid lc rgb "#dddddd"
set border 3
set tics nomirror out
set ylabel ARG3 noenhanced
"""


def padded_range(low, high):
    """A y range around [low, high] with a margin, never flat: one value alone gets +-10 %."""
    pad = (high - low) * 0.08 if high > low else max(1.0, abs(high) * 0.1)
    return low - pad, high + pad


def plot_script(panels, x_label, yrange, xrange=None, box=False):
    """The gnuplot program drawing one panel per list of data files (in the working directory,
    named by number), stacked with the same margins and the same y range so that their axes align
    and compare. Only numbers and fixed text are written into it."""
    height = 150 + 250 * len(panels)
    parts = [GNUPLOT_HEAD % {"height": height, "inches": 1.0 + 1.8 * len(panels)}]
    parts.append("set yrange [%.6g:%.6g]\n" % padded_range(*yrange))
    if xrange:
        parts.append(f"set xrange [{xrange[0]}:{xrange[1]}]\n")
        if xrange[1] - xrange[0] <= 10:
            parts.append("set xtics 1\n")
    parts.append('set multiplot title ARG4 noenhanced\n')
    top, bottom = 1 - 60 / height, 70 / height
    step = (top - bottom) / len(panels)
    for p, files in enumerate(panels):
        slot_top, slot_bottom = top - p * step, top - (p + 1) * step
        parts.append(f"set lmargin at screen 0.09\nset rmargin at screen 0.70\n"
                     f"set tmargin at screen {slot_top - 10 / height:.4f}\n"
                     f"set bmargin at screen {slot_bottom + (45 if p < len(panels) - 1 else 0) / height:.4f}\n")
        parts.append(f'set xlabel "{x_label}"\n' if p == len(panels) - 1 else "unset xlabel\n")
        if box:
            parts.append(box_plot(files))
        else:
            plots = [f'"{f}" using 1:3:4 with filledcurves fc rgb "{COLOURS[j % 8]}" notitle'
                     for j, f in enumerate(files)]
            plots += [f'"{f}" using 1:2 with lines lw 2.5 lc rgb "{COLOURS[j % 8]}" dt {DASHES[j % 8]} '
                      f'title columnhead(2)' for j, f in enumerate(files)]
            parts.append("plot " + ", \\\n     ".join(plots) + "\n")
    parts.append("unset multiplot\n")
    return "".join(parts)


def box_plot(files):
    """Boxes from the lower to the upper quartile with whiskers and the median, per data file (a
    condition), side by side at each place; the places name the x axis from "places.dat"."""
    width = 0.7 / len(files)
    plots = ['"places.dat" using 1:(NaN):xtic(2) notitle']
    for j, f in enumerate(files):
        colour = COLOURS[j % 8]
        plots.append(f'"{f}" using 1:3:2:6:5:({width:.4f}) with candlesticks whiskerbars 0.5 lw 1.5 lc rgb "{colour}" '
                     f'fs transparent solid 0.25 border lc rgb "{colour}" title columnhead(8)')
        plots.append(f'"{f}" using 1:4:4:4:4:({width:.4f}) with candlesticks lw 2.5 lc rgb "{colour}" notitle')
    return ("set xrange [*:*]\nset offsets 0.6, 0.6, 0, 0\nunset grid\nset grid y\n"
            "plot " + ", \\\n     ".join(plots) + "\n")


def draw_all(work, script, out_prefix, y_label, title):
    """Draws the script in SVG, PNG and PDF: gnuplot works in `work`, where the data files are, and
    each drawing is then written to its place as every output is."""
    write_work(os.path.join(work, "plot.gp"), script)
    cairo = subprocess.run(["gnuplot", "-e", "set terminal pngcairo"], capture_output=True).returncode == 0
    for terminal, suffix in (("svg", ".svg"), ("pngcairo" if cairo else "png", ".png"), ("pdfcairo", ".pdf")):
        drawn = "drawn" + suffix
        done = subprocess.run(["gnuplot", "-c", "plot.gp", terminal, drawn, y_label, title], cwd=work,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure(f"gnuplot could not draw {out_prefix + suffix}: {done.stderr.strip()}")
        with open(os.path.join(work, drawn), "rb") as f:
            write_atomically(out_prefix + suffix, f.read())


def data_title(name):
    """A title as one field of a tab-separated data file: no tab or line end, no double quote."""
    return readable(name).replace('"', "'")


def plot_bands(band_rows, out_prefix, metric, resamples, seed, compare_maps, work):
    panels, maps = [], sorted({r[0] for r in band_rows})
    for p, map_name in enumerate(maps):
        files = []
        for j, condition in enumerate(sorted({r[1] for r in band_rows if r[0] == map_name})):
            rows = [r for r in band_rows if r[0] == map_name and r[1] == condition]
            runs = max(r[3] for r in rows)
            label = condition if compare_maps else map_name if condition == ONE_CONDITION else f"{map_name}: {condition}"
            name = f"{label} ({runs} runs)"
            path = f"band-{p}-{j}.dat"
            write_work(os.path.join(work, path), f"generation\t{data_title(name)}\tlow\thigh\n" + "".join(
                f"{r[2]}\t{r[4]:.10g}\t{r[5]:.10g}\t{r[6]:.10g}\n" for r in rows))
            files.append(path)
        panels.append(files)
    first, last = min(r[2] for r in band_rows), max(r[2] for r in band_rows)
    axis = AXIS_LABELS.get(metric, metric)
    title = (f"{axis}: median across runs; band: 95 % bootstrap confidence interval of the "
             f"median ({resamples} resamples, seed {seed})")
    yrange = (min(r[5] for r in band_rows), max(r[6] for r in band_rows))
    draw_all(work, plot_script(panels, "generation", yrange, (first, max(last, first + 1))), out_prefix,
             axis, title)


def read_assess(path):
    """Lifespans of the rows of an assess CSV that are no copies."""
    try:
        with open_regular(path) as f:
            reader = csv.DictReader(f)
            if not {"lifespan", "copy"} <= set(reader.fieldnames or []):
                raise Failure(f"{path}: not an assess file (no lifespan and copy columns)")
            return [float(r["lifespan"]) for r in reader if r["copy"] == "0"]
    except (OSError, ValueError) as e:
        raise Failure(f"{path}: cannot be read: {e}") from None


def box_figures(values):
    """Quartiles, median and Tukey's whiskers (the furthest values within 1.5 IQR of the box)."""
    s = sorted(values)
    q1, q2, q3 = percentile(s, 0.25), percentile(s, 0.5), percentile(s, 0.75)
    low = min(v for v in s if v >= q1 - 1.5 * (q3 - q1))
    high = max(v for v in s if v <= q3 + 1.5 * (q3 - q1))
    return low, q1, q2, q3, high


def assess_boxes(runs_file, compare_maps, out_prefix, work):
    """Box plots of every run's assess-<name>.csv files, per map and condition and assessed name."""
    pooled = {}
    with open(runs_file, "rb") as f:
        fields = f.read().split(b"\0")[:-1]
    for k in range(0, len(fields), 3):
        map_name, condition, run = (os.fsdecode(x) for x in fields[k:k + 3])
        key = ("all maps", map_name) if compare_maps else (map_name, condition)
        for entry in sorted(os.listdir(run)):
            if entry.startswith("assess-") and entry.endswith(".csv") and len(entry) > len("assess-.csv"):
                pooled.setdefault(key + (entry[len("assess-"):-len(".csv")],), []).extend(
                    read_assess(os.path.join(run, entry)))
    pooled = {k: v for k, v in pooled.items() if v}
    if not pooled:
        return None
    rows, panels = [], []
    for p, map_name in enumerate(sorted({k[0] for k in pooled})):
        files = []
        conditions = sorted({k[1] for k in pooled if k[0] == map_name})
        places = sorted({k[2] for k in pooled})
        for j, condition in enumerate(conditions):
            path = f"box-{p}-{j}.dat"
            label = (f"evolved on {condition if compare_maps else map_name}"
                     if compare_maps or condition == ONE_CONDITION else f"{map_name}: {condition}")
            lines = [f"x\tlow\tq1\tmedian\tq3\thigh\ton\t{data_title(label)}\n"]
            for i, place in enumerate(places):
                values = pooled.get((map_name, condition, place))
                if not values:
                    continue
                figures = box_figures(values)
                rows.append([map_name, condition, place, len(values)] + list(figures))
                x = i + (j - (len(conditions) - 1) / 2) * 0.8 / len(conditions)
                lines.append(f"{x:.4f}\t" + "\t".join(f"{v:.10g}" for v in figures) + f"\t{data_title(place)}\n")
            write_work(os.path.join(work, path), "".join(lines))
            files.append(path)
        panels.append(files)
    write_work(os.path.join(work, "places.dat"),
               "".join(f"{i}\t{data_title(place)}\n" for i, place in enumerate(sorted({k[2] for k in pooled}))))
    yrange = (min(r[4] for r in rows), max(r[8] for r in rows))
    draw_all(work, plot_script(panels, "assessed on", yrange, box=True), out_prefix + "-assess", "lifespan (steps)",
             "assess: lifespan per genome and trial; box from quartile to quartile, line at the median, "
             "whiskers to the furthest value within 1.5 IQR")
    return rows


# ---------------------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(prog="sweep summary (statistics)", description=__doc__.splitlines()[0])
    parser.add_argument("--merged", required=True, help="the merged CSV of the sweep")
    parser.add_argument("--runs", help="a file of NUL-ended map, condition and run directory triples")
    parser.add_argument("--out", required=True, help="the prefix of the files written, PREFIX.csv the first")
    parser.add_argument("--metric", default="median", help="a column of the merged CSV")
    parser.add_argument("--generation", default="last")
    parser.add_argument("--resamples", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--compare", choices=("conditions", "maps"), default="conditions")
    args = parser.parse_args(argv)
    if args.resamples < 1:
        parser.error("--resamples needs a whole number of at least 1")

    compare_maps = args.compare == "maps"
    with open_regular(args.merged, "rb") as f:
        write_atomically(args.out + ".csv", f.read())
    groups = read_merged(args.merged, args.metric, compare_maps)
    if args.generation == "last":
        generation = last_common_generation(groups)
    elif args.generation.isdigit():
        generation = int(args.generation)
        if not any(generation in v for runs in groups.values() for v in runs.values()):
            raise Failure(f"--generation {generation}: no run has reached it")
    else:
        parser.error(f"--generation needs a generation number or 'last', not '{args.generation}'")

    band_rows = bands(groups, args.resamples, args.seed)
    test_rows = tests(groups, generation)
    table = table_text(test_rows, args.metric, generation)
    write_atomically(args.out + "-bands.csv", csv_text(
        ["metric", "map", "condition", "generation", "runs", "median", "low", "high"],
        [[args.metric] + list(r) for r in band_rows]))
    write_atomically(args.out + "-tests.csv", csv_text(
        ["metric", "generation", "map", "condition_a", "condition_b", "n_a", "n_b", "median_a", "median_b", "U",
         "p", "p_holm", "A12", "p_method"],
        [[args.metric, generation] + r for r in test_rows]))
    write_atomically(args.out + "-tests.txt", table)
    with tempfile.TemporaryDirectory() as work:
        plot_bands(band_rows, args.out, args.metric, args.resamples, args.seed, compare_maps, work)
        boxes = assess_boxes(args.runs, compare_maps, args.out, work) if args.runs else None
    if boxes:
        write_atomically(args.out + "-assess.csv", csv_text(
            ["map", "condition", "assessed_on", "values", "whisker_low", "q1", "median", "q3", "whisker_high"], boxes))
    sys.stdout.write(table)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failure as e:
        print(f"sweep: {e}", file=sys.stderr)
        sys.exit(1)
    except OSError as e:
        print(f"sweep: {e.filename}: {e.strerror}" if e.filename else f"sweep: {e.strerror}", file=sys.stderr)
        sys.exit(1)
