#!/usr/bin/env bash
# Builds everything and runs every test: the concurrency tests under ThreadSanitizer first,
# then the whole suite on the release build, whose summary ends the output.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh"

jobs="${PELINQUART_JOBS:-$(nproc)}" # fewer on a machine shared with other builds

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELINQUART_SANITIZE=thread -DPELINQUART_WERROR=ON
cmake --build build-tsan --parallel "$jobs" --target metering_tests processor_tests analysis_tests editor_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -R 'Concurrency'

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELINQUART_WERROR=ON
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs"
