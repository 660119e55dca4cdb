# Thin wrapper over CMake + Ninja. `make run` and `make test` are the README's contract.
# `make CXX=clang++ test` builds with clang in build-clang, beside the default build/.
BUILD      ?= $(if $(findstring clang,$(notdir $(CXX))),build-clang,build)
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

.PHONY: all deps configure run run-fresh test asan bench install clean fuzz fuzz-build format format-check

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# The compiler given to make (on its command line or in the environment); none leaves the
# choice to CMake.
CMAKE_CXX := $(if $(filter default,$(origin CXX)),,$(CXX))

# $(call configure_in,FOLDER,COMPILER,CMAKE OPTIONS): configures FOLDER with these settings
# unless it was configured with exactly them before (they are kept in FOLDER/make-settings);
# a change of any of them starts from a fresh CMake cache, so what make is given is built.
define configure_in
	@settings='CXX=$(2) $(3)'; \
	if [ ! -f $(1)/build.ninja ] || [ "$$(cat $(1)/make-settings 2>/dev/null)" != "$$settings" ]; then \
	  rm -f $(1)/CMakeCache.txt; \
	  $(if $(2),CXX='$(2)') cmake -S . -B $(1) -G Ninja $(3) && \
	  printf '%s\n' "$$settings" > $(1)/make-settings; \
	fi
endef

deps:
	@CXX='$(CMAKE_CXX)' scripts/install-deps.sh

configure: deps
	$(call configure_in,$(BUILD),$(CMAKE_CXX),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS))

# Starts the program in run/ with drive A: fed from the bundled sample diskette images (one
# for every diskette prompt) and the printer on run/LPT1.PRN.
run: all
	@mkdir -p run
	@scripts/make-sample-images.sh run/diskettes
	$(BUILD)/dizoruz -C run --feed "$(CURDIR)/run/diskettes" --printer "$(CURDIR)/run/LPT1.PRN"

# The same from nothing: the sample catalogue, printout and feed log of run/ are removed first.
run-fresh:
	rm -rf run
	@$(MAKE) --no-print-directory run

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DDIZORUZ_SANITIZE=ON

# The program (optimised, stripped of its symbols), its manual page and its completion
# scripts for bash, zsh and fish under $(PREFIX) (staged under $(DESTDIR) when given).
install: all
	@scripts/install.sh "$(BUILD)/dizoruz" "$(DESTDIR)$(PREFIX)"

# The fuzz targets of tests/fuzz, built with clang and libFuzzer, each run for FUZZ_SECONDS
# from its seeds in tests/fuzz/corpus/NAME, on inputs up to the length its kind of input
# needs (whole diskette images for the volume readers, a key script of a few hundred lines
# for the whole program, 4 KB for the rest). New inputs go to build-fuzz/corpus, never to
# the seeds; a failing input is kept in build-fuzz/artifacts. Files, memory and time are
# bounded so that a runaway target cannot fill the disk.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_FILE_LIMIT_KB ?= 1048576

fuzz-build:
	@CXX=clang++ scripts/install-deps.sh
	$(call configure_in,$(FUZZ_BUILD),clang++,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIZORUZ_FUZZ=ON)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	@ulimit -f $(FUZZ_FILE_LIMIT_KB); set -e; \
	for source in tests/fuzz/*_fuzz.cc; do \
	  name=$$(basename $$source .cc); seeds=tests/fuzz/corpus/$${name%_fuzz}; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/artifacts $$seeds; \
	  case $$name in \
	    fat_volume_fuzz|fat32_root_fuzz|partition_table_fuzz|vhd_footer_fuzz) max_len=131072;; \
	    report_fuzz|sort_fuzz|index_lines_fuzz|printer_fuzz) max_len=65536;; \
	    program_keys_fuzz|key_script_fuzz|feed_fuzz) max_len=16384;; \
	    *) max_len=4096;; \
	  esac; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s, inputs up to $$max_len bytes"; \
	  $(FUZZ_BUILD)/$$name -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -max_len=$$max_len \
	    -timeout=20 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$name- \
	    $(FUZZ_BUILD)/corpus/$$name $$seeds 2>$(FUZZ_BUILD)/$$name.log \
	    || { tail -n 60 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	  grep -E "^(stat::number_of_executed_units|Done)" $(FUZZ_BUILD)/$$name.log || true; \
	done

# Benchmarks of an optimised build in build-bench over made-up large collections; the table
# goes to the terminal and to build/bench/results.json. Not part of `make test`.
bench: deps
	@scripts/bench.sh

# Every C++ source of the tree in the layout of .clang-format; format-check changes nothing
# and fails on the first difference (CI runs it).
FORMAT_SOURCES = $(shell git ls-files '*.cc' '*.h')
format: deps
	clang-format -i $(FORMAT_SOURCES)

format-check: deps
	@clang-format --dry-run --Werror $(FORMAT_SOURCES)

clean:
	rm -rf build build-clang build-asan build-fuzz build-bench
