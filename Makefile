# Entry points for developers and CI. CMake does the real build; see CMakeLists.txt.
#   make deps   install the Debian and npm packages the build, the app and the tests need
#   make build  build the app at build/murmel
#   make run    deps + build, then start the app
#   make test   deps + a test build in build-test/ + every test suite; ends with the summary
#   make bench  run the benchmarks
#   make release  a signed release in dist/ (see README, "Releases and updates")
#   make package  the Debian package dist/murmel_<version>_<arch>.deb (see README, "Installing")
#   make clean  remove the build trees

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_DIR := build
TEST_BUILD_DIR := build-test
BENCH_BUILD_DIR := build-bench
RELEASE_BUILD_DIR := build-release
PACKAGE_BUILD_DIR := build-package

# The test build talks only to servers the tests start on loopback; the lo-fi host is HTTPS
# with a certificate made for each run, which only automation builds can be told to trust.
TEST_SETTINGS := \
	-DMURMEL_AUTOMATION=ON \
	-DMURMEL_UPDATE_ENDPOINT=http://127.0.0.1:18431/api/update \
	-DMURMEL_ANALYTICS_KEY=phc_MurmelLoopbackTestBuildNotARealProjectKey01 \
	-DMURMEL_ANALYTICS_HOST=http://127.0.0.1:18432 \
	-DMURMEL_LOFI_HOST=https://127.0.0.1:18433 \
	-DMURMEL_LOFI_FALLBACK_URL=https://127.0.0.1:18433/fallback.mp3

.PHONY: deps build run test bench release package clean

deps:
	scripts/deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: deps build
	./$(BUILD_DIR)/murmel

# The test build trusts a release key of its own; the update tests sign with its secret half.
UPDATE_KEY_DIR := $(TEST_BUILD_DIR)/update-key

# The last line is always the summary, also when configuring or building fails.
test: deps
	@if [ ! -f $(UPDATE_KEY_DIR)/murmel.pub ] || [ ! -f $(UPDATE_KEY_DIR)/murmel.key ]; then \
		rm -rf $(UPDATE_KEY_DIR) && mkdir -p $(UPDATE_KEY_DIR) && \
		minisign -G -W -p $(UPDATE_KEY_DIR)/murmel.pub -s $(UPDATE_KEY_DIR)/murmel.key >/dev/null; \
	fi; \
	pubkey=$$(base64 -w0 $(UPDATE_KEY_DIR)/murmel.pub 2>/dev/null); \
	echo "cmake -S . -B $(TEST_BUILD_DIR) $(TEST_SETTINGS) -DMURMEL_UPDATE_PUBKEY=$$pubkey"; \
	if ! { [ -n "$$pubkey" ] \
	       && cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_SETTINGS) \
	            -DMURMEL_UPDATE_PUBKEY=$$pubkey \
	       && cmake --build $(TEST_BUILD_DIR) -j$(JOBS); }; then \
		echo "The test build failed."; \
		echo "0 passed, 1 failed"; \
		exit 1; \
	fi; \
	scripts/run-tests.sh $(TEST_BUILD_DIR)

# Startup and memory are measured on the product build; the audio benchmarks drive the page
# through WebDriver, so they get a build of their own.
bench: deps build
	bench/run $(BUILD_DIR)
	cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMEL_AUTOMATION=ON
	cmake --build $(BENCH_BUILD_DIR) -j$(JOBS)
	bench/decode/run $(BENCH_BUILD_DIR)
	bench/player/run $(BENCH_BUILD_DIR)
	bench/sound-cost/run $(BENCH_BUILD_DIR)
	bench/launch/run $(BENCH_BUILD_DIR)
	bench/history/run $(BENCH_BUILD_DIR)
	bench/export/run $(BUILD_DIR)
	bench/mixer-flood/run $(BENCH_BUILD_DIR)
	bench/own-sounds/run $(BENCH_BUILD_DIR)

# A build that trusts RELEASE_PUBLIC_KEY, packaged and signed with RELEASE_SECRET_KEY:
#   make release RELEASE_SECRET_KEY=release.key RELEASE_PUBLIC_KEY=release.pub \
#       RELEASE_BASE_URL=https://murmel.app/releases [RELEASE_VERSION=1.2.3] [RELEASE_NOTES=...]
RELEASE_OUT ?= dist
release:
	@[ -n "$(RELEASE_SECRET_KEY)" ] && [ -n "$(RELEASE_PUBLIC_KEY)" ] && [ -n "$(RELEASE_BASE_URL)" ] || \
		{ echo "make release needs RELEASE_SECRET_KEY, RELEASE_PUBLIC_KEY and RELEASE_BASE_URL"; exit 1; }
	@[ -f "$(RELEASE_SECRET_KEY)" ] && [ -f "$(RELEASE_PUBLIC_KEY)" ] || \
		{ echo "make release: no key file $(RELEASE_SECRET_KEY) or $(RELEASE_PUBLIC_KEY)"; exit 1; }
	cmake -S . -B $(RELEASE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
		$(if $(RELEASE_VERSION),-DMURMEL_VERSION=$(RELEASE_VERSION)) \
		-DMURMEL_UPDATE_PUBKEY="$$(base64 -w0 '$(RELEASE_PUBLIC_KEY)')"
	cmake --build $(RELEASE_BUILD_DIR) -j$(JOBS) --target murmel
	tools/release/make-release.sh --build-dir $(RELEASE_BUILD_DIR) \
		--secret-key '$(RELEASE_SECRET_KEY)' --public-key '$(RELEASE_PUBLIC_KEY)' \
		--base-url '$(RELEASE_BASE_URL)' --out '$(RELEASE_OUT)' --notes '$(RELEASE_NOTES)'

# A product build installed under /usr by the package manager; CPack computes the
# dependencies with dpkg-shlibdeps.
PACKAGE_OUT ?= dist
package: deps
	cmake -S . -B $(PACKAGE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(PACKAGE_BUILD_DIR) -j$(JOBS) --target murmel
	cd $(PACKAGE_BUILD_DIR) && cpack -G DEB -B "$(abspath $(PACKAGE_OUT))"
	rm -rf "$(abspath $(PACKAGE_OUT))/_CPack_Packages"

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(BENCH_BUILD_DIR) $(RELEASE_BUILD_DIR) $(PACKAGE_BUILD_DIR)
