#!/usr/bin/env bash
# Cross-builds the VST3 plug-in, the comparison tool and the unit tests for 64-bit ARM Linux
# with Debian's aarch64 cross compiler and :arm64 libraries, then under qemu-user runs the
# analysis, metering and processor tests, the comparison tool on a generated pair, and the
# VST3 hosting tests, which load the built bundle's module through JUCE's VST3 hosting.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh" --arm64

jobs="${PELINQUART_JOBS:-$(nproc)}"
build=build-arm64
start=$SECONDS

# JUCE's modules are sources and its build tools run on this machine, so the native JUCE
# package serves the cross build (its :arm64 twin cannot be installed beside it).
juce_dir="/usr/lib/$(dpkg-architecture -qDEB_BUILD_MULTIARCH)/cmake/JUCE-7.0.5"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELINQUART_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake" -DJUCE_DIR="$juce_dir"
cmake --build "$build" --parallel "$jobs" \
  --target PelinquartReference_VST3 compare analysis_tests metering_tests processor_tests host_tests
built=$SECONDS

module="$build/PelinquartReference_artefacts/Release/VST3/Pelinquart Reference.vst3/Contents/aarch64-linux/Pelinquart Reference.so"
file -b "$module" | cut -d, -f1-2

# A death test in the threadsafe style runs the test program again, which qemu-user cannot do
# without the kernel's binfmt_misc handler for arm64 programs; the native suite runs it.
echo "== unit tests under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -L 'analysis|metering|processor' -E 'DeathTest'

echo "== the comparison tool under qemu-aarch64, on a generated pair"
qemu-aarch64 "$build/tools/compare/compare" --demo

echo "== the VST3 bundle's module, hosted under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -R '^PluginHost'

echo "arm64: built in $((built - start)) s, tested in $((SECONDS - built)) s"
