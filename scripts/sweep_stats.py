#!/usr/bin/env python3
"""Replicate statistics and plots of a sweep, for 'sweep summary'.

Reads the merged statistics of a sweep (one row per run and generation), writes them to
PREFIX.csv with a column per swept setting, groups the runs by map and condition, and writes per
group and generation the median across runs of one column with a 95 % bootstrap confidence band;
each run's sample for the tests, the mean of the column over a window of generations; Mann-Whitney
U tests between the conditions of each map (every pair, or each against a control), Holm-corrected,
with the Vargha-Delaney A12 effect size, the smallest corrected p the numbers of runs allow and the
tests in words; the plots of the bands (gnuplot, SVG, PNG and PDF); and box plots of the 'assess'
files found in the runs.

Names (maps, conditions, paths) are data throughout: they reach gnuplot only inside data files or
as arguments that its program takes as strings, never as part of the program, and no shell is
ever run.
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


# The column the tests and bands are of unless --metric names another, and the generations each
# run's sample is the mean over unless --window or --generation says otherwise: the last WINDOW
# that every run reached.
DEFAULT_METRIC = "mean"
WINDOW = 50
# The kind of the assess files of the random genomes a run started from (assess-MAP+random.csv), and
# the figure the tests of the assessments are of.
RANDOM_KIND = "random"
ASSESS_METRIC = "mean lifespan"


class Failure(Exception):
    """An input that cannot be used; the message names it."""


class Usage(Exception):
    """A command line that cannot be used (exit status 2); the message names the option."""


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


def smallest_p(n1, n2):
    """The smallest p the test gives for samples of n1 and n2 values: that of the most extreme
    ordering, every value of one sample above every value of the other, without ties."""
    return mann_whitney(range(n2, n2 + n1), range(n2))[1]


def effect_size_word(a12):
    """Vargha and Delaney's names of the size of an effect by its A12: 0.56, 0.64 and 0.71 (or
    as far below 0.5) begin a small, a medium and a large one."""
    distance = abs(a12 - 0.5)
    return "large" if distance >= 0.21 else "medium" if distance >= 0.14 else "small" if distance >= 0.06 else "negligible"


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


def read_table(path):
    """The header and the rows of a CSV file."""
    with open_regular(path) as f:
        rows = list(csv.reader(f))
    if not rows:
        raise Failure(f"{path}: empty")
    return rows[0], rows[1:]


def read_merged(path, metric, compare_maps):
    """Rows of the merged CSV as {(map, condition): {run: {generation: value}}}, a run being
    (map, condition, seed); with `compare_maps`, the maps are the conditions of one group."""
    header, rows = read_table(path)
    if metric not in header:
        raise Failure(f"{path}: no column '{metric}'")
    column = {name: k for k, name in enumerate(header)}
    groups = {}
    for line, row in enumerate(rows, start=2):
        if row[column[metric]] == "":
            raise Failure(f"{path}: line {line}: no value of '{metric}' (the run's statistics lack it)")
        try:
            value = float(row[column[metric]])
            generation = int(row[column["generation"]])
        except ValueError:
            raise Failure(f"{path}: line {line}: no number in '{metric}' or 'generation'") from None
        map_name, condition = row[column["map"]], row[column["condition"]] or ONE_CONDITION
        key = ("all maps", map_name) if compare_maps else (map_name, condition)
        groups.setdefault(key, {}).setdefault((map_name, condition, row[column["seed"]]), {})[generation] = value
    if not groups:
        raise Failure(f"{path}: no rows")
    return groups


def settings_of(condition):
    """The settings of a condition "name=value,..." as (name, value) pairs; none for "-"."""
    if condition in ("", ONE_CONDITION):
        return []
    return [tuple(pair.split("=", 1)) for pair in condition.split(",") if "=" in pair]


def with_setting_columns(header, rows):
    """The merged table with a column per swept setting after the others, its value taken from each
    row's condition (empty where the condition has none). A setting named like a column of the
    statistics gets the column setting_NAME."""
    condition = header.index("condition")
    names = []
    for row in rows:
        names += [name for name, _ in settings_of(row[condition]) if name not in names]
    columns = [f"setting_{name}" if name in header else name for name in names]
    out = []
    for row in rows:
        values = dict(settings_of(row[condition]))
        out.append(row + [values.get(name, "") for name in names])
    return header + columns, out


# ---------------------------------------------------------------------------------------------
# Statistics of the sweep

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


def default_window(groups):
    """The last WINDOW generations that every run reached (all of them when fewer)."""
    last = last_common_generation(groups)
    return max(1, last - WINDOW + 1), last


def window_samples(groups, window):
    """Each run's sample for the tests: the mean of its values over the generations of `window`
    (first, last) that it has, for the runs that have reached its last generation, as
    {group: {run: (mean, generations averaged)}}."""
    first, last = window
    samples = {}
    for key, runs in groups.items():
        for run, values in runs.items():
            inside = [values[g] for g in sorted(values) if first <= g <= last]
            if max(values) >= last and inside:
                samples.setdefault(key, {})[run] = (sum(inside) / len(inside), len(inside))
    return samples


def test_row(group, ca, cb, a, b):
    """A two-sided Mann-Whitney U test of the values `a` of A against the values `b` of B: group,
    A, B, n_A, n_B, median_A, median_B, U, p, p_holm, A12, method, and the smallest p_holm that the
    numbers of runs allow (the last two filled in by corrected)."""
    u, p, method = mann_whitney(a, b)
    return [group, ca, cb, len(a), len(b), median(a), median(b), u, p, None, vargha_delaney(a, b), method, None]


def corrected(rows):
    """The rows with Holm's correction over all of them, and the smallest p_holm each allows."""
    for row, adjusted in zip(rows, holm([r[8] for r in rows])):
        row[9] = adjusted
        row[12] = min(1.0, len(rows) * smallest_p(row[3], row[4]))
    return rows


def pairs_of(conditions, control):
    """The pairs tested among `conditions`: every pair, or each other condition with the control."""
    if control is None:
        return [(a, b) for i, a in enumerate(conditions) for b in conditions[i + 1:]]
    return [(a, control) for a in conditions if a != control] if control in conditions else []


def tests(samples, control=None):
    """Two-sided Mann-Whitney U tests between the conditions of each map: every pair, or with
    `control` each other condition (A) against it (B); Holm over all the tests of the table (see
    test_row for the columns)."""
    rows = []
    for map_name in sorted({m for m, _ in samples}):
        for ca, cb in pairs_of(sorted(c for m, c in samples if m == map_name), control):
            rows.append(test_row(map_name, ca, cb, [v for v, _ in samples[(map_name, ca)].values()],
                                 [v for v, _ in samples[(map_name, cb)].values()]))
    return corrected(rows)


# ---------------------------------------------------------------------------------------------
# Assessments: the runs' genomes tried elsewhere (assess-NAME.csv in the runs)

def assess_place(name, generations):
    """Where and what an assess file NAME tried, as (assessed map, kind, words): NAME is the map's
    name for a run's population, with "+random" for the random genomes it started from and
    "+champions-A-B" for its champions of generations A to B ('sweep assess' names them so; '+'
    is in no map's name). Any other NAME is a place of its own, by its generations."""
    map_name, plus, kind = name.partition("+")
    if not plus:
        return map_name, "", generations_text(generations)
    if kind == RANDOM_KIND:
        return map_name, kind, "random start"
    if kind.startswith("champions-"):
        return map_name, kind, f"champions of generations {kind[len('champions-'):]}"
    return map_name, kind, f"{kind}, {generations_text(generations)}"


def read_assessments(runs, compare_maps):
    """The assess files of every run: {(map, condition, place): {run: lifespans}}, a place being
    (assessed map, kind, words) and a run (map, condition, seed); files of different generations
    are different places, never pooled."""
    found = {}
    for map_name, condition, run in runs:
        key = ("all maps", map_name) if compare_maps else (map_name, condition)
        seed = read_first_line(os.path.join(run, "seed"))
        for entry in sorted(os.listdir(run)):
            if entry.startswith("assess-") and entry.endswith(".csv") and len(entry) > len("assess-.csv"):
                rows = read_assess(os.path.join(run, entry))
                if rows:
                    place = assess_place(entry[len("assess-"):-len(".csv")], [g for g, _ in rows])
                    found.setdefault(key + (place,), {})[(map_name, condition, seed)] = [v for _, v in rows]
    return found


def assess_tests(found, control):
    """The tests of the assessments: on each place, between the conditions of a map as the summary
    tests them (every pair, or each against the control), and each condition's evolved genomes
    against the random genomes it started from on the same assessed map; Holm over all of them.
    The sample of a run is its mean lifespan over its genomes and trials."""
    means = {k: {run: sum(v) / len(v) for run, v in runs.items()} for k, runs in found.items()}
    rows = []
    for map_name in sorted({m for m, _, _ in means}):
        places = sorted({p for m, _, p in means if m == map_name})
        for place in places:
            if place[1] == RANDOM_KIND:
                continue
            conditions = sorted(c for m, c, p in means if m == map_name and p == place)
            label = f"{map_name}: on {place[0]}, {place[2]}"
            for ca, cb in pairs_of(conditions, control):
                rows.append(test_row(label, ca, cb, list(means[(map_name, ca, place)].values()),
                                     list(means[(map_name, cb, place)].values())))
            start = (place[0], RANDOM_KIND, "random start")
            for c in conditions:
                if (map_name, c, start) in means:
                    rows.append(test_row(f"{map_name}: on {place[0]}", f"{c}, {place[2]}", f"{c}, random start",
                                         list(means[(map_name, c, place)].values()),
                                         list(means[(map_name, c, start)].values())))
    return corrected(rows)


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
    return "".join(",".join(csv_field(v) for v in row) + "\n" for row in [header] + rows)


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


def metric_noun(metric):
    """What a column measures, in words: its axis label without the unit."""
    return AXIS_LABELS.get(metric, metric).split(" (")[0]


def window_text(window):
    first, last = window
    return f"at generation {last}" if first == last else f"averaged over generations {first}-{last} in each run"


def reading(row, metric):
    """A test row in words: which condition is ahead and by how much, and what the p-value says."""
    map_name, a, b, a12, p_holm, floor = readable(row[0]), readable(row[1]), readable(row[2]), row[10], row[9], row[12]
    noun = metric_noun(metric)
    if a12 == 0.5:
        ahead = f"neither has the higher {noun} more often"
    else:
        winner, share = (a, a12) if a12 > 0.5 else (b, 1 - a12)
        ahead = f"{winner} has the higher {noun} in {100 * share:.0f} % of the pairs of runs"
    verdict = (f"p_holm = {p_holm:.2g} < 0.05: a difference at the 0.05 level" if p_holm < 0.05 else
               f"p_holm = {p_holm:.2g}: not told apart at the 0.05 level" +
               (f", nor could they be with these runs (p_holm {floor:.2g} at best)" if floor >= 0.05 else ""))
    return f"{map_name}: {a} against {b}: {ahead} (A12 = {a12:.3f}, {effect_size_word(a12)}); {verdict}."


def reachable_text(rows, control):
    """The smallest p_holm the design can reach, with a warning when it cannot reach 0.05."""
    if not rows:
        return []
    best = min(rows, key=lambda r: r[12])
    over = tests_over(len(rows), control)
    lines = [f"smallest p_holm these runs can reach: {best[12]:.2g} ({best[3]} against {best[4]} runs: p = "
             f"{smallest_p(best[3], best[4]):.2g} at best, times {len(rows)} for Holm over {over})"]
    if best[12] >= 0.05:
        pairs_per_map = {}
        for r in rows:
            pairs_per_map[r[0]] = pairs_per_map.get(r[0], 0) + 1
        fewer = control is None and max(pairs_per_map.values()) > 1
        lines.append("warning: no test can reach p_holm < 0.05 with these runs: add seeds" +
                     (", or test against one condition (--control) for fewer tests" if fewer else ""))
    return lines


def tests_over(count, control):
    """The tests Holm's correction is over, in words."""
    tests = "the one test" if count == 1 else f"the {count} tests" if control is not None else f"all {count} tests"
    return f"{tests} against {readable(control)}" if control is not None else tests


def table_text(rows, metric, window, control, first_line=None):
    """The test table as text: a line saying what was tested (`first_line`, else the metric over
    the window), the rows, the smallest p_holm they allow and each test in words."""
    header = ["map" if window else "group", "A", "B", "n_A", "n_B", "median_A", "median_B", "U", "p", "p_holm", "A12", "p by", "min p_holm"]
    cells = [[readable(r[0]), readable(r[1]), readable(r[2]), str(r[3]), str(r[4]), f"{r[5]:.1f}", f"{r[6]:.1f}",
              f"{r[7]:g}", f"{r[8]:.4g}", f"{r[9]:.4g}", f"{r[10]:.3f}", r[11], f"{r[12]:.4g}"] for r in rows]
    widths = [max(len(c[k]) for c in [header] + cells) for k in range(len(header))]
    over = tests_over(len(rows), control)
    first_line = first_line or f"Mann-Whitney U tests of {metric} {window_text(window)}, two-sided"
    lines = [f"{first_line}; p_holm: Holm over {over}; "
             "A12: Vargha-Delaney, P(A > B) + P(A = B) / 2; min p_holm: the smallest p_holm the numbers of runs allow",
             "  ".join(h.ljust(w) for h, w in zip(header, widths)).rstrip(),
             "  ".join("-" * w for w in widths)]
    lines += ["  ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip() for row in cells]
    if not rows:
        lines.append("(no map with two conditions to compare)" if control is None else
                     f"(no map with {readable(control)} and another condition)")
    lines += reachable_text(rows, control)
    lines += [reading(r, metric) for r in rows]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------
# Plots

GNUPLOT_HEAD = """\
# Called with -c: ARG1 the terminal, ARG2 the output file, ARG3 the y axis label, ARG4 the title,
# ARG5 the panels' titles one after another (each panel takes its own bytes of it).
set encoding default
if (ARG1 eq "svg") { set terminal svg size 1000,%(height)d dynamic font "Helvetica,13" background rgb "white"; set pointsize 0.9 }
if (ARG1 eq "pngcairo") { set terminal pngcairo size 1000,%(height)d font "Helvetica,11"; set pointsize 1.2 }
if (ARG1 eq "png") { set terminal png size 1000,%(height)d; set pointsize 1.2 }
if (ARG1 eq "pdfcairo") { set terminal pdfcairo size 7in,%(inches).2fin font "Helvetica,9"; set pointsize 0.8 }
set output ARG2
set datafile separator "\\t"
set style fill transparent solid 0.18 noborder
set grid lc rgb "#dddddd"
set border 3
set tics nomirror out
set ylabel ARG3 noenhanced
"""
# Point types of the markers, one per condition: filled circle, square, triangles, diamond, and
# their open forms.
POINTS = (7, 5, 9, 11, 13, 6, 4, 8)
PANEL_HEIGHT, LEGEND_LINE = 250, 22


def padded_range(low, high):
    """A y range around [low, high] with a margin, never flat: one value alone gets +-10 %."""
    pad = (high - low) * 0.08 if high > low else max(1.0, abs(high) * 0.1)
    return low - pad, high + pad


def style(j):
    """Colour, dash pattern and point type of the j-th condition, the same in every panel."""
    return COLOURS[j % len(COLOURS)], DASHES[j % len(DASHES)], POINTS[j % len(POINTS)]


def wrapped(title, width=110):
    """A title in lines of at most about `width` characters, broken after its semicolons."""
    lines = [""]
    for part in title.split("; "):
        if lines[-1] and len(lines[-1]) + len(part) + 2 > width:
            lines[-1] += ";"
            lines.append(part)
        else:
            lines[-1] += ("; " if lines[-1] else "") + part
    return "\n".join(lines)


def plot_script(panels, titles, legend, x_label, yrange, xrange=None, title_lines=1, below=45):
    """The gnuplot program drawing one panel per entry of `panels` (the plot clauses of its data
    files, in the working directory, named by number), stacked with the same margins and y range so
    that their axes align and compare, each titled with its entry of `titles` (bytes of ARG5), and
    below them the legend: one entry per condition of `legend` (a data file named by number that
    holds its label), under a title of `title_lines` lines, with `below` pixels under each panel for
    its tic labels. Only numbers and fixed text are written into it."""
    head, foot = 32 + 18 * title_lines, 75 + LEGEND_LINE * len(legend)
    slot = PANEL_HEIGHT - 45 + below
    height = head + slot * len(panels) + foot
    parts = [GNUPLOT_HEAD % {"height": height, "inches": height / 1000 * 7}]
    parts.append("set yrange [%.6g:%.6g]\n" % padded_range(*yrange))
    if xrange:
        parts.append(f"set xrange [{xrange[0]}:{xrange[1]}]\n")
        if xrange[1] - xrange[0] <= 10:
            parts.append("set xtics 1\n")
    parts.append("set multiplot title ARG4 noenhanced\n")
    offset = 1
    for p, clauses in enumerate(panels):
        size = len(titles[p].encode())
        slot_top = head + p * slot
        parts.append(f"set title ARG5[{offset}:{offset + size - 1}] noenhanced\n")
        offset += size
        parts.append(f"set lmargin at screen 0.09\nset rmargin at screen 0.97\n"
                     f"set tmargin at screen {1 - (slot_top + 35) / height:.4f}\n"
                     f"set bmargin at screen {1 - (slot_top + slot - below) / height:.4f}\n")
        parts.append(f'set xlabel "{x_label}" offset 0,0.5\n' if p == len(panels) - 1 else "unset xlabel\n")
        if p == len(panels) - 1:
            parts.append(f"set key at screen 0.09,{(foot - 55) / height:.4f} left top vertical "
                         f"Left reverse noenhanced samplen 5 spacing 1.1 maxrows {len(legend)}\n")
            clauses = clauses + [f'"{f}" using 1:2 with linespoints lw 2.5 lc rgb "{c}" dt {d} pt {pt} '
                                 f'title columnhead(2)' for f, (c, d, pt) in legend]
        else:
            parts.append("unset key\n")
        parts.append("plot " + ", \\\n     ".join(clauses) + "\n")
    parts.append("unset multiplot\n")
    return "".join(parts)


def band_clauses(path, j, points):
    """A band under its line, and the condition's markers every few generations, offset by
    condition so that lines that lie on each other still show each of them."""
    colour, dash, point = style(j)
    every = max(1, round(points / 8))
    start = (j * max(1, every // 4)) % every
    return [f'"{path}" using 1:3:4 with filledcurves fc rgb "{colour}" notitle',
            f'"{path}" using 1:2 with lines lw 2.5 lc rgb "{colour}" dt {dash} notitle',
            f'"{path}" every {every}::{start} using 1:2 with points lc rgb "{colour}" pt {point} notitle']


def box_clauses(path, j, width):
    """Boxes from the lower to the upper quartile with whiskers and the median, side by side."""
    colour = style(j)[0]
    return [f'"{path}" using 1:3:2:6:5:({width:.4f}) with candlesticks whiskerbars 0.5 lw 1.5 lc rgb "{colour}" '
            f'fs transparent solid 0.25 border lc rgb "{colour}" notitle',
            f'"{path}" using 1:4:4:4:4:({width:.4f}) with candlesticks lw 2.5 lc rgb "{colour}" notitle']


def legend_files(work, entries):
    """A data file per legend entry (its label and the number of its condition's style) holding
    the label as a column head: [(file, style)]."""
    out = []
    for k, (label, j) in enumerate(entries):
        path = f"legend-{k}.dat"
        write_work(os.path.join(work, path), f"x\t{data_title(label)}\n0\tNaN\n")
        out.append((path, style(j)))
    return out


def draw_all(work, script, out_prefix, y_label, title, panel_titles):
    """Draws the script in SVG, PNG and PDF: gnuplot works in `work`, where the data files are, and
    each drawing is then written to its place as every output is."""
    write_work(os.path.join(work, "plot.gp"), script)
    cairo = subprocess.run(["gnuplot", "-e", "set terminal pngcairo"], capture_output=True).returncode == 0
    titles = "".join(panel_titles)
    for terminal, suffix in (("svg", ".svg"), ("pngcairo" if cairo else "png", ".png"), ("pdfcairo", ".pdf")):
        drawn = "drawn" + suffix
        done = subprocess.run(["gnuplot", "-c", "plot.gp", terminal, drawn, y_label, title, titles], cwd=work,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure(f"gnuplot could not draw {out_prefix + suffix}: {done.stderr.strip()}")
        with open(os.path.join(work, drawn), "rb") as f:
            write_atomically(out_prefix + suffix, f.read())


def data_title(name):
    """A title as one field of a tab-separated data file: no tab or line end, no double quote."""
    return readable(name).replace('"', "'")


def moving_mean(points, width):
    """(generation, values...) points with each value the mean over the points within the `width`
    generations centred on it (fewer at the ends)."""
    before, after = (width - 1) // 2, width // 2
    out = []
    for g, *_ in points:
        near = [p[1:] for p in points if g - before <= p[0] <= g + after]
        out.append((g,) + tuple(sum(column) / len(near) for column in zip(*near)))
    return out


def plot_bands(band_rows, plot, compare_maps, work):
    """The bands' figure: a panel per map, a line with its band per condition."""
    conditions = sorted({r[1] for r in band_rows})
    maps = sorted({r[0] for r in band_rows})
    first, last = plot["generations"]
    shown = [r for r in band_rows if first <= r[2] <= last]
    if not shown:
        raise Failure(f"--generations {first}-{last}: no generation of the runs there")
    panels, counts = [], {c: set() for c in conditions}
    for p, map_name in enumerate(maps):
        clauses = []
        for j, condition in enumerate(conditions):
            rows = [r for r in band_rows if r[0] == map_name and r[1] == condition]
            points = [(r[2], r[4], r[5], r[6]) for r in rows]
            if plot["moving_mean"] > 1:
                points = moving_mean(points, plot["moving_mean"])
            points = [point for point in points if first <= point[0] <= last]
            if not points:
                continue
            counts[condition].add(max(r[3] for r in rows if first <= r[2] <= last))
            path = f"band-{p}-{j}.dat"
            write_work(os.path.join(work, path), "generation\tmedian\tlow\thigh\n" + "".join(
                f"{g}\t{m:.10g}\t{lo:.10g}\t{hi:.10g}\n" for g, m, lo, hi in points))
            clauses += band_clauses(path, j, len(points))
        panels.append(clauses)
    labels = [runs_text(counts[c]) if c == ONE_CONDITION and not compare_maps else f"{c} ({runs_text(counts[c])})"
              for c in conditions]
    axis = AXIS_LABELS.get(plot["metric"], plot["metric"])
    title = (f"{axis}: median across runs; band: 95 % bootstrap confidence interval of the median "
             f"({plot['resamples']} resamples, seed {plot['seed']})")
    if plot["moving_mean"] > 1:
        title += f"; each a moving mean over {plot['moving_mean']} generations"
    yrange = (min(r[5] for r in shown), max(r[6] for r in shown))
    low, high = min(r[2] for r in shown), max(r[2] for r in shown)
    titles = ["all maps" if compare_maps else f"map {data_title(m)}" for m in maps]
    title = wrapped(title)
    draw_all(work, plot_script(panels, titles, legend_files(work, list(zip(labels, range(len(labels))))), "generation", yrange,
                               (low, max(high, low + 1)), title.count("\n") + 1), plot["out"], axis, title, titles)


def runs_text(counts):
    """The number of runs of a condition, or their range when the maps differ."""
    low, high = min(counts), max(counts)
    return f"{low} runs" if low == high else f"{low} to {high} runs"


def read_assess(path):
    """The generation of each row of an assess CSV that is no copy, and its lifespan."""
    try:
        with open_regular(path) as f:
            reader = csv.DictReader(f)
            if not {"lifespan", "copy", "generation"} <= set(reader.fieldnames or []):
                raise Failure(f"{path}: not an assess file (no generation, lifespan and copy columns)")
            return [(int(r["generation"]), float(r["lifespan"])) for r in reader if r["copy"] == "0"]
    except (OSError, ValueError) as e:
        raise Failure(f"{path}: cannot be read: {e}") from None


def generations_text(generations):
    low, high = min(generations), max(generations)
    return f"generation {low}" if low == high else f"generations {low}-{high}"


def box_figures(values):
    """Quartiles, median and Tukey's whiskers (the furthest values within 1.5 IQR of the box)."""
    s = sorted(values)
    q1, q2, q3 = percentile(s, 0.25), percentile(s, 0.5), percentile(s, 0.75)
    low = min(v for v in s if v >= q1 - 1.5 * (q3 - q1))
    high = max(v for v in s if v <= q3 + 1.5 * (q3 - q1))
    return low, q1, q2, q3, high


def read_first_line(path):
    """The first line of a small regular file of a run (its seed, its log's generation), or None."""
    try:
        with open_regular(path) as f:
            return f.readline().strip()
    except Failure:
        return None


def read_runs(path):
    """The runs of the sweep as (map, condition, run directory), from the file of NUL-ended
    triples that 'sweep' writes."""
    with open(path, "rb") as f:
        fields = f.read().split(b"\0")[:-1]
    return [tuple(os.fsdecode(x) for x in fields[k:k + 3]) for k in range(0, len(fields), 3)]


def place_order(place):
    """Places in the order of the box plot: by assessed map, the evolved genomes before the random
    start."""
    return place[0], place[1] == RANDOM_KIND, place[1], place[2]


def assess_boxes(found, every, compare_maps, out_prefix, work):
    """Box plots of the lifespans of every assessment, per map and condition (in the colour it has
    in the bands' figure, `every` being all the conditions), and place; their figures as rows."""
    pooled = {}
    for (map_name, condition, place), runs in found.items():
        pooled[(map_name, condition, f"{place[0]}, {place[2]}", place_order(place))] = [
            v for values in runs.values() for v in values]
    ordered = sorted({(k[3], k[2]) for k in pooled})
    places = [label for _, label in ordered]
    pooled = {(m, c, label): v for (m, c, label, _), v in pooled.items()}
    conditions = sorted({k[1] for k in pooled})
    maps = sorted({k[0] for k in pooled})
    rows, panels = [], []
    width = 0.7 / len(conditions)
    for p, map_name in enumerate(maps):
        clauses = ['"places.dat" using 1:(NaN):xtic(2) notitle']
        for j, condition in enumerate(conditions):
            lines = ["x\tlow\tq1\tmedian\tq3\thigh\n"]
            for i, place in enumerate(places):
                values = pooled.get((map_name, condition, place))
                if values:
                    figures = box_figures(values)
                    rows.append([map_name, condition, place, len(values)] + list(figures))
                    x = i + (j - (len(conditions) - 1) / 2) * 0.8 / len(conditions)
                    lines.append(f"{x:.4f}\t" + "\t".join(f"{v:.10g}" for v in figures) + "\n")
            if len(lines) > 1:
                path = f"box-{p}-{j}.dat"
                write_work(os.path.join(work, path), "".join(lines))
                clauses += box_clauses(path, every.index(condition), width)
        panels.append(clauses)
    write_work(os.path.join(work, "places.dat"), "".join(f"{i}\t{data_title(place)}\n" for i, place in enumerate(places)))
    legend = [(f"evolved on {c}" if compare_maps else "runs" if c == ONE_CONDITION else c, every.index(c))
              for c in conditions]
    titles = ["all maps" if compare_maps else f"evolved on map {data_title(m)}" for m in maps]
    yrange = (min(r[4] for r in rows), max(r[8] for r in rows))
    title = wrapped("assess: lifespan per genome and trial; box from quartile to quartile, line at the median, "
                    "whiskers to the furthest value within 1.5 IQR")
    script = plot_script(panels, titles, legend_files(work, legend), "assessed on", yrange,
                         title_lines=title.count("\n") + 1, below=45 + 6 * max(len(p) for p in places) // 2)
    script = script.replace("set multiplot", "set xrange [*:*]\nset offsets 0.6, 0.6, 0, 0\nunset grid\nset grid y\n"
                            "set xtics rotate by 30 right\nset multiplot", 1)
    draw_all(work, script, out_prefix + "-assess", "lifespan (steps)", title, titles)
    return rows


# ---------------------------------------------------------------------------------------------

def generation_range(text, option):
    """A range "A-B" of generations, A <= B, both from 1."""
    first, dash, last = text.partition("-")
    if not (dash and first.isdigit() and last.isdigit() and 1 <= int(first) <= int(last)):
        raise Usage(f"{option} needs a range of generations A-B with 1 <= A <= B, not '{text}'")
    return int(first), int(last)


def parse_arguments(argv, parser=None):
    """The summary's options; `parser` may bring options of its own."""
    parser = parser or argparse.ArgumentParser(prog="sweep summary (statistics)", description=__doc__.splitlines()[0])
    parser.add_argument("--merged", required=True, help="the merged CSV of the sweep")
    parser.add_argument("--runs", help="a file of NUL-ended map, condition and run directory triples")
    parser.add_argument("--out", required=True, help="the prefix of the files written, PREFIX.csv the first")
    parser.add_argument("--metric", default=DEFAULT_METRIC, help="a column of the merged CSV")
    parser.add_argument("--generation", help="the one generation of the tests, or 'last'")
    parser.add_argument("--window", help="the generations A-B each run's sample is the mean over")
    parser.add_argument("--control", help="the condition the others are tested against")
    parser.add_argument("--generations", help="the generations A-B the plot shows")
    parser.add_argument("--moving-mean", type=int, default=1, help="the plot's moving mean over so many generations")
    parser.add_argument("--resamples", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--compare", choices=("conditions", "maps"), default="conditions")
    parser.add_argument("--assess-only", action="store_true", help="only the outputs of the runs' assessments")
    args = parser.parse_args(argv)
    if args.resamples < 1 or args.moving_mean < 1:
        raise Usage("--resamples and --moving-mean need a whole number of at least 1")
    if args.generation is not None and args.window is not None:
        raise Usage("--generation and --window both choose the generations of the tests: give one")
    return args


def test_window(args, groups):
    """The generations of the tests: --window, --generation, or the default window."""
    if args.window is not None:
        window = generation_range(args.window, "--window")
    elif args.generation not in (None, "last"):
        if not args.generation.isdigit():
            raise Usage(f"--generation needs a generation number or 'last', not '{args.generation}'")
        window = (int(args.generation), int(args.generation))
    elif args.generation == "last":
        window = (last_common_generation(groups),) * 2
    else:
        window = default_window(groups)
    if not any(max(v) >= window[1] for runs in groups.values() for v in runs.values()):
        raise Failure(f"generation {window[1]}: no run has reached it")
    return window


def check_control(control, groups):
    conditions = sorted({c for _, c in groups})
    if control is not None and control not in conditions:
        raise Usage(f"--control needs one of the conditions ({', '.join(readable(c) for c in conditions)}), "
                    f"not '{readable(control)}'")


def summarise(args):
    """Writes every output of the summary; returns what the sweep's page shows of it: the test
    table's text ("table"), its rows ("tests"), the window, the samples, the assess boxes."""
    compare_maps = args.compare == "maps"
    if args.assess_only:
        assessed = assessments(args, compare_maps)
        if not assessed["boxes"]:
            raise Failure("no run holds an assessment (assess-NAME.csv)")
        return {"table": assessed["assess_table"], **assessed}
    header, merged = read_table(args.merged)
    write_atomically(args.out + ".csv", csv_text(*with_setting_columns(header, merged)))
    groups = read_merged(args.merged, args.metric, compare_maps)
    check_control(args.control, groups)
    window = test_window(args, groups)
    samples = window_samples(groups, window)
    band_rows = bands(groups, args.resamples, args.seed)
    test_rows = tests(samples, args.control)
    table = table_text(test_rows, args.metric, window, args.control)
    write_atomically(args.out + "-bands.csv", csv_text(
        ["metric", "map", "condition", "generation", "runs", "median", "low", "high"],
        [[args.metric] + list(r) for r in band_rows]))
    write_atomically(args.out + "-samples.csv", csv_text(
        ["metric", "window_first", "window_last", "map", "condition", "seed", "generations", "value"],
        [[args.metric, *window, *run, count, value] for group in sorted(samples)
         for run, (value, count) in sorted(samples[group].items())]))
    write_atomically(args.out + "-tests.csv", csv_text(
        ["metric", "window_first", "window_last", "map", "condition_a", "condition_b", "n_a", "n_b", "median_a",
         "median_b", "U", "p", "p_holm", "A12", "p_method", "p_holm_min"],
        [[args.metric, *window] + r for r in test_rows]))
    write_atomically(args.out + "-tests.txt", table)
    plot = {"out": args.out, "metric": args.metric, "resamples": args.resamples, "seed": args.seed,
            "moving_mean": args.moving_mean,
            "generations": generation_range(args.generations, "--generations") if args.generations else (1, math.inf)}
    with tempfile.TemporaryDirectory() as work:
        plot_bands(band_rows, plot, compare_maps, work)
    warn(reachable_text(test_rows, args.control))
    assessed = assessments(args, compare_maps)
    return {"table": table, "tests": test_rows, "window": window, "samples": samples, **assessed}


def warn(lines):
    """The warnings among `lines`, on standard error."""
    for line in lines:
        if line.startswith("warning:"):
            print(f"sweep: {line}", file=sys.stderr)


def assessments(args, compare_maps):
    """Writes the outputs of the runs' assessments, when there are any: their box plots and
    figures, each run's sample and the tests. Returns what the page shows of them: the box rows
    ("boxes"), the test rows ("assess_tests") and text ("assess_table")."""
    runs = read_runs(args.runs) if args.runs else []
    found = read_assessments(runs, compare_maps)
    if not found:
        return {"boxes": [], "assess_tests": [], "assess_table": ""}
    every = sorted({m if compare_maps else c for m, c, _ in runs})
    with tempfile.TemporaryDirectory() as work:
        boxes = assess_boxes(found, every, compare_maps, args.out, work)
    write_atomically(args.out + "-assess.csv", csv_text(
        ["map", "condition", "assessed_on", "values", "whisker_low", "q1", "median", "q3", "whisker_high"], boxes))
    write_atomically(args.out + "-assess-samples.csv", csv_text(
        ["map", "condition", "seed", "assessed_on", "values", "mean_lifespan"],
        [[*run, f"{place[0]}, {place[2]}", len(values), sum(values) / len(values)]
         for (_, _, place), group in sorted(found.items(), key=lambda kv: (kv[0][0], kv[0][1], place_order(kv[0][2])))
         for run, values in sorted(group.items())]))
    rows = assess_tests(found, args.control)
    table = table_text(rows, ASSESS_METRIC, None, args.control,
                       first_line="Mann-Whitney U tests of each run's mean lifespan over its genomes and trials, "
                                  "per place it was assessed on, two-sided")
    write_atomically(args.out + "-assess-tests.csv", csv_text(
        ["metric", "group", "condition_a", "condition_b", "n_a", "n_b", "median_a", "median_b", "U", "p", "p_holm",
         "A12", "p_method", "p_holm_min"], [[ASSESS_METRIC] + r for r in rows]))
    write_atomically(args.out + "-assess-tests.txt", table)
    warn(reachable_text(rows, args.control))
    return {"boxes": boxes, "assess_tests": rows, "assess_table": table}


def main(argv):
    sys.stdout.write(summarise(parse_arguments(argv))["table"])
    return 0


def run_command(main):
    """Runs main on the command line's arguments: its status, 2 for a command line that cannot be
    used and 1 for an input that cannot, each with its message."""
    try:
        sys.exit(main(sys.argv[1:]))
    except Usage as e:
        print(f"sweep: {e}", file=sys.stderr)
        sys.exit(2)
    except Failure as e:
        print(f"sweep: {e}", file=sys.stderr)
        sys.exit(1)
    except OSError as e:
        print(f"sweep: {e.filename}: {e.strerror}" if e.filename else f"sweep: {e.strerror}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    run_command(main)
