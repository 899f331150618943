"""A small driver for headless Chromium over its DevTools protocol: one page, its console,
JavaScript evaluation, touches, screenshots and reloads."""
import base64
import errno
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket


def find_chromium():
    for name in (os.environ.get("POUNCEO_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    raise RuntimeError("no Chromium on PATH (set POUNCEO_CHROMIUM)")


class Browser:
    def __init__(self, width=1280, height=720, disk_mb=None):
        """disk_mb: the profile on a disk of its own of that size (a tmpfs in a user and mount
        namespace of Chromium's own; fill() then uses it up)."""
        self.profile = tempfile.mkdtemp(prefix="pounceo-chromium-")
        args = [find_chromium(), "--headless=new", "--remote-debugging-port=0", "--user-data-dir=" + self.profile,
                "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-quic", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                "--autoplay-policy=no-user-gesture-required", "--window-size=%d,%d" % (width, height),
                "--disable-renderer-backgrounding", "--disable-background-timer-throttling", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to start as root otherwise
        if disk_mb:
            args = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                    'mount -t tmpfs -o size=%dm tmpfs "$0" && exec "$@"' % disk_mb, self.profile] + args
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        deadline = time.time() + 30
        while time.time() < deadline and port is None:
            line = self.proc.stderr.readline()
            if not line and self.proc.poll() is not None:
                raise RuntimeError("Chromium exited at start")
            if "DevTools listening on ws://" in line:
                port = int(line.split("ws://")[1].split("/")[0].split(":")[1])
        if port is None:
            raise RuntimeError("Chromium did not open its DevTools port")
        # stderr keeps coming; drain it so the browser never blocks on a full pipe.
        import threading
        threading.Thread(target=lambda: [None for _ in self.proc.stderr], daemon=True).start()
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json" % port))
        page = next(t for t in targets if t["type"] == "page")
        self.port = port
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.next_id = 0
        self.console = []  # (level, text), in order
        self.send("Runtime.enable")
        self.send("Page.enable")

    def fill(self, leave_bytes):
        """Fills the profile's own disk (disk_mb) up to `leave_bytes` of free space (again after
        the browser has freed some)."""
        disk = "/proc/%d/root%s" % (self.proc.pid, self.profile)
        st = os.statvfs(disk)
        free = st.f_bavail * st.f_frsize
        with open(os.path.join(disk, "filler"), "ab", buffering=0) as f:
            chunk = b"\0" * (1 << 20)
            left = max(0, free - leave_bytes)
            try:
                while left > 0:
                    f.write(chunk[:min(left, len(chunk))])
                    left -= min(left, len(chunk))
            except OSError as e:  # the browser took some of the room meanwhile: full all the same
                if e.errno != errno.ENOSPC:
                    raise

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _event(self, msg):
        if msg.get("method") == "Runtime.consoleAPICalled":
            p = msg["params"]
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in p["args"])
            self.console.append((p["type"], text))
        elif msg.get("method") == "Runtime.exceptionThrown":
            d = msg["params"]["exceptionDetails"]
            self.console.append(("exception", d.get("exception", {}).get("description", d.get("text", ""))))

    def send(self, method, **params):
        self.next_id += 1
        my = self.next_id
        self.ws.send(json.dumps({"id": my, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my:
                if "error" in msg:
                    raise RuntimeError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            self._event(msg)

    def pump(self, seconds):
        """Reads events for that long."""
        end = time.time() + seconds
        while time.time() < end:
            self.ws.settimeout(max(0.01, end - time.time()))
            try:
                self._event(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass
        self.ws.settimeout(60)

    def eval(self, expression):
        r = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError("evaluating %s: %s" % (expression, r["exceptionDetails"]))
        return r["result"].get("value")

    def wait_for(self, expression, timeout=60, what=None):
        end = time.time() + timeout
        while time.time() < end:
            if self.eval(expression):
                return
            self.pump(0.1)
        raise AssertionError("timed out waiting for %s" % (what or expression))

    def wait_console(self, needle, timeout=60, start=0):
        end = time.time() + timeout
        while time.time() < end:
            for i, (_, text) in enumerate(self.console[start:], start):
                if needle in text:
                    return i
            self.pump(0.1)
        raise AssertionError("timed out waiting for console line %r; console:\n%s" % (needle, self.console_text()))

    def console_text(self):
        return "\n".join("[%s] %s" % c for c in self.console[-60:])

    def navigate(self, url):
        self.send("Page.navigate", url=url)

    def reload(self):
        self.send("Page.reload", ignoreCache=False)

    def touch(self, kind, points):
        """kind: touchStart, touchMove, touchEnd; points: [(x, y, id)] in CSS pixels."""
        self.send("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i, "radiusX": 4, "radiusY": 4, "force": 1} for x, y, i in points])

    def tap(self, x, y, hold=0.05):
        self.touch("touchStart", [(x, y, 1)])
        self.pump(hold)
        self.touch("touchEnd", [])

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
