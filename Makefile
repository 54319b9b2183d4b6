# The two set-up commands: `make run` and `make test`. Everything else is for developers.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
RELEASE_DIR := build/release
CMAKE_FLAGS ?=

PREFIX ?= /usr/local

.PHONY: deps test run bench bench-scale fuzz release install clean

deps:
	@scripts/install-deps

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON \
	    -DKORVEL_BENCH=OFF $(CMAKE_FLAGS)

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF $(CMAKE_FLAGS)

# intercept_tls_get_addr=0: the sanitizer runtime's record of the dynamic TLS of the dlopen'd GL
# driver goes stale at exit, and the leak check then reads a bogus range and dies ("Tracer caught
# signal 11"). The heap is still checked whole.
test: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) --timeout 600

release: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	scripts/run-demo $(RELEASE_DIR)

# korvel, korvel-server, korvel-tool, the desktop entry, the icon and the sample content under
# PREFIX (DESTDIR is honoured, as cmake --install does).
install: release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# Runs every benchmark, even after one failed, then fails if any did.
bench: release
	@failed=""; for b in $(RELEASE_DIR)/bench/*_bench; do \
	    echo "== $$b"; $$b || failed="$$failed $${b##*/}"; \
	done; \
	if [ -n "$$failed" ]; then echo "bench: failed:$$failed"; exit 1; fi

# Recognition at 100,000 targets as well (90,000 of them synthetic), on two cores; the first run
# prepares the targets and their index in the release folder.
bench-scale: release
	KORVEL_BENCH_SCALE=1 taskset -c 0,1 $(RELEASE_DIR)/bench/recognition_bench

# Builds every libFuzzer target (clang 16, ASan + UBSan) and runs each for FUZZ_SECONDS. New inputs
# go to $(FUZZ_DIR)/corpus/<target>, crashes to $(FUZZ_DIR)/artifacts; fuzz/corpus is only read.
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 20
fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
	    -DKORVEL_SANITIZE=ON -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF \
	    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	@mkdir -p $(FUZZ_DIR)/artifacts
	@for t in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	    name=$${t##*/fuzz_}; mkdir -p $(FUZZ_DIR)/corpus/$$name; \
	    if ! $$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
	        $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name > $(FUZZ_DIR)/$$name.log 2>&1; then \
	        tail -n 40 $(FUZZ_DIR)/$$name.log; echo "fuzz: $$name failed"; exit 1; \
	    fi; \
	    echo "fuzz: $$name $$(tail -n 1 $(FUZZ_DIR)/$$name.log)"; \
	done

clean:
	rm -rf build
