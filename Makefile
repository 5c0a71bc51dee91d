# Two commands set everything up on a fresh Debian machine:
#   make demo   installs what is missing, builds optimised, runs an engine session
#               on the bundled model
#   make test   installs what is missing, builds with sanitizers, runs every test
#   make test-release   the same tests, built optimised (as the programs ship)
#   make fuzz   installs clang and libFuzzer if missing, builds the fuzz
#               targets with ASan+UBSan and runs each for FUZZ_SECONDS
.PHONY: deps test test-release build-release-test demo bench build-test build-release build-demo configure-release layering clean fuzz fuzz-deps build-fuzz

JOBS ?= $(shell nproc)
TEST_DIR ?= build/asan
RELEASE_DIR ?= build/release
RELEASE_TEST_DIR ?= build/release-test
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 120
# Warnings are errors in CI; locally they stay warnings.
WERROR ?= $(if $(CI),ON,OFF)

deps:
	@scripts/install-deps

# Line tables are enough for the sanitizers' reports and cost a fifth less
# compile time than full debug information (TEST_DEBUG_INFO=-g for a debugger).
TEST_DEBUG_INFO ?= -g1

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(TEST_DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(TEST_DEBUG_INFO)" \
	  -DKUVO_SANITIZE=ON -DKUVO_WERROR=$(WERROR) -DKUVO_BUILD_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

configure-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKUVO_BUILD_TESTS=OFF -DKUVO_BUILD_BENCH=ON

build-release: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The demo needs only the two programs, not the benchmarks.
build-demo: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target kuvo-engine kuvo-calc

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
	scripts/check-layering
	scripts/gen-schema --check
	scripts/gen-props --check
	scripts/gen-decisions-toc --check

# The suite in the optimised build, where faults that the sanitizers' slower
# code hides (timing, uninitialised values that happen to be zero) show.
build-release-test: deps
	cmake -S . -B $(RELEASE_TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKUVO_WERROR=$(WERROR) -DKUVO_BUILD_TESTS=ON
	cmake --build $(RELEASE_TEST_DIR) -j $(JOBS)

test-release: build-release-test
	cd $(RELEASE_TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

fuzz-deps:
	@scripts/install-deps --fuzz

build-fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUVO_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

layering:
	scripts/check-layering

# The demo registers the engine in a configuration folder of its own and
# runs one session on the bundled model through the server.
DEMO_CONFIG = $(abspath $(RELEASE_DIR)/demo-config)
demo: build-demo
	XDG_CONFIG_HOME=$(DEMO_CONFIG) $(abspath $(RELEASE_DIR))/apps/kuvo_engine/kuvo-engine -RegServerPerUser
	XDG_CONFIG_HOME=$(DEMO_CONFIG) $(RELEASE_DIR)/apps/kuvo_calc/kuvo-calc session examples/garden-bench.zrm \
	  --method "Eco points" --phases 63 --detail 3 --values examples/garden-bench-values.xml

bench: build-release
	@for b in $(RELEASE_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
