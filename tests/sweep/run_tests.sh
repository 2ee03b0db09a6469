#!/usr/bin/env bash
# End-to-end tests of scripts/sweep on tiny runs (2 maps x 2 seeds x 2 generations): the command
# line, the layout, a local sweep, a sweep interrupted twice and resumed, the refusals that keep
# runs safe, the summary, and the Slurm job script driven by a stand-in sbatch.
# Usage: run_tests.sh PATH-TO-EVOLVE
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
source "$here/lib.sh"
EVOLVE=$(realpath "${1:?usage: run_tests.sh PATH-TO-EVOLVE}")
export EVOLVE
readonly SWEEP=$repo/scripts/sweep
readonly MAPS=("$repo/maps/small.map" "$repo/maps/open.map")
readonly G=2

need_sweep_tools

work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Runs sweep with the arguments after $1 and $2; true when it exits with status $1 and its error
# output holds the text $2. The output is kept in $work/out.
sweep_gives() {
  local status=$1 text=$2 got=0
  shift 2
  "$SWEEP" "$@" >"$work/out" 2>"$work/err" || got=$?
  [ "$got" -eq "$status" ] && { [ -z "$text" ] || grep -qF -- "$text" "$work/err"; } && return 0
  echo "sweep $*: status $got, expected $status with '$text'; it said:" >&2
  cat "$work/err" >&2
  return 1
}

# Lays out sweep directory $1 with both maps and seeds 1 and 2.
init_sweep() {
  "$SWEEP" init --maps "${MAPS[@]}" --seeds 1-2 --dir "$1" >/dev/null
}

# --- The command line: every mistake is named and exits with status 2, touching nothing ------

test_command_line() {
  mkdir -p empty other
  cp "$repo/maps/open.map" other/small.map
  while IFS='|' read -r status text args; do
    # shellcheck disable=SC2086  # the table's arguments are words
    check "sweep $args" sweep_gives "$status" "$text" $args
  done <<EOF
2|Usage: sweep COMMAND|
2|unknown command 'frobnicate'|frobnicate
2|map file not found or not readable: nowhere.map|init --maps nowhere.map --seeds 1 --dir made
2|init needs --maps|init --maps --seeds 1 --dir made
2|init needs --seeds|init --maps ${MAPS[0]} --dir made
2|init needs --dir|init --maps ${MAPS[0]} --seeds 1
2|the range '5-1' runs backwards|init --maps ${MAPS[0]} --seeds 5-1 --dir made
2|'1-x' is neither a seed nor a range|init --maps ${MAPS[0]} --seeds 3,1-x --dir made
2|goes past the largest seed|init --maps ${MAPS[0]} --seeds 281474976710656 --dir made
2|two maps are named 'small'|init --maps ${MAPS[0]} other/small.map --seeds 1 --dir made
2|unknown option or argument '--jobs'|init --maps ${MAPS[0]} --seeds 1 --dir made --jobs 2
2|--set needs NAME=V1,V2,..., not 'mutation_rate'|init --maps ${MAPS[0]} --seeds 1 --dir made --set mutation_rate
2|--set mutation_rate: an empty value in '0,,1'|init --maps ${MAPS[0]} --seeds 1 --dir made --set mutation_rate=0,,1
2|--set: mutation_rate is given twice|init --maps ${MAPS[0]} --seeds 1 --dir made --set mutation_rate=0 --set mutation_rate=1
2|the value 'a/b' may hold only|init --maps ${MAPS[0]} --seeds 1 --dir made --set inhibitory=a/b
2|'.5' is neither a word nor a number|init --maps ${MAPS[0]} --seeds 1 --dir made --set mutation_rate=0,.5
2|'007' is neither a word nor a number|init --maps ${MAPS[0]} --seeds 1 --dir made --set start_energy=007
2|run needs --generations|run --dir empty
2|--generations needs a whole number of at least 1, not '0'|run --dir empty --generations 0
2|--jobs needs a whole number of at least 1, not 'all'|run --dir empty --generations 1 --jobs all
2|option --dir needs a value|run --dir --generations 1
2|no such sweep directory: nowhere|run --dir nowhere --generations 1
1|no run directories under empty|run --dir empty --generations 1
1|evolve program not found or not executable: nowhere/evolve|run --dir empty --generations 1 --evolve nowhere/evolve
2|--max-running needs a whole number of at least 1|slurm --dir empty --generations 1 --max-running 0
2|--keep-every needs a whole number of at least 1, not '0'|run --dir empty --generations 1 --keep-every 0
2|--evolve-option --stats: every run writes stats.csv|run --dir empty --generations 1 --evolve-option=--stats=x.csv
2|--evolve-option --seed: a run's seed is its file 'seed'|run --dir empty --generations 1 --evolve-option --seed
2|--evolve-option --set: settings belong in the runs' records|slurm --dir empty --generations 1 --evolve-option --set
2|summary needs --dir|summary
1|empty is not a run directory|advance --generations 1 empty
EOF
  check "no command line mistake created a directory" test ! -e made

  # Every command explains itself.
  local command
  for command in init run slurm status summary assess report advance retest replay; do
    check "sweep $command --help" sweep_gives 0 "" "$command" --help
    check "sweep $command --help shows its usage" grep -q "^Usage: sweep $command" "$work/out"
  done
  # The version is that of the evolve it runs.
  check "sweep --version" sweep_gives 0 "" --version
  check "sweep --version: the evolve's line" test "$(cat "$work/out")" = "sweep $("$EVOLVE" --version | sed 's/^evolve //')"
}

# --- init: one directory per (map, seed); again adds what is missing; a conflict makes nothing -

test_init() {
  check "init" sweep_gives 0 "" init --maps "${MAPS[@]}" --seeds 2,1 --dir layout
  check "one directory per map and seed" test "$(cd layout && echo */seed-*)" = \
    "open/seed-1 open/seed-2 small/seed-1 small/seed-2"
  check "the map copied as field.map" cmp -s layout/open/seed-2/field.map "${MAPS[1]}"
  check "seed number recorded" test "$(cat layout/small/seed-2/seed)" = 2
  check "init again adds the missing seed" sweep_gives 0 "" init --maps "${MAPS[0]}" --seeds 1-3 --dir layout
  check "init again reports what it did" grep -q "1 run directories created, 2 already there" "$work/out"
  check "the added run" test "$(cat layout/small/seed-3/seed)" = 3

  # Another map under a name in use: refused before anything is made.
  mkdir -p changed && cp "${MAPS[1]}" changed/small.map
  check "a run with another map is refused" sweep_gives 1 "exists with a different field.map" \
    init --maps changed/small.map --seeds 1-4 --dir layout
  check "a refused init makes no directory" test ! -e layout/small/seed-4
}

# --- A local sweep: every run reaches G, each seed its own run, the same as evolve by hand ------

test_local_sweep() {
  init_sweep reference
  check "sweep run" sweep_gives 0 "" run --dir reference --generations "$G" --jobs 4
  check "every run at generation $G" all_at reference "$G"
  check "every generation has its statistics row" test "$(cat reference/*/seed-*/stats.csv | grep -c '^[0-9]')" -eq $((4 * G))
  check "two seeds give different runs" not cmp -s reference/small/seed-1/log reference/small/seed-2/log

  # The sweep's run is the one evolve makes by hand with that map and seed.
  mkdir by-hand && cp "${MAPS[1]}" by-hand/field.map
  (cd by-hand && "$EVOLVE" --seed 2 --generations "$G" --stats stats.csv >/dev/null 2>&1)
  local file
  for file in log log.old; do
    check "open/seed-2/$file as by hand" cmp -s by-hand/$file reference/open/seed-2/$file
  done
  check "open/seed-2 statistics as by hand" test "$(stats_without_seconds by-hand)" = \
    "$(stats_without_seconds reference/open/seed-2)"

  # Run again at G: nothing runs, not a byte changes (the seconds column included).
  cp -a reference reference-copy
  check "sweep run at G" sweep_gives 0 "" run --dir reference --generations "$G"
  check "a run at G is left alone" diff -r reference reference-copy
  rm -rf reference-copy
}

# --- The evidence: champions, lineage and kept states in every run, the options for evolve recorded -

# Writes the stand-in evolve $1, which appends its arguments, one a line, to evolve.args in the
# directory it runs in and then runs the real evolve without those of the form --marker=...
write_recording_evolve() {
  cat >"$1" <<EOF
#!/bin/bash
printf '%s\n' "\$@" >>evolve.args
args=()
for a in "\$@"; do [[ \$a == --marker=* ]] || args+=("\$a"); done
exec "$EVOLVE" "\${args[@]}"
EOF
  chmod +x "$1"
}

test_evidence() {
  init_sweep evidence
  write_recording_evolve recording-evolve
  local marker='--marker=a b;$(touch PWNED) `touch PWNED`'
  check "run with options for evolve" sweep_gives 0 "" run --dir evidence --generations "$G" --jobs 4 --keep-every 1 \
    --evolve-option "$marker" --evolve-option=--accept-damaged-log --evolve "$work/recording-evolve"
  local run generation
  for run in evidence/*/seed-*; do
    check "$run: a champion per generation" test "$(cut -d, -f1 "$run/champions.csv" | tr '\n' ' ')" = \
      "generation $(seq -s ' ' 1 "$G") "
    # The individuals evaluated in generations 1 to G and the children of the last one.
    check "$run: a lineage row per individual" test "$(wc -l <"$run/lineage.csv")" -eq $((100 * (G + 1) + 1))
    for generation in $(seq 1 "$G"); do
      check "$run: the state of generation $generation kept" test "$(head -n 1 "$run/checkpoints/log.$generation")" = "$generation"
    done
  done
  run=evidence/open/seed-1
  check "the last kept state is the run's" cmp -s "$run/checkpoints/log.$G" "$run/log"
  check "each option reaches evolve as one argument" grep -qxF -- "$marker" "$run/evolve.args"
  check "next to the others" grep -qx -- --accept-damaged-log "$run/evolve.args"
  check "and none was run by a shell" test -z "$(find "$work" -name PWNED)"
  check "the options are recorded" test "$(grep -v '^#' evidence/sweep-options)" = \
    "$(printf '%s\n' "generations $G" "keep-every 1" "evolve-option $marker" "evolve-option --accept-damaged-log")"

  # A later run without options takes up the recorded ones, and says nothing of them.
  : >"$run/evolve.args"
  check "a later run" sweep_gives 0 "" run --dir evidence --generations $((G + 1)) --evolve "$work/recording-evolve"
  check "keeps the states still" test -f "$run/checkpoints/log.$((G + 1))"
  check "with the recorded options for evolve" grep -qxF -- "$marker" "$run/evolve.args"
  check "quietly" not grep -q "options" "$work/err"

  # The job script of slurm: the recorded options for evolve, and a new --keep-every, said so.
  check "slurm with a new --keep-every" sweep_gives 0 "the options of the runs change from" slurm --dir evidence \
    --generations $((G + 3)) --keep-every 2 --evolve "$work/recording-evolve" --dry-run
  : >"$run/evolve.args"
  check "its task runs" run_task "$(ls evidence/slurm/*.sbatch)" 0
  check "it keeps every 2nd state" test -f "$run/checkpoints/log.$((G + 2))" -a ! -e "$run/checkpoints/log.$((G + 3))"
  check "with the recorded options for evolve" grep -qxF -- "$marker" "$run/evolve.args"
  check "the new --keep-every recorded" grep -qx "keep-every 2" evidence/sweep-options

  check "an option with a line end is refused" sweep_gives 2 "may not hold a line end" run --dir evidence \
    --generations 1 --evolve-option $'--a\nb'
}

# --- Progress: the sweep's progress line and status, their counts those of the run files -------

test_progress() {
  init_sweep progress
  check "status needs a target before any run" sweep_gives 2 "status needs --generations: no sweep run or slurm has recorded one" \
    status --dir progress
  check "one run advanced" sweep_gives 0 "" advance --generations 1 progress/small/seed-2
  check "status of a sweep under way" sweep_gives 0 "" status --dir progress --generations 3
  check "counts the runs and generations, the saved one running" grep -qE \
    "^sweep: 0 of 4 runs done, 1 running, 1 of 12 generations \(8 %\), [0-9]+\.[0-9]{2} generations/s, about [0-9]+:[0-9]{2}:[0-9]{2} left$" \
    "$work/out"
  touch -d "1 hour ago" progress/small/seed-2/log
  check "a run saved an hour ago is not running" sweep_gives 0 "" status --dir progress --generations 3
  check "and leaves the time unknown" test "$(cat "$work/out")" = \
    "sweep: 0 of 4 runs done, 0 running, 1 of 12 generations (8 %), time left unknown"

  check "run with its progress line" sweep_gives 0 "" run --dir progress --generations "$G" --progress
  check "the last progress line: every run done" grep -qE \
    "^sweep: 4 of 4 runs done, $((4 * G)) of $((4 * G)) generations \(100 %\), [0-9.]+ generations/s, none left$" "$work/err"
  check "the runs' own lines still on standard output" grep -q "small/seed-1: done, at generation $G" "$work/out"
  check "status takes the recorded target" sweep_gives 0 "" status progress
  check "all done" test "$(cat "$work/out")" = \
    "sweep: 4 of 4 runs done, 0 running, $((4 * G)) of $((4 * G)) generations (100 %), none left"
  check "status past the target counts each run up to it" sweep_gives 0 "" status --dir progress --generations 1
  check "every run done" grep -q "^sweep: 4 of 4 runs done, 0 running, 4 of 4 generations (100 %), none left$" "$work/out"
}

# --- An interrupted sweep: stopped by Ctrl-C, then killed like a crash, then run to the end -----

# Starts "sweep run" on directory $1 with $2 jobs in a session of its own; sets SWEEP_PID, which
# is also the session's id.
start_sweep() {
  setsid "$SWEEP" run --dir "$1" --generations "$G" --jobs "$2" >>"$work/interrupted.out" 2>&1 &
  SWEEP_PID=$!
}

test_interrupted_sweep() {
  init_sweep interrupted

  # Three interruptions, each once one more generation is saved: a termination of the script
  # alone (a kill, a batch system), Ctrl-C (the interrupt goes to the foreground group: the
  # script and parallel), a crash (every process killed at once). After each, no run is left
  # running and the sweep is not through.
  local how before status
  for how in terminate interrupt crash; do
    before=$(total_generations interrupted)
    start_sweep interrupted 1
    check "$how: a generation lands first" wait_until 300 progressed_past interrupted "$before"
    case $how in
      terminate) kill -TERM "$SWEEP_PID" ;;
      interrupt) kill -INT -- -"$SWEEP_PID" ;;
      crash) kill_session "$SWEEP_PID" 2>/dev/null ;;  # without the shell's "Killed" notice
    esac
    status=0
    { wait "$SWEEP_PID"; } 2>/dev/null || status=$?
    check "$how: the sweep fails" test "$status" -ne 0
    check "$how: no run goes on" wait_until 60 no_process_in_session "$SWEEP_PID"
    check "$how: stopped before the end" not all_at interrupted "$G"
  done

  # Run to the end: every run goes on from where it stood.
  local run at expected=""
  for run in interrupted/*/seed-*; do
    at=$(generation "$run")
    if [ "$at" -eq 0 ]; then
      expected+="${run#interrupted/}: fresh start, running to generation $G"$'\n'
    elif [ "$at" -lt "$G" ]; then
      expected+="${run#interrupted/}: resuming at generation $at, running to generation $G"$'\n'
    fi
  done
  check "the interrupted sweep completes" sweep_gives 0 "" run --dir interrupted --generations "$G"
  check "each run resumes from its own state" test "$(grep -E 'fresh start|resuming' "$work/out" | sort)" = \
    "$(printf '%s' "$expected" | sort)"
  check "the interrupted sweep equals the uninterrupted one" same_runs reference interrupted
}

# --- Refusals that keep a run safe: a lost "log", a run being advanced elsewhere ---------------

test_refusals() {
  init_sweep guarded
  echo "saved" >guarded/small/seed-1/log.old
  check "a run with log.old but no log fails the sweep" sweep_gives 1 "small/seed-1: has log.old but no log" \
    run --dir guarded --generations 1
  check "that run is not started over" test "$(ls guarded/small/seed-1)" = "$(printf 'field.map\nlog.lock\nlog.old\nseed')"
  check "the other runs went on" test "$(generation guarded/small/seed-2)" -eq 1
  check "slurm refuses it too" sweep_gives 1 "small/seed-1: has log.old but no log" \
    slurm --dir guarded --generations 1 --dry-run

  # A run whose lock is held (by a command advancing it) is not advanced a second time.
  exec 8>>guarded/open/seed-1/log.lock
  flock 8
  check "a run being advanced is refused" sweep_gives 1 "another command is advancing this run" \
    advance --generations 2 guarded/open/seed-1
  exec 8>&-
  check "the locked run was not touched" test "$(generation guarded/open/seed-1)" -eq 1
}

# --- summary: one CSV of every saved generation of every run, and the plots ------------------

test_summary() {
  cp -a reference summarised
  # A row whose state never landed (a kill between the two) is no generation of the run.
  echo "3,1,1,1,1,1,1,1,0.1" >>summarised/small/seed-2/stats.csv
  # The population of a run tried on the other map, whose rows the box plot shows.
  "$(dirname "$EVOLVE")/assess" --state summarised/small/seed-1/log.old --map "$repo/maps/open.map" --trials 2 \
    --out summarised/small/seed-1/assess-open.csv >/dev/null
  check "summary" sweep_gives 0 "" summary --dir summarised --out summarised/all
  local expected run file
  expected=$(
    echo "map,condition,seed,generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds,distinct,diversity"
    for run in open/seed-1 open/seed-2 small/seed-1 small/seed-2; do
      sed -n "2,$((G + 1))p" "reference/$run/stats.csv" | cut -d, -f1-11 | sed "s|^|${run%/*},-,${run#*seed-},|"
    done
  )
  check "the merged CSV" test "$(cat summarised/all.csv)" = "$expected"
  for file in all.svg all.png all.pdf all-bands.csv all-tests.csv all-tests.txt all-assess.svg all-assess.png \
    all-assess.pdf all-assess.csv; do
    check "summary wrote $file" test -s "summarised/$file"
  done
  check "an SVG plot" grep -q "<svg" summarised/all.svg
  check "a panel titled with each map" grep -q "map small" summarised/all.svg
  check "a panel titled with each map" grep -q "map open" summarised/all.svg
  check "the legend with the runs" grep -q ">2 runs<" summarised/all.svg
  check "a PNG plot" test "$(head -c 4 summarised/all.png | tail -c 3)" = PNG
  check "a PDF plot" test "$(head -c 4 summarised/all.pdf)" = "%PDF"
  check "a band per map and generation, of the mean" test "$(grep -c '^mean,' summarised/all-bands.csv)" -eq $((2 * G))
  check "the box of the assessed run, named by its generation" grep -q "^small,-,\"open, generation $G\",200," \
    summarised/all-assess.csv
  check "maps compared as conditions" sweep_gives 0 "" summary --dir summarised --out summarised/maps --compare maps \
    --metric longest --generation 1
  check "the test table" grep -q "^longest,1,1,all maps,open,small,2,2," summarised/maps-tests.csv
  check "each map a line of the one panel" grep -q "small (2 runs)" summarised/maps.svg
  check "the table on standard output" grep -q "Mann-Whitney U tests of longest at generation 1" "$work/out"
  check "a metric that is no column is refused" sweep_gives 2 "--metric needs one of" summary --dir summarised --metric x
  check "a summary of runs without statistics fails" sweep_gives 1 "no run under layout has statistics" summary --dir layout
}

# --- report: each run's report page, and the sweep's page linking them -------------------------

test_report() {
  cp -a reference reported
  check "report" sweep_gives 0 "" report --dir reported --jobs 4 --replay "$(dirname "$EVOLVE")/replay"
  local run
  for run in reported/*/seed-*; do
    check "$run: its report page, checked against the run" grep -qx "replay matches the run" "$run/replay.out"
    check "$run: linked from the sweep's page" grep -qF "href=\"./${run#reported/}/report.html\"" reported/summary.html
  done
  check "the sweep's page beside the summary's files" test -s reported/summary.html -a -s reported/summary-tests.csv
  check "the page replays the last finished generation" grep -q '"generation":'"$G"',' reported/open/seed-1/report.html
  check "report again" sweep_gives 0 "" report --dir reported --replay "$(dirname "$EVOLVE")/replay"
  check "keeps the pages that are up to date" test "$(grep -c 'report.html is up to date' "$work/out")" -eq 4
  check "a run page on its own" sweep_gives 0 "" replay --replay "$(dirname "$EVOLVE")/replay" reported/small/seed-2
  check "says it is up to date" grep -q "small/seed-2: report.html is up to date" "$work/out"
  echo damaged >>reported/small/seed-1/log
  check "a run whose page cannot be made fails the report" sweep_gives 1 "small/seed-1: replay stopped with status 1" \
    report --dir reported --replay "$(dirname "$EVOLVE")/replay"
  check "the sweep's page is made still, its link to that run's page marked old" \
    grep -qF 'report.html">report</a> (older than the run&#x27;s log)' reported/summary.html
}

# --- assess: every run's genomes on another map beside the random genomes it started from -------

test_assess() {
  cp -a reference assessed
  local assess
  assess="$(dirname "$EVOLVE")/assess"
  check "assess" sweep_gives 0 "" assess --dir assessed --maps "${MAPS[1]}" --trials 2 --seed 5 --jobs 4 --assess "$assess"
  local run
  for run in assessed/*/seed-*; do
    check "$run: its population, two trials from seed 5" test \
      "$(csv_columns "$run/assess-open.csv" generation trial seed | sort | uniq -c | awk '{ print $1, $2 }' | tr '\n' ' ')" = \
      "100 $((G + 1))|0|5 100 $((G + 1))|1|$(csv_columns "$run/assess-open.csv" seed | sort -u | tail -n 1) "
    "$assess" --random 100 --seed "$(cat "$run/seed")" --map "${MAPS[1]}" --trials 2 --out "$work/start.csv" >/dev/null
    check "$run: beside it the random genomes it started from" cmp -s "$work/start.csv" "$run/assess-open+random.csv"
  done
  # Each run's sample, computed here from its file: the mean lifespan of its 200 rows.
  local expected
  expected=$(for run in open/seed-1 open/seed-2 small/seed-1 small/seed-2; do
    awk -F, -v run="${run%/*}" -v seed="${run#*seed-}" -v g=$((G + 1)) 'NR > 1 && $9 == 0 { s += $5; n++ }
      END { printf "%s|-|%s|open, generation %d|%d|%.10g\n", run, seed, g, n, s / n }' "assessed/$run/assess-open.csv"
  done)
  check "the samples are the runs' mean lifespans" test \
    "$(csv_columns assessed/summary-assess-samples.csv map condition seed assessed_on values mean_lifespan | grep -v random)" = "$expected"
  check "a test of each map's runs against their random start" test \
    "$(csv_columns assessed/summary-assess-tests.csv group condition_a condition_b)" = \
    "$(printf '%s\n' "open: on open|-, generation $((G + 1))|-, random start" "small: on open|-, generation $((G + 1))|-, random start")"
  check "the table on standard output" grep -q "^Mann-Whitney U tests of each run's mean lifespan" "$work/out"
  check "box plots" test -s assessed/summary-assess.svg -a -s assessed/summary-assess.png
  check "the boxes named by the generation, both runs of a map" grep -q "^small,-,\"open, generation $((G + 1))\",400," \
    assessed/summary-assess.csv

  # Again: the assessments made are kept; with more trials they are made again.
  local before
  before=$(stat -c %y assessed/small/seed-1/assess-open.csv)
  check "assess again" sweep_gives 0 "" assess --dir assessed --maps "${MAPS[1]}" --trials 2 --seed 5 --assess "$assess"
  check "keeps what is made" test "$(stat -c %y assessed/small/seed-1/assess-open.csv)" = "$before"
  check "assess with three trials" sweep_gives 0 "" assess --dir assessed --maps "${MAPS[1]}" --trials 3 --seed 5 --assess "$assess"
  check "makes them again" test "$(($(wc -l <assessed/small/seed-1/assess-open.csv) - 1))" -eq 300

  # The champions of a window of generations instead of the last population.
  check "assess of champions" sweep_gives 0 "" assess --dir assessed --maps "${MAPS[1]}" --trials 1 --champions 1-1 \
    --assess "$assess" --out assessed/champions
  check "the window's champions" test "$(cut -d, -f1 assessed/open/seed-2/champions-1-1.csv | tr '\n' ' ')" = "generation 1 "
  check "tried on the map" test "$(csv_columns assessed/open/seed-2/assess-open+champions-1-1.csv generation copy | sort -u)" = \
    "$(printf '1|0\n1|1')"
  check "named by the window" grep -q '"open, champions of generations 1-1"' assessed/champions-assess.csv

  # The random genomes of a run with a condition are tried with its settings.
  check "assess of runs with a condition" sweep_gives 0 "" assess --dir numbers --maps "${MAPS[1]}" --trials 1 --assess "$assess"
  check "the random start with the condition's settings" grep -q "start_energy=150 .*mutation_rate\|mutation_rate=0.001 .*start_energy=150" \
    "numbers/small/start_energy=150,mutation_rate=1e-3/seed-1/assess.out"

  # On Slurm: a task per run; the tables then made from what the tasks made.
  cp -a reference assessed-slurm
  check "assess on Slurm" sweep_gives 0 "when the job is done" assess --dir assessed-slurm --maps "${MAPS[1]}" --trials 2 \
    --seed 5 --slurm --dry-run --assess "$assess"
  local script task
  script=$(ls assessed-slurm/slurm/*.sbatch)
  for task in 0 1 2 3; do check "assess task $task" run_task "$script" "$task"; done
  for run in open/seed-1 small/seed-2; do
    "$assess" --state "assessed-slurm/$run/log" --map "${MAPS[1]}" --trials 2 --seed 5 --out "$work/by-hand.csv" >/dev/null
    check "the task's assessment of $run as by hand" cmp -s "$work/by-hand.csv" "assessed-slurm/$run/assess-open.csv"
  done
  before=$(stat -c %y assessed-slurm/open/seed-1/assess-open.csv)
  check "the tables after the job" sweep_gives 0 "" assess --dir assessed-slurm --maps "${MAPS[1]}" --trials 2 --seed 5 --assess "$assess"
  check "from the tasks' assessments" test "$(stat -c %y assessed-slurm/open/seed-1/assess-open.csv)" = "$before"

  while IFS='|' read -r status text args; do
    # shellcheck disable=SC2086  # the table's arguments are words
    check "assess $args" sweep_gives "$status" "$text" assess --dir assessed $args
  done <<EOF
2|assess needs --maps with at least one map file|
2|--champions needs a range of generations A-B with 1 <= A <= B, not '2-1'|--maps ${MAPS[1]} --champions 2-1
2|--seed needs a generator state from 0 to 2^48 - 1, not '281474976710656'|--maps ${MAPS[1]} --seed 281474976710656
2|--trials needs a whole number of at least 1, not '0'|--maps ${MAPS[1]} --trials 0
1|no champions of generations 7-9 in champions.csv|--maps ${MAPS[1]} --champions 7-9
EOF
}

# --- The columns come from the files: a later version's column and an earlier version's file ------

test_columns_of_the_files() {
  cp -a reference columns
  # The files of a later version of evolve, with a column more after the others (its value twice
  # the generation), merged and summarised without a word of the scripts changed.
  local run
  for run in columns/*/seed-*; do
    awk -F, -v OFS=, 'NR == 1 { print $0, "trials"; next } { print $0, 2 * $1 }' "$run/stats.csv" >"$run/stats.new"
    mv "$run/stats.new" "$run/stats.csv"
  done
  local all="generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds,distinct,diversity"
  check "a column the scripts do not know is summarised" sweep_gives 0 "" summary --dir columns --out columns/later \
    --metric trials
  check "the merged CSV has it" test "$(head -1 columns/later.csv)" = "map,condition,seed,$all,trials"
  check "its values" grep -q "^small,-,1,2,.*,4$" columns/later.csv
  check "its bands" grep -q "^trials,small,-,2,2,4" columns/later-bands.csv
  check "the metrics offered are the files' columns" sweep_gives 2 \
    "--metric needs one of longest, median, mean, shortest, food_eaten, crashes, draws, seconds, distinct, diversity, trials, not 'x'" \
    summary --dir columns --metric x

  # A run whose file was begun by an earlier version, without distinct, diversity and trials: its
  # rows have those columns empty.
  cut -d, -f1-9 columns/open/seed-1/stats.csv >columns/stats.old
  mv columns/stats.old columns/open/seed-1/stats.csv
  check "runs of three versions are summarised together" sweep_gives 0 "" summary --dir columns --out columns/mixed
  check "the merged CSV keeps every column" test "$(head -1 columns/mixed.csv)" = "map,condition,seed,$all,trials"
  check "the earlier file's run has them empty" test "$(grep -c '^open,-,1,[0-9]*,\([^,]*,\)\{7\}[^,]*,,,$' columns/mixed.csv)" -eq "$G"
  check "the others have them" test "$(grep -c '^small,-,2,.*,[0-9.]*,[0-9.]*,[0-9]*$' columns/mixed.csv)" -eq "$G"
  echo "1,2,3" >columns/open/seed-2/stats.csv
  check "a file whose header names no columns of ours is refused" sweep_gives 1 \
    "open/seed-2: stats.csv does not start with the expected columns" summary --dir columns --out columns/bad
}

# --- Conditions: the cross product of maps x settings x seeds, each run with its own record ------

test_conditions() {
  check "init with conditions" sweep_gives 0 "" init --maps "${MAPS[0]}" --seeds 1-2 --dir conditions \
    --set mutation_rate=0,0.01 --set inhibitory=raw,fraction
  check "one directory per map, condition and seed" test "$(cd conditions && echo */*/seed-* | wc -w)" -eq 8
  local run=conditions/small/mutation_rate=0.01,inhibitory=fraction/seed-2
  check "the run's record holds its condition" grep -qx 'inhibitory = "fraction"' "$run/run.toml"
  check "a number of the condition unquoted, as a number" grep -qx 'mutation_rate = 0.01' "$run/run.toml"
  check "the run's condition file" test "$(cat "$run/condition")" = "mutation_rate=0.01,inhibitory=fraction"
  check "init again with the same conditions adds nothing" sweep_gives 0 "" init --maps "${MAPS[0]}" --seeds 1-2 \
    --dir conditions --set mutation_rate=0,0.01 --set inhibitory=raw,fraction
  check "init again reports it" grep -q "0 run directories created, 8 already there" "$work/out"
  check "sweep run" sweep_gives 0 "" run --dir conditions --generations 1 --jobs 4
  check "evolve completed the record with the condition" grep -qx "mutation_rate = 0.01" "$run/run.toml"
  check "evolve recorded its --seed value" grep -qx "seed = 2" "$run/run.toml"

  # The run is the one evolve makes by hand with that map, seed and settings.
  mkdir by-hand-condition && cp "${MAPS[0]}" by-hand-condition/field.map
  (cd by-hand-condition && "$EVOLVE" --seed 2 --generations 1 --set mutation_rate=0.01 --set inhibitory=fraction >/dev/null 2>&1)
  check "the condition's run as by hand" cmp -s by-hand-condition/log "$run/log"
  check "conditions give different runs" not cmp -s "$run/log" conditions/small/mutation_rate=0,inhibitory=raw/seed-2/log

  # Numbers of every form init takes reach the record as TOML numbers, which evolve reads as given.
  "$SWEEP" init --maps "${MAPS[0]}" --seeds 1 --dir numbers --set start_energy=150 --set mutation_rate=1e-3 >/dev/null
  run=numbers/small/start_energy=150,mutation_rate=1e-3/seed-1
  check "an integer and an exponent as TOML numbers" test "$(grep ' = ' "$run/run.toml")" = \
    "$(printf 'start_energy = 150\nmutation_rate = 1e-3')"
  check "evolve takes them up" sweep_gives 0 "" run --dir numbers --generations 1
  check "as the settings given" grep -qx "mutation_rate = 0.001" "$run/run.toml"

  # The summary: one group per map and condition, the condition a column of its own, and the
  # conditions of the map compared pair by pair.
  check "summary" sweep_gives 0 "" summary --dir conditions --out conditions/all
  check "the CSV's condition column" grep -q '^small,"mutation_rate=0.01,inhibitory=fraction",2,1,' conditions/all.csv
  check "the CSV has every run's rows" test "$(wc -l <conditions/all.csv)" -eq 9
  local condition
  for condition in mutation_rate=0,inhibitory=raw mutation_rate=0,inhibitory=fraction \
    mutation_rate=0.01,inhibitory=raw mutation_rate=0.01,inhibitory=fraction; do
    check "the legend names the condition $condition" grep -qF ">$condition (2 runs)<" conditions/all.svg
  done
  check "a test for each pair of the four conditions" test "$(grep -c '^mean,1,1,small,' conditions/all-tests.csv)" -eq 6
  check "a column per swept setting" test "$(head -n 1 conditions/all.csv)" = \
    "map,condition,seed,generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds,distinct,diversity,mutation_rate,inhibitory"
  check "its values those of the condition" grep -q '^small,"mutation_rate=0.01,inhibitory=fraction",2,1,.*,0.01,fraction$' \
    conditions/all.csv

  # Against a control: a test of each other condition against it, Holm over those three.
  local control=mutation_rate=0,inhibitory=raw
  check "summary against a control" sweep_gives 0 "no test can reach p_holm < 0.05 with these runs: add seeds" \
    summary --dir conditions --out conditions/control --control "$control"
  check "three tests against the control" test "$(csv_columns conditions/control-tests.csv condition_a condition_b)" = \
    "$(printf "%s|$control\n" mutation_rate=0,inhibitory=fraction mutation_rate=0.01,inhibitory=fraction mutation_rate=0.01,inhibitory=raw)"
  check "Holm over those three" grep -q "p_holm: Holm over the 3 tests against $control;" conditions/control-tests.txt
  # 2 runs against 2 allow p = 1/3 at best, 1 after Holm over three tests.
  check "the smallest p_holm those runs allow" test "$(csv_columns conditions/control-tests.csv p_holm_min | sort -u)" = 1
  check "said in a line" grep -q "^smallest p_holm these runs can reach: 1 (2 against 2 runs: p = 0.33 at best, times 3" \
    conditions/control-tests.txt
  check "a control that is no condition is refused" sweep_gives 2 "--control needs one of the conditions" \
    summary --dir conditions --out conditions/control --control mutation_rate=0.5
}

# --- summary: each run's sample over a window, the plot's range and moving mean ----------------

test_summary_window() {
  cp -a reference window
  check "summary over a window" sweep_gives 0 "" summary --dir window --out window/w --metric longest --window 1-2
  check "the tests say so" grep -q "^Mann-Whitney U tests of longest averaged over generations 1-2 in each run" window/w-tests.txt
  # Each run's sample, computed here from its statistics file: the mean of longest over 1 and 2.
  local run expected=""
  for run in open/seed-1 open/seed-2 small/seed-1 small/seed-2; do
    expected+=$(awk -F, -v run="$run" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "longest") c = i; next }
      $1 >= 1 && $1 <= 2 { s += $c; n++ }
      END { split(run, p, "/seed-"); printf "longest,1,2,%s,-,%s,%d,%.10g\n", p[1], p[2], n, s / n }' "window/$run/stats.csv")$'\n'
  done
  check "the samples are the runs' means over the window" test "$(tail -n +2 window/w-samples.csv)" = "${expected%$'\n'}"
  check "the default window: the last generations every run reached" sweep_gives 0 "" summary --dir window --out window/d
  check "here all of them" grep -q "^Mann-Whitney U tests of mean averaged over generations 1-$G in each run" window/d-tests.txt
  check "one generation" sweep_gives 0 "" summary --dir window --out window/g --generation 1
  check "is a window of one" test "$(cut -d, -f2,3,7 window/g-samples.csv | sort -u | tr '\n' ' ')" = "1,1,1 window_first,window_last,generations "

  check "a plot of some generations, a moving mean" sweep_gives 0 "" summary --dir window --out window/m --generations 2-2 \
    --moving-mean 3
  check "the title says the moving mean" grep -q "each a moving mean over 3 generations" window/m.svg
  while IFS='|' read -r status text args; do
    # shellcheck disable=SC2086  # the table's arguments are words
    check "summary $args" sweep_gives "$status" "$text" summary --dir window --out window/x $args
  done <<EOF
2|--window needs a range of generations A-B with 1 <= A <= B, not '2-1'|--window 2-1
2|--window needs a range of generations A-B with 1 <= A <= B, not '0-1'|--window 0-1
1|generation 9: no run has reached it|--window 1-9
2|--generation and --window both choose the generations of the tests|--window 1-2 --generation 2
2|--generations needs a range of generations A-B|--generations 2
1|--generations 5-9: no generation of the runs there|--generations 5-9
2|--moving-mean needs a whole number of at least 1, not '0'|--moving-mean 0
EOF
}

# --- slurm: the array job script, run task by task as Slurm would, through a stand-in sbatch ---

# A stand-in sbatch on PATH that records its arguments in $work/sbatch.args and prints a job id.
install_fake_sbatch() {
  mkdir -p fake-slurm
  cat >fake-slurm/sbatch <<EOF
#!/bin/bash
printf '%s\n' "\$@" >"$work/sbatch.args"
echo "4242;cluster"
EOF
  chmod +x fake-slurm/sbatch
}

# Runs task $2 of job script $1 as Slurm would.
run_task() {
  SLURM_ARRAY_TASK_ID=$2 SLURM_ARRAY_JOB_ID=4242 bash "$1" >>"$work/tasks.out" 2>&1
}

test_slurm_job_script() {
  install_fake_sbatch
  init_sweep cluster
  local script
  check "sweep slurm" env PATH="$work/fake-slurm:$PATH" "$SWEEP" slurm --dir cluster --generations "$G" \
    --max-running 2 --partition short --time 0:10:00 --sbatch-arg=--mem=1G >"$work/job" 2>"$work/err"
  check "it prints the job id" test "$(cat "$work/job")" = 4242
  script=$(tail -n 1 "$work/sbatch.args")
  check "sbatch gets the array, its limit and the options" test "$(head -n -1 "$work/sbatch.args" | tr '\n' ' ')" = \
    "--parsable --array=0-3%2 --output=$work/cluster/slurm/%A_%a.out --partition=short --time=0:10:00 --mem=1G "
  check "the job asks to be requeued" grep -qx "#SBATCH --requeue" "$script"

  # One task done, then a new submission: only the three other runs get tasks.
  check "task 0 runs" run_task "$script" 0
  check "task 0 brought the first run to G" test "$(generation cluster/open/seed-1)" -eq "$G"
  check "sweep slurm again" env PATH="$work/fake-slurm:$PATH" "$SWEEP" slurm --dir cluster --generations "$G" \
    --max-running 2 >/dev/null 2>"$work/err"
  check "only the runs below G are submitted" grep -qx -- "--array=0-2%2" "$work/sbatch.args"
  script=$(tail -n 1 "$work/sbatch.args")
  local task
  local -a pids=()
  for task in 0 1 2; do
    run_task "$script" "$task" &
    pids+=($!)
  done
  for task in 0 1 2; do check "task $task of the second job runs" wait "${pids[$task]}"; done
  check "the tasks make the same runs as the local sweep" same_runs reference cluster

  rm "$work/sbatch.args"
  PATH="$work/fake-slurm:$PATH" check "nothing left to submit" sweep_gives 0 "nothing submitted" \
    slurm --dir cluster --generations "$G"
  check "sbatch is not called for nothing" test ! -e "$work/sbatch.args"
}

# --- Hostile names: paths and map folders that would be code in a shell, awk or gnuplot --------

test_hostile_names() {
  local base="$work/it's \"odd\"; \$(touch PWNED0) \`touch PWNED1\`; system('touch PWNED2')"
  mkdir -p "$base"
  check "init in a hostile path" sweep_gives 0 "" init --maps "${MAPS[0]}" --seeds 1 --dir "$base/sweep"
  # Map folders made by hand: gnuplot code, a line end and CSV quotes in the name.
  local evil="m';system('touch PWNED3');print'" lines=$'two\nlines, "quoted"'
  cp -a "$base/sweep/small" "$base/sweep/$evil"
  cp -a "$base/sweep/small" "$base/sweep/$lines"
  check "run" sweep_gives 0 "" run --dir "$base/sweep" --generations 1
  check "advance" sweep_gives 0 "" advance --generations 1 "$base/sweep/$evil/seed-1"
  check "every run advanced" test "$(generation "$base/sweep/$lines/seed-1")" -eq 1
  check "slurm" sweep_gives 0 "" slurm --dir "$base/sweep" --generations 2 --dry-run
  local script task
  script=$(ls "$base/sweep/slurm/"*.sbatch)
  for task in 0 1 2; do check "job task $task" run_task "$script" "$task"; done
  check "the job brought every run to 2" test "$(generation "$base/sweep/$lines/seed-1")$(generation "$base/sweep/$evil/seed-1")" = 22
  # An assess file whose name is gnuplot code, for the box plot.
  "$(dirname "$EVOLVE")/assess" --state "$base/sweep/$evil/seed-1/log" \
    --out "$base/sweep/$evil/seed-1/assess-o\"';system('touch PWNED5');print'.csv" >/dev/null
  local out="$base/x'; system('touch PWNED4'); print '"
  check "summary" sweep_gives 0 "" summary --dir "$base/sweep" --out "$out"
  check "an SVG under the hostile name" grep -q "<svg" "$out.svg"
  check "a PNG under the hostile name" test -s "$out.png"
  check "the CSV quotes a map name with a line end" grep -qF '"two' "$out.csv"
  check "the CSV has every run's rows" test "$(wc -l <"$out.csv")" -eq 9
  check "the SVG names the map with a line end" grep -qF "map two lines, 'quoted'" "$out.svg"
  check "and the one with gnuplot code" grep -qF "map m';system('touch PWNED3');print'" "$out.svg"
  check "the box plot of the hostile assess file" grep -qF "system('touch PWNED5')" "$out-assess.svg"
  # The sweep's page: every name is text on it, never markup or a link of another kind.
  local html='<img src=x onerror=alert(1)>javascript:alert(2)'
  cp -a "$base/sweep/small" "$base/sweep/$html"
  check "report" sweep_gives 0 "" report --dir "$base/sweep" --out "$out" --replay "$(dirname "$EVOLVE")/replay"
  check "the page names the map as text" grep -qF '&lt;img src=x onerror=alert(1)&gt;javascript:alert(2)' "$out.html"
  check "and no markup of it" not grep -qF '<img src=x' "$out.html"
  check "its link is a relative path, every character escaped" \
    grep -qF 'href="./sweep/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3Ejavascript%3Aalert%282%29/seed-1/report.html"' "$out.html"
  check "the page has no script" not grep -qi '<script' "$out.html"
  check "no name ran as a command" test -z "$(find "$work" -name 'PWNED*')"
}

# --- Hostile files: each refused at once by name (a 10 s guard turns a hang into a failure) ----

# Runs sweep with the arguments after $1 and $2 as sweep_gives does, stopped after 10 seconds.
sweep_gives_soon() {
  local status=$1 text=$2 got=0
  shift 2
  timeout -k 5 10 "$SWEEP" "$@" >"$work/out" 2>"$work/err" </dev/null || got=$?
  [ "$got" -eq "$status" ] && { [ -z "$text" ] || grep -qF -- "$text" "$work/err"; } && return 0
  echo "sweep $*: status $got (124: still waiting after 10 s), expected $status with '$text'; it said:" >&2
  cat "$work/err" >&2
  return 1
}

test_hostile_files() {
  # Map names that are directories of their own: nothing is made, inside the sweep or above it.
  mkdir -p dots/place
  cp "${MAPS[0]}" "dots/..map" && cp "${MAPS[0]}" "dots/...map"
  local map
  for map in dots/..map dots/...map; do
    check "init refuses $map" sweep_gives_soon 2 "names a directory of its own" init --maps "$map" --seeds 1 \
      --dir dots/place/sweep
  done
  check "a refused map name makes no directory" test -z "$(find dots -name 'seed-*' -o -name sweep)"

  # A run whose log is a FIFO: every command that reads the run's generation refuses it.
  cp -a reference fifo
  rm fifo/small/seed-1/log
  mkfifo fifo/small/seed-1/log
  local args
  for args in "summary --dir fifo --out fifo/all" "run --dir fifo --generations 3" \
    "slurm --dir fifo --generations 3 --dry-run"; do
    # shellcheck disable=SC2086  # the arguments are words
    check "a FIFO for log: sweep $args" sweep_gives_soon 1 "small/seed-1: log is not a regular file" $args
  done
  check "the FIFO is left as it is" test -p fifo/small/seed-1/log
  rm -f fifo/small/seed-2/log.lock && mkfifo fifo/small/seed-2/log.lock
  check "a FIFO for log.lock" sweep_gives_soon 1 "small/seed-2: log.lock is not a regular file" \
    advance --generations 3 fifo/small/seed-2
  rm -rf fifo
  cp -a reference fifo
  rm fifo/sweep-options && mkfifo fifo/sweep-options
  for args in "run --dir fifo --generations 3" "slurm --dir fifo --generations 3 --dry-run"; do
    # shellcheck disable=SC2086  # the arguments are words
    check "a FIFO for the sweep's options: sweep $args" sweep_gives_soon 1 "fifo/sweep-options is not a regular file" $args
  done
  rm -rf fifo

  # PREFIX.csv written as every output is: a FIFO refused, a link replaced (never written through),
  # a leading dash no option.
  cp -a reference outs
  mkfifo outs/fifo.csv
  echo "theirs" >outs/victim
  ln -s victim outs/link.csv
  check "a FIFO for PREFIX.csv" sweep_gives_soon 1 "outs/fifo.csv: not a regular file" summary --dir outs --out outs/fifo
  check "the FIFO stays" test -p outs/fifo.csv
  check "a link for PREFIX.csv" sweep_gives_soon 0 "" summary --dir outs --out outs/link
  check "the link's target is untouched" test "$(cat outs/victim)" = theirs
  check "the link is replaced by the file" test -f outs/link.csv -a ! -L outs/link.csv
  check "PREFIX.csv holds every saved row" test "$(wc -l <outs/link.csv)" -eq $((4 * G + 1))
  check "a PREFIX with a leading dash" sweep_gives_soon 0 "" summary --dir outs --out -dash
  check "is a file name" cmp -s ./-dash.csv outs/link.csv
  check "no temporary file stays" test -z "$(find outs -name '.sweep-*')"

  # A full disk is named by the file that could not be written (the file size limit stands in).
  local said
  said=$( (ulimit -f 0 && exec /usr/bin/python3 "$repo/scripts/sweep_stats.py" --merged outs/link.csv \
    --out=outs/full) 2>&1 >/dev/null) || true
  check "a full disk names the file" test "$said" = "sweep: outs/full.csv: cannot write: File too large"
  check "and leaves nothing of it" test -z "$(find outs -name 'full*' -o -name '.sweep-*')"
  rm -rf outs
}

# --- A sweep killed with SIGKILL leaves no run going on behind it ------------------------------

# True when an evolve process works in a directory under $work/$1.
evolve_running_in() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$EVOLVE" ] || continue
    [[ $(readlink "$proc/cwd" 2>/dev/null) == "$work/$1"/* ]] && return 0
  done
  return 1
}

test_no_orphans() {
  init_sweep orphans
  "$SWEEP" run --dir orphans --generations 1000 --jobs 2 >/dev/null 2>&1 &
  local pid=$!
  check "the sweep starts its runs" wait_until 60 evolve_running_in orphans
  kill -KILL "$pid"
  { wait "$pid"; } 2>/dev/null || true
  check "no evolve goes on after a kill -9 of the sweep" wait_until 60 not evolve_running_in orphans
}

test_command_line
test_init
test_local_sweep
test_evidence
test_progress
test_interrupted_sweep
test_refusals
test_summary
test_summary_window
test_report
test_columns_of_the_files
test_conditions
test_assess
test_slurm_job_script
test_hostile_names
test_hostile_files
test_no_orphans
report
