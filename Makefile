# Thin wrapper over CMake + Ninja. `make run` and `make test` are the README's contract.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

.PHONY: all deps configure run test asan bench install clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

# Starts the program in run/ with drive A: fed from the bundled sample diskette images (one
# for every diskette prompt) and the printer on run/LPT1.PRN.
run: all
	@mkdir -p run
	@scripts/make-sample-images.sh run/diskettes
	$(BUILD)/dizoruz -C run --feed "$(CURDIR)/run/diskettes" --printer "$(CURDIR)/run/LPT1.PRN"

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DDIZORUZ_SANITIZE=ON

# The program and its manual page under $(PREFIX) (staged under $(DESTDIR) when given).
install: all
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/man/man1"
	install -m 755 $(BUILD)/dizoruz "$(DESTDIR)$(PREFIX)/bin/dizoruz"
	install -m 644 docs/dizoruz.1 "$(DESTDIR)$(PREFIX)/share/man/man1/dizoruz.1"

# Benchmarks of an optimised build in build-bench over made-up large collections; the table
# goes to the terminal and to build/bench/results.json. Not part of `make test`.
bench: deps
	@scripts/bench.sh

clean:
	rm -rf build build-asan build-bench
