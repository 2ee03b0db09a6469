"""The files the tests read, made once per session by the programs of the build under test
($EVOLVE_BUILD, default build/ of this checkout): a short run with statistics, champions, lineage,
kept checkpoints and an assessment, and two 2-run sweeps (with and without conditions)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))
BUILD = Path(os.environ.get("EVOLVE_BUILD", REPO / "build"))
EVOLVE = BUILD / "evolve"
ASSESS = BUILD / "assess"
SWEEP = REPO / "scripts" / "sweep"
MAPS = REPO / "maps"
GENERATIONS = 4


def need(available, reason):
    """Skips the test when `available` is false, naming what is missing; in CI that fails it."""
    if available:
        return
    if os.environ.get("CI"):
        pytest.fail(f"{reason} (CI must have it)")
    pytest.skip(reason)


def run(*command, cwd=None):
    """Runs a program, failing the test with its messages when it does not exit with status 0."""
    done = subprocess.run([str(part) for part in command], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(map(str, command))}: status {done.returncode}\n{done.stderr}"
    return done


@pytest.fixture(scope="session")
def run_dir(tmp_path_factory):
    """4 generations on the small map, mutation on, every state kept, assessed on the open map."""
    path = tmp_path_factory.mktemp("run")
    shutil.copy(MAPS / "small.map", path / "field.map")
    run(EVOLVE, "--generations", GENERATIONS, "--seed", 3, "--quiet", "--set", "mutation_rate=0.01",
        "--stats", "stats.csv", "--champions", "champions.csv", "--lineage", "lineage.csv", "--keep-every", 1, cwd=path)
    run(ASSESS, "--state", "log", "--map", MAPS / "open.map", "--trials", 2, "--out", "assess-open.csv", cwd=path)
    return path


@pytest.fixture
def run_copy(run_dir, tmp_path):
    """A copy of the run to change."""
    return Path(shutil.copytree(run_dir, tmp_path / "run"))


def _sweep(directory, *init_options):
    need(shutil.which("parallel"), "GNU parallel is not installed (Debian package parallel)")
    run(SWEEP, "init", "--dir", directory, "--seeds", 1, *init_options)
    run(SWEEP, "run", "--dir", directory, "--generations", 2, "--jobs", 2, "--evolve", EVOLVE)
    return directory


@pytest.fixture(scope="session")
def sweep_dir(tmp_path_factory):
    """A sweep of two conditions, one seed each, 2 generations on the small map."""
    return _sweep(tmp_path_factory.mktemp("sweep") / "runs", "--maps", MAPS / "small.map",
                  "--set", "mutation_rate=0,0.01")


@pytest.fixture(scope="session")
def plain_sweep_dir(tmp_path_factory):
    """A sweep without conditions: two maps, one seed each, 2 generations."""
    return _sweep(tmp_path_factory.mktemp("plain") / "runs", "--maps", MAPS / "small.map", MAPS / "open.map")
