#!/usr/bin/env bash
# Browser tests of the replay report and of the sweep's page. Installs what a fresh machine lacks
# (Debian's chromium, node and npm, GNU parallel and gnuplot for the sweep, the locked
# playwright-core), makes a report the way a user would (four generations on the small map with
# statistics, champions and lineage, then a replay of log.old, which must match log; and one of a
# run of three trials a generation), and a sweep's page (two conditions x three seeds, three
# generations, the runs assessed on another map, then sweep report), and opens each in headless
# Chromium.
# Usage: tests/report/run.sh [BUILD_DIR]   (default: build; the screenshots go to BUILD_DIR/report.png
# and BUILD_DIR/sweep-report.png)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v parallel >/dev/null || missing+=(parallel)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/maps/small.map" "$work/field.map"
(cd "$work" && "$build/evolve" --generations 4 --stats stats.csv --champions champions.csv --lineage lineage.csv \
  >/dev/null 2>&1)
(cd "$work" && "$build/replay" --from log.old --stats stats.csv --champions champions.csv --lineage lineage.csv \
  --out report.html) | tee "$work/replay.out"
grep -qx "replay matches the run" "$work/replay.out"
# A second run of three trials a generation with elitism, replayed the same way.
mkdir "$work/trials"
cp "$root/maps/small.map" "$work/trials/field.map"
(cd "$work/trials" && "$build/evolve" --generations 2 --set trials=3 --set elitism=2 >/dev/null 2>&1)
(cd "$work/trials" && "$build/replay" --from log.old --out report.html) | tee "$work/trials/replay.out"
grep -qx "replay matches the run" "$work/trials/replay.out"

REPORT_HTML="$work/report.html" REPORT_TRIALS_HTML="$work/trials/report.html" SCREENSHOT="$build/report.png" \
  CHROMIUM="$(command -v chromium)" \
  node --test "$here/report.test.mjs"
echo "screenshot: $build/report.png"

# The sweep's page, with a report page of each of its six runs.
sweep=$work/sweep
"$root/scripts/sweep" init --maps "$root/maps/small.map" --seeds 1-3 --set mutation_rate=0,0.01 --dir "$sweep" >/dev/null
"$root/scripts/sweep" run --dir "$sweep" --generations 3 --jobs 6 --evolve "$build/evolve" >/dev/null
"$root/scripts/sweep" assess --dir "$sweep" --maps "$root/maps/open.map" --trials 1 --jobs 6 --assess "$build/assess" >/dev/null
"$root/scripts/sweep" report --dir "$sweep" --replay "$build/replay" --jobs 6 >/dev/null
SWEEP_PAGE="$sweep/summary.html" RUNS=6 SCREENSHOT="$build/sweep-report.png" CHROMIUM="$(command -v chromium)" \
  node --test "$here/sweep.test.mjs"
echo "screenshot: $build/sweep-report.png"
