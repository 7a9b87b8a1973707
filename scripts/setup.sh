#!/usr/bin/env bash
# Installs every Debian package (and the one npm font package) that the build, the tests,
# the demo and the benchmarks need. Safe to run again: it installs only what is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  juce-modules-source libebur128-dev libfftw3-dev libsoxr-dev nlohmann-json3-dev libhwy-dev
  libavformat-dev libavcodec-dev libavutil-dev
  clang # the second compiler every file builds with
  libclang-rt-dev # clang's libFuzzer and sanitizer runtimes, for tools/fuzz
  libflac-dev libvorbis-dev libogg-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils imagemagick openbox libxtst-dev
  fonts-manrope
  lame
  ffmpeg # writes the M4A, Opus, W64 and other files the tests load; the tool benchmark's baseline
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# --arm64 (scripts/test-arm64.sh): the aarch64 cross compiler, qemu-user, and the :arm64
# builds of what the plug-in, the comparison tool and the unit tests link.
if [ "${1:-}" = "--arm64" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
  fi
  packages+=(g++-aarch64-linux-gnu qemu-user file)
  for p in libebur128-dev libsoxr-dev libflac-dev libvorbis-dev libogg-dev libfreetype-dev \
    libasound2-dev libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev libgtest-dev libbenchmark-dev \
    libx11-dev libxtst-dev libhwy-dev libavformat-dev libavcodec-dev libavutil-dev; do
    packages+=("$p:arm64")
  done
fi

# npm may come from Debian or already be on the machine from elsewhere.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi

# Figtree Light is published on the npm registry only; it is kept out of the repository.
fonts="$here/.deps"
figtree="$fonts/node_modules/@expo-google-fonts/figtree/300Light/Figtree_300Light.ttf"
if [ ! -f "$figtree" ]; then
  mkdir -p "$fonts"
  (cd "$fonts" && npm install --no-audit --no-fund --no-save --silent @expo-google-fonts/figtree@0.4.1)
fi
[ -f "$figtree" ] || { echo "setup: Figtree_300Light.ttf could not be installed from npm" >&2; exit 1; }
echo "setup: all dependencies present"
