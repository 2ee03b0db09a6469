"""A sweep directory as scripts/sweep init lays it out: DIR/<map>/seed-<N>/, or
DIR/<map>/<condition>/seed-<N>/ when the sweep has conditions, each run directory with a file
"seed" holding N and, for a condition, a file "condition" holding it (name=value,...)."""

import re
from dataclasses import dataclass
from pathlib import Path

import pandas as pd

from ._files import RunFileError, read_text
from .run import read_run

NO_CONDITION = "-"  # the condition of a run that names none, as the sweep's summary has it
_SEED_DIR = re.compile(r"seed-(.+)")
_KEYS = ("map", "condition", "seed")
# Each table a sweep can be read into: the run's attribute and the column of the generation whose
# settings a row is given.
_TABLES = {"stats": "generation", "champions": "generation", "lineage": "origin_time", "assess": "generation"}


@dataclass(frozen=True)
class SweepRun:
    """One run directory of a sweep."""

    map: str
    condition: str  # name=value,... or "-"
    seed: int
    path: Path


def sweep_runs(directory):
    """The run directories under sweep directory `directory`, sorted by map, condition and seed."""
    top = Path(directory)
    if not top.is_dir():
        raise RunFileError(f"{directory}: no such directory")
    runs = [run for map_dir in _subdirectories(top) for run in _runs_of_map(map_dir)]
    if not runs:
        raise RunFileError(f"{directory}: no run directories (<map>/seed-<N>/ or <map>/<condition>/seed-<N>/, "
                           f"as 'sweep init' makes them)")
    return sorted(runs, key=lambda run: (run.map, run.condition, run.seed))


def read_sweep(directory, table="stats"):
    """One long DataFrame of every run's rows of `table` (stats, champions, lineage or assess):
    the columns map, condition and seed, then (for assess, `assessed_on`, the NAME of
    assess-NAME.csv) the table's own columns, then one column per setting, the value that the row's
    generation ran with. A column of the table whose name is taken by those is renamed
    TABLE_NAME: the `seed` of an assess file (a trial's generator state) becomes `assess_seed`.
    Rows past the generation a run's state stands at are left out (see read_run); runs without the
    table add no rows."""
    if table not in _TABLES:
        raise ValueError(f"no table '{table}' in a run; the tables are {', '.join(_TABLES)}")
    frames, settings = [], []
    for sweep_run in sweep_runs(directory):
        run = read_run(sweep_run.path)
        frames += [_keyed(sweep_run, run, frame, table) for frame in _tables_of(run, table)]
        settings += [name for name in run.settings if name not in settings]
    if not frames:
        return pd.DataFrame(columns=list(_KEYS))
    merged = pd.concat(frames, ignore_index=True)
    return merged[[name for name in merged.columns if name not in settings] + settings]


def _runs_of_map(map_dir):
    """The runs of one map's directory: seed-<N>/, or <condition>/seed-<N>/."""
    for path in _subdirectories(map_dir):
        if _SEED_DIR.fullmatch(path.name):
            if (path / "seed").is_file():
                yield SweepRun(map_dir.name, NO_CONDITION, _seed(path), path)
            continue
        for run in _subdirectories(path):
            if _SEED_DIR.fullmatch(run.name) and (run / "seed").is_file() and (run / "condition").is_file():
                yield SweepRun(map_dir.name, read_text(run / "condition").rstrip("\n"), _seed(run), run)


def _keyed(sweep_run, run, frame, table):
    """A table of the run with its map, condition and seed in front and its settings behind."""
    taken = set(_KEYS) | set(run.settings)
    frame = frame.rename(columns={name: f"{table}_{name}" for name in frame.columns if name in taken})
    frame = _with_settings(run, frame, _TABLES[table])
    for at, (name, value) in enumerate(zip(_KEYS, (sweep_run.map, sweep_run.condition, sweep_run.seed))):
        frame.insert(at, name, value)
    return frame


def _tables_of(run, table):
    """The run's DataFrames of `table`: none, one, or one per assess file with its NAME."""
    if table != "assess":
        found = getattr(run, table)
        return [] if found is None else [found.copy()]
    frames = []
    for name, frame in run.assess.items():
        frame = frame.copy()
        frame.insert(0, "assessed_on", name)
        frames.append(frame)
    return frames


def _with_settings(run, frame, generation_column):
    """`frame` with a column per setting of the run, each row's value that of its generation."""
    generations = frame[generation_column].tolist()
    at = {generation: run.settings_at(generation) for generation in set(generations)}
    for name in run.settings:
        frame[name] = pd.Series([at[generation][name] for generation in generations], index=frame.index, dtype=object)
    return frame.infer_objects()


def _subdirectories(path):
    """The directories in `path` but the hidden ones, as the sweep's globs find them."""
    return sorted(entry for entry in path.iterdir() if not entry.name.startswith(".") and entry.is_dir())


def _seed(path):
    """Run directory `path`'s seed number: its file "seed", which must agree with the directory's
    name seed-<N>."""
    seed_file = path / "seed"
    text = read_text(seed_file).rstrip("\n")
    if not re.fullmatch("[0-9]+", text):
        raise RunFileError(f"{seed_file}: not a seed number: '{text}'")
    named = _SEED_DIR.fullmatch(path.name).group(1)
    if not re.fullmatch("[0-9]+", named) or int(named) != int(text):
        raise RunFileError(f"{seed_file}: seed {text}, but the directory is {path.name}")
    return int(text)
