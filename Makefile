# The two set-up commands: `make run` and `make test`. Both install what is missing first.
# `make test-asan` runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)

# Unoptimised, so no access goes unchecked; undefined behaviour stops the test
# like a memory fault does.
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
SANITIZE_ENV := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp

.PHONY: run test test-asan deps build clean

deps:
	@scripts/install-deps.sh

# One build at a time per folder: two ninja runs in the same folder (a
# `make run` beside a `make test`) write the same objects and archives at once.
build: deps
	@mkdir -p $(BUILD_DIR)
	@flock $(BUILD_DIR)/.build.lock sh -c \
		'cmake -S . -B $(BUILD_DIR) -G Ninja >/dev/null && cmake --build $(BUILD_DIR) -j $(JOBS)'

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-asan: deps
	@mkdir -p $(ASAN_BUILD_DIR)
	@flock $(ASAN_BUILD_DIR)/.build.lock sh -c \
		'cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" >/dev/null && \
		cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)'
	@cd $(ASAN_BUILD_DIR) && $(SANITIZE_ENV) ctest -LE "e2e|lint" --output-on-failure -j $(JOBS) --timeout 600

run: build
	@scripts/run.sh $(BUILD_DIR)/tessellon

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
