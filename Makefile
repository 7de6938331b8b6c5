# make test  - install what is missing, configure build/, build, run the tests (and make tsan)
# make tsan  - the threads tests under ThreadSanitizer in build-tsan/
# make demo  - install what is missing, build the shell and the product, show what it does
# make bench - optimised build of the benchmarks in build-release/, run them, print the ratios

BUILD   ?= build
RELEASE ?= build-release
TSAN    ?= build-tsan
JOBS    ?= $(shell nproc)

.PHONY: all deps configure build test tsan demo bench clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The tests' HOME (build/tests/home) is still empty after them.
test: build tsan
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@left=$$(find $(BUILD)/tests/home -mindepth 1 2>/dev/null | head); \
	  [ -z "$$left" ] || { echo "tests wrote into their HOME:"; echo "$$left"; exit 1; }

# What the main and the process thread share, under ThreadSanitizer: only the
# tests labelled "threads" and what they load are built here.
tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target chainer_test_rack_edits_under_blocks
	@cd $(TSAN) && ctest -L threads --output-on-failure

# The demo builds only the shell, the product and the product's children.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target morva_demo
	@python3 scripts/demo $(BUILD)

# Only the benchmarks and the modules they load.
bench: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVA_SANITIZE=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target morva_benches
	@bash scripts/run-benches $(RELEASE)

clean:
	rm -rf $(BUILD) $(RELEASE) $(TSAN)
