#!/usr/bin/env bash
# The second compiler: builds the whole tree (plug-in, tools, tests, benchmarks) with Debian's
# clang, every warning an error, and runs that build's analysis, metering and processor tests.
# Then the state fuzzer (tools/fuzz) for PELINQUART_FUZZ_SECONDS (60 by default): a crash, a
# sanitizer report or a value left out of range fails the run and leaves the input in
# build-fuzz/findings.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh"

jobs="${PELINQUART_JOBS:-$(nproc)}"
export CC=clang CXX=clang++

cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELINQUART_WERROR=ON
cmake --build build-clang --parallel "$jobs"
ctest --test-dir build-clang --output-on-failure --parallel "$jobs" -L 'analysis|metering|processor'

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELINQUART_FUZZ=ON -DPELINQUART_TESTS=OFF
cmake --build build-fuzz --parallel "$jobs" --target state_fuzzer
corpus=build-fuzz/corpus
findings=build-fuzz/findings
mkdir -p "$corpus" "$findings"
UBSAN_OPTIONS="suppressions=$here/tools/fuzz/ubsan.supp:halt_on_error=1" \
  build-fuzz/tools/fuzz/state_fuzzer -dict=tools/fuzz/state.dict -max_len=65536 -timeout=10 \
  -max_total_time="${PELINQUART_FUZZ_SECONDS:-60}" -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
echo "clang: the fuzzer found nothing in ${PELINQUART_FUZZ_SECONDS:-60} s"
