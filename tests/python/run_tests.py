#!/usr/bin/python3
"""Runs the tests of the Python package evolve_runs (python/) with pytest, on files that the
programs of build directory BUILD_DIR write during the tests.
Usage: run_tests.py BUILD_DIR [PYTEST-ARGS...]
Exit status 77 (a skip) without numpy, pandas or pytest, except in CI, where that is a failure."""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    missing = [name for name in ("numpy", "pandas", "pytest") if importlib.util.find_spec(name) is None]
    if missing:
        packages = " ".join("python3-" + name for name in missing)
        print(f"{'failed' if os.environ.get('CI') else 'skipped'}: {', '.join(missing)} not installed "
              f"(Debian packages {packages}; scripts/install-deps installs them)")
        sys.exit(1 if os.environ.get("CI") else 77)
    import pytest

    # Nothing is written into the checkout: no byte code, no pytest cache.
    sys.dont_write_bytecode = True
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.environ["EVOLVE_BUILD"] = os.path.abspath(sys.argv[1])
    sys.exit(pytest.main([HERE, "-p", "no:cacheprovider", "-ra", *sys.argv[2:]]))


if __name__ == "__main__":
    main()
