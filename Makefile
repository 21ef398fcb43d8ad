# Entry points a developer types. Everything they need is installed by scripts/install-deps.
.PHONY: play test build release asan assets bench screenshots screenshots-languages format clean

JOBS ?= $(shell nproc)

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

test: asan
	cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 300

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
