# The two commands a fresh Debian 12 machine needs: `make test` and (with the panel page) `make demo`.
# Each command installs only the groups of packages it needs (scripts/install-deps.sh names them) and
# builds only what it runs.
SHELL := /bin/bash
PRESET ?= default
BUILD := build/$(PRESET)
# ON: a compiler warning fails the build (.ci/run). Passed at every configure, so that it holds in a
# build folder configured before.
ORVIK_WERROR ?= OFF
CONFIGURE = cmake --preset $(1) -DORVIK_WERROR=$(ORVIK_WERROR)

.PHONY: deps build demo run test check-format check-macos self-check fuzz test-asan test-tsan bench-install bench-bridge bench-door bench-mask bench-soak bench-footprint panel-dev clean

# $(call prepare,GROUPS,TARGETS): the groups of packages installed, the build configured, and the
# targets built (all of them when none is named).
define prepare
@scripts/install-deps.sh $(1)
$(call CONFIGURE,$(PRESET))
cmake --build --preset $(PRESET)$(if $(2), --target $(2))
endef

# Every group, the fuzzing toolchain included.
deps:
	@scripts/install-deps.sh

# Every target: the program, the tests and the benchmarks.
build:
	$(call prepare,build demo tests)

# Installs and runs everything (but fuzzing); at the end, how long each group of tests took.
test:
	$(call prepare,build demo tests macos)
	@rm -f $(BUILD)/ctest-junit.xml
	@ctest --preset $(PRESET) --no-label-summary --output-junit $(CURDIR)/$(BUILD)/ctest-junit.xml; status=$$?; \
	  python3 scripts/test-times.py $(BUILD) $(BUILD)/ctest-junit.xml; exit $$status

# Every C++ and Objective-C++ file as .clang-format lays it out.
check-format:
	@scripts/install-deps.sh format
	@scripts/check-format.sh

# The program and its self-check compiled and linked for arm64 macOS here (Zig's clang, Darwin's
# headers, our AppKit stand-ins, link stubs from authoritative lists); prints each binary's size and
# its `file` line.
# It compiles every file of the build, the tests' too, so it needs their libraries as well.
check-macos:
	$(call prepare,build demo tests macos)
	ctest --preset $(PRESET) -R '^macos\.' --timeout 3600 --output-on-failure
	@cat $(BUILD)/macos-check/linked.txt

# The self-check on this machine's desktop, a Mac's above all (README, "The self-check"): it and the
# test cloud built, then scripts/self-check.sh. KEYCHAIN=1 (a CI host: sudo) trusts the cloud's CA in
# the System keychain for the run; ARGS go to the self-check (--screenshot FILE).
self-check:
	$(call prepare,build demo tests,$(if $(filter Darwin,$(shell uname)),self-check-bundle,orvik-self-check) fake-cloud)
	scripts/self-check.sh $(if $(KEYCHAIN),--keychain) $(BUILD) $(ARGS)

# The fake cloud, the development server and the page (compiled into it), nothing else, in a build
# of their own without optimisation (build/demo): it compiles in half the time.
# SLOW=KiB/s sends the orvik build slowly, to watch the progress bar and cancel.
demo:
	@scripts/install-deps.sh build demo
	cmake --preset demo
	cmake --build --preset demo
	SLOW=$(SLOW) scripts/demo.sh build/demo

# The program itself on this machine's desktop (needs a display and a system tray); on a Mac,
# Orvik.app, so that it runs as the accessory its Info.plist makes it.
run:
	$(call prepare,build,$(if $(filter Darwin,$(shell uname)),bundle,orvik-desktop))
	if [ "$$(uname)" = Darwin ]; then open -W $(BUILD)/Orvik.app; else $(BUILD)/orvik-desktop; fi

test-asan:
	$(MAKE) test PRESET=asan

# Each libFuzzer target for FUZZ_SECONDS, from the seeds in fuzz/corpus (new finds stay in build/fuzz).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := error_message wire_records text_rules gzip bridge
fuzz:
	@scripts/install-deps.sh build fuzz
	$(call CONFIGURE,fuzz)
	cmake --build --preset fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t; \
	  build/fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    build/fuzz/corpus/$$t fuzz/corpus/$$t > build/fuzz/$$t.log 2>&1; rc=$$?; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s, $$(sed -n 's/^stat::number_of_executed_units: *//p' build/fuzz/$$t.log) runs, exit $$rc"; \
	  [ $$rc -eq 0 ] || { tail -40 build/fuzz/$$t.log; exit 1; }; \
	done

# The concurrency tests under ThreadSanitizer.
test-tsan:
	$(MAKE) test PRESET=tsan

bench-install: build
	$(BUILD)/bench/install/bench-install

bench-bridge: build
	$(BUILD)/bench/bridge/bench-bridge

# The token holder's calls through panel-dev, alone and while a crowd opens connections without the token.
bench-door: build
	$(BUILD)/bench/door/bench-door

# A key masked in 24 MiB of letters, of escape-like bytes and of the key's first byte, for three key lengths.
bench-mask: build
	$(BUILD)/bench/mask/bench-mask

# The real program's start (to the panel shown and the page drawn) and its memory.
bench-footprint: build
	ORVIK_BUILD_DIR=$(CURDIR)/$(BUILD) python3 bench/footprint/footprint.py

# The real program for 10,000 page calls and 1,000 show / hide toggles: its memory before and after.
bench-soak: build
	ORVIK_BUILD_DIR=$(CURDIR)/$(BUILD) python3 bench/soak/soak.py

# The page in a browser: prints the address to open.
panel-dev:
	$(call prepare,build,orvik-panel-dev)
	$(BUILD)/tools/panel-dev/orvik-panel-dev $(ARGS)

clean:
	rm -rf build
