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

# The benchmarks of bench/ in an optimised build; bench_snapshot prints its table
# (BENCH_SIZES="10000 100000 1000000" for other sizes), bench_tags the tag reader against plain decoding,
# bench_walk the document walker's update against the same reads and replacements done directly.
bench: deps
	cmake --preset release
	cmake --build build/release --target bench_snapshot bench_tags bench_walk -j $(JOBS)
	build/release/bench/bench_snapshot
	build/release/bench/bench_tags
	build/release/bench/bench_walk

clean:
	rm -rf build
