BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell nproc)
SERVICES_ENV = $(BUILD_DIR)/test-services.env

.PHONY: all deps configure build run test install clean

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
test: build
	@bash scripts/test-services.sh start $(SERVICES_ENV)
	@set -a; . ./$(SERVICES_ENV); set +a; \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(CTEST_JOBS); status=$$?; \
	  bash scripts/test-services.sh stop $(SERVICES_ENV); exit $$status

# Installs under PREFIX (default /usr/local); DESTDIR stages it for packaging.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix "$(PREFIX)")

clean:
	rm -rf $(BUILD_DIR)
