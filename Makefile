# The two commands a fresh Debian 12 machine needs: `make test` and (with the panel page) `make demo`.
PRESET ?= default
BUILD := build/$(PRESET)

.PHONY: deps build test test-asan bench-install clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

test-asan:
	$(MAKE) test PRESET=asan

bench-install: build
	$(BUILD)/bench/install/bench-install

clean:
	rm -rf build
