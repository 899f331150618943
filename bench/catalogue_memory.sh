#!/usr/bin/env bash
# Peak memory (max RSS) of the game opening the weekly list, headless: against an ordinary
# catalogue of 20,000 entries (the reference server in CMS mode, 800 pages of 25) and against
# hostile documents (1 GB sent chunked, a gzip bomb of 1 GB, a 3 MB title), beside the same
# menu with the demo catalogue. Usage: bench/catalogue_memory.sh BUILD_DIR (a Release build with
# pounceo, pounceo-server and demo-content)
set -euo pipefail
BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
DEMO="$BUILD/demo-content"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-bench-catalogue-XXXXXX")
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"' EXIT
fail() { echo "catalogue_memory: $*" >&2; exit 1; }
source "$(dirname "$0")/../tests/e2e/lib/server.sh"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# 20,000 released games sharing the demo's files.
BIG="$WORK/big"
python3 - "$DEMO" "$BIG" <<'PY'
import datetime, json, os, shutil, sys
demo, big = sys.argv[1], sys.argv[2]
shutil.copytree(os.path.join(demo, "uploads"), os.path.join(big, "uploads"))
start = datetime.datetime(2020, 1, 1)
games = [{"title": "Game %d" % i, "assetName": "beetle",
          "publishDate": (start + datetime.timedelta(minutes=97 * i)).strftime("%Y-%m-%dT%H:%M:%S.000Z"),
          "hero": "images/weekly_beetle_0.svg", "background": "images/weekly_beetle_bg.svg",
          "package": "packages/weekly_beetle.pkg"} for i in range(20000)]
json.dump({"games": games}, open(os.path.join(big, "catalogue.json"), "w"), separators=(",", ":"))
PY

echo '{}' >"$WORK/faults.json"
start_server "$WORK/demo.log" --data "$WORK/demo.sqlite" --content "$DEMO"
PIDS+=("$SERVER_PID")
DEMO_BASE=$BASE
start_server "$WORK/big.log" --data "$WORK/big.sqlite" --content "$BIG" --cms --faults "$WORK/faults.json"
PIDS+=("$SERVER_PID")
BIG_BASE=$BASE

mkdir -p "$WORK/data"
printf '{"catalogueBaseUrl": "%s", "competitionBaseUrl": "%s", "language": "English"}\n' "$DEMO_BASE" "$DEMO_BASE" >"$WORK/first.json"
printf 'pref firstTourCompleted int 1\npref firstOpenComplete int 1\npref gdpr_consent int 1\nwait 5f\nquit\n' >"$WORK/first.txt"
"$GAME" --headless --data-dir "$WORK/data" --settings "$WORK/first.json" --script "$WORK/first.txt" >/dev/null 2>&1 ||
  fail "the first run failed"

# peak NAME BASE PATTERN: peak RSS (VmHWM) in MB of a run that opens the weekly tab, read
# 3 s after its log first shows PATTERN.
peak() {
  local name=$1 base=$2 pattern=$3
  rm -rf "$WORK/data-$name" && cp -r "$WORK/data" "$WORK/data-$name"
  printf '{"catalogueBaseUrl": "%s", "competitionBaseUrl": "%s", "language": "English"}\n' "$base" "$base" >"$WORK/$name.json"
  printf 'click Canvas/Main/Tabs/Weekly\nsleep 600\nquit\n' >"$WORK/$name.txt"
  "$GAME" --headless --data-dir "$WORK/data-$name" --settings "$WORK/$name.json" --script "$WORK/$name.txt" \
    >"$WORK/$name.log" 2>&1 &
  local pid=$! waited=0
  until grep -q -- "$pattern" "$WORK/$name.log"; do
    kill -0 "$pid" 2>/dev/null || fail "the $name run ended early (log $WORK/$name.log)"
    sleep 0.5
    waited=$((waited + 1))
    (( waited < 600 )) || fail "the $name run never logged '$pattern'"
  done
  sleep 3
  local kb
  kb=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $((kb / 1024))
}

demo=$(peak demo "$DEMO_BASE" '{"data":')
big=$(peak big "$BIG_BASE" "holds 20000 entries")
line="peak memory (max RSS), weekly list open: demo catalogue ${demo} MB, 20,000 entries ${big} MB"
for hostile in chunked gzip strings; do
  echo "{\"hostile\": \"$hostile\"}" >"$WORK/faults.json"
  pattern="Catalogue page 1 of 1 failed"
  [[ $hostile == strings ]] && pattern="cannot be played"
  line="$line, hostile $hostile $(peak "$hostile" "$BIG_BASE" "$pattern") MB"
done
echo "$line"
