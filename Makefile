# Queltah: build, test and run wrappers around CMake.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN := build-asan
BENCH := build-bench

.PHONY: all build run test test-release test-asan bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Analysis of the bundled example network.
run: build
	./$(BUILD)/queltah examples/net1.inp $(BUILD)/net1.rpt
	@echo "report written to $(BUILD)/net1.rpt"

test: test-release test-asan

# The tests are not part of the default build: the target `tests` builds them.
test-release: build
	cmake --build $(BUILD) -j $(JOBS) --target tests
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUELTAH_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cmake --build $(ASAN) -j $(JOBS) --target tests
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

bench:
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELTAH_BENCH=ON -DQUELTAH_TESTS=OFF >/dev/null
	cmake --build $(BENCH) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH)
