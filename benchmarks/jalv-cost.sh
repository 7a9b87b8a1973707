#!/usr/bin/env bash
# The CPU of jalv's console host running one LV2 plug-in on a dummy JACK server (48 kHz,
# 512 frames), the transport rolling, a sine on both inputs, the window closed: the process's
# share of a core over a fixed stretch, then each of its threads by name.
#   benchmarks/jalv-cost.sh [seconds] [uri ...]
# Without URIs it measures the floor (a plain gain), ours from build/, x42 EBUr128 and LSP
# Spectrum Analyzer x2. Needs jalv, jackd2, lv2-examples, x42-plugins, lsp-plugins-lv2.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
shift || true
uris=("$@")
if [ "${#uris[@]}" -eq 0 ]; then
  uris=(http://lv2plug.in/plugins/eg-amp https://pelinquart.invalid/plugins/reference
        http://gareus.org/oss/lv2/meters#EBUr128 http://lsp-plug.in/plugins/lv2/spectrum_analyzer_x2)
fi

export JACK_DEFAULT_SERVER="pelinquart-cost-$$"
export LV2_PATH="$here/build/PelinquartReference_artefacts/Release/LV2:${LV2_PATH:-/usr/lib/lv2}"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
jack=$!
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$jack" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
jack_wait -w -t 10 >/dev/null

jack_simple_client >/dev/null 2>&1 &
pids+=($!)
ticks=$(getconf CLK_TCK)

cpu_of() { awk '{ print $14 + $15 }' "$1"; } # utime + stime, in clock ticks

for uri in "${uris[@]}"; do
  # jalv reads commands from stdin: keep it open and quiet.
  log="$(mktemp)"
  sleep $((seconds + 30)) | jalv -n measured -i "$uri" >"$log" 2>&1 &
  host=$!
  pids+=("$host")
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^measured:' && break; sleep 0.2; done
  inputs=($(jack_lsp -p 2>/dev/null | awk '/^measured:/ { port = $1 } /input/ && port { print port; port = "" }' | head -2))
  jack_connect jack_simple_client:output1 "${inputs[0]}" 2>/dev/null || true
  jack_connect jack_simple_client:output2 "${inputs[1]:-${inputs[0]}}" 2>/dev/null || true
  echo play | jack_transport >/dev/null 2>&1 || true
  sleep 3 # past loading
  if ! kill -0 "$host" 2>/dev/null; then
    echo "$uri: jalv ended before the measurement:"; tail -5 "$log"; rm -f "$log"; continue
  fi

  declare -A before=()
  for t in /proc/"$host"/task/*; do before[$t]=$(cpu_of "$t/stat"); done
  total0=$(cpu_of /proc/"$host"/stat)
  sleep "$seconds"
  total1=$(cpu_of /proc/"$host"/stat)
  echo "$uri: $(awk -v d=$((total1 - total0)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / t / s }') % of a core"
  for t in /proc/"$host"/task/*; do
    [ -r "$t/stat" ] || continue
    used=$(( $(cpu_of "$t/stat") - ${before[$t]:-0} ))
    [ "$used" -gt 0 ] && printf '    %-24s %6.2f %%\n' "$(cat "$t/comm")" "$(awk -v d="$used" -v t="$ticks" -v s="$seconds" 'BEGIN { print 100 * d / t / s }')"
  done
  unset before
  echo stop | jack_transport >/dev/null 2>&1 || true
  kill "$host" 2>/dev/null || true
  wait "$host" 2>/dev/null || true
  rm -f "$log"
done
