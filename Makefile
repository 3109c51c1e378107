# The two commands a fresh Debian 12 machine needs: `make test` and (with the panel page) `make demo`.
SHELL := /bin/bash
PRESET ?= default
BUILD := build/$(PRESET)

.PHONY: deps build demo run test check-macos fuzz test-asan test-tsan bench-install bench-bridge bench-soak bench-footprint panel-dev clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

# The program compiled and linked for arm64 macOS here (Zig's clang, Darwin's headers, our AppKit
# stand-ins, link stubs from authoritative lists); prints the binary's size and its `file` line.
check-macos: build
	ctest --preset $(PRESET) -R '^macos\.' --timeout 3600 --output-on-failure
	@cat $(BUILD)/macos-check/orvik-desktop.txt

# SLOW=KiB/s sends the orvik build slowly, to watch the progress bar and cancel.
demo: build
	SLOW=$(SLOW) scripts/demo.sh $(BUILD)

# The program itself on this machine's desktop (needs a display and a system tray); on a Mac,
# Orvik.app, so that it runs as the accessory its Info.plist makes it.
run: build
	if [ "$$(uname)" = Darwin ]; then open -W $(BUILD)/Orvik.app; else $(BUILD)/orvik-desktop; fi

test-asan:
	$(MAKE) test PRESET=asan

# Each libFuzzer target for FUZZ_SECONDS, from the seeds in fuzz/corpus (new finds stay in build/fuzz).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := error_message wire_records text_rules gzip bridge
fuzz: deps
	scripts/install-deps.sh --fuzz
	cmake --preset fuzz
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

# The real program's start (to the panel shown and the page drawn) and its memory.
bench-footprint: build
	ORVIK_BUILD_DIR=$(CURDIR)/$(BUILD) python3 bench/footprint/footprint.py

# The real program for 10,000 page calls and 1,000 show / hide toggles: its memory before and after.
bench-soak: build
	ORVIK_BUILD_DIR=$(CURDIR)/$(BUILD) python3 bench/soak/soak.py

# The page in a browser: prints the address to open.
panel-dev: build
	$(BUILD)/tools/panel-dev/orvik-panel-dev $(ARGS)

clean:
	rm -rf build
