#!/usr/bin/env bash
# Builds the benchmarks (Release, portable baseline) and runs them; the run ends with a table of
# ns/pixel and each filter's ratio to its anchor measured in the same run.
#   tools/bench.sh [google-benchmark flags...]   e.g. --benchmark_filter='sketch|GaussianBlur'
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTA_BENCH=ON -DKESTA_JAVA=OFF \
  >/dev/null
cmake --build build-bench --target kesta_bench -j "$(nproc)"
exec build-bench/bench/kesta_bench --benchmark_min_time=0.2 "$@"
