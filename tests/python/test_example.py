"""The example of the docs, docs/sweep_figure.py, draws its figure from a sweep; and the package
installs with pip and works from where it is installed."""

import importlib.util
import os
import shutil
import subprocess
import sys

from conftest import GENERATIONS, REPO, need, run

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
