"""Navigation to first complete frame, the game's page against the bare SDL2 page, medians."""
import statistics
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/web"))
from cdp import Browser  # noqa: E402

server, runs = sys.argv[1], int(sys.argv[2])


def timed(page, tap):
    b = Browser(1280, 720)
    try:
        b.send("Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False)
        # Every console line gets the page's clock (ms since navigation) when it is printed.
        b.send("Page.addScriptToEvaluateOnNewDocument", source="""
          for (const k of ['log', 'error']) { const f = console[k].bind(console);
            console[k] = (...a) => { if (String(a[0]).includes('First complete frame')) window.__first = performance.now(); f(...a); }; }""")
        b.navigate(server + page)
        if tap:
            b.wait_for("!!document.getElementById('start')", timeout=30)
            b.eval("document.getElementById('start').click()")
        b.wait_for("!!window.__first", timeout=60)
        return b.eval("window.__first")
    finally:
        b.close()


game, bare = [], []
for _ in range(runs):
    bare.append(timed("/play/bench/bare.html", False))
    game.append(timed("/play/", True))
g, r = statistics.median(game), statistics.median(bare)
print("navigation to first complete frame, median of %d: game %.0f ms, bare SDL2 %.0f ms (%.2fx)" % (runs, g, r, g / r))
