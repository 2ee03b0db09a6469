# Thin wrapper over CMake for the everyday commands; see README.md.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
CMAKE_FLAGS ?=
# The builds' own lines without make's "Entering directory" around each.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build run test install bench sanitize fuzz clean report cross-check

all: build

# The Debian packages a fresh machine lacks (see scripts/install-deps).
deps:
	@scripts/install-deps

# The build is optimised with a profile of the program evolving the bundled populations (PGO=0
# builds without one). The profile is recorded again whenever a source changes.
PGO ?= 1
PROFILE_BUILD := build-profile
PROFILE_DIR := $(CURDIR)/$(PROFILE_BUILD)/profile
PROFILE_STAMP := $(PROFILE_BUILD)/profile.stamp
ifeq ($(PGO),1)
PROFILE_STEP := $(PROFILE_STAMP)
PROFILE_FLAGS := -DEVOLVE_PROFILE=use -DEVOLVE_PROFILE_DIR=$(PROFILE_DIR)
else
PROFILE_STEP :=
PROFILE_FLAGS := -DEVOLVE_PROFILE=
endif

# Configures build/ and builds the targets named after it; each command builds what it needs.
BUILD_TARGETS = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(PROFILE_FLAGS) $(CMAKE_FLAGS) >/dev/null && \
	cmake --build $(BUILD) -j $(JOBS) --target

# Everything: the programs, their man pages and completion, the tests and the benchmarks.
build: deps $(PROFILE_STEP)
	$(BUILD_TARGETS) all

# The pinned scenarios of bench/scenarios.txt (the bundled populations on the bundled maps), run by
# a program that records a profile; one line says so, its output goes to a log shown on a failure.
PROFILE_LOG := $(PROFILE_BUILD)/profile.log
$(PROFILE_STAMP): $(shell find src -type f) CMakeLists.txt bench/scenarios.txt bench/data/fresh.log \
		bench/data/evolved.log $(wildcard maps/*.map) | deps
	@mkdir -p $(PROFILE_BUILD)
	@printf '%s' "make: recording a profile for an optimised build (an instrumented evolve, built in" \
		" $(PROFILE_BUILD)/, runs the pinned scenarios; PGO=0 skips this) ... "; \
	start=$$(date +%s); \
	{ cmake -S . -B $(PROFILE_BUILD) -DCMAKE_BUILD_TYPE=Release -DEVOLVE_BENCH=OFF -DEVOLVE_PROFILE=generate \
		-DEVOLVE_PROFILE_DIR=$(PROFILE_DIR) && \
	  cmake --build $(PROFILE_BUILD) -j $(JOBS) --target evolve && \
	  rm -rf $(PROFILE_DIR) && \
	  grep -v '^#' bench/scenarios.txt | while read -r name map state generations hash; do \
		[ -n "$$name" ] || continue; \
		dir=$$(mktemp -d); cp $$map $$dir/field.map; cp $$state $$dir/log; \
		(cd $$dir && $(CURDIR)/$(PROFILE_BUILD)/evolve --generations $$generations >/dev/null) || exit 1; \
		rm -rf $$dir; \
	  done; } >$(PROFILE_LOG) 2>&1 || { echo "failed:"; cat $(PROFILE_LOG); exit 1; }; \
	echo "done in $$(( $$(date +%s) - start )) s"
	@touch $@

# Evolve on the bundled default map in run/ (resumes from run/log when it exists), with a status line
# per generation instead of the per-creature lines, and the statistics, champions and lineage files
# that make report shows. RUN_OPTIONS replaces those options, ARGS adds to them.
RUN_OPTIONS ?= --quiet --progress --stats stats.csv --champions champions.csv --lineage lineage.csv
run: deps $(PROFILE_STEP)
	$(BUILD_TARGETS) evolve
	mkdir -p run
	test -f run/field.map || cp maps/field.map run/field.map
	cd run && ../$(BUILD)/evolve $(RUN_OPTIONS) $(ARGS)

# Replays the last finished generation of the run in run/, as replay does without --from: from
# log.old, checked against log (after a single generation there is only log, and the report shows the
# generation the run makes next; when a save was cut short between its two steps, log.old equals log,
# and replay says so and replays log), and writes run/report.html; run/stats.csv, run/champions.csv
# and run/lineage.csv, when there, add the history of the run, its champions and the creatures' ancestry.
report: deps $(PROFILE_STEP)
	$(BUILD_TARGETS) replay
	@test -f run/log || { echo "make report: no run/log yet; evolve a few generations with make run first" >&2; exit 1; }
	cd run && ../$(BUILD)/replay \
		$$(test -f stats.csv && echo --stats stats.csv) $$(test -f champions.csv && echo --champions champions.csv) \
		$$(test -f lineage.csv && echo --lineage lineage.csv) --out report.html

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The programs, the sweep, the maps, the Python package, the documents, the man pages and the bash
# completion under PREFIX (see cmake/install.cmake).
PREFIX ?= /usr/local
install: deps $(PROFILE_STEP)
	$(BUILD_TARGETS) evolve replay assess package_files
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# The same bits from every build we support: clang++, and aarch64 and riscv64 under qemu-user,
# against the native build (see scripts/cross-check and docs/determinism.md).
cross-check: build
	@scripts/install-deps --cross
	scripts/cross-check

# Micro-benchmarks, then the pinned scenarios (checked), the map-size and the runs-side-by-side
# tables, then this program against commit BENCH_AGAINST side by side, with the instruction counts
# of one generation when valgrind is there (see bench/README.md).
BENCH_AGAINST ?= 2f686a0
bench: build
	$(BUILD)/micro_bench
	$(BUILD)/bench/generation --validate
	JOBS=$(JOBS) bench/side-by-side --against $(BENCH_AGAINST) --runs 3 --generations 1 \
		$$(command -v valgrind >/dev/null && echo --instructions)

# The tests built with AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DEVOLVE_SANITIZE=ON -DEVOLVE_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# libFuzzer harnesses for the map, state-file and settings readers (the settings files and the run
# record), built with clang and the sanitizers. Each runs FUZZ_SECONDS over the committed seed corpus
# (fuzz/corpus/) plus what it finds (kept in build-fuzz/); an input that fails is written to
# build-fuzz/ and belongs in fuzz/corpus/ once mended.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 600
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DEVOLVE_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	set -e; for h in map state settings; do \
		mkdir -p $(FUZZ_BUILD)/corpus-$$h; \
		$(FUZZ_BUILD)/$${h}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 \
			-artifact_prefix=$(FUZZ_BUILD)/$$h- $(FUZZ_BUILD)/corpus-$$h fuzz/corpus/$$h; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PROFILE_BUILD) build-clang build-aarch64 build-riscv64
