# Orvane_lib: the commands a developer or a host integrator runs.
#   make demo            build, install into build/demo-install, run the example project
#   make test            build and run the whole test suite (CTest)
#   make test-sanitize   the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   make install PREFIX=DIR   lay out an installation directory

BUILD        ?= build
BUILD_ASAN   ?= build-asan
PREFIX       ?= /opt/orvane
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS  ?=

.PHONY: all deps build test test-sanitize demo install clean

all: build

deps:
	@scripts/ensure-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

demo: build
	rm -rf $(BUILD)/demo-install
	cmake --install $(BUILD) --prefix $(CURDIR)/$(BUILD)/demo-install >/dev/null
	examples/demo.sh $(CURDIR)/$(BUILD)/demo-install

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
