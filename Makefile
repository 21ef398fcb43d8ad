# Entry points a developer types. Everything they need is installed by scripts/install-deps.
.PHONY: play test build release asan fuzz-build fuzz web web-test assets bench screenshots screenshots-languages format clean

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

# The browser build is part of it: the page is built (its libraries once, then from the cache
# in ~/.cache/kellaby) and played in headless Chromium.
test: asan fuzz-build web
	cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 300
	./fuzz/run.sh short
	$(WEB_TEST)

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

# The browser build in build/web/ (index.html and what it loads). scripts/build-web-deps
# installs emscripten and Chromium and builds the libraries once into ~/.cache/kellaby.
web:
	@deps="$$(./scripts/build-web-deps)" && \
	  export EM_CONFIG="$$deps/emscripten.config" NODE_PATH=/usr/share/nodejs && \
	  emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DKELLABY_WEB_DEPS="$$deps" -DKELLABY_WEB_OUT="$(CURDIR)/build/web" >/dev/null && \
	  cmake --build build/web-cmake -j $(JOBS)

# The page played in a fresh headless Chromium; screenshots in build/web-test/.
WEB_TEST = node --experimental-websocket tests/web/browser_test.mjs build/web build/web-test
web-test: web
	$(WEB_TEST)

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
