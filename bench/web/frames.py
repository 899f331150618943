"""A round's frames (with threads, and without them on a page that is not isolated) against the
reference scene's in the same browser, interleaved runs, medians;
the tab's peak memory (the renderer's and the GPU process's peak resident size)."""
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/web"))
from cdp import Browser  # noqa: E402

server, runs, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])


def descendants(pid):
    kids = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                ppid = int(open("/proc/%s/stat" % p).read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(p))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        for k in kids.get(todo.pop(), []):
            out.append(k)
            todo.append(k)
    return out


def peak_kib(b, kind):
    """The largest peak resident size (VmHWM) among the browser's processes of that type."""
    best = 0
    for pid in descendants(b.proc.pid):
        try:
            if ("--type=" + kind) not in open("/proc/%d/cmdline" % pid).read().replace("\0", " "):
                continue
            for line in open("/proc/%d/status" % pid):
                if line.startswith("VmHWM:"):
                    best = max(best, int(line.split()[1]))
        except OSError:
            pass
    return best


def measure(page, stats, tap):
    b = Browser(1280, 720)
    try:
        b.send("Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False)
        b.navigate(server + page)
        if tap:
            b.wait_for("!!document.getElementById('start')", timeout=30)
            b.eval("document.getElementById('start').click()")
        b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", timeout=60)
        b.pump(3)  # the round's pictures decoded, the frames steady
        b.eval("Module.ccall('%s', 'string', ['number'], [1])" % stats)
        b.pump(seconds)
        s = json.loads(b.eval("Module.ccall('%s', 'string', ['number'], [1])" % stats))
        s["rendererKiB"], s["gpuKiB"] = peak_kib(b, "renderer"), peak_kib(b, "gpu-process")
        s["heapMiB"] = b.eval("Module.HEAP8.length") / 1048576
        return s
    finally:
        b.close()


game, single, ref = [], [], []
for _ in range(runs):
    ref.append(measure("/play/bench/ref_scene.html", "ref_stats", False))
    game.append(measure("/play/?autoplay=1&script=bench/round.txt", "pounceo_frame_stats", True))
    single.append(measure("/play/?isolated=0&autoplay=1&script=bench/round.txt", "pounceo_frame_stats", True))
    time.sleep(0.5)


def med(rows, key):
    return statistics.median(r[key] for r in rows)


for name, rows in (("round", game), ("round, no threads", single), ("reference scene", ref)):
    print("%-18s main thread per frame: mean %.2f ms, p95 %.2f ms, max %.2f ms; frames every %.1f ms (%d frames); "
          "peak resident: renderer %.0f MiB, GPU process %.0f MiB; wasm heap %.0f MiB"
          % (name, med(rows, "meanMs"), med(rows, "p95Ms"), med(rows, "maxMs"), med(rows, "spacingMs"), med(rows, "frames"),
             med(rows, "rendererKiB") / 1024, med(rows, "gpuKiB") / 1024, med(rows, "heapMiB")))
print("round / reference, main thread per frame: %.2fx (medians of %d runs of %.0f s)"
      % (med(game, "meanMs") / med(ref, "meanMs"), runs, seconds))
