BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell nproc)
SERVICES_ENV = $(BUILD_DIR)/test-services.env

.PHONY: all deps configure build run test test-asan asan-build ci benches fuzz fuzz-build install package clean

# The fuzz targets: a clang build folder of their own, only the targets and what they link.
FUZZ_DIR ?= build-fuzz
# `make fuzz` runs each target for FUZZ_RUNS inputs, or for FUZZ_SECONDS when that is given.
FUZZ_RUNS ?= 1000000
FUZZ_JOBS ?= 4
# The suite under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer, in a
# folder of its own: -O1 with line tables only, all a report's stack trace needs.
ASAN_DIR ?= build-asan
ASAN_JOBS ?= $(JOBS)
ASAN_FLAGS = -O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
# Built while make test's tests run, at the lowest priority; `make ci` adds asan-build.
SIDE_BUILDS ?= fuzz-build benches

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	"$(BUILD_DIR)/bin/Quorvel"

# Starts the services the tests talk to, runs every test, stops the services
# again (also on failure) and exits with ctest's status.
# Most of a test run waits on recorded speech played in real time and on timeouts, so the
# fuzz targets and the benchmarks (SIDE_BUILDS) are built meanwhile at the lowest priority; then each fuzz
# target runs for 15 s, and ctest's summary is repeated last.
# A test that fails is run once more: a few end-to-end tests of the built programs are
# sensitive to a heavily loaded machine; the output keeps the first failure.
test: build
	@bash scripts/test-services.sh start $(SERVICES_ENV)
	@{ for side in $(SIDE_BUILDS); do nice -n 19 $(MAKE) --no-print-directory $$side || exit 1; done; \
	 } >$(BUILD_DIR)/side-builds.log 2>&1 & \
	  sidebuilds=$$!; \
	  set -a; . ./$(SERVICES_ENV); set +a; \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure --repeat until-pass:2 -j $(CTEST_JOBS) \
	    --output-log $(BUILD_DIR)/ctest.log; status=$$?; \
	  bash scripts/test-services.sh stop $(SERVICES_ENV); \
	  if wait $$sidebuilds; then bash scripts/run-fuzzers.sh $(FUZZ_DIR) 15 $(FUZZ_JOBS); fuzz=$$?; \
	  else cat $(BUILD_DIR)/side-builds.log; fuzz=1; fi; \
	  sed -n '/tests passed/,$$p' $(BUILD_DIR)/ctest.log; \
	  if [ $$fuzz -ne 0 ]; then echo "make test: a side build ($(SIDE_BUILDS)) failed, or a fuzz target failed (see above)"; \
	    status=1; fi; exit $$status

fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) --target fuzz_targets -j $(JOBS)

# Every fuzz target for FUZZ_RUNS inputs (or FUZZ_SECONDS), FUZZ_JOBS at a time.
fuzz: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(if $(FUZZ_SECONDS),$(FUZZ_SECONDS),runs=$(FUZZ_RUNS)) $(FUZZ_JOBS)

benches:
	@cmake --build $(BUILD_DIR) --target benches -j $(JOBS)

asan-build: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_BUILD_BENCH=OFF \
	  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  "-DCMAKE_C_FLAGS=$(ASAN_FLAGS)" "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
	@cmake --build $(ASAN_DIR) -j $(ASAN_JOBS)

# The whole suite and the programs it starts, built with the sanitizers and run with the test
# services; any sanitizer report of any process fails it (see scripts/run-sanitized-tests.sh).
test-asan: asan-build
	@bash scripts/run-sanitized-tests.sh $(ASAN_DIR) $(CTEST_JOBS)

# What CI runs: make test with the sanitizer build made beside its tests, then the suite under
# the sanitizers, also when make test failed; fails when either does.
ci:
	@$(MAKE) --no-print-directory test SIDE_BUILDS="$(SIDE_BUILDS) asan-build"; status=$$?; \
	  $(MAKE) --no-print-directory test-asan || status=1; exit $$status

# Installs under PREFIX (default /usr/local); DESTDIR stages it for packaging.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package quorvel_<version>_<arch>.deb in the build folder.
package: build
	@cd $(BUILD_DIR) && cpack

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(ASAN_DIR)
