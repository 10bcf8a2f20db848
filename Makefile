# Entry points for developers and CI. CMake does the real build; see CMakeLists.txt.
#   make deps   install the Debian and npm packages the build, the app and the tests need
#   make build  build the app at build/murmel
#   make run    deps + build, then start the app
#   make test   deps + a test build in build-test/ + every test suite; ends with the summary
#   make bench  run the benchmarks
#   make clean  remove the build trees

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_DIR := build
TEST_BUILD_DIR := build-test

# The test build talks only to servers the tests start on loopback.
TEST_SETTINGS := \
	-DMURMEL_AUTOMATION=ON \
	-DMURMEL_UPDATE_ENDPOINT=http://127.0.0.1:18431/api/update \
	-DMURMEL_ANALYTICS_HOST=http://127.0.0.1:18432 \
	-DMURMEL_LOFI_HOST=http://127.0.0.1:18433 \
	-DMURMEL_LOFI_FALLBACK_URL=http://127.0.0.1:18433/fallback.mp3

.PHONY: deps build run test bench clean

deps:
	scripts/deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: deps build
	./$(BUILD_DIR)/murmel

# The last line is always the summary, also when configuring or building fails.
test: deps
	@echo "cmake -S . -B $(TEST_BUILD_DIR) $(TEST_SETTINGS)"; \
	if ! { cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_SETTINGS) \
	       && cmake --build $(TEST_BUILD_DIR) -j$(JOBS); }; then \
		echo "The test build failed."; \
		echo "0 passed, 1 failed"; \
		exit 1; \
	fi; \
	scripts/run-tests.sh $(TEST_BUILD_DIR)

bench:
	@if [ -x bench/run ]; then \
		$(MAKE) --no-print-directory build && bench/run $(BUILD_DIR); \
	else \
		echo "No benchmarks yet (bench/run is missing)."; \
	fi

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
