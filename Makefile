# make run   installs what is missing, builds, and starts the app
# make test  installs what is missing, builds, and runs every test
# make screens  installs what is missing, builds the gallery, and draws every screen into build/screens
BUILD ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=

.PHONY: all setup configure build run screens test test-release test-sanitize bench clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

configure: setup $(BUILD)/build.ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/zolkavra $(ARGS)

# Every page, popup and effect in English and in Persian, as PNG files (docs/SCREENS.md).
screens: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zolkavra-screens
	./$(BUILD)/app/screens/zolkavra-screens --out $(BUILD)/screens $(ARGS)

test: build
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

# The same tests on the optimised Release build, which the compiler checks differently.
test-release: setup
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@ctest --test-dir $(RELEASE_BUILD) -j $(JOBS) --output-on-failure --timeout 300

# The same tests under the address and undefined-behaviour sanitizers.
test-sanitize: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOLKAVRA_SANITIZE=ON -DZOLKAVRA_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 600

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ASAN_BUILD)
