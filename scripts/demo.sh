#!/usr/bin/env bash
# Builds the plug-in, installs it into ~/.vst3 and ~/.lv2, and runs the comparison demo.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
cmake --build build --target install-user
./build/tools/compare/compare "$@"
