# The two commands a fresh Debian 12 machine needs: `make test` and (with the panel page) `make demo`.
PRESET ?= default
BUILD := build/$(PRESET)

.PHONY: deps build demo run test test-asan test-tsan bench-install bench-bridge panel-dev clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

demo: build
	scripts/demo.sh $(BUILD)

# The program itself on this machine's desktop (needs a display and a system tray).
run: build
	$(BUILD)/orvik-desktop

test-asan:
	$(MAKE) test PRESET=asan

# The concurrency tests under ThreadSanitizer.
test-tsan:
	$(MAKE) test PRESET=tsan

bench-install: build
	$(BUILD)/bench/install/bench-install

bench-bridge: build
	$(BUILD)/bench/bridge/bench-bridge

# The page in a browser: prints the address to open.
panel-dev: build
	$(BUILD)/tools/panel-dev/orvik-panel-dev $(ARGS)

clean:
	rm -rf build
