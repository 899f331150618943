#!/usr/bin/env bash
# The same tests on 64-bit Arm: installs Debian's aarch64 cross compiler, the arm64 libraries
# and qemu-user, builds the build-time tools for this machine, cross-builds in Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-arm64/), and runs every test under
# qemu-aarch64.
#   POUNCEO_ARM64_BUILD   the cross build folder (default build-arm64)
#   POUNCEO_HOST_BUILD    the build folder of the build-time tools (default build-host-tools)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${POUNCEO_ARM64_BUILD:-build-arm64}
host=${POUNCEO_HOST_BUILD:-build-host-tools}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
multiarch=/usr/lib/aarch64-linux-gnu
free_gb=$(df -Pk . | awk 'NR == 2 {print int($4 / 1048576)}')
[ "$free_gb" -ge 6 ] || echo "test-arm64.sh: warning: ${free_gb} GB free here; the cross build and its tests take about 5 GB" >&2

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 "$@"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
field() { apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n "s/^$2: //p" | head -n 1; }

# The host's own packages first: the build-time tools and the emulator's host side need them.
scripts/install-deps.sh
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
  apt_get update -qq
fi
apt-cache show libc6:arm64 >/dev/null 2>&1 || apt_get update -qq

# The arm64 counterpart of every library package the project builds with. A package that can
# stand beside the host's (Multi-Arch: same) is installed as such. One without that field would
# replace the host's (libsimdjson-dev, libpq-dev): only its runtime dependencies are installed,
# and the package itself is unpacked into the build folder. The sanitizers need their arm64 runtimes.
private_root=$src/$build/deps/root
wanted=(g++-aarch64-linux-gnu qemu-user libasan8:arm64 libubsan1:arm64)
private=()
private_runtimes=()
for p in $(scripts/install-deps.sh --list); do
  case $p in
    lib*-dev) ;;
    *) continue ;;
  esac
  [ "$p" = libbenchmark-dev ] && continue  # benchmarks are not cross-built
  [ "$p" = libwebp-dev ] && continue  # only the build-time tools (built for this machine) encode
  [ "$(field "$p" Architecture)" = all ] && continue  # the host's copy serves every architecture
  if [ -z "$(field "$p:arm64" Architecture)" ]; then
    echo "test-arm64: no arm64 package of $p" >&2
    exit 1
  fi
  if [ "$(field "$p:arm64" Multi-Arch)" = same ]; then
    wanted+=("$p:arm64")
  else
    private+=("$p")
    for dep in $(field "$p:arm64" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'); do
      if [ "$(field "$dep" Architecture)" = all ]; then
        wanted+=("$dep")
      else
        wanted+=("$dep:arm64")
        private_runtimes+=("$dep:arm64")
      fi
    done
  fi
done
missing=()
for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Unpack the packages kept private, once per version; their pkg-config files are pointed at the
# unpacked folder, and the installed runtime libraries are linked in beside them.
stamp=$(for p in "${private[@]}"; do echo "$p=$(field "$p:arm64" Version)"; done)
if [ "$(cat "$private_root.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$private_root"
  mkdir -p "$private_root"
  if ((${#private[@]})); then
    debs=$(mktemp -d)
    chmod a+rwx "$debs"  # apt fetches as its own user
    (cd "$debs" && apt-get download -qq "${private[@]/%/:arm64}")
    for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$private_root"; done
    rm -rf "$debs"
    find "$private_root" -name '*.pc' -exec sed -i "s|^prefix=/usr|prefix=$private_root/usr|" {} +
    mkdir -p "$private_root$multiarch"
    for p in "${private_runtimes[@]}"; do
      dpkg -L "$p" 2>/dev/null | grep "^$multiarch/[^/]*\.so[^/]*$" | while read -r lib; do
        ln -sf "$lib" "$private_root$multiarch/"
      done
    done
  fi
  printf '%s' "$stamp" >"$private_root.stamp"
fi

# Build-time tools (asset packer, sound synthesiser) run here, so they are built for this machine.
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOUNCEO_TESTS=OFF -DPOUNCEO_BENCH=OFF
cmake --build "$host" --parallel "$jobs" --target pounceo-build-tools

# LeakSanitizer cannot follow threads under qemu-user; ASan and UBSan work as on the host.
# Set before the build too: listing the tests of each program runs it under the emulator.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1}:detect_leaks=0
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Emulated code runs several times slower: the few bounds tests set on elapsed time widen by
# this whole factor.
export POUNCEO_TEST_SLOWDOWN=${POUNCEO_TEST_SLOWDOWN:-8}
start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPOUNCEO_SANITIZE=ON -DPOUNCEO_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake" \
  -DPOUNCEO_ARM64_PRIVATE_ROOT="$private_root" \
  -DPOUNCEO_HOST_TOOLS="$src/$host"
cmake --build "$build" --parallel "$jobs"
built=$(date +%s)

# The same throwaway PostgreSQL cluster as scripts/test.sh starts (the server runs natively;
# the tests reach it over loopback).
source scripts/test-postgres.sh

ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900
done_at=$(date +%s)
echo "test-arm64: cross build $((built - start)) s, tests under qemu $((done_at - built)) s"
