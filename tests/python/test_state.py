"""read_state on the state files a run wrote, and on damaged ones, refused as assess refuses them."""

import os
import re
import subprocess

import numpy as np
import pytest
from conftest import ASSESS, GENERATIONS, MAPS

from evolve_runs import RunFileError, genome_bits, read_champions, read_state


def test_reads_the_header_and_every_genome_line(run_dir):
    lines = (run_dir / "log").read_text().split("\n")
    state = read_state(run_dir / "log")
    assert state.generation == GENERATIONS == int(lines[0])
    assert state.generator == tuple(int(word) for word in lines[1:4])
    assert state.genomes.shape == (100, 1514) and state.genomes.dtype == np.uint8
    assert ["".join(map(str, row)) for row in state.genomes] == lines[4:104]


def test_each_champion_is_a_genome_of_the_state_its_generation_started_from(run_dir):
    champions = read_champions(run_dir / "champions.csv")
    for generation, bits in zip(champions["generation"], genome_bits(champions["genome"])):
        if generation > 1:  # the fresh population of generation 1 is in no state file
            started_from = read_state(run_dir / "checkpoints" / f"log.{generation - 1}").genomes
            assert (started_from == bits).all(axis=1).any(), f"champion of generation {generation}"


# Ways a state file gets damaged, each made from the text of a good one and its lines.
DAMAGES = {
    "a leading zero": lambda text, lines: "0" + text,
    "no generation": lambda text, lines: "\n" + text,
    "minus zero": lambda text, lines: text.replace(f"\n{lines[1]}\n", "\n-0\n", 1),
    "a word out of range": lambda text, lines: text.replace(f"\n{lines[2]}\n", "\n40000\n", 1),
    "thirteen digits": lambda text, lines: "1234567890123" + text[len(lines[0]):],
    "a carriage return": lambda text, lines: text.replace("\n", "\r\n", 1),
    "a sign then a letter": lambda text, lines: text.replace(f"\n{lines[3]}\n", "\n-x\n", 1),
    "a short genome": lambda text, lines: text.replace(lines[4] + "\n", lines[4][1:] + "\n", 1),
    "a long genome": lambda text, lines: text.replace(lines[4] + "\n", lines[4] + "1\n", 1),
    "a stray byte": lambda text, lines: text.replace(lines[4], lines[4][:99] + "\x07" + lines[4][100:], 1),
    "a missing genome": lambda text, lines: "\n".join(lines[:4] + lines[5:]),
    "cut in a genome": lambda text, lines: text[:len(text) // 2],
    "no last line feed": lambda text, lines: text[:-1],
    "a byte after the end": lambda text, lines: text + "x",
    "empty": lambda text, lines: "",
}


@pytest.mark.parametrize("damage", sorted(DAMAGES))
def test_a_damaged_state_is_refused_naming_its_defect_as_assess_does(run_dir, tmp_path, damage):
    path = tmp_path / "log"
    text = (run_dir / "log").read_text()
    path.write_bytes(DAMAGES[damage](text, text.split("\n")).encode("latin-1"))
    with pytest.raises(RunFileError) as refused:
        read_state(path)
    done = subprocess.run([ASSESS, "--state", path, "--map", MAPS / "small.map", "--trials", "1"],
                          capture_output=True, text=True)
    assert done.returncode == 1, done.stderr
    assessed = re.search(f"{re.escape(str(path))} is damaged: (.*)", done.stderr)
    assert assessed, done.stderr
    assert str(refused.value) == f"{path} is damaged: {assessed.group(1)}"


def test_only_a_regular_file_is_read(tmp_path):
    os.mkfifo(tmp_path / "fifo")
    for name, problem in [("fifo", "not a regular file"), (".", "not a regular file"), ("none", "no such file")]:
        with pytest.raises(RunFileError, match=f"^{re.escape(str(tmp_path / name))}: {problem}$"):
            read_state(tmp_path / name)
