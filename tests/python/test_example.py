"""The examples of the docs: docs/sweep_figure.py draws its figure from a sweep, and
docs/trials_experiment.py the table and figure of the README's experiment; and the package installs
with pip and works from where it is installed."""

import importlib.util
import os
import shutil
import subprocess
import sys

from conftest import ASSESS, EVOLVE, GENERATIONS, MAPS, REPO, SWEEP, need, run

PNG = b"\x89PNG\r\n\x1a\n"


def test_the_example_draws_a_figure_of_a_sweep(sweep_dir, tmp_path):
    need(importlib.util.find_spec("matplotlib"), "matplotlib is not installed (Debian package python3-matplotlib)")
    figure = tmp_path / "sweep.png"
    environment = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    done = subprocess.run([sys.executable, REPO / "docs" / "sweep_figure.py", sweep_dir, figure, "--metric", "median"],
                          cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert figure.read_bytes().startswith(PNG)


def test_the_package_installs_with_pip_and_reads_a_run_from_there(run_dir, tmp_path):
    need(importlib.util.find_spec("pip") and importlib.util.find_spec("setuptools"),
         "pip or setuptools is not installed (Debian package python3-pip)")
    # From a copy: the build leaves its files beside the sources.
    source = shutil.copytree(REPO / "python", tmp_path / "source")
    run(sys.executable, "-m", "pip", "install", "--quiet", "--disable-pip-version-check", "--no-cache-dir",
        "--no-build-isolation", "--no-index", "--no-deps", "--target", tmp_path / "installed", source)
    environment = dict(os.environ, PYTHONPATH=str(tmp_path / "installed"))
    done = subprocess.run([sys.executable, "-c", "import sys, evolve_runs as e; print(e.__file__); "
                           "print(e.read_run(sys.argv[1]).stats['generation'].max())", run_dir],
                          cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    installed = tmp_path / "installed" / "evolve_runs" / "__init__.py"
    assert done.stdout.split("\n")[:2] == [str(installed), str(GENERATIONS)]


def test_the_experiment_of_trials_and_elitism_makes_its_table_and_figure(tmp_path):
    """docs/trials_experiment.py on a sweep of every condition of the experiment, made small: a row per
    map and condition, the tests against the defaults, a figure."""
    need(importlib.util.find_spec("matplotlib"), "matplotlib is not installed (Debian package python3-matplotlib)")
    need(shutil.which("parallel"), "GNU parallel is not installed (Debian package parallel)")
    runs = tmp_path / "runs"
    wrapper = tmp_path / "evolve-with-champions"
    wrapper.write_text('#!/bin/sh\nexec "$TRIALS_EXPERIMENT_EVOLVE" --champions champions.csv "$@"\n')
    wrapper.chmod(0o755)
    run(SWEEP, "init", "--dir", runs, "--maps", MAPS / "small.map", "--seeds", "1-2", "--set", "trials=1,2",
        "--set", "elitism=0,1")
    environment = dict(os.environ, TRIALS_EXPERIMENT_EVOLVE=str(EVOLVE))
    done = subprocess.run([str(part) for part in (SWEEP, "run", "--dir", runs, "--generations", 3, "--jobs", 4,
                                                  "--evolve", wrapper)], env=environment, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    for directory in sorted(runs.glob("small/*/seed-*")):
        run(ASSESS, "--state", directory / "log", "--trials", 2, "--out", directory / "assess-population.csv")
        run(ASSESS, "--champions", directory / "champions.csv", "--trials", 2, "--out", directory / "assess-champions.csv")
    out = tmp_path / "trials"
    done = run(sys.executable, REPO / "docs" / "trials_experiment.py", runs, out, "--champions-from", 2)
    lines = done.stdout.splitlines()
    assert lines == (out.parent / "trials.md").read_text().splitlines()
    assert [line.split(" | ")[1] for line in lines[2:]] == [
        "trials=1,elitism=0", "trials=1,elitism=1", "trials=2,elitism=0", "trials=2,elitism=1"]
    assert all(line.count("|") == 11 for line in lines)
    assert lines[2].split(" | ")[6] == "-" and lines[3].split(" | ")[6] != "-"
    assert (out.parent / "trials.png").read_bytes().startswith(PNG)
