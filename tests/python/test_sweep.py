"""read_sweep and sweep_runs on sweeps laid out and run by scripts/sweep."""

import shutil

import pandas as pd
import pytest
from conftest import ASSESS, EVOLVE, MAPS, SWEEP, need, run

from evolve_runs import RunFileError, read_run, read_sweep, sweep_runs

CONDITIONS = ["mutation_rate=0", "mutation_rate=0.01"]


def test_the_rows_are_those_the_summary_merges(sweep_dir):
    need(shutil.which("gnuplot"), "gnuplot is not installed (Debian package gnuplot-nox)")
    run(SWEEP, "summary", "--dir", sweep_dir, "--out", sweep_dir.parent / "summary")
    summary = pd.read_csv(sweep_dir.parent / "summary.csv")
    frame = read_sweep(sweep_dir)
    pd.testing.assert_frame_equal(frame[summary.columns], summary, check_dtype=False)


def test_map_condition_and_seed_then_the_file_columns_then_the_settings(sweep_dir):
    frame = read_sweep(sweep_dir)
    first = read_run(sweep_dir / "small" / CONDITIONS[0] / "seed-1")
    assert frame.columns.tolist() == ["map", "condition", "seed"] + first.stats.columns.tolist() + list(first.settings)
    assert frame[["map", "condition", "seed", "generation"]].values.tolist() == [
        ["small", condition, 1, generation] for condition in CONDITIONS for generation in (1, 2)]
    assert frame["mutation_rate"].tolist() == [0.0, 0.0, 0.01, 0.01]
    assert (frame["inhibitory"] == "raw").all() and (frame["start_energy"] == 200).all()


def test_a_run_whose_file_has_fewer_columns_has_none_in_them(sweep_dir, tmp_path):
    copy = shutil.copytree(sweep_dir, tmp_path / "runs")
    stats = copy / "small" / CONDITIONS[0] / "seed-1" / "stats.csv"
    stats.write_text("".join(",".join(line.split(",")[:9]) + "\n" for line in stats.read_text().splitlines()))
    frame = read_sweep(copy)
    assert frame.columns.tolist() == read_sweep(sweep_dir).columns.tolist()
    assert frame["diversity"].isna().tolist() == [True, True, False, False]


def test_a_sweep_without_conditions(plain_sweep_dir):
    frame = read_sweep(plain_sweep_dir)
    runs = [["open", "-", 1], ["small", "-", 1]]
    assert frame[["map", "condition", "seed"]].drop_duplicates().values.tolist() == runs
    assert [(r.map, r.condition, r.seed) for r in sweep_runs(plain_sweep_dir)] == [("open", "-", 1), ("small", "-", 1)]


def test_each_row_has_the_settings_of_its_generation(sweep_dir, tmp_path):
    copy = shutil.copytree(sweep_dir, tmp_path / "runs")
    run(EVOLVE, "--generations", 1, "--quiet", "--change", "--set", "food_energy=30", "--stats", "stats.csv",
        cwd=copy / "small" / CONDITIONS[1] / "seed-1")
    frame = read_sweep(copy)
    changed = frame[frame["condition"] == CONDITIONS[1]]
    assert changed[["generation", "food_energy"]].values.tolist() == [[1, 20], [2, 20], [3, 30]]
    assert (frame[frame["condition"] == CONDITIONS[0]]["food_energy"] == 20).all()


def test_the_assessments_of_the_runs(sweep_dir, tmp_path):
    copy = shutil.copytree(sweep_dir, tmp_path / "runs")
    for sweep_run in sweep_runs(copy):
        run(ASSESS, "--state", "log", "--map", MAPS / "open.map", "--out", "assess-open.csv", cwd=sweep_run.path)
    frame = read_sweep(copy, "assess")
    assert frame.columns.tolist()[:8] == ["map", "condition", "seed", "assessed_on", "genome", "generation", "trial",
                                        "assess_seed"]
    assert frame.groupby(["condition", "assessed_on"]).size().to_dict() == {(c, "open"): 100 for c in CONDITIONS}
    # The genomes of the state of generation 2 are evaluated in generation 3, with its settings.
    assert (frame["generation"] == 3).all() and frame["mutation_rate"].tolist() == [0.0] * 100 + [0.01] * 100


def test_a_table_no_run_has_gives_no_rows(plain_sweep_dir):
    assert read_sweep(plain_sweep_dir, "lineage").columns.tolist()[:3] == ["map", "condition", "seed"]
    with pytest.raises(ValueError, match="no table 'genomes' in a run; the tables are stats, champions"):
        read_sweep(plain_sweep_dir, "genomes")


def test_what_is_no_sweep_is_named(plain_sweep_dir, tmp_path):
    with pytest.raises(RunFileError, match="no run directories"):
        read_sweep(tmp_path)
    with pytest.raises(RunFileError, match="no such directory"):
        read_sweep(tmp_path / "none")
    copy = shutil.copytree(plain_sweep_dir, tmp_path / "runs")
    (copy / "open" / "seed-1" / "seed").write_text("2\n")
    with pytest.raises(RunFileError, match=r"open/seed-1/seed: seed 2, but the directory is seed-1"):
        read_sweep(copy)
