# Entry points: `make demo`, `make designer`, `make test`, `make sanitize`, `make bench`, `make fuzz`, `make install PREFIX=...`.
# Every target installs the Debian packages it needs first.

JOBS      ?= $(shell nproc)
BUILD     ?= build
BENCH_DIR ?= build-release
FUZZ_DIR  ?= build-fuzz
SANITIZE_DIR ?= build-sanitize
FUZZ_SECONDS ?= 600

PREFIX    ?= /usr/local

.PHONY: deps build demo designer test sanitize bench fuzz install clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD) -j $(JOBS)

# Builds the demo program only (in the Debug build folder) and starts it.
demo: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD) -j $(JOBS) --target WardwrightDemo
	$(BUILD)/src/demo/WardwrightDemo

# Builds the design host and the design-time package and opens the demo's main form.
designer: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD) -j $(JOBS) --target wardwright-designer
	$(BUILD)/src/designhost/wardwright-designer src/demo/Main.json

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer; the first report aborts.
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWARDWRIGHT_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The libraries, headers and CMake package, Release build, into PREFIX.
install: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARDWRIGHT_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	cmake --install $(BENCH_DIR) --prefix $(PREFIX)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARDWRIGHT_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS) --target wardwright_benchmarks
	@for b in $(BENCH_DIR)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; \
	  QT_QPA_PLATFORM=offscreen $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || exit 1; \
	done

# libFuzzer harness of the template stream reader, built with clang and AddressSanitizer;
# an input that takes more than 2 GB of memory counts as a fault.
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARDWRIGHT_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	mkdir -p $(FUZZ_DIR)/corpus
	$(FUZZ_DIR)/fuzz/fuzz_template_stream -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $(FUZZ_DIR)/corpus fuzz/seeds

clean:
	rm -rf $(BUILD) $(BENCH_DIR) $(FUZZ_DIR) $(SANITIZE_DIR)
