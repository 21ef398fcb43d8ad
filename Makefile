# Entry points a developer types. Everything they need is installed by scripts/install-deps.
.PHONY: play test build release asan fuzz-build fuzz assets bench screenshots screenshots-languages format clean

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

play: release
	./build/release/kellaby $(ARGS)

release:
	./scripts/install-deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELLABY_TESTS=OFF
	cmake --build build/release -j $(JOBS)

build: release

asan:
	./scripts/install-deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELLABY_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)

test: asan fuzz-build
	cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 300
	./fuzz/run.sh short

# libFuzzer targets of fuzz/, built with clang under ASan and UBSan in build/fuzz.
# They need clang with libFuzzer (scripts/install-deps installs both); without clang they are
# skipped with a note.
fuzz-build:
	./scripts/install-deps
	@if command -v clang++ >/dev/null; then \
	  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER="$$(command -v clang++)" \
	    -DCMAKE_BUILD_TYPE=Debug -DKELLABY_FUZZ=ON -DKELLABY_TESTS=OFF && \
	  cmake --build build/fuzz -j $(JOBS) --target fuzzers; \
	else echo "fuzz: clang++ not found; the fuzzers are not built"; fi

# Every fuzzer for FUZZ_SECONDS (default 600), all at once; prints their executions.
fuzz: fuzz-build
	./fuzz/run.sh long $(FUZZ_SECONDS)

assets:
	./assets-src/build.sh

bench: release
	./bench/run.sh all

# The README's pictures (committed in docs/screenshots/), and the same screens in every
# language for a look by eye (build/screenshots/, not committed).
screenshots: release
	./scripts/screenshots.sh

screenshots-languages: release
	./scripts/screenshots.sh --languages build/screenshots

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')

clean:
	rm -rf build
