# The two commands of the README: `make demo` runs the main job on examples/, `make test` runs the tests.
PRESET ?= dev
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: deps configure build test demo fuzz bench clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

# Runs every fuzz target for FUZZ_SECONDS (default 60) each; FUZZ_TARGETS narrows the list.
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The benchmarks of bench/ in an optimised build, each against its peer in the same run: bench_snapshot
# prints its table (BENCH_SIZES="10000 100000 1000000" for other sizes), bench_tags and bench_xttags the two
# tag readers against plain decoding, bench_undo typing into short and long stories, bench_walk and
# bench_xtwalk the two walkers' updates against the same reads and replacements done directly, and
# bench_autoflow page insertion against the host's add-page alone; bench_sigiloexport the tag
# writer's export of a long story against writing its text plainly.
BENCHES = bench_snapshot bench_tags bench_sigiloexport bench_xttags bench_undo bench_walk bench_xtwalk $(if $(wildcard bench/bench_autoflow.cpp),bench_autoflow)
bench: deps
	cmake --preset release
	cmake --build build/release --target $(BENCHES) -j $(JOBS)
	for b in $(BENCHES); do build/release/bench/$$b || exit 1; done

clean:
	rm -rf build
