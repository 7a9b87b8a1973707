#!/usr/bin/env bash
# Formats the project's C++ sources with its .clang-format. With --check it changes nothing
# and fails, naming the places, when a source is not formatted.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${sources[@]}"
  echo "Formatting: ${#sources[@]} sources as .clang-format says."
else
  clang-format -i "${sources[@]}"
fi
