#!/usr/bin/env bash
# The install: BUILD_DIR installed to a temporary prefix, moved to another folder (nothing may point
# back at the build, the checkout or the prefix it was installed to), then used from a folder of
# its own with the installed commands only: evolve, replay and assess on a bundled map, a sweep of
# 2 runs x 2 generations and its summary, the Python package in place and from its wheel, the
# version line of each; and the man pages and the bash completion, which must name every option of
# every program and every setting.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
source "$repo/tests/sweep/lib.sh"
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR}")

need_sweep_tools

work=$(realpath "$(mktemp -d)")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
if ! cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  exit 1
fi
mv "$work/staged" "$work/prefix"
readonly P=$work/prefix PROGRAMS=(evolve replay assess sweep)
export PATH=$P/bin:/usr/bin:/bin
unset EVOLVE
mkdir "$work/elsewhere"
cd "$work/elsewhere"

# The options of a help text: those of its synopsis (up to the first empty line) and of the lines
# that describe them (two spaces, perhaps a short form, then the option).
options_in_help() {
  { sed '/^$/q' | grep -oE -- '--[a-z0-9][a-z0-9-]*'; } <<<"$1"
  grep -oE -- '^  (-[a-zA-Z],)?--[a-z0-9][a-z0-9-]*' <<<"$1" | sed 's/^ *-[a-zA-Z],//; s/^ *//'
}

# Every option of program $1, one per line: those it reads, as its completion offers them, or for
# the sweep, a script, those of each command's help.
options_of() {
  if [ "$1" = sweep ]; then
    local command
    for command in init run slurm summary advance; do options_in_help "$(sweep "$command" --help)"; done
  else
    completions "$1" - | grep -- '^--'
  fi | sort -u
}

# The completions that the installed bash completion of $1 offers for the words after it, the last
# being the one completed; one per line.
completions() {
  local program=$1
  shift
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
           "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")"; printf "%s\n" "${COMPREPLY[@]}"' \
    completion "$P/share/bash-completion/completions/$program" "$program" "$@"
}

# A man page's text with roff's escaped hyphens read as hyphens.
man_text() {
  sed 's/\\-/-/g' "$P/share/man/man1/$1.1"
}

# --- What is where -----------------------------------------------------------------------------

test_layout() {
  local program map
  for program in "${PROGRAMS[@]}"; do
    check "bin/$program" test -x "$P/bin/$program"
    check "the man page of $program" grep -q '^\.TH' "$P/share/man/man1/$program.1"
    check "the completion of $program" test -s "$P/share/bash-completion/completions/$program"
  done
  check "the sweep's helper" test -f "$P/libexec/evolve/sweep_stats.py"
  for map in "$repo"/maps/*.map; do
    check "the bundled map ${map##*/}" cmp -s "$map" "$P/share/evolve/maps/${map##*/}"
  done
  check "the Python package, to pip-install" test -f "$P/share/evolve/python/pyproject.toml"
  check "the Python package, to use in place" test -f "$P/share/evolve/python/evolve_runs/__init__.py"
  check "the README" test -f "$P/share/doc/evolve/README.md"
}

# --- The installed commands from a folder of their own -----------------------------------------

test_programs() {
  mkdir run
  cp "$P/share/evolve/maps/small.map" run/field.map
  check "evolve" bash -c 'cd run && evolve --generations 2 --quiet --stats stats.csv --champions champions.csv 2>/dev/null'
  check "evolve reached generation 2" test "$(generation run)" -eq 2
  check "replay" bash -c 'replay --dir run --from log.old --out report.html >replay.out'
  check "replay matches the run" grep -q "replay matches the run" replay.out
  check "the report page" test -s report.html
  check "assess" bash -c 'assess --state run/log --trials 1 --out assess.csv >/dev/null'
  check "a row per genome" test "$(grep -c '^[0-9]' assess.csv)" -eq 100
}

test_sweep() {
  check "sweep init" bash -c "sweep init --maps '$P/share/evolve/maps/small.map' --seeds 1-2 --dir runs >/dev/null"
  check "sweep run, with the evolve beside it" bash -c 'sweep run --dir runs --generations 2 --jobs 2 >/dev/null 2>&1'
  check "both runs at generation 2" all_at runs 2
  check "sweep summary, with its helper" bash -c 'sweep summary --dir runs >summary.out 2>&1'
  check "a summary row per run and generation" test "$(grep -c '^small,' runs/summary.csv)" -eq 4
  check "the summary's plot" test -s runs/summary.png
}

test_python() {
  if ! /usr/bin/python3 -c 'import pandas, pip' 2>/dev/null; then
    [ -z "${CI:-}" ] || { echo "FAIL: pandas or pip is not installed" >&2; FAILED=$((FAILED + 1)); }
    return 0
  fi
  local read='
from evolve_runs import read_sweep
runs = read_sweep("runs")
assert len(runs) == 4 and set(runs["seed"]) == {1, 2}, runs'
  check "the Python package reads the sweep in place" env PYTHONPATH="$P/share/evolve/python" /usr/bin/python3 -c "$read"
  local wheels=("$P"/share/evolve/evolve_runs-*.whl)
  check "one wheel of the Python package" test ${#wheels[@]} -eq 1 -a -f "${wheels[0]}"
  # From a read-only prefix, as a user installs from a system-wide one.
  chmod -R a-w "$P"
  check "the wheel installs with pip" /usr/bin/python3 -m pip install --quiet --disable-pip-version-check --root-user-action=ignore \
    --no-cache-dir --no-index --no-deps --target "$work/site" "${wheels[0]}"
  chmod -R u+w "$P"
  check "the Python package from the wheel reads the sweep" env PYTHONPATH="$work/site" /usr/bin/python3 -c "$read"
}

# --- The man pages and the completion name everything ------------------------------------------

test_documents() {
  local program option setting
  for program in "${PROGRAMS[@]}"; do
    while read -r option; do
      check "$program.1 names $option" grep -qwF -- "$option" <(man_text "$program")
    done < <(options_of "$program")
    check "$program reads options" test "$(options_of "$program" | wc -l)" -gt 3
  done
  local command
  for command in init run slurm summary advance; do
    while read -r option; do
      check "the completion of sweep $command offers $option" grep -qxF -- "$option" <(completions sweep "$command" -)
    done < <(options_in_help "$(sweep "$command" --help)" | sort -u)
  done
  # The settings, as the run's record lists them.
  while read -r setting; do
    check "evolve.1 names $setting" grep -qw -- "$setting" <(man_text evolve)
    for program in evolve assess; do
      check "$program --set offers $setting" grep -qxF -- "$setting=" <(completions "$program" --set "")
    done
    check "sweep init --set offers $setting" grep -qxF -- "$setting=" <(completions sweep init --set "")
  done < <(sed -n '/^\[settings\]/,/^\[/s/^\([a-z_]*\) = .*/\1/p' run/run.toml)
  check "the record lists the settings" test "$(sed -n '/^\[settings\]/,/^\[/p' run/run.toml | grep -c ' = ')" -gt 0
}

# One line each: the program, the version the run record names, the compiler and the build.
test_versions() {
  local program version line
  version=$(sed -n 's/^version = "\(.*\)"$/\1/p' run/run.toml)
  check "the record names a version" test -n "$version"
  for program in "${PROGRAMS[@]}"; do
    check "$program --version" bash -c "$program --version >version.out"
    line=$(cat version.out)
    check "$program --version: one line" test "$(wc -l <version.out)" -eq 1
    check "$program --version: the version of the record" test "${line%% (*}" = "$program $version"
    check "$program --version: the compiler and the build" grep -qE '\((g|clang)\+\+ [0-9.]+, [a-z0-9_]+; (no profile|profile-guided), (link-time optimised|no link-time optimisation)' version.out
  done
}

test_completion() {
  check "an option from its start" test "$(completions evolve --gen)" = --generations
  check "the commands of the sweep" test "$(completions sweep s | tr '\n' ' ')" = "slurm status summary "
  check "a command's options" test "$(completions sweep summary --comp)" = --compare
  check "an option's words" test "$(completions sweep summary --compare "" | tr '\n' ' ')" = "conditions maps "
  check "a setting by its start" test "$(completions evolve --set mut)" = mutation_rate=
  check "a file after a file option" test "$(completions evolve --stats assess.)" = assess.csv
  check "nothing after a number option" test -z "$(completions evolve --generations "")"
  check "folders after --dir" test "$(completions replay --dir r | tr '\n' ' ')" = "run runs "
}

test_layout
test_programs
test_sweep
test_python
test_documents
test_versions
test_completion
report
