"""read_run and the CSV and record readers, on the files of a run and on broken copies of them."""

import re
import shutil
import warnings

import pandas as pd
import pytest
from conftest import EVOLVE, GENERATIONS, run

from evolve_runs import PartialRowWarning, RunFileError, read_run, read_stats

STATS_COLUMNS = "generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds"


def test_every_file_of_the_run_is_read_as_pandas_reads_it(run_dir):
    found = read_run(run_dir)
    assert found.generation == GENERATIONS
    pd.testing.assert_frame_equal(found.stats, pd.read_csv(run_dir / "stats.csv"))
    pd.testing.assert_frame_equal(found.champions, pd.read_csv(run_dir / "champions.csv", dtype={"genome": str}))
    pd.testing.assert_frame_equal(found.lineage, pd.read_csv(run_dir / "lineage.csv"))
    assert list(found.assess) == ["open"]
    pd.testing.assert_frame_equal(found.assess["open"], pd.read_csv(run_dir / "assess-open.csv"))
    assert list(found.checkpoints) == list(range(1, GENERATIONS + 1))
    assert found.checkpoints[2] == run_dir / "checkpoints" / "log.2"


def test_the_record_gives_the_settings_and_the_version(run_dir):
    found = read_run(run_dir)
    record = (run_dir / "run.toml").read_text()
    assert found.version == re.search(r'^version = "(.*)"$', record, re.M).group(1)
    assert found.settings["mutation_rate"] == 0.01  # as the run was started
    assert found.settings["start_energy"] == 200 and found.settings["inhibitory"] == "raw"  # the defaults


def test_a_change_on_a_resume_holds_from_its_generation_on(run_copy):
    run(EVOLVE, "--generations", 1, "--quiet", "--change", "--set", "food_energy=30", "--stats", "stats.csv",
        cwd=run_copy)
    found = read_run(run_copy)
    assert found.settings["food_energy"] == 30
    assert found.settings_at(GENERATIONS)["food_energy"] == 20
    assert found.settings_at(GENERATIONS + 1)["food_energy"] == 30


@pytest.mark.parametrize("columns, extra", [
    (STATS_COLUMNS, ""),                                 # a file begun by an earlier version
    (STATS_COLUMNS + ",distinct,diversity", ",7"),       # a column this reader has never heard of
])
def test_the_columns_are_those_of_the_header(run_copy, columns, extra):
    lines = (run_copy / "stats.csv").read_text().splitlines()
    count = len(columns.split(","))
    header = columns + (",trials" if extra else "")
    rows = [",".join(line.split(",")[:count]) + extra for line in lines[1:]]
    (run_copy / "stats.csv").write_text("\n".join([header] + rows) + "\n")
    stats = read_run(run_copy).stats
    assert list(stats.columns) == header.split(",")
    assert stats["generation"].tolist() == list(range(1, GENERATIONS + 1))


def test_rows_past_the_saved_state_are_left_out(run_copy):
    # As after a kill between writing the rows of generation 4 and saving its state.
    shutil.copy(run_copy / "checkpoints" / "log.3", run_copy / "log")
    found = read_run(run_copy)
    assert found.generation == 3
    assert found.stats["generation"].tolist() == [1, 2, 3]
    assert found.champions["generation"].tolist() == [1, 2, 3]
    # The fresh population and the children saved in generations 1 to 3.
    assert found.lineage["id"].tolist() == list(range(100, 500))


def test_a_row_being_written_is_left_out_with_a_warning(run_copy):
    with open(run_copy / "stats.csv", "a") as stats:
        stats.write("5,240,2")
    with pytest.warns(PartialRowWarning, match=r"stats.csv: line 6 has no line feed"):
        assert len(read_stats(run_copy / "stats.csv")) == GENERATIONS


def test_a_run_directory_lacking_files_has_none_of_them(tmp_path):
    (tmp_path / "seed").write_text("1\n")
    found = read_run(tmp_path)
    assert (found.generation, found.record, found.stats, found.champions, found.lineage) == (None,) * 5
    assert (found.assess, found.checkpoints, found.settings, found.version) == ({}, {}, {}, None)
    with pytest.raises(RunFileError, match="no such directory"):
        read_run(tmp_path / "none")


def _replace_line(number, make):
    """A change of a file's text: line `number` (from 1) replaced by make(line)."""
    def change(text):
        lines = text.split("\n")
        lines[number - 1] = make(lines[number - 1])
        return "\n".join(lines)
    return change


BROKEN = [
    ("stats.csv", _replace_line(3, lambda line: line.rsplit(",", 1)[0]), 'line 3: 10 fields, the header has 11'),
    ("stats.csv", _replace_line(2, lambda line: line.replace(",196.05,", ",nan,")),
     'line 2: no number in column "mean": \'nan\''),
    ("stats.csv", _replace_line(2, lambda line: "1.0" + line[1:]),
     'line 2: no whole number from 0 in column "generation"'),
    ("stats.csv", _replace_line(1, lambda line: line.replace("generation", "gen")), 'line 1: no column "generation"'),
    ("stats.csv", _replace_line(1, lambda line: line + ",seconds"), 'line 1: column "seconds" named twice'),
    ("stats.csv", _replace_line(3, lambda line: ""), "line 3: blank line"),
    ("stats.csv", _replace_line(3, lambda line: "1" + line[1:]), "line 3: generation 1 once more"),
    ("stats.csv", lambda text: "", "empty, no header row"),
    ("champions.csv", _replace_line(2, lambda line: line[:-1]), 'line 2: not the form of column "genome"'),
    ("lineage.csv", _replace_line(202, lambda line: line.replace(", ", "; ")),
     'line 202: not the form of column "ancestor_list"'),
    ("lineage.csv", _replace_line(4, lambda line: line + "\xe9"), "line 4: byte 0xe9, not ASCII text"),
    ("assess-open.csv", _replace_line(2, lambda line: "-" + line), 'line 2: no whole number from 0 in column "genome"'),
    ("run.toml", lambda text: text.replace("seed = ", "seed "), "Expected '=' after a key"),
    ("run.toml", lambda text: text + '\n[[history]]\ngeneration = 2\nsetting = "food_energy"\nnew = 3\n',
     "history entry 1 has no 'old'"),
    ("run.toml", lambda text: text.replace("[settings]", "settings = 3\n[other]"), "'settings' is not a table"),
    ("log", lambda text: "x" + text, "log is damaged: line 1: expected the generation"),
]


@pytest.mark.parametrize("name, change, problem", BROKEN, ids=[f"{name}: {problem}" for name, _, problem in BROKEN])
def test_a_broken_file_is_named_with_its_problem(run_copy, name, change, problem):
    path = run_copy / name
    path.write_bytes(change(path.read_text()).encode("latin-1"))
    with pytest.raises(RunFileError) as refused, warnings.catch_warnings():
        warnings.simplefilter("error")
        read_run(run_copy)
    assert str(refused.value).startswith(str(path))
    assert problem in str(refused.value)
