"""The CSV files of a run: statistics (evolve --stats), champions (--champions), lineage
(--lineage) and assessments (assess --out).

The columns are those of each file's header line, whatever they are: a file begun by an earlier
version has fewer, a later version may add more. A reader relies only on the few columns it names
below; every column but the text ones must hold finite numbers, every row as many fields as the
header, and the first line that breaks this is named."""

import csv
import re
import warnings
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from ._files import PartialRowWarning, RunFileError, read_text
from .state import GENOME_BITS

_ANCESTORS = re.compile(r"\[(?:NONE|\d+(?:, \d+)*)\]")
_WHOLE = re.compile(r"\d{1,18}")  # within int64


@dataclass(frozen=True)
class _Kind:
    """What a kind of file must hold: the columns the readers rely on that are whole numbers from
    0, the one of them whose values are each on one row only, and the columns of text with the
    form of their values."""

    whole: tuple
    unique: str = ""
    text: dict = field(default_factory=dict)


_STATS = _Kind(whole=("generation",), unique="generation")
_CHAMPIONS = _Kind(whole=("generation",), unique="generation", text={"genome": re.compile(f"[01]{{{GENOME_BITS}}}")})
_LINEAGE = _Kind(whole=("id", "origin_time"), unique="id", text={"ancestor_list": _ANCESTORS})
_ASSESS = _Kind(whole=("genome", "generation", "trial"))


def read_stats(path, missing_ok=False):
    """A statistics file (one row per generation) as a DataFrame; None for a missing file when
    `missing_ok`."""
    return _read(path, _STATS, missing_ok)


def read_champions(path, missing_ok=False):
    """A champions file (one row per generation, its genome as a string of 1514 '0'/'1')."""
    return _read(path, _CHAMPIONS, missing_ok)


def read_lineage(path, missing_ok=False):
    """A lineage file (one row per individual; see parent_links and ancestry)."""
    return _read(path, _LINEAGE, missing_ok)


def read_assess(path, missing_ok=False):
    """An assessment file of assess --out (one row per genome and trial)."""
    return _read(path, _ASSESS, missing_ok)


def ancestor_ids(text):
    """The ids of an `ancestor_list` value: "[192, 182]" gives [192, 182], "[NONE]" []."""
    inner = text[1:-1]
    return [] if inner == "NONE" else [int(item) for item in inner.split(", ")]


def _read(path, kind, missing_ok):
    text = read_text(path, missing_ok)
    if text is None:
        return None
    header, rows = _split(path, text)
    for name in kind.whole + tuple(kind.text):
        if name not in header:
            raise RunFileError(f'{path}: line 1: no column "{name}"')
    columns = {}
    for k, name in enumerate(header):
        values = [row[k] for row in rows]
        if name in kind.text:
            columns[name] = _text_column(path, name, values, kind.text[name])
        else:
            columns[name] = _number_column(path, name, values, name in kind.whole)
    if kind.unique:
        _check_unique(path, kind.unique, columns[kind.unique])
    return pd.DataFrame(columns, columns=header)


def _split(path, text):
    """The header and the rows of a CSV text, each row as many fields as the header. A last line
    without its line feed is left out, with a warning."""
    if not text:
        raise RunFileError(f"{path}: empty, no header row")
    lines = text.split("\n")
    if lines[-1]:
        warnings.warn(f"{path}: line {len(lines)} has no line feed (a row being written, or cut off): left out",
                      PartialRowWarning, stacklevel=4)
    lines.pop()
    if not lines:
        raise RunFileError(f"{path}: empty, no header row")
    parsed = list(csv.reader(lines))
    header = parsed[0]
    if not header:
        raise RunFileError(f"{path}: line 1: blank line, no header row")
    twice = [name for k, name in enumerate(header) if name in header[:k]]
    if twice:
        raise RunFileError(f'{path}: line 1: column "{twice[0]}" named twice')
    if set(map(len, parsed)) != {len(header)}:
        number, fields = next((n, f) for n, f in enumerate(parsed, start=1) if len(f) != len(header))
        problem = "blank line" if not fields else f"{len(fields)} fields, the header has {len(header)}"
        raise RunFileError(f"{path}: line {number}: {problem}")
    rows = parsed[1:]
    return header, rows


def _text_column(path, name, values, form):
    for row, value in enumerate(values):
        if not form.fullmatch(value):
            raise RunFileError(f"{path}: line {row + 2}: not the form of column \"{name}\": '{_cut(value)}'")
    return pd.Series(values, dtype=object)


def _number_column(path, name, values, whole):
    """The column as numbers: int64 when every value is whole, float64 otherwise; a column the
    readers rely on must be of whole numbers from 0."""
    if whole:
        bad = next((row for row, value in enumerate(values) if not _WHOLE.fullmatch(value)), None)
        if bad is not None:
            raise RunFileError(f"{path}: line {bad + 2}: no whole number from 0 in column \"{name}\": "
                               f"'{_cut(values[bad])}'")
    numbers = pd.to_numeric(pd.Series(values, dtype=object), errors="coerce")
    bad = ~np.isfinite(numbers.to_numpy(dtype=float))
    if bad.any():
        row = int(np.argmax(bad))
        raise RunFileError(f"{path}: line {row + 2}: no number in column \"{name}\": '{_cut(values[row])}'")
    return numbers


def _check_unique(path, name, values):
    again = values.duplicated()
    if again.any():
        row = int(np.argmax(again.to_numpy()))
        raise RunFileError(f"{path}: line {row + 2}: {name} {values[row]} once more")


def _cut(value):
    """A value as a message quotes it: its first 40 characters."""
    return value if len(value) <= 40 else value[:40] + "..."
