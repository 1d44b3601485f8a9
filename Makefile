# Front door of the build. Two commands are the contract:
#   make demo   build the release binary and run it on the bundled example
#   make test   build the test configuration (sanitizers, unity build) and run every test
.PHONY: demo test deps release bench fuzz clean

JOBS ?= $(shell nproc)
# A fresh clone in another folder reuses the compiler cache of earlier builds on this machine.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 10G

deps:
	@scripts/install-deps

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release

build/test/build.ninja:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Test -DCMAKE_UNITY_BUILD=ON

release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target vantorel

demo: release
	@scripts/demo build/release/vantorel

test: deps build/test/build.ninja
	@start=$$(date +%s); \
	cmake --build build/test -j $(JOBS) || exit 1; \
	built=$$(date +%s); \
	rm -f build/test/skipped-suites.txt; \
	(cd build/test && ctest --output-on-failure -j $(JOBS)); rc=$$?; \
	done=$$(date +%s); \
	echo "build: $$((built - start))s, tests: $$((done - built))s"; \
	if [ -s build/test/skipped-suites.txt ]; then \
	  echo "skipped conformance suites: $$(sort -u build/test/skipped-suites.txt | paste -sd ';' | sed 's/;/; /g')"; \
	fi; \
	exit $$rc

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BENCH=ON
	cmake --build build/bench -j $(JOBS)

# Fuzz targets (fuzz/*.cpp) with clang and libFuzzer; run one with e.g.
#   build/fuzz/fuzz/fuzz_yaml_roundtrip -max_total_time=60
fuzz:
	@scripts/install-deps clang-16 libclang-rt-16-dev
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DVANTOREL_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
