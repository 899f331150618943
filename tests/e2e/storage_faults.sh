#!/usr/bin/env bash
# A data folder the game cannot write: read-only, or on a full disk at the very first start.
# The game still plays, tells the owner once that progress will not be saved, and leaves no
# ".corrupt" copy of a file that was never damaged. Each case runs in a user and mount
# namespace of its own on a small tmpfs, so nothing is mounted outside it and no cleanup is
# needed; where such namespaces are not allowed the test is skipped (status 77).
# Usage: storage_faults.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-e2e-storage-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "storage_faults: $*" >&2
  for f in "$WORK"/*.log; do [[ -f "$f" ]] && { echo "--- $f" >&2; grep -v '^\[info' "$f" | tail -n 30 >&2; }; done
  exit 1
}

[[ -x "$GAME" ]] || fail "missing $GAME"
mkdir -p "$WORK/mnt"
if ! unshare --user --map-root-user --mount sh -c "mount -t tmpfs -o size=1m tmpfs '$WORK/mnt'" 2>/dev/null; then
  echo "storage_faults: skipped: no user and mount namespaces here"
  exit 77
fi

NOTICE=StorageNoticeCanvas/StorageNotice
printf '{"competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9", "language": "English"}\n' \
  >"$WORK/settings.json"

# in_namespace SIZE SCRIPT: runs SCRIPT (bash) with a fresh tmpfs of SIZE at $MNT.
in_namespace() {
  MNT="$WORK/mnt" GAME="$GAME" WORK="$WORK" unshare --user --map-root-user --mount bash -c \
    "set -euo pipefail; mount -t tmpfs -o size=$1 tmpfs \"\$MNT\"; $2"
}

# The owner's first start, then the folder turns read-only: the coins stored before still show,
# the notice comes once, and a round plays.
cat >"$WORK/first.txt" <<EOF
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
pref coins int 42
load MainMenu
wait 10f
expect $NOTICE inactive
quit
EOF
cat >"$WORK/readonly.txt" <<EOF
wait until $NOTICE active 10
expect $NOTICE/Card/Title text "Progress will not be saved"
expect Canvas/Top/Coins/Value text "42"
click $NOTICE/Card/Ok
expect $NOTICE inactive
load Scene1
wait 30f
click Mouse
wait 2f
expect HUD/Score text "1"
load MainMenu
wait 30f
expect $NOTICE inactive
quit
EOF
in_namespace 1m '
  run() { "$GAME" --headless --data-dir "$MNT/data" --settings "$WORK/settings.json" --script "$1" >"$2" 2>&1; }
  run "$WORK/first.txt" "$WORK/first.log"
  mount -o remount,ro "$MNT"
  run "$WORK/readonly.txt" "$WORK/readonly.log"
' || fail "the read-only data folder run failed"
grep -q "cannot be written (it or its folder is read-only); progress will not be saved" "$WORK/readonly.log" ||
  fail "no log line for the read-only preferences"

# The very first start on a full disk: the same notice, and no ".corrupt" file or empty file left.
cat >"$WORK/full.txt" <<EOF
wait until $NOTICE active 10
click $NOTICE/Card/Ok
expect $NOTICE inactive
quit
EOF
in_namespace 256k '
  mkdir "$MNT/data"
  dd if=/dev/zero of="$MNT/fill" bs=4k 2>/dev/null || true  # until the disk is full
  "$GAME" --headless --data-dir "$MNT/data" --settings "$WORK/settings.json" --script "$WORK/full.txt" \
    >"$WORK/full.log" 2>&1
  ls -A "$MNT/data" >"$WORK/full-listing.txt"
' || fail "the full disk run failed"
grep -q "corrupt" "$WORK/full-listing.txt" && fail "a .corrupt copy was left: $(cat "$WORK/full-listing.txt")"
grep -qx "prefs.sqlite" "$WORK/full-listing.txt" && fail "an empty preferences file was left"
grep -q "Preferences: cannot create" "$WORK/full.log" || fail "no log line for the preferences that could not be made"

echo "storage_faults: ok"
