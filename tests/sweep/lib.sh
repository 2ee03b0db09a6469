# shellcheck shell=bash
# Helpers shared by the sweep tests (sourced): counted checks, comparisons of run directories,
# waiting with a bound, and stopping the processes of a session the test started.

PASSED=0
FAILED=0

# Runs the command after $1 as one check described by $1, counting it as passed or failed.
check() {
  local what=$1
  shift
  if "$@"; then
    PASSED=$((PASSED + 1))
  else
    FAILED=$((FAILED + 1))
    echo "FAIL: $what" >&2
  fi
}

# True when the command fails.
not() {
  ! "$@"
}

# The sweep needs GNU parallel and gnuplot: a machine without them skips the test (CTest status 77),
# CI fails it.
need_sweep_tools() {
  local tool
  for tool in parallel gnuplot; do
    command -v "$tool" >/dev/null && continue
    [ -z "${CI:-}" ] || { echo "$tool is not installed"; exit 1; }
    echo "skipped: $tool is not installed (Debian packages parallel and gnuplot-nox)"
    exit 77
  done
}

# Prints the closing tally and returns non-zero when a check failed.
report() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}

# Prints the generation run directory $1 stands at: the first line of its "log", 0 without one.
generation() {
  if [ -f "$1/log" ]; then head -n 1 "$1/log"; else echo 0; fi
}

# Prints the sum of the generations of every run under sweep directory $1.
total_generations() {
  local run total=0
  for run in "$1"/*/seed-*; do total=$((total + $(generation "$run"))); done
  echo "$total"
}

# True when the runs under sweep directory $1 have more generations than $2 in all.
progressed_past() {
  [ "$(total_generations "$1")" -gt "$2" ]
}

# True when every run under sweep directory $1 stands at generation $2.
all_at() {
  local run
  for run in "$1"/*/seed-*; do [ "$(generation "$run")" -eq "$2" ] || return 1; done
}

# The statistics of run directory $1 without the seconds column (the ninth), which is the only one
# that may differ between a resumed run and an uninterrupted one.
stats_without_seconds() {
  cut -d, -f1-8,10- "$1/stats.csv"
}

# True when sweep directories $1 and $2 hold the same runs with the same state files, statistics,
# champions and lineage; prints what differs.
same_runs() {
  local a=$1 b=$2 run file same=0
  if [ "$(cd "$a" && ls -d -- */seed-*)" != "$(cd "$b" && ls -d -- */seed-*)" ]; then
    echo "different run directories in $a and $b" >&2
    return 1
  fi
  for run in $(cd "$a" && ls -d -- */seed-*); do
    for file in field.map seed log log.old champions.csv lineage.csv; do
      cmp -s "$a/$run/$file" "$b/$run/$file" || { echo "$run/$file differs" >&2; same=1; }
    done
    [ "$(stats_without_seconds "$a/$run")" = "$(stats_without_seconds "$b/$run")" ] ||
      { echo "$run/stats.csv differs" >&2; same=1; }
  done
  return "$same"
}

# Prints the values of the columns named after $1 of CSV file $1, a row a line, the values of a row
# joined by '|'.
csv_columns() {
  /usr/bin/python3 -c 'import csv, sys
rows = csv.reader(open(sys.argv[1], newline=""))
header = next(rows)
for row in rows:
    print("|".join(row[header.index(name)] for name in sys.argv[2:]))' "$@"
}

# Runs the command after $1 every 20 ms until it succeeds or $1 seconds have passed.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# Prints the live processes of session $1 (not the zombies waiting for their parent).
session_processes() {
  ps -eo pid=,sid=,stat= | awk -v sid="$1" '$2 == sid && $3 !~ /^Z/ { print $1 }'
}

no_process_in_session() {
  [ -z "$(session_processes "$1")" ]
}

# Kills every process of session $1 (one that the test started with setsid) with SIGKILL, as a
# crash would: first stopped, so that none starts another, then killed, until none is left.
kill_session() {
  local -a pids
  while mapfile -t pids < <(session_processes "$1") && [ ${#pids[@]} -gt 0 ]; do
    kill -STOP "${pids[@]}" 2>/dev/null || true
    mapfile -t pids < <(session_processes "$1")
    kill -KILL "${pids[@]}" 2>/dev/null || true
    sleep 0.05
  done
}
