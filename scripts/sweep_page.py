#!/usr/bin/env python3
"""The page of a sweep, for 'sweep report': the summary (as 'sweep summary' makes it) and one
self-contained HTML file showing it: the runs' bands, the tests with their reading, the assess
boxes, and a row per run with a link to the run's own report page.

Every name (maps, conditions, paths) is text on the page, escaped; the plots are images inside
the page (data: URIs), and the page has no script.
"""

import argparse
import base64
import html
import os
import urllib.parse

import sweep_stats as st

STYLE = """
body { font-family: Helvetica, Arial, sans-serif; margin: 2em auto; max-width: 1100px; color: #222; }
h1 { font-size: 1.6em; } h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { padding: 0.2em 0.7em; border-bottom: 1px solid #eee; text-align: left; }
td.number { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.significant td { background: #eaf5ea; }
figure { margin: 1em 0; } figure img { max-width: 100%; border: 1px solid #eee; }
.warning { color: #a33; font-weight: bold; }
.facts { color: #555; }
code { background: #f4f4f4; padding: 0 0.2em; }
"""


def escaped(value):
    return html.escape(str(value), quote=True)


def image(path, alt):
    """The SVG drawing at `path` as an image inside the page."""
    with st.open_regular(path, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    return f'<figure><img alt="{escaped(alt)}" src="data:image/svg+xml;base64,{data}"></figure>'


def link_to(target, page_dir):
    """A relative link from the page's directory to `target`, every character that is not plain
    escaped (so no part of a name can be read as a scheme or as markup)."""
    return "./" + urllib.parse.quote(os.path.relpath(target, page_dir))


def table(identity, header, rows, classes=None):
    """An HTML table of id `identity`; `classes` gives each row's class, and numbers are aligned
    right."""
    out = [f'<table id="{identity}"><thead><tr>' + "".join(f"<th>{escaped(h)}</th>" for h in header) + "</tr></thead><tbody>"]
    for k, row in enumerate(rows):
        css = f' class="{classes[k]}"' if classes and classes[k] else ""
        cells = "".join(cell if isinstance(cell, Markup) else
                        f'<td class="number">{escaped(cell)}</td>' if isinstance(cell, (int, float, Number)) else
                        f"<td>{escaped(cell)}</td>" for cell in row)
        out.append(f"<tr{css}>{cells}</tr>")
    return "".join(out) + "</tbody></table>"


class Markup(str):
    """A table cell already written as HTML."""


class Number(str):
    """A number written as the table shows it, aligned as numbers are."""


def tests_section(rows, table_text, metric, control, identity):
    """The tests of a table (`rows`, and its text, whose first line says what was tested): the
    table, the smallest p_holm the runs allow, and each test in words."""
    parts = [f"<p>{escaped(table_text.splitlines()[0])}</p>"]
    if rows:
        parts.append(table(identity, ["map" if identity == "tests" else "group", "A", "B", "runs A", "runs B",
                                      "median A", "median B", "U", "p", "p_holm", "A12", "p by", "min p_holm"],
                           [[r[0], r[1], r[2], r[3], r[4], Number(f"{r[5]:.1f}"), Number(f"{r[6]:.1f}"), Number(f"{r[7]:g}"),
                             Number(f"{r[8]:.4g}"), Number(f"{r[9]:.4g}"), Number(f"{r[10]:.3f}"), r[11],
                             Number(f"{r[12]:.4g}")] for r in rows],
                           ["significant" if r[9] < 0.05 else "" for r in rows]))
    else:
        parts.append("<p>Nothing to compare.</p>")
    for line in st.reachable_text(rows, control):
        css = ' class="warning"' if line.startswith("warning:") else ""
        parts.append(f"<p{css}>{escaped(line)}</p>")
    parts.append(f'<ul id="{identity}-readings">' +
                 "".join(f"<li>{escaped(st.reading(r, metric))}</li>" for r in rows) + "</ul>")
    return "".join(parts)


def runs_section(runs, summary, page_dir, metric):
    """A row per run: its map, condition and seed, the generation it stands at, its sample for the
    tests and the link to its report page."""
    samples = {run: value for group in summary["samples"].values() for run, (value, _) in group.items()}
    first, last = summary["window"]
    rows = []
    for map_name, condition, path in runs:
        seed = st.read_first_line(os.path.join(path, "seed")) or "?"
        generation = st.read_first_line(os.path.join(path, "log"))
        sample = samples.get((map_name, condition, seed))
        page = os.path.join(path, "report.html")
        cell = "no page"
        if os.path.isfile(page):
            old = os.path.isfile(os.path.join(path, "log")) and os.path.getmtime(page) < os.path.getmtime(os.path.join(path, "log"))
            cell = Markup(f'<td><a class="run-report" href="{escaped(link_to(page, page_dir))}">report</a>' +
                          (escaped(" (older than the run's log)") if old else "") + "</td>")
        rows.append([map_name, condition, seed, int(generation) if generation and generation.isdigit() else "none",
                     Number(f"{sample:.2f}") if sample is not None else "not counted", cell])
    window = f"generation {last}" if first == last else f"generations {first}-{last}"
    return ("<h2>Runs</h2>" + f"<p>Each run's sample for the tests: its mean of {escaped(metric)} over {window}. "
            "Its report page replays the last generation it finished.</p>" +
            table("runs", ["map", "condition", "seed", "generation", f"{metric}, {window}", "report"], rows))


def options_text(sweep_dir):
    """The sweep's recorded options for its runs (DIR/sweep-options), as the page shows them."""
    path = os.path.join(sweep_dir, "sweep-options")
    if not os.path.lexists(path):
        return ""
    with st.open_regular(path) as f:
        lines = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    return "<p class=\"facts\">Recorded for the runs: " + ", ".join(f"<code>{escaped(line)}</code>" for line in lines) + "</p>"


def page_html(args, summary, runs):
    page_dir = os.path.dirname(os.path.abspath(args.page))
    maps = sorted({m for m, _, _ in runs})
    conditions = sorted({c for _, c, _ in runs})
    name = os.path.basename(os.path.abspath(args.dir))
    parts = ["<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">",
             f"<title>Sweep {escaped(name)}</title><style>{STYLE}</style></head><body>",
             f"<h1>Sweep {escaped(name)}</h1>",
             f"<p class=\"facts\">{len(runs)} runs: {len(maps)} map{'s' if len(maps) != 1 else ''} "
             f"({escaped(', '.join(maps))}) and {len(conditions)} condition{'s' if len(conditions) != 1 else ''} "
             f"({escaped(', '.join(conditions))}).</p>",
             options_text(args.dir),
             "<h2>The runs over the generations</h2>",
             image(args.out + ".svg", f"{args.metric} per generation: the median across runs and its band"),
             "<h2>Tests</h2>",
             tests_section(summary["tests"], summary["table"], args.metric, args.control, "tests")]
    if summary["boxes"]:
        parts.append("<h2>Assessed elsewhere</h2>")
        parts.append(image(args.out + "-assess.svg", "the assessed lifespans as box plots"))
        parts.append(tests_section(summary["assess_tests"], summary["assess_table"], st.ASSESS_METRIC, args.control,
                                   "assess-tests"))
        parts.append(table("boxes", ["evolved on", "condition", "assessed on", "values", "whisker low", "q1", "median", "q3",
                            "whisker high"], [b[:4] + [Number(f"{v:g}") for v in b[4:]] for b in summary["boxes"]]))
    parts.append(runs_section(runs, summary, page_dir, args.metric))
    parts.append("</body></html>\n")
    return "".join(parts)


def main(argv):
    parser = argparse.ArgumentParser(prog="sweep report (page)", description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the page to write")
    parser.add_argument("--dir", required=True, help="the sweep directory")
    args = st.parse_arguments(argv, parser)
    summary = st.summarise(args)
    st.write_atomically(args.page, page_html(args, summary, st.read_runs(args.runs)))
    return 0


if __name__ == "__main__":
    st.run_command(main)
