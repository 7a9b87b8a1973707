#!/usr/bin/env bash
# Builds the plug-in and the comparison tool, and runs the tool's demo. Installs nothing:
# cmake --build build --target install-user does that.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "${PELINQUART_JOBS:-$(nproc)}"
./build/tools/compare/compare --demo "$@"
