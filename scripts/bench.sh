#!/usr/bin/env bash
# `make bench`: an optimised build in build-bench, then the benchmarks of bench/ over made-up
# data in build/bench/data (removed afterwards). The table is printed and written to
# build/bench/results.json and into the Speed section of README.md. Extra arguments go to the
# driver (--runs N, --lines N, --keep, --only-drive-a, --only-index, --only-database,
# --only-sort-report, --only-pdf); an --only run leaves README.md as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

# GNU time measures the peak memory of each program run.
if [ ! -x /usr/bin/time ]; then
  echo "installing: time"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq time
fi

BUILD=build-bench
# -O2: GCC 12 reports false -Wrestrict faults inside std::string at -O3.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DDIZORUZ_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target dizoruz dizoruz_bench

OUT=build/bench
mkdir -p "$OUT"
# No file the benchmark writes may grow past 4 GiB, whatever goes wrong.
ulimit -f $((4 * 1024 * 1024))
status=0
"$BUILD/dizoruz_bench" run --binary "$BUILD/dizoruz" --out "$OUT" --readme README.md "$@" || status=$?
[[ " $* " == *" --keep "* ]] || rm -rf "$OUT/data"
exit $status
