#!/usr/bin/env bash
# SDL2_image and libzip are loaded only when something needs them: the menu in a window (WebP
# art, assets from a folder) runs without either, and loads libcurl only once its first screen
# is whole. Where SDL2_image cannot be loaded a screenshot
# fails with one line saying why; where libzip cannot, a weekly package counts as broken and an
# assets archive stops the program as a missing asset does.
# Usage: libraries_on_demand.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
game="$build/app/pounceo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
image=0 zip=0
grep -q '^POUNCEO_IMAGE_AT_RUNTIME:BOOL=ON' "$build/CMakeCache.txt" && image=1
grep -q '^POUNCEO_ZIP_AT_RUNTIME:BOOL=ON' "$build/CMakeCache.txt" && zip=1
if [ $image -eq 0 ] && [ $zip -eq 0 ]; then
  echo "libraries_on_demand.sh: SDL2_image and libzip are linked in this build; nothing to check"
  exit 0
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# The menu in a window (SDL's dummy video driver, drawn in software) for 2 s of its clock, well
# past its first complete frame (longer under an emulator); the loader lists every library it maps.
printf '{"competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9"}\n' >"$work/menu.json"
printf 'pref firstTourCompleted int 1\npref gdpr_consent int 1\npref firstOpenComplete int 1\nwait 2f\nquit\n' >"$work/prepare.txt"
printf 'wait %ss\nquit\n' $((2 * ${POUNCEO_TEST_SLOWDOWN:-1})) >"$work/menu.txt"
"$game" --headless --data-dir "$work/d" --settings "$work/menu.json" --script "$work/prepare.txt" >/dev/null 2>&1 ||
  fail "the data folder could not be prepared"
out=$(SDL_VIDEODRIVER=dummy LD_DEBUG=files "$game" --data-dir "$work/d" --settings "$work/menu.json" \
  --script "$work/menu.txt" 2>&1) || fail "the menu in a window failed: $(grep -v '^ *[0-9]*:' <<<"$out" | tail -5)"
grep -q "First complete frame" <<<"$out" || fail "the menu showed no complete frame"
[ $image -eq 1 ] && grep -q "file=libSDL2_image" <<<"$out" &&
  fail "the menu loaded SDL2_image: $(grep -m1 'file=libSDL2_image' <<<"$out")"
[ $zip -eq 1 ] && grep -q "file=libzip" <<<"$out" && fail "the menu loaded libzip: $(grep -m1 'file=libzip' <<<"$out")"
# libcurl loads once the first screen is whole, and the menu's requests go out then.
if grep -q '^POUNCEO_CURL_AT_RUNTIME:BOOL=ON' "$build/CMakeCache.txt"; then
  first=$(grep -n -m1 "First complete frame" <<<"$out" | cut -d: -f1)
  curl=$(grep -n -m1 "file=libcurl" <<<"$out" | cut -d: -f1)
  [ -n "$curl" ] || fail "the menu never loaded libcurl"
  # However slow the machine, the screen is whole once every decode has ended; only a decoder
  # that never returns makes start-up give up waiting, and the log says so.
  gaveup=$(grep -m1 "Start-up gave up waiting" <<<"$out")
  [ -z "$gaveup" ] || fail "a decode never ended: $gaveup"
  [ "$curl" -gt "$first" ] || fail "libcurl was loaded before the first complete frame"
  grep -q "HTTP GET http://127.0.0.1:9/" <<<"$out" || fail "the menu's requests did not go out"
fi

# A library that does not load (here: the one asked for, under a path listed first).
mkdir "$work/lib"
[ $image -eq 1 ] && echo "not a library" >"$work/lib/libSDL2_image-2.0.so.0"
[ $zip -eq 1 ] && echo "not a library" >"$work/lib/libzip.so.4"
sanitizers() { grep -qE "AddressSanitizer|runtime error" <<<"$1" && fail "the sanitizers found a fault: $1"; }

if [ $image -eq 1 ]; then
# Without SDL2_image: the screenshot fails, one line names the library and why, and
# the program ends normally.
printf 'wait 2f\nscreenshot %s/shot.png\nquit\n' "$work" >"$work/shot.txt"
out=$(LD_LIBRARY_PATH="$work/lib" "$game" --headless --data-dir "$work/d" --settings "$work/menu.json" \
  --script "$work/shot.txt" 2>&1)
rc=$?
[ $rc -eq 1 ] || fail "a screenshot without SDL2_image exited $rc: $(tail -5 <<<"$out")"
sanitizers "$out"
[ "$(grep -c 'cannot load libSDL2_image-2.0.so.0' <<<"$out")" -eq 1 ] ||
  fail "not one line naming the library that did not load: $out"
[ -e "$work/shot.png" ] && fail "a screenshot was written without SDL2_image"
fi

if [ $zip -eq 1 ]; then
# Without libzip: the program given an assets archive exits 2 naming it and the library.
python3 - "$build/assets" "$work/assets.zip" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    for root, _, files in os.walk(sys.argv[1], followlinks=True):
        for f in files:
            p = os.path.join(root, f)
            z.write(p, os.path.relpath(p, sys.argv[1]))
PY
out=$(LD_LIBRARY_PATH="$work/lib" POUNCEO_ASSETS_DIR="$work/assets.zip" "$game" --headless --data-dir "$work/d" \
  --settings "$work/menu.json" --script "$work/menu.txt" 2>&1)
rc=$?
[ $rc -eq 2 ] || fail "an assets archive without libzip exited $rc: $(tail -5 <<<"$out")"
sanitizers "$out"
grep -q "$work/assets.zip.*cannot load libzip.so.4" <<<"$out" || fail "the archive and the library are not named: $out"
# Packages opened without it are broken, with one line for the process (the engine's test).
emulator=$(sed -n 's/^POUNCEO_QEMU:[A-Z]*=//p' "$build/CMakeCache.txt")  # a cross build's
out=$(LD_LIBRARY_PATH="$work/lib" POUNCEO_TEST_LIBZIP_BROKEN=1 $emulator "$build/tests/engine_libraries_on_demand" \
  --gtest_filter='ZipOnDemand.Without*' 2>&1) || fail "packages without libzip: $out"
sanitizers "$out"
grep -q "1 test.* PASSED\|PASSED.*1 test" <<<"$out" || fail "the test without libzip did not run: $out"
fi
echo "libraries_on_demand.sh: passed (loaded at run time: SDL2_image $image, libzip $zip)"
