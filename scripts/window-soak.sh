#!/usr/bin/env bash
# The real-window test's fifty cycles (tests/window) in the two builds that find leaks and
# memory errors: a Debug build, whose JUCE leak detector and assertions report on stderr, and
# an AddressSanitizer build. Fails on any failed check, assertion, leak or sanitizer report.
#   scripts/window-soak.sh [debug|asan]...      (default: both)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh" >/dev/null

jobs="${JOBS:-$(nproc)}"
builds=("$@")
[ "${#builds[@]}" -gt 0 ] || builds=(debug asan)

soak()
{
    local name="$1" folder="$2" type="$3"; shift 3
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DPELINQUART_WERROR=ON "$@" >/dev/null
    cmake --build "$folder" --parallel "$jobs" --target window_tests
    local log="$folder/window-soak.log" status=0
    scripts/with-display.sh "$folder/tests/window/window_tests_artefacts/$type/window_tests" >"$log" 2>&1 || status=$?
    tail -n 4 "$log"
    if [ "$status" -eq 77 ]; then
        echo "window-soak ($name): skipped, no virtual display"
        return 0
    fi
    # JUCE reports assertions and leaked objects on stderr without stopping the process. The
    # assertions of the fifty cycles count; those of the scan before them and of the plug-in's
    # final unload after them are the framework's own (see tests/window) and are listed.
    local cycles outside
    cycles="$(sed -n '/^window cycles: begin/,/^window cycles: end/p' "$log")"
    outside="$(sed -e '/^window cycles: begin/,/^window cycles: end/d' "$log" | grep "JUCE Assertion failure" || true)"
    if [ -n "$outside" ]; then
        echo "window-soak ($name): note: outside the cycles (scan, final unload):"
        sort <<<"$outside" | uniq -c
    fi
    if [ "$status" -ne 0 ] || ! grep -q "^window cycles: end" "$log" \
        || grep -q "JUCE Assertion failure" <<<"$cycles" \
        || grep -E "Leaked objects detected|ERROR: (Address|Leak)Sanitizer|runtime error:" "$log"; then
        echo "window-soak ($name): FAILED (exit $status), see $log" >&2
        return 1
    fi
    echo "window-soak ($name): 50 cycles clean"
}

for build in "${builds[@]}"; do
    case "$build" in
        debug) soak debug build-debug Debug ;;
        asan)
            ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1" \
            UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
                soak asan build-asan RelWithDebInfo -DPELINQUART_SANITIZE=address ;;
        *) echo "window-soak: unknown build $build (debug or asan)" >&2; exit 2 ;;
    esac
done
