# Velto — build, run and test on Debian 12.
#   make run    installs what is missing, builds and starts the app
#   make test   installs what is missing, builds and runs every test (plain and AddressSanitizer builds)

APT_PACKAGES := build-essential cmake ninja-build pkg-config git nodejs fontconfig libfontconfig-dev \
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-speech-dev qt6-declarative-dev qt6-qpa-plugins \
  qcoro-qt6-dev libmd4c-dev libmd4c-html0-dev libgl-dev xvfb xauth x11-apps imagemagick \
  qt6-speech-speechd-plugin speech-dispatcher-espeak-ng qt6-translations-l10n desktop-file-utils appstream

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all deps apt npm configure build run test test-plain test-asan bench clean

all: build

deps: apt npm

apt:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if ! command -v npm >/dev/null 2>&1; then missing="$$missing npm"; fi; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

npm:
	@if [ ! -f resources/node_modules/.package-lock.json ] || [ resources/package-lock.json -nt resources/node_modules/.package-lock.json ]; then \
	  cd resources && npm ci --no-audit --no-fund; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}" ] && [ -z "$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display: running under Xvfb"; xvfb-run -a -s "-screen 0 1600x1000x24" $(BUILD)/bin/velto; \
	else $(BUILD)/bin/velto; fi

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@rm -rf $(BUILD)/gallery
	tests/isolate.sh $(BUILD)/bin/velto --ui-gallery $(CURDIR)/$(BUILD)/gallery
	@test "$$(ls $(BUILD)/gallery/*.png | wc -l)" -ge 14 || { echo "gallery: pictures missing"; exit 1; }

test-asan: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTO_SANITIZE=ON -DVELTO_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-plain test-asan

bench: build
	@ls $(BUILD)/bin/bench_* 2>/dev/null || echo "no benchmarks built"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
