# Entry points for people and CI. Every target installs what is missing first.
MAKEFLAGS += --no-print-directory
#   make run    build everything and play the show from the build folder
#   make test   build everything and run every test headless
BUILD   ?= build
TYPE    ?= RelWithDebInfo
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
ARGS    ?=
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test sanitize fuzz bench-frames bench-compare sync-outside web serve-web clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./quorvex $(ARGS)

# The browser version is built first for its tests (tests/web); without
# emscripten they are skipped.
test: build
	@tools/web/build-web.sh $(BUILD) $(WEB_BUILD) $(JOBS) || [ $$? -eq 3 ]
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		ctest --output-on-failure -j $(JOBS) --timeout 600

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, with
# a (dummy) audio device as always. llvmpipe draws on the calling thread
# (LP_NUM_THREADS=0): LeakSanitizer's tracer can crash stopping its threads.
# Objects kept for the life of the process by design are listed in
# tests/sanitizer/lsan-lifetime.supp; every other leak fails its test.
sanitize:
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan-lifetime.supp:print_suppressions=0 \
		LP_NUM_THREADS=0 $(MAKE) test BUILD=build-asan TYPE=Debug CMAKE_FLAGS=-DQUORVEX_SANITIZE=ON

# Every parser under libFuzzer (clang, ASan, UBSan) at once, FUZZ_SECONDS
# each, seeded with the show's own members from the normal build; findings
# are saved as build-fuzz/fuzz-<kind>-crash-* (and -leak-, -oom-, -timeout-).
FUZZ_SECONDS ?= 60
FUZZ_KINDS ?= swf keyvalue archive 3ds programs images
fuzz: build
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DQUORVEX_FUZZ=ON -DQUORVEX_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz-,$(FUZZ_KINDS))
	@tools/fuzz/run-fuzzers.sh build-fuzz $(BUILD) $(FUZZ_SECONDS) $(FUZZ_KINDS)

# The frame tool's speed table: the whole show at 1/60 s steps with llvmpipe
# at 2, 4 and 15 threads (BENCH_THREADS), per scene the mean frames per
# second and the longest frame. BENCH_ARGS adds frame-tool options.
BENCH_THREADS ?= 2 4 15
bench-frames: build
	@BENCH_ARGS="$(BENCH_ARGS)" tools/bench-frames.sh $(BUILD) $(BENCH_THREADS)

# The same table for two builds in one sitting (tools/bench-compare.sh): the
# build OLD names (already built, e.g. a copy of an earlier build folder)
# and NEW (default: this tree's build, built first) take turns at each thread
# count, ROUNDS times; per scene both figures and their ratio.
OLD ?=
NEW ?= $(BUILD)
ROUNDS ?= 1
bench-compare: build
	@if [ -z "$(OLD)" ]; then echo "bench-compare: name the build to compare with: make bench-compare OLD=path/to/build"; exit 2; fi
	@ROUNDS="$(ROUNDS)" BENCH_ARGS="$(BENCH_ARGS)" tools/bench-compare.sh $(OLD) $(NEW) $(BENCH_THREADS)

# Picture against sound from outside (tools/syncmeter/syncmeter.sh): the show
# full screen on its own Xvfb and PulseAudio, recorded with ffmpeg, per 10 s
# window the median and 10th-90th percentile of picture minus sound, after
# the recording chain's own delay (measured with the export played by mpv).
# SYNC_ARGS adds options: SYNC_ARGS="--scenes 0:60 --threads 1" for 60 s from
# scene 0 at a low frame rate; --help lists them.
SYNC_ARGS ?=
sync-outside: build
	@tools/syncmeter/syncmeter.sh --build $(BUILD) $(SYNC_ARGS)

# The show for the browser (tools/web/build-web.sh): WebGL 2 and Web Audio,
# compiled with emscripten into one static folder, $(WEB_BUILD)/site, with
# the data of the native build. serve-web serves it on 127.0.0.1:$(WEB_PORT)
# with Python's http.server and prints the address.
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
web: build
	@tools/web/build-web.sh $(BUILD) $(WEB_BUILD) $(JOBS)

serve-web: web
	@tools/web/serve-web.sh $(WEB_BUILD)/site $(WEB_PORT)

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(WEB_BUILD)
