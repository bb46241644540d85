# make run   installs what is missing, builds and starts the window
# make test  installs what is missing, builds and runs every test
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
RELEASE_DIR ?= build-release
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 20
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Developers' and CI builds treat warnings as errors; ccache is used when present.
CMAKE_FLAGS := -DQUILLORA_WERROR=ON $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache")

.PHONY: all deps build run test test-sanitize release fuzz fuzz-smoke bench format format-check clean install

all: build

deps:
	@tools/install-deps.sh

# Configuring every time is cheap and keeps an older build folder's flags current.
build: deps
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/bin/quillora

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(GENERATOR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=ON -DQUILLORA_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_DIR)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan-suppressions.txt UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure

# An optimised build as packagers make it (-O3), warnings as errors, tests run.
release: deps
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BUILD_BENCH=OFF >/dev/null
	cmake --build $(RELEASE_DIR)
	ctest --test-dir $(RELEASE_DIR) --output-on-failure

fuzz:
	@tools/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLORA_FUZZ=ON -DQUILLORA_BUILD_UI=OFF -DQUILLORA_BUILD_TESTS=OFF -DQUILLORA_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR)

# Runs every fuzz target for a short time on its seeds (CI's smoke run).
fuzz-smoke: fuzz
	tools/fuzz-smoke.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# make install PREFIX=/usr/local (DESTDIR is honoured for staged installs)
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: build
	$(BUILD_DIR)/bin/quillora-bench

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# Checks the formatting of the files changed since BASE (default: all files).
format-check:
	tools/check-format.sh $(BASE)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(RELEASE_DIR) $(FUZZ_DIR)
