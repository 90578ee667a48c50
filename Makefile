# Orvane_lib: the commands a developer or a host integrator runs.
#   make demo            build, install into build/demo-install, run the example project
#   make test            build and run the whole test suite (CTest)
#   make test-sanitize   the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   make test-tsan       the tests of threads under ThreadSanitizer
#   make install PREFIX=P [DESTDIR=D]   the standard layout (GNUInstallDirs, lib/<multiarch>/orvane/)
#   make uninstall PREFIX=P [DESTDIR=D] removes exactly what make install put there
#   make install-folder DIR=D           the one-folder installation (library, companions, Modeles/, Work/)
#   make deb             build orvane_<version>_<arch>.deb in build-deb/ and check it with lintian
#   make test-deb        install the .deb with apt-get, use it as an unprivileged user, remove it (root)
#   make test-valgrind   the whole suite under valgrind memcheck (children followed, leaks are errors)
#   make fuzz [SECONDS=N]     build the libFuzzer targets (clang) and run each N seconds (default 60)
#   make fuzz-ci         every fuzz target for a short time, as CI runs them

BUILD        ?= build
BUILD_ASAN   ?= build-asan
BUILD_TSAN   ?= build-tsan
PREFIX       ?= /usr/local
DESTDIR      ?=
BUILD_DEB    ?= build-deb
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS  ?=

.PHONY: all deps build test test-sanitize test-tsan test-valgrind demo install install-folder uninstall deb test-deb \
  clean fuzz fuzz-ci

all: build

# python3: the tests of the Python package.
deps:
	@scripts/ensure-deps.sh python3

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

# The library, its companions and the tests of threads built with
# ThreadSanitizer; tests/tsan.supp names only what the uninstrumented system
# libraries (libxml2, libxslt, xmlsec, OpenSSL) do out of its sight.
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON -DORVANE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target api_concurrency_test
	cd $(BUILD_TSAN) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -R '^Concurrency\.Threads'

demo: build
	rm -rf $(BUILD)/demo-install
	$(MAKE) --no-print-directory install-folder DIR=$(CURDIR)/$(BUILD)/demo-install >/dev/null
	examples/demo.sh $(CURDIR)/$(BUILD)/demo-install

install: build
	packaging/install.sh install $(BUILD) "$(PREFIX)" "$(DESTDIR)"

uninstall:
	packaging/install.sh uninstall "$(PREFIX)" "$(DESTDIR)"

install-folder: build
	@[ -n "$(DIR)" ] || { echo "usage: make install-folder DIR=FOLDER" >&2; exit 2; }
	cmake --install $(BUILD) --prefix "$(DIR)" --component folder

# ---- the Debian package: built from a copy of the tree in $(BUILD_DEB)/ ----------
deb:
	@scripts/ensure-deps.sh python3 debhelper dh-python dpkg-dev fakeroot lintian
	JOBS=$(JOBS) packaging/make-deb.sh $(BUILD_DEB)

# It installs into the system and creates a user: root only, skipped otherwise.
test-deb:
	@if [ "$$(id -u)" -ne 0 ]; then \
	  echo "test-deb: skipped: it needs root (apt-get install, useradd); run it as root or in CI"; \
	else $(MAKE) --no-print-directory deb && tests/install/deb_package_test.sh $(BUILD_DEB); fi

# ---- valgrind: every test and every process it starts (fork or exec) under
# memcheck; a memory error or a definitely or indirectly lost byte fails the
# test. tests/valgrind.supp names what libxml2, libxslt, xmlsec and OpenSSL
# keep by design; the tests labelled "interpreted" (bash and python3 driving
# the installation) are left out. Logs: $(BUILD_VALGRIND)/Testing/Temporary/MemoryChecker.*.log
BUILD_VALGRIND  ?= build-valgrind
VALGRIND        ?= valgrind
VALGRIND_OPTIONS ?= --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=97 \
  --trace-children=yes --trace-children-skip=/bin/*,/usr/bin/*,/usr/sbin/* --keep-debuginfo=yes \
  --num-callers=40 --child-silent-after-fork=no

test-valgrind:
	@scripts/ensure-deps.sh valgrind
	cmake -S . -B $(BUILD_VALGRIND) -DCMAKE_BUILD_TYPE=Debug -DORVANE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_VALGRIND) -j $(JOBS)
	cd $(BUILD_VALGRIND) && ctest -T memcheck --output-on-failure -j $(JOBS) --timeout 1500 --label-exclude interpreted \
	  --overwrite MemoryCheckCommand=$$(command -v $(VALGRIND)) \
	  --overwrite "MemoryCheckCommandOptions=$(VALGRIND_OPTIONS)" \
	  --overwrite MemoryCheckSuppressionFile=$(CURDIR)/tests/valgrind.supp

# ---- fuzzing: a clang build tree of its own, see fuzz/CMakeLists.txt ----------
BUILD_FUZZ   ?= build-fuzz
SECONDS      ?= 60
FUZZ_CI_SECONDS ?= 20

fuzz:
	@scripts/ensure-deps.sh clang libclang-rt-dev
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DORVANE_FUZZ=ON -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	JOBS=$(JOBS) fuzz/run.sh $(BUILD_FUZZ) $(SECONDS)

# CI runs a fixed seed, so that a run explores the same inputs every time.
fuzz-ci:
	FUZZ_OPTIONS=-seed=1 $(MAKE) fuzz SECONDS=$(FUZZ_CI_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_DEB)

# ---- make bench [SIZES="50 200"] [REPS=3] ------------------------------------
# Every operation side by side with its floor and its peers, built with
# optimisation in its own tree; writes bench/RESULTS.md and bench/RESULTS.png.
SIZES ?= 50 200
REPS  ?= 3
.PHONY: bench
bench:
	SIZES="$(SIZES)" REPS="$(REPS)" JOBS="$(JOBS)" BUILD_BENCH=build-bench bench/run-bench.sh
