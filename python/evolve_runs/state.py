"""State files (log, log.old, checkpoints/log.<g>): the generation, the three words of the random
generator and the 100 genomes of 1514 bits, each on a line of its own.

A state the run wrote is always complete, so a file not exactly in that form has been damaged; it
is refused with its first defect, in the words evolve, replay and assess use for it."""

import re
from dataclasses import dataclass

import numpy as np

from ._files import RunFileError, read_bytes

POPULATION = 100
GENOME_BITS = 1514

# The header lines: what each holds and its range.
_HEADER = (("the generation", 0, 2**32 - 1),) + (("a generator word", -32768, 32767),) * 3
_LF = 0x0A
_NOT_A_BIT = re.compile(rb"[^01]")


@dataclass(frozen=True)
class State:
    """A state file: `generation` (its first line: the last generation finished), `generator`
    (the three words of the random generator) and `genomes`, a 100 x 1514 array of 0 and 1
    (uint8), row i the genome on line i of the population."""

    generation: int
    generator: tuple
    genomes: np.ndarray


def read_state(path, missing_ok=False):
    """The state file at `path` (None for a missing file when `missing_ok`); RunFileError naming
    its first defect when it is damaged."""
    data = read_bytes(path, missing_ok)
    if data is None:
        return None
    defect, header = _defect(data)
    if defect:
        raise RunFileError(f"{path} is damaged: {defect}")
    start = len(data) - POPULATION * (GENOME_BITS + 1)
    lines = np.frombuffer(data, dtype=np.uint8, offset=start).reshape(POPULATION, GENOME_BITS + 1)
    return State(header[0], tuple(header[1:]), lines[:, :GENOME_BITS] - ord("0"))


def genome_bits(genomes):
    """Genome lines of 1514 characters '0' or '1' (a champions file's `genome` column) as an
    n x 1514 array of 0 and 1 (uint8)."""
    text = "".join(genomes).encode("ascii")
    return np.frombuffer(text, dtype=np.uint8).reshape(-1, GENOME_BITS) - ord("0")


def _describe(c):
    """A byte, or the end of the file (None), as a message shows it."""
    if c is None:
        return "end of file"
    if c == _LF:
        return "a line feed"
    if c == 0x0D:
        return "a carriage return"
    if 0x20 <= c < 0x7F:
        return f"'{chr(c)}'"
    return f"byte 0x{c:02x}"


def _at_line(line, expected, found):
    return f"line {line}: expected {expected}, found {found}"


def _byte(data, at):
    return data[at] if at < len(data) else None


def _header_line(data, at, line, what, low, high):
    """(defect or "", where the next line starts, value) for the header line at offset `at`: an
    optional minus sign when `low` is negative, digits without a leading zero, a value in
    [low, high], a line feed."""
    expected = f"{what}, a whole number from {low} to {high} on a line of its own"
    text = ""
    c = _byte(data, at)
    if c == ord("-") and low < 0:
        text, at = "-", at + 1
        c = _byte(data, at)
    # More digits than the bound has cannot be in range; reading stops there.
    while c is not None and 0x30 <= c <= 0x39 and len(text) <= 11:
        text, at = text + chr(c), at + 1
        c = _byte(data, at)
    digits_at = 1 if text.startswith("-") else 0
    digits = len(text) - digits_at
    if digits == 0:
        return _at_line(line, expected, _describe(c) if not text else "'-' then " + _describe(c)), at, None
    if digits > 11 or (digits > 1 and text[digits_at] == "0") or text == "-0":
        return _at_line(line, expected, f"'{text}'"), at, None
    value = int(text)
    if not low <= value <= high:
        return _at_line(line, expected, f"'{text}'"), at, None
    if c != _LF:
        return _at_line(line, f"a line feed after '{text}'", _describe(c)), at, None
    return "", at + 1, value


def _genome_defect(data, at, g):
    """The defect of genome line g starting at offset `at`, or ""."""
    line = len(_HEADER) + 1 + g
    chunk = data[at:at + GENOME_BITS]
    bad = _NOT_A_BIT.search(chunk)
    k = bad.start() if bad else len(chunk)
    if k < GENOME_BITS:
        c = _byte(data, at + k)
        expected = f"genome {g} of {POPULATION}, {GENOME_BITS} characters '0' or '1'"
        if c == _LF or (c is None and k > 0):
            return _at_line(line, expected, f"{_describe(c)} after {k} characters")
        if c is None:
            return _at_line(line, expected, "end of file")
        return _at_line(line, expected, f"{_describe(c)} at character {k + 1}")
    c = _byte(data, at + GENOME_BITS)
    if c != _LF:
        return _at_line(line, f"a line feed after {GENOME_BITS} characters '0' or '1'", _describe(c))
    return ""


def _defect(data):
    """(the first place where `data` leaves the form the run writes, or "", the header values)."""
    at, header = 0, []
    for line, (what, low, high) in enumerate(_HEADER, start=1):
        defect, at, value = _header_line(data, at, line, what, low, high)
        if defect:
            return defect, None
        header.append(value)
    for g in range(POPULATION):
        defect = _genome_defect(data, at, g)
        if defect:
            return defect, None
        at += GENOME_BITS + 1
    if at != len(data):
        return _at_line(len(_HEADER) + POPULATION + 1, "the end of the file", _describe(data[at])), None
    return "", header
