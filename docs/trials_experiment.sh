#!/usr/bin/env bash
# The README's experiment "Selection that is not luck": on the field and the maze map, 12 seeded
# runs of 300 generations for each of four conditions (trials 1 or 5, elitism 0 or 2), every run's
# last population and its champions of generations 201 to 300 re-tested by assess, then the
# sweep's summary of the mean life and the table and figure of docs/trials_experiment.py.
#
# Usage: docs/trials_experiment.sh DIR [JOBS]
#   DIR   a directory for the sweep (DIR/runs), its summary and the table and figure (DIR/trials.*);
#         running the script again goes on where it stopped
#   JOBS  runs at a time (default: one per processor)
# Needs build/evolve and build/assess (make build), GNU parallel and gnuplot (the sweep's).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
dir=$1
jobs=${2:-$(nproc)}
sweep=$root/scripts/sweep
for program in evolve assess; do
  [ -x "$root/build/$program" ] || { echo "trials_experiment: build/$program is missing (make build)" >&2; exit 1; }
done
mkdir -p -- "$dir"

start=$SECONDS
"$sweep" init --maps "$root/maps/field.map" "$root/maps/maze.map" --seeds 1-12 --dir "$dir/runs" \
  --set trials=1,5 --set elitism=0,2
"$sweep" run --dir "$dir/runs" --generations 300 --jobs "$jobs" --evolve "$root/build/evolve"
echo "trials_experiment: the runs took $((SECONDS - start)) s"

# The re-tests, each on the run's own map with new food from one generator state for every run: the
# last population's 100 genomes five times, and the champions (the third group of 100 in the file
# is generations 201 to 300) five times each.
start=$SECONDS
retest() {
  find "$dir/runs" -name seed -type f -printf '%h\0' | sort -z |
    parallel --will-cite -0 --quote --jobs "$jobs" "$root/build/assess" "$@" >/dev/null
}
retest --state {}/log --trials 5 --seed 1000000 --out {}/assess-population.csv
retest --champions {}/champions.csv --trials 5 --seed 2000000 --out {}/assess-champions.csv
echo "trials_experiment: the re-tests took $((SECONDS - start)) s"

"$sweep" summary --dir "$dir/runs" --metric mean --generation 300 --out "$dir/summary"
/usr/bin/python3 "$root/docs/trials_experiment.py" "$dir/runs" "$dir/trials"
