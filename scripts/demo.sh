#!/usr/bin/env bash
# Builds the plug-in and the comparison tool, installs both for this user (the plug-in into
# ~/.vst3 and ~/.lv2, the tool as ~/.local/bin/pelinquart-compare; the uninstall-user target
# removes all three), and runs the tool's demo.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "${PELINQUART_JOBS:-$(nproc)}"
cmake --build build --target install-user
./build/tools/compare/compare --demo "$@"
