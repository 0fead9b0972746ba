# The program's own build (make run, install, package, benches): optimised, as users get it.
BUILD_DIR ?= build
# The suite's build (make test): clang with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer over the programs and every test, so every run of the suite is a
# sanitizer run too; any report of any process the tests start fails it.
TEST_DIR ?= build-test
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-build benches test-benches fuzz fuzz-build install package clean

# The fuzz targets: a clang build folder of their own, only the targets and what they link.
FUZZ_DIR ?= build-fuzz
# `make fuzz` runs each target for FUZZ_RUNS inputs, or for FUZZ_SECONDS when that is given.
FUZZ_RUNS ?= 1000000
FUZZ_JOBS ?= 4
# Built while make test's tests run, at the lowest priority: the fuzz targets, and the
# benchmarks in the suite's build (to know they build; they are measured from BUILD_DIR).
SIDE_BUILDS ?= fuzz-build test-benches

all: build

deps:
	@bash scripts/install-deps.sh

# The compiler the suite checks (see CMakeLists.txt).
CLANG ?= -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CLANG) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	"$(BUILD_DIR)/bin/Quorvel"

# The suite also drives the program with real third-party clients (npm packages in tests/clients).
test-build: deps
	@bash scripts/install-test-clients.sh
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON $(CLANG) >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

# Runs every test in the suite's build with the test services (scripts/run-tests.sh: a test
# that fails is run once more; any sanitizer report fails the run).
# Most of a test run waits on recorded speech played in real time and on timeouts, so the
# fuzz targets and the benchmarks (SIDE_BUILDS) are built meanwhile at the lowest priority; then each fuzz
# target runs for 15 s, and the suite's summary is repeated last.
test: test-build
	@{ for side in $(SIDE_BUILDS); do nice -n 19 $(MAKE) --no-print-directory $$side || exit 1; done; \
	 } >$(TEST_DIR)/side-builds.log 2>&1 & \
	  sidebuilds=$$!; \
	  bash scripts/run-tests.sh $(TEST_DIR) $(CTEST_JOBS); status=$$?; \
	  if wait $$sidebuilds; then bash scripts/run-fuzzers.sh $(FUZZ_DIR) 15 $(FUZZ_JOBS); fuzz=$$?; \
	  else cat $(TEST_DIR)/side-builds.log; fuzz=1; fi; \
	  cat $(TEST_DIR)/test-summary.txt; \
	  if [ $$fuzz -ne 0 ]; then echo "make test: a side build ($(SIDE_BUILDS)) failed, or a fuzz target failed (see above)"; \
	    status=1; fi; exit $$status

fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja $(CLANG) \
	  -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) --target fuzz_targets -j $(JOBS)

# Every fuzz target for FUZZ_RUNS inputs (or FUZZ_SECONDS), FUZZ_JOBS at a time.
fuzz: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(if $(FUZZ_SECONDS),$(FUZZ_SECONDS),runs=$(FUZZ_RUNS)) $(FUZZ_JOBS)

benches: configure
	@cmake --build $(BUILD_DIR) --target benches -j $(JOBS)

test-benches:
	@cmake --build $(TEST_DIR) --target benches -j $(JOBS)

# Installs under PREFIX (default /usr/local); DESTDIR stages it for packaging.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package quorvel_<version>_<arch>.deb in the build folder.
package: build
	@cd $(BUILD_DIR) && cpack

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(FUZZ_DIR)
