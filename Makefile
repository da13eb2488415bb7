# Wraps dependency install, CMake configure and build. See README.md.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALOOM_WERROR=ON

.PHONY: all deps build test run

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure

# Builds only the window program (tests, benchmarks and fuzzers wait for `make test`).
# Without a display (a server, CI) the window opens on a virtual X screen.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target tessaloom
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/tessaloom; \
	else echo "make run: no display; starting on a virtual X screen (xvfb-run)"; \
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/tessaloom; fi

.PHONY: fuzz bench test-windows

# Short libFuzzer runs of the two file parsers (not part of `make test`).
fuzz: deps
	scripts/fuzz

# Benchmarks against the peer tools; prints one table (not part of `make test`).
bench: deps
	bench/run

# Cross-builds everything for Windows and runs the tests under Wine, the window included.
test-windows:
	scripts/install-deps windows
	scripts/test-windows

.PHONY: windows package-windows
BUILD_WINDOWS ?= build-windows

# The Windows program, cross-built with mingw-w64: $(BUILD_WINDOWS)/tessaloom.exe.
windows:
	scripts/install-deps windows
	BUILD_WINDOWS=$(BUILD_WINDOWS) scripts/test-windows --build-only

# The Windows packages in $(BUILD_WINDOWS)/packages/: a portable zip and an installer.
package-windows: windows
	cmake --build $(BUILD_WINDOWS) --target package-windows

.PHONY: package
# A Debian package of both programs (CPack), in $(BUILD)/, then its test: lintian, the
# package unpacked and both programs run from it (tests/cli/package_test.sh).
package: build
	cmake --build $(BUILD) --target package
	ctest --test-dir $(BUILD) -R '^cli_package$$' --output-on-failure
