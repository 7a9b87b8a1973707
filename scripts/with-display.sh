#!/usr/bin/env bash
# Runs a command on a private virtual X display (Xvfb, 1920 x 1200) with a window manager
# (openbox), then takes both down. Exits 77, which ctest reports as skipped, only when no
# display can be made.
#   scripts/with-display.sh COMMAND [ARGS...]
set -uo pipefail

skip() { echo "with-display: $*: skipped (no virtual display)" >&2; exit 77; }
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed (scripts/setup.sh installs it)"
command -v openbox >/dev/null 2>&1 || skip "openbox is not installed (scripts/setup.sh installs it)"

work="$(mktemp -d)"
server="" manager=""
cleanup()
{
    [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; skip "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager=$!
# JUCE needs the window manager's atoms before it opens a window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$manager" 2>/dev/null || break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
    || { cat "$work/openbox.log" >&2; skip "openbox did not start"; }

"$@"
