# Queltah: build, test and run wrappers around CMake.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN := build-asan
BENCH := build-bench
TSAN := build-tsan
TSAN_CXX := $(shell command -v clang++-14 2>/dev/null || command -v clang++ 2>/dev/null)
FUZZ := build-fuzz
FUZZ_CXX := $(TSAN_CXX)
FUZZ_TARGETS := open_analyse rule_parser hydfile_read api_sequence save_resave large_path
# Seconds per target for make fuzz; worker processes per target (0: stop at
# the first finding).
FUZZ_TIME ?= 600
FUZZ_FORK ?= 0
SMOKE_TIME ?= 60


PREFIX ?= /usr/local

.PHONY: all build run test test-release test-asan test-python test-tsan test-fuzz fuzz-build fuzz bench install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The Debian packages the build and the tests need (tools/install-deps.sh
# holds the list): installed when missing and run as root, else the apt-get
# line to run is printed and make stops.
DEPS := tools/install-deps.sh

# Analysis of the bundled example network.
run:
	$(DEPS) build
	$(MAKE) build
	./$(BUILD)/queltah examples/net1.inp $(BUILD)/net1.rpt
	@echo "report written to $(BUILD)/net1.rpt"

# A sub-make, so that the compilers found above are those installed now.
test:
	$(DEPS) test
	$(MAKE) test-release test-asan test-python test-tsan test-fuzz

# The tests are not part of the default build: the target `tests` builds them.
test-release: build
	cmake --build $(BUILD) -j $(JOBS) --target tests
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUELTAH_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cmake --build $(ASAN) -j $(JOBS) --target tests
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

# The Python package's tests, over the release build's library, with Debian's
# interpreter and its numpy, pandas, matplotlib and pytest (make test installs them).
PYTHON := /usr/bin/python3
PYTHON_MODULES := numpy, pandas, matplotlib, pytest
test-python: build
	@if ! $(PYTHON) -c 'import $(PYTHON_MODULES)' 2>/dev/null; then \
	  echo "test-python: SKIPPED: $(PYTHON) lacks one of $(PYTHON_MODULES) (Debian packages python3-numpy python3-pandas python3-matplotlib python3-pytest)"; \
	else \
	  QUELTAH_LIBRARY=$(CURDIR)/$(BUILD)/libqueltah.so MPLBACKEND=Agg \
	    $(PYTHON) -m pytest -p no:cacheprovider -q python/tests || { rc=$$?; \
	    if [ $$rc -eq 5 ]; then echo "test-python: FAILED: pytest collected no tests"; fi; exit $$rc; }; \
	fi

# The concurrency tests under ThreadSanitizer (clang): any report fails.
test-tsan:
ifneq ($(TSAN_CXX),)
	cmake -S tests/tsan -B $(TSAN) -DCMAKE_CXX_COMPILER=$(TSAN_CXX) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN)/test_tmp && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ../test_projects_tsan
else
	@echo "clang++ not found: ThreadSanitizer tests skipped"
endif

# The libFuzzer targets (clang). make test runs each for a short smoke and
# checks that the fuzz build carries the release build's GBK texts.
fuzz-build:
	cmake -S tests/fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) >/dev/null
	cmake --build $(FUZZ) -j $(JOBS)

fuzz: fuzz-build
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_TIME) $(FUZZ_FORK) $(FUZZ_TARGETS)

test-fuzz: build
ifneq ($(FUZZ_CXX),)
	$(MAKE) fuzz-build
	cmake --build $(BUILD) -j $(JOBS) --target test_fuzz
	cd $(BUILD)/test_tmp && QUELTAH_GBK_TEXTS=$(CURDIR)/$(FUZZ)/gbk_texts ../tests/test_fuzz --gtest_filter='FuzzBuild.*'
	tests/fuzz/run.sh $(FUZZ) $(SMOKE_TIME) 0 $(FUZZ_TARGETS)
else
	@echo "clang++ not found: fuzz smoke runs skipped"
endif

bench:
	$(DEPS) bench
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELTAH_BENCH=ON -DQUELTAH_TESTS=OFF >/dev/null
	cmake --build $(BENCH) -j $(JOBS)

# Installs under $(PREFIX) (default /usr/local), staged under $(DESTDIR) when set.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH) $(TSAN) $(FUZZ)
