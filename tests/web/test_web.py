"""The browser build in headless Chromium, served by pounceo-server --web: the first frame
against the desktop program's, a round played with touches, the owner-only hold, stored
preferences across a reload, weekly games from the catalogue on a good and a bad network, and
a store whose quota is used up.
Usage: test_web.py SERVER_URL WEB_DIR DESKTOP_POUNCEO SERVER_PROGRAM DEMO_CONTENT"""
import datetime
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

SERVER, WEB_DIR, DESKTOP, SERVER_PROGRAM, DEMO = sys.argv[1:6]
WIDTH, HEIGHT = 1280, 720
SCALE = WIDTH / 1920  # the page's CSS pixels per reference pixel (the canvas fills a 16:9 page)


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced PNG (what Chromium and the game write) as an array."""
    data = open(path, "rb").read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color in (2, 6), "unsupported PNG"
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), dtype=np.int32)
    prev = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        if f == 1:
            cur = line.copy()
            for x in range(channels, stride):
                cur[x] = (cur[x] + cur[x - channels]) & 255
            line = cur
        elif f == 2:
            line = (line + prev) & 255
        elif f == 3 or f == 4:
            cur = line.copy()
            for x in range(stride):
                a = cur[x - channels] if x >= channels else 0
                b = prev[x]
                if f == 3:
                    cur[x] = (cur[x] + (a + b) // 2) & 255
                else:
                    c = prev[x - channels] if x >= channels else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    cur[x] = (cur[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            line = cur
        out[y] = line
        prev = line
    return out.reshape(height, width, channels)[:, :, :3]


def write_script(name, text):
    os.makedirs(os.path.join(WEB_DIR, "test-scripts"), exist_ok=True)
    with open(os.path.join(WEB_DIR, "test-scripts", name), "w") as f:
        f.write(text)
    return "test-scripts/" + name


def open_page(b, query="", server=None):
    b.navigate((server or SERVER) + "/play/" + query)
    b.wait_for("document.readyState === 'complete' && !!document.getElementById('start')")
    b.pump(0.3)
    b.tap(WIDTH / 2, HEIGHT / 2)  # the tap-to-start screen
    b.wait_for("Module.calledRun === true", timeout=60, what="the game's start")


def new_browser(disk_mb=None):
    b = Browser(WIDTH, HEIGHT, disk_mb=disk_mb)
    b.send("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1, mobile=False)
    # A touch screen, as a phone's: the page gets touch events (and pointer events of type touch).
    b.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    return b


def dumps_since(b, start):
    """The scene dumps the page printed: each is several console lines, from "{" to "}"."""
    out, lines = [], None
    for kind, text in b.console[start:]:
        if kind != "log":
            continue
        if text == "{":
            lines = [text]
        elif lines is not None:
            lines.append(text)
            if text == "}":
                out.append(json.loads("\n".join(lines)))
                lines = None
    return out


def objects(dump):
    return {o["path"]: o for o in dump["objects"]}


def centre(obj):
    x, y, w, h = obj["screen"]
    return (x + w / 2) * SCALE, (y + h / 2) * SCALE


def test_first_frame_matches_desktop(b):
    """The first screen of a fresh start, in the page and in the desktop program's headless
    screenshot: the same picture within what scaling and filtering change."""
    open_page(b)
    b.wait_console("First complete frame", timeout=60)
    b.pump(1.0)
    shot = tempfile.mktemp(suffix=".png")
    b.screenshot(shot)
    web = read_png(shot)
    work = tempfile.mkdtemp()
    script = os.path.join(work, "shot.txt")
    with open(script, "w") as f:
        f.write("wait 60f\nscreenshot %s/desktop.png %d\nquit\n" % (work, WIDTH))
    subprocess.run([DESKTOP, "--headless", "--data-dir", work + "/data", "--script", script], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    desktop = read_png(work + "/desktop.png")
    assert web.shape == desktop.shape, (web.shape, desktop.shape)
    diff = np.abs(web - desktop)
    mean = diff.mean()
    off = (diff.max(axis=2) > 48).mean()
    print("  first frame: mean difference %.2f of 255, %.2f%% of pixels off by more than 48" % (mean, off * 100))
    assert mean < 6 and off < 0.03, "the page's first frame differs from the desktop's"


def scene(b):
    """The page's scene now, as automation's dump gives it, by path."""
    text = b.eval("Module.ccall('pounceo_dump', 'string', [], [])")
    return objects(json.loads(text)) if text else {}


def catch_hero(b, want):
    """Taps on the hero in the round until the score is `want`."""
    b.wait_for("Module.ccall('pounceo_dump', 'string', [], []).includes('HUD/Score')", what="the round")
    taps, score = 0, 0
    deadline = time.time() + 60
    while score < want and time.time() < deadline:
        objs = scene(b)
        score = int(objs["HUD/Score"]["text"] or 0)
        mouse = objs.get("Mouse")
        if score < want and mouse and mouse["active"]:
            x, y = centre(mouse)
            b.tap(x, y, hold=0.02)
            taps += 1
        b.pump(0.1)
    print("  score %d after %d taps on the hero" % (score, taps))
    assert score >= want, "touches on the hero did not catch it"


def test_round_with_touches(b):
    """Touches on the hero catch it; a tap on the pause control only hints; a held press pauses."""
    path = write_script("round.txt", "load Scene1\nwait 100000f\n")
    open_page(b, "?script=" + path)
    catch_hero(b, 3)

    x, y = centre(scene(b)["HUD/PauseButton"])
    b.tap(x, y, hold=0.1)
    b.pump(0.3)
    objs = scene(b)
    assert objs["HUD/PauseButton/HoldHint"]["active"], "a tap on the pause control showed no hint"
    assert not objs["PauseCanvas/PausePanel"]["active"], "a tap on the pause control paused"
    b.touch("touchStart", [(x, y, 7)])
    b.pump(1.6)
    b.touch("touchEnd", [])
    b.pump(0.3)
    assert scene(b)["PauseCanvas/PausePanel"]["active"], "a held press on the pause control did not pause"


def test_coins_persist_across_reload(b):
    """A coin balance written in one page load is there in the next, once the store has flushed."""
    path = write_script("coins-set.txt", "load Scene1\nwait 3f\npref coins int 7\nexpect pref coins 7\nquit\n")
    start = len(b.console)
    open_page(b, "?script=" + path)
    b.wait_console("pounceo: exit", timeout=40, start=start)
    assert any("pounceo: exit 0" in t for _, t in b.console[start:]), b.console_text()
    b.wait_for("Module.pounceoStorage.flushes > 0 && !Module.pounceoStorage.busy", timeout=20, what="the store's flush")
    path = write_script("coins-check.txt", "load Scene1\nwait 3f\nexpect pref coins 7\nquit\n")
    start = len(b.console)
    open_page(b, "?script=" + path)
    b.wait_console("pounceo: exit", timeout=40, start=start)
    assert any("pounceo: exit 0" in t for _, t in b.console[start:]), "coins lost on reload:\n" + b.console_text()


def test_page_closed_during_write(b):
    """The page left while its store may still be writing: the next start reads the
    preferences whole, the old balance or the new one, never a broken file."""
    for round_ in range(3):
        path = write_script("coins-close.txt", "load Scene1\nwait 3f\npref coins int %d\nquit\n" % (10 + round_))
        start = len(b.console)
        open_page(b, "?script=" + path)
        b.wait_console("pounceo: exit", timeout=40, start=start)
        b.navigate("about:blank")  # at once: the flush may be under way
        b.pump(0.2)
    path = write_script("coins-read.txt", "pref firstTourCompleted int 1\npref firstOpenComplete int 1\n"
                        "load MainMenu\nwait 100000f\n")
    start = len(b.console)
    open_page(b, "?script=" + path)
    b.wait_for("Module.ccall('pounceo_dump', 'string', [], []).includes('Canvas/Top/Coins/Value')", what="the menu")
    b.pump(0.5)
    shown = scene(b)["Canvas/Top/Coins/Value"]["text"]
    logged = "\n".join(t for _, t in b.console[start:])
    assert "unusable" not in logged and "cannot load the stored data" not in logged, logged[-2000:]
    assert shown in ("0", "10", "11", "12"), "coins after the page was closed while writing: %r" % shown
    print("  coins after closing while writing: %s" % shown)


def test_competition_against_the_server(b):
    """Registers a name, plays a 30-second competition round with catches, and comes back to
    its own row on the leaderboard: the page's requests to its own server, end to end."""
    path = write_script("comp-setup.txt", "pref firstTourCompleted int 1\npref gdpr_consent int 1\n"
                        "pref firstOpenComplete int 1\nwait 20f\nwait 100000f\n")
    open_page(b, "?script=" + path)
    b.wait_for("Module.ccall('pounceo_dump', 'string', [], []).includes('/CompetitionEntry')", what="the menu")
    entry = next(p for p in scene(b) if p.endswith("/CompetitionEntry"))
    b.wait_for("Module.pounceoStorage.flushes > 0 && !Module.pounceoStorage.busy", timeout=20, what="the store's flush")
    lines = ["wait until %s active 30" % entry, "click " + entry,
             "wait until CompetitionCanvas/NameInputPanel active 10",
             'type CompetitionCanvas/NameInputPanel/Card/NameInput "Mittens"',
             "click CompetitionCanvas/NameInputPanel/Card/Continue",
             "wait until CompetitionCanvas/Leaderboard active 30", "click CompetitionCanvas/Leaderboard/Card/Play",
             "wait 60f", "click Mouse", "wait 10f", "click Mouse", "wait 10f", "click Mouse",
             "wait 33s", "wait until CompetitionCanvas/Leaderboard active 40", "wait 30f", "wait 100000f"]
    path = write_script("comp-play.txt", "\n".join(lines) + "\n")
    start = len(b.console)
    open_page(b, "?script=" + path)
    deadline = time.time() + 120
    row = None
    while time.time() < deadline and row is None:
        b.pump(1)
        failed = [t for _, t in b.console[start:] if "Script failed" in t]
        assert not failed, failed[0]
        objs = scene(b)
        rows = [p for p, o in objs.items() if p.endswith("/PlayerEntry") and o["active"]]
        if rows and objs.get(rows[0] + "/Name", {}).get("text") == "Mittens":
            row = rows[0]
    assert row, "no row of the player on the leaderboard:\n" + b.console_text()
    score = objs[row + "/Score"]["text"]
    assert score.isdigit() and int(score) >= 1, "own row's score %r" % score
    print("  leaderboard row: Mittens, %s" % score)

class CatalogueServer:
    """A server of its own for weekly games: demo packages under the given titles, and a faults
    file the test rewrites while it runs."""

    def __init__(self, games):
        self.work = tempfile.mkdtemp(prefix="pounceo-web-weekly-")
        up = os.path.join(self.work, "content", "uploads")
        os.makedirs(os.path.join(up, "packages"))
        shutil.copytree(os.path.join(DEMO, "uploads", "images"), os.path.join(up, "images"))
        now = datetime.datetime.now(datetime.timezone.utc)
        entries = []
        for i, (title, asset) in enumerate(games):
            shutil.copy(os.path.join(DEMO, "uploads", "packages", "weekly_beetle.pkg"),
                        os.path.join(up, "packages", "%s.pkg" % title.lower()))
            date = (now - datetime.timedelta(days=i + 1)).strftime("%Y-%m-%dT%H:%M:%S.000Z")
            entries.append({"title": title, "assetName": asset, "gameid": title.lower(), "publishDate": date,
                            "hero": "images/weekly_beetle_0.svg", "background": "images/weekly_beetle_bg.svg",
                            "package": "packages/%s.pkg" % title.lower()})
        with open(os.path.join(self.work, "content", "catalogue.json"), "w") as f:
            json.dump({"games": entries}, f)
        self.faults({})
        self.log = open(os.path.join(self.work, "server.log"), "w+")
        self.proc = subprocess.Popen([SERVER_PROGRAM, "--port", "0", "--data", os.path.join(self.work, "s.sqlite"),
                                      "--content", os.path.join(self.work, "content"), "--web", WEB_DIR,
                                      "--faults", os.path.join(self.work, "faults.json")],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.url = None
        deadline = time.time() + 10
        while self.url is None and time.time() < deadline:
            time.sleep(0.05)
            for line in open(self.log.name):
                if line.startswith("listening on http:"):
                    self.url = line.split()[2]
        assert self.url, "the catalogue server did not start"

    def faults(self, faults):
        path = os.path.join(self.work, "faults.json")
        with open(path + ".new", "w") as f:
            json.dump(faults, f)
        os.replace(path + ".new", path)
        # The server reads the file again when its time stamp changes.
        stamp = time.time() + 1
        os.utime(path, (stamp, stamp))

    def served(self, path):
        return sum(1 for line in open(self.log.name) if ("GET " + path + " -> 200") in line)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.work, ignore_errors=True)


WEEKLY_TAB = "Canvas/Main/Tabs/Weekly"


def open_weekly(b, server):
    path = write_script("weekly.txt", "pref firstTourCompleted int 1\npref gdpr_consent int 1\n"
                        "pref firstOpenComplete int 1\nload MainMenu\nwait 5f\nclick %s\n"
                        "wait until Canvas/Main/WeeklyGames/List/Viewport/Content/WeeklyGame active 30\n"
                        "wait 100000f\n" % WEEKLY_TAB)
    open_page(b, "?script=" + path, server=server)
    b.wait_for("Module.ccall('pounceo_dump', 'string', [], []).includes('WeeklyGameItem')", what="the weekly list")
    b.pump(1.0)


def weekly_rows(b):
    """The weekly list's rows by title: status (Download, Downloading, Tick, Retry), the
    problem shown, and where to tap the row and its download control. Every cell has the same
    path: a cell's parts are the objects after it, up to the next cell."""
    doc = json.loads(b.eval("Module.ccall('pounceo_dump', 'string', [], [])"))
    objs = doc["objects"]
    starts = [i for i, o in enumerate(objs) if o["path"].endswith("/WeeklyGame") and "WeeklyGameItem" in o["components"]]
    rows = {}
    for n, start in enumerate(starts):
        row = objs[start]
        if not row["active"]:
            continue
        end = starts[n + 1] if n + 1 < len(starts) else len(objs)
        kids = {o["path"][len(row["path"]):]: o for o in objs[start + 1:end] if o["path"].startswith(row["path"] + "/")}
        on = lambda k: kids.get(k, {}).get("active")
        rows[kids.get("/TitleBox/Title", {}).get("text", "")] = {
            "status": "+".join(s for s in ("Download", "Downloading", "Tick", "Retry") if on("/" + s)) or "-",
            "problem": kids["/Problem"]["text"] if on("/Problem") else "",
            "row": centre(row), "download": centre(kids["/Download"])}
    return rows, doc["scene"]


def settle(b, titles, timeout):
    """Waits until none of the rows is downloading; the rows then."""
    deadline = time.time() + timeout
    while True:
        rows, _ = weekly_rows(b)
        if all(rows[t]["status"] not in ("Download", "Downloading") for t in titles) or time.time() > deadline:
            return rows
        b.pump(0.5)


def play_row(b, title):
    rows, _ = weekly_rows(b)
    b.tap(*rows[title]["row"])
    b.wait_for("JSON.parse(Module.ccall('pounceo_dump', 'string', [], [])).scene === 'Scene1'", timeout=20,
               what="the weekly round")
    b.pump(1.0)
    heroes = [p for p, o in scene(b).items() if p.startswith("Mouse/") and "FrameAnimator" in o["components"] and o["active"]]
    assert heroes, "the weekly round has no animated hero"


def test_weekly_game_plays_from_the_stored_cache(b):
    """A weekly game downloaded and played; the page started again shows it downloaded and plays
    it from the package stored in the browser, the server's copy gone meanwhile."""
    server = CatalogueServer([("Goldfish", "beetle")])
    try:
        open_weekly(b, server.url)
        rows, _ = weekly_rows(b)
        assert rows["Goldfish"]["status"] == "Download", rows
        flushes = b.eval("Module.pounceoStorage.flushes")
        b.tap(*rows["Goldfish"]["download"])
        rows = settle(b, ["Goldfish"], 30)
        assert rows["Goldfish"]["status"] == "Tick", rows["Goldfish"]
        b.wait_for("Module.pounceoStorage.flushes > %d && !Module.pounceoStorage.busy" % flushes, timeout=20,
                   what="the stored package")
        play_row(b, "Goldfish")
        assert server.served("/uploads/packages/goldfish.pkg") == 1

        server.faults({"missing": ["/uploads/packages/goldfish.pkg"]})
        open_weekly(b, server.url)
        rows, _ = weekly_rows(b)
        assert rows["Goldfish"]["status"] == "Tick", "the stored package is not known after a reload: %s" % rows
        play_row(b, "Goldfish")
        assert server.served("/uploads/packages/goldfish.pkg") == 1, "the package was downloaded again"
    finally:
        server.close()


def test_weekly_games_on_a_bad_network(b):
    """A package cut off mid-transfer, one without the hero template it names, and one
    trickling a byte a second: each ends in its outcome on screen within the 45-second
    deadline, with a log line that says why."""
    server = CatalogueServer([("Cut", "beetle"), ("Hollow", "nothing_here"), ("Slow", "beetle")])
    try:
        server.faults({"truncate": ["/uploads/packages/cut.pkg"], "trickle": ["/uploads/packages/slow.pkg"]})
        start = len(b.console)
        open_weekly(b, server.url)
        rows, _ = weekly_rows(b)
        for title in ("Cut", "Hollow", "Slow"):
            b.tap(*rows[title]["download"])
            b.pump(0.3)
        began = time.time()
        rows = settle(b, ["Cut", "Hollow", "Slow"], 60)
        took = time.time() - began
        print("  bad network settled in %.0f s: %s" % (took, {t: (r["status"], r["problem"]) for t, r in rows.items()}))
        assert (rows["Cut"]["status"], rows["Cut"]["problem"]) == ("Retry", "No connection"), rows["Cut"]
        assert rows["Hollow"]["problem"] == "Cannot be played" and rows["Hollow"]["status"] == "-", rows["Hollow"]
        assert (rows["Slow"]["status"], rows["Slow"]["problem"]) == ("Retry", "No connection"), rows["Slow"]
        assert took < 50, "the trickle ended after %.0f s" % took
        logged = "\n".join(t for _, t in b.console[start:])
        for needle in ("cut.pkg: ConnectionError: the connection closed after", 'Weekly game "Hollow" cannot be played',
                       "slow.pkg: ConnectionError: no complete reply within 45 seconds"):
            assert needle in logged, "no log line with %r:\n%s" % (needle, logged[-3000:])
    finally:
        server.close()


def test_full_storage_quota(b):
    """The browser's store without room (its profile's disk filled: this Chromium accepts
    DevTools' quota override but does not apply it). Full while the game runs: the refused
    flush is logged and changes stay in memory. Full at the start (a store not yet made, on
    another origin: the same server by another name): the game still starts and its first
    screen tells the owner that progress will not be saved."""
    b.send("Network.enable")
    b.send("Network.setCacheDisabled", cacheDisabled=True)  # the HTTP cache would take and free room
    path = write_script("quota-run.txt", "wait 10f\nsleep 4\npref coins int 5\nwait 100000f\n")
    start = len(b.console)
    open_page(b, "?script=" + path)
    b.wait_console("First complete frame", timeout=60, start=start)
    b.pump(1.0)
    assert not scene(b)["StorageNoticeCanvas/StorageNotice"]["active"], "the notice with room in the store"
    b.fill(16 * 1024)
    b.wait_console("refuses the data folder", timeout=30, start=start)

    b.navigate("about:blank")
    b.pump(0.5)
    b.fill(0)
    # The notice comes once a run, on the first screen: the script keeps to it.
    path = write_script("quota-start.txt", "wait 10f\nwait 100000f\n")
    start = len(b.console)
    open_page(b, "?script=" + path, server=SERVER.replace("127.0.0.1", "localhost"))
    b.wait_for("Module.ccall('pounceo_dump', 'string', [], []).includes('StorageNoticeCanvas')", timeout=45,
               what="the menu")
    b.pump(1.0)
    logged = "\n".join(t for _, t in b.console[start:])
    assert scene(b)["StorageNoticeCanvas/StorageNotice"]["active"], "no notice with a full store:\n" + logged[-3000:]
    assert "refuses the data folder" in logged and "Progress will not be saved" in logged, logged[-3000:]


test_full_storage_quota.disk_mb = 64


def frame_stats(b, reset=True):
    return json.loads(b.eval("Module.ccall('pounceo_frame_stats', 'string', ['number'], [%d])" % int(reset)))


def test_page_without_isolation(b):
    """Served without the isolation headers the page has no shared memory and runs the build
    without threads: the menu's first complete frame comes, a round plays, and the decodes,
    run in the frames' idle time, hold no frame up for long."""
    path = write_script("unisolated.txt", "pref firstTourCompleted int 1\npref gdpr_consent int 1\n"
                        "pref firstOpenComplete int 1\nload MainMenu\nwait 30f\nload Scene1\nwait 100000f\n")
    start = len(b.console)
    open_page(b, "?isolated=0&script=" + path)
    assert b.eval("crossOriginIsolated") is False and b.eval("Module.pounceoThreads") is False
    frame_stats(b)
    b.wait_console("First complete frame", timeout=60, start=start)
    catch_hero(b, 1)
    stats = frame_stats(b)
    print("  without threads: %(frames)d frames, main thread mean %(meanMs).1f ms, p95 %(p95Ms).1f ms, "
          "longest %(maxMs).0f ms" % stats)
    assert stats["p95Ms"] < 40, "frames without threads: %s" % stats
    assert stats["maxMs"] < 200, "a frame held up by a decode: %s" % stats


def test_serving(b):
    """The page's files come with the isolation headers and their types; nothing outside the
    folder, and no hidden file, is served."""
    import urllib.error
    import urllib.request
    r = urllib.request.urlopen(SERVER + "/play/pounceo.wasm")
    assert r.headers["Content-Type"] == "application/wasm"
    assert r.headers["Cross-Origin-Opener-Policy"] == "same-origin"
    assert r.headers["Cross-Origin-Embedder-Policy"] == "require-corp"
    b.navigate(SERVER + "/play")  # sent on to /play/
    b.wait_for("document.readyState === 'complete' && !!document.getElementById('start')")
    assert b.eval("crossOriginIsolated") is True, "the page is not cross-origin isolated"
    assert b.eval("Module.pounceoThreads") is True, "the isolated page does not run the threaded build"
    for bad in ("/play/%2e%2e/CMakeLists.txt", "/play/..%2fREADME.md", "/play/.hidden", "/play/deps/stamps/.x"):
        try:
            urllib.request.urlopen(SERVER + bad)
            raise AssertionError("served " + bad)
        except urllib.error.HTTPError as e:
            assert e.code == 404, (bad, e.code)


def main():
    tests = [test_serving, test_first_frame_matches_desktop, test_round_with_touches, test_coins_persist_across_reload,
             test_page_closed_during_write, test_competition_against_the_server,
             test_weekly_game_plays_from_the_stored_cache, test_weekly_games_on_a_bad_network, test_full_storage_quota,
             test_page_without_isolation]
    only = os.environ.get("POUNCEO_WEB_ONLY")  # one test by name, while working on it
    passed = failed = 0
    for t in tests:
        if only and only not in t.__name__:
            continue
        b = new_browser(getattr(t, "disk_mb", None))
        began = time.time()
        try:
            t(b)
            passed += 1
            print("PASS %s (%.1f s)" % (t.__name__, time.time() - began))
        except Exception:
            failed += 1
            print("FAIL %s" % t.__name__)
            traceback.print_exc()
            print(b.console_text())
        finally:
            b.close()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
