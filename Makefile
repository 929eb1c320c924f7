# Entry points for people and CI. Every target installs what is missing first.
MAKEFLAGS += --no-print-directory
#   make run    build everything and play the show from the build folder
#   make test   build everything and run every test headless
BUILD   ?= build
TYPE    ?= RelWithDebInfo
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
ARGS    ?=
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test sanitize fuzz clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./quorvex $(ARGS)

test: build
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		ctest --output-on-failure -j $(JOBS) --timeout 600

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# Objects kept for the life of the process by design are listed in
# tests/sanitizer/lsan-lifetime.supp; every other leak fails its test.
sanitize:
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan-lifetime.supp:print_suppressions=0 \
		$(MAKE) test BUILD=build-asan TYPE=Debug CMAKE_FLAGS=-DQUORVEX_SANITIZE=ON

# The animation player under libFuzzer (clang, ASan, UBSan), seeded with the
# authored animations, for FUZZ_SECONDS; a crash is saved as build-fuzz/fuzz-swf-*.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DQUORVEX_FUZZ=ON -DQUORVEX_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz-swf fuzz-swf-seeds
	cd build-fuzz && mkdir -p fuzz-swf-corpus && ./fuzz-swf -max_total_time=$(FUZZ_SECONDS) \
		-artifact_prefix=fuzz-swf- fuzz-swf-corpus fuzz-swf-seeds

clean:
	rm -rf $(BUILD) build-asan build-fuzz
