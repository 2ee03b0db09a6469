"""A run directory: the state file, the record, the CSV files and the kept checkpoints, by the
names evolve and make run give them."""

import os
import re
from dataclasses import dataclass, field
from pathlib import Path

import pandas as pd

from ._files import RunFileError
from .lineage import last_saved_id
from .record import read_record, settings_at
from .state import read_state
from .tables import read_assess, read_champions, read_lineage, read_stats

STATE = "log"
RECORD = "run.toml"
STATS = "stats.csv"
CHAMPIONS = "champions.csv"
LINEAGE = "lineage.csv"
CHECKPOINTS = "checkpoints"
_ASSESS = re.compile(r"assess-(.+)\.csv")
_CHECKPOINT = re.compile(r"log\.(\d+)")


@dataclass
class Run:
    """A run directory as read_run finds it. Each table is a DataFrame, or None when the run has no
    such file; `assess` maps NAME to the DataFrame of each assess-NAME.csv."""

    path: Path
    generation: int | None = None  # the generation in "log" (the last one saved), None without a "log"
    record: dict | None = None     # run.toml as a dict, None without one
    stats: pd.DataFrame | None = None
    champions: pd.DataFrame | None = None
    lineage: pd.DataFrame | None = None
    assess: dict = field(default_factory=dict)
    checkpoints: dict = field(default_factory=dict)  # generation -> path of checkpoints/log.<g>

    @property
    def settings(self):
        """The settings now in force (the record's), {} without a record."""
        return dict((self.record or {}).get("settings", {}))

    @property
    def version(self):
        """The version of the program that began the record, None without one."""
        return (self.record or {}).get("version")

    def settings_at(self, generation):
        """The settings generation `generation` ran with ({} without a record)."""
        return settings_at(self.record or {}, generation)


def read_run(directory):
    """The files of run directory `directory`: stats.csv, champions.csv, lineage.csv, every
    assess-NAME.csv, run.toml and the generation in "log" (checked whole, as read_state checks
    it), each absent one left None (or empty).
    Rows past the generation in "log" belong to a state that was never saved (the run was stopped
    between writing them and saving its state, and will make them again): they are left out, as
    the run itself drops them when it starts again."""
    path = Path(directory)
    if not path.is_dir():
        raise RunFileError(f"{directory}: no such directory")
    state = read_state(path / STATE, missing_ok=True)
    run = Run(path=path, generation=None if state is None else state.generation,
              record=read_record(path / RECORD, missing_ok=True))
    run.stats = _saved(read_stats(path / STATS, missing_ok=True), "generation", run.generation)
    run.champions = _saved(read_champions(path / CHAMPIONS, missing_ok=True), "generation", run.generation)
    lineage_end = None if run.generation is None else last_saved_id(run.generation)
    run.lineage = _saved(read_lineage(path / LINEAGE, missing_ok=True), "id", lineage_end)
    for name in sorted(os.listdir(path)):
        match = _ASSESS.fullmatch(name)
        if match:
            run.assess[match.group(1)] = read_assess(path / name)
    run.checkpoints = _checkpoints(path / CHECKPOINTS)
    return run


def _saved(table, column, last):
    """The rows of `table` whose `column` is at most `last` (all of them when `last` is None)."""
    if table is None or last is None:
        return table
    return table[table[column] <= last].reset_index(drop=True)


def _checkpoints(directory):
    if not directory.is_dir():
        return {}
    kept = {}
    for name in os.listdir(directory):
        match = _CHECKPOINT.fullmatch(name)
        if match:
            kept[int(match.group(1))] = directory / name
    return dict(sorted(kept.items()))
