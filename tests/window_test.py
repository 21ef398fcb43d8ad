#!/usr/bin/env python3
"""The game in a real window: its own Xvfb, a window manager (openbox), and input through
xdotool and wmctrl, as a player at a computer would give it. The window grows (by one pixel
first), shrinks, is maximised and put in full screen (F11), ten times each way. After each
change a screenshot of the window (kept in --out) must show:

  * the game still running;
  * the whole canvas, at its own shape: a 320 x 568 rectangle scaled to fit the window, centred,
    with black bars on the other axis, its size within one pixel of the fit;

and at the end a click on the bar beside the canvas does nothing, a click on PLAY opens the
question screen, and the game closes cleanly, having presented changes by copying part of its
back buffer after the last size change (the partial present survived every resize).

    tests/window_test.py --binary build/asan/kellaby-dev [--out DIR] [--rounds 10]

Every wait polls for its condition with a generous bound: the machine may be busy.
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

SKIP = 77
CANVAS_W, CANVAS_H = 320, 568
PLAY = (160, 100)  # the PLAY row of the main menu, in canvas points
BOUND_S = 60  # how long any one condition may take to come true


class Failed(Exception):
    pass


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Display:
    """Reads window sizes and pixels straight from the X server."""

    def __init__(self, name):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XFree.argtypes = [ctypes.c_void_p]
        # A refused request (a window that went away between two calls) must not end the test.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.d = x.XOpenDisplay(name.encode())
        if not self.d:
            raise Failed(f"cannot open display {name}")

    def size(self, window):
        root, px, py = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, b, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x.XGetGeometry(self.d, window, ctypes.byref(root), ctypes.byref(px),
                                   ctypes.byref(py), ctypes.byref(w), ctypes.byref(h),
                                   ctypes.byref(b), ctypes.byref(depth)):
            return None
        return w.value, h.value

    def pixels(self, window):
        """(width, height, rgb bytes) of what the window shows, or None."""
        size = self.size(window)
        if not size:
            return None
        w, h = size
        p = self.x.XGetImage(self.d, window, 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not p:
            return None
        img = ctypes.cast(p, ctypes.POINTER(XImage)).contents
        if img.bits_per_pixel != 32:
            raise Failed(f"a {img.bits_per_pixel}-bit screen; the test reads 32-bit pixels")
        stride = img.bytes_per_line
        raw = ctypes.string_at(img.data, stride * img.height)
        self.x.XFree(img.data)
        self.x.XFree(p)
        rgb = bytearray(w * h * 3)
        for r in range(h):
            row = raw[r * stride:r * stride + 4 * w]
            line = memoryview(rgb)[r * w * 3:(r + 1) * w * 3]
            line[0::3] = row[2::4]
            line[1::3] = row[1::4]
            line[2::3] = row[0::4]
        return w, h, bytes(rgb)


def write_png(path, w, h, rgb):
    rows = b"".join(b"\0" + rgb[r * w * 3:(r + 1) * w * 3] for r in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                           chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def shown_area(w, h, rgb):
    """The bounding box (x0, y0, x1, y1) of everything that is not the bars' pure black."""
    stride = 3 * w
    top = bottom = None
    left, right = w, -1
    for r in range(h):
        row = rgb[r * stride:(r + 1) * stride]
        first = len(row) - len(row.lstrip(b"\0"))
        if first == len(row):
            continue
        last = len(row.rstrip(b"\0")) - 1
        top = r if top is None else top
        bottom = r
        left = min(left, first // 3)
        right = max(right, last // 3)
    if top is None:
        return None
    return left, top, right + 1, bottom + 1


def fit(w, h):
    """The canvas rectangle the game should draw in a w x h window: its shape, centred."""
    k = min(w / CANVAS_W, h / CANVAS_H)
    cw, ch = CANVAS_W * k, CANVAS_H * k
    x, y = (w - cw) / 2, (h - ch) / 2
    return x, y, x + cw, y + ch


def canvas_problem(w, h, rgb):
    """Why the window's picture is not the whole canvas at its shape, or None when it is."""
    area = shown_area(w, h, rgb)
    if not area:
        return "the window is black"
    want = fit(w, h)
    off = max(abs(a - b) for a, b in zip(area, want))
    if off > 1.01:
        return (f"in a {w} x {h} window the canvas covers {area}, "
                f"not {tuple(round(v, 1) for v in want)}")
    return None


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          **kw)


class WindowTest:

    def __init__(self, binary, out, rounds):
        self.binary, self.out, self.rounds = binary, Path(out), rounds
        self.shots = 0
        self.procs = []
        self.game = None
        self.work = Path(tempfile.mkdtemp(prefix="kellaby-window-"))

    # --- the X session -------------------------------------------------------------------

    def start(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=[write],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise Failed("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number.decode(), SDL_AUDIODRIVER="dummy",
                        HOME=str(self.work))
        self.env.pop("SDL_VIDEODRIVER", None)
        self.x = Display(self.env["DISPLAY"])
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        self.until("the window manager runs",
                   lambda: run(["wmctrl", "-m"], env=self.env).returncode == 0)
        self.log = open(self.work / "game.log", "w")
        # The GL driver keeps allocations until the process ends; the headless tests check
        # the game's own memory.
        env = dict(self.env, ASAN_OPTIONS="detect_leaks=0:" + os.environ.get("ASAN_OPTIONS", ""))
        self.game = subprocess.Popen([self.binary, "--data-dir", str(self.work / "data")],
                                     env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.append(self.game)
        self.window = int(self.until("the game's window opens", self.find_window))
        self.until("the main menu is on screen", lambda: self.game_text("event: fb_logout"))

    def find_window(self):
        r = run(["xdotool", "search", "--onlyvisible", "--name", "^Kellaby$"], env=self.env)
        ids = r.stdout.split()
        return ids[0] if r.returncode == 0 and ids else None

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    # --- waiting and looking --------------------------------------------------------------

    def until(self, what, condition, bound=BOUND_S):
        deadline = time.monotonic() + bound
        while True:
            self.alive()
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failed(f"after {bound} s: not {what}")
            time.sleep(0.05)

    def alive(self):
        if self.game and self.game.poll() is not None:
            raise Failed(f"the game ended (exit {self.game.returncode}):\n" + self.game_log()[-3000:])

    def game_log(self):
        self.log.flush()
        return (self.work / "game.log").read_text(errors="replace")

    def game_text(self, text):
        return text in self.game_log()

    def xdo(self, *args):
        r = run(["xdotool", *map(str, args)], env=self.env)
        if r.returncode != 0:
            raise Failed(f"xdotool {' '.join(map(str, args))}: {r.stdout}")

    def wm(self, *args):
        r = run(["wmctrl", "-i", "-r", str(self.window), *args], env=self.env)
        if r.returncode != 0:
            raise Failed(f"wmctrl {' '.join(args)}: {r.stdout}")

    def settled(self, label, size_ok=lambda size: True):
        """Waits until the window has a size `size_ok` accepts, the size holds and the picture
        is the whole canvas at its shape for it; keeps the screenshot. The window's size."""
        last = {"problem": "no picture yet", "size": None, "picture": None}

        def ready():
            size = self.x.size(self.window)
            if not size or not size_ok(size):
                last["problem"] = f"the window is {size}"
                return None
            picture = self.x.pixels(self.window)
            if not picture or (picture[0], picture[1]) != size:
                return None
            last["picture"] = picture
            last["problem"] = canvas_problem(*picture)
            # The same size twice in a row: the window manager is done with it.
            stable = last["size"] == size
            last["size"] = size
            return size if stable and not last["problem"] else None

        try:
            size = self.until(f"the whole canvas at its shape ({label})", ready)
        except Failed as e:
            if last["picture"]:
                self.keep(label + "-failed", last["picture"])
            raise Failed(f"{e}: {last['problem']}") from None
        self.keep(label, last["picture"])
        return size

    def keep(self, label, picture):
        self.shots += 1
        self.out.mkdir(parents=True, exist_ok=True)
        write_png(self.out / f"{self.shots:03d}-{label}.png", *picture)

    def canvas_point(self, px, py):
        """The window pixel where canvas point (px, py) is drawn now."""
        w, h = self.x.size(self.window)
        x0, y0, x1, y1 = fit(w, h)
        return round(x0 + px / CANVAS_W * (x1 - x0)), round(y0 + py / CANVAS_H * (y1 - y0))

    # --- what a player does ---------------------------------------------------------------

    def resize(self, label, w, h):
        self.xdo("windowsize", self.window, w, h)
        got = self.settled(label, lambda size: size == (w, h))
        return got

    def toggle(self, label, change, before):
        change()
        return self.settled(label, lambda size: size != before)

    def press_f11(self):
        self.xdo("windowactivate", "--sync", self.window)
        self.xdo("key", "--clearmodifiers", "F11")

    def play(self):
        first = self.settled("start")
        w0, h0 = first
        for i in range(self.rounds):
            # One pixel first: the smallest growth once ended the game.
            self.resize(f"grow-{i}", w0 + 1 + 43 * i, h0 + 1 + (9 * i if i % 2 else 0))
        for i in range(self.rounds):
            self.resize(f"shrink-{i}", w0 - 1 - (7 * i if i % 2 else 23 * i), h0 - 1 - 41 * i)
        size = self.resize("back", w0, h0)
        for i in range(self.rounds):
            size = self.toggle(f"maximised-{i}",
                               lambda: self.wm("-b", "add,maximized_vert,maximized_horz"), size)
            size = self.toggle(f"unmaximised-{i}",
                               lambda: self.wm("-b", "remove,maximized_vert,maximized_horz"), size)
        for i in range(self.rounds):
            size = self.toggle(f"fullscreen-{i}", self.press_f11, size)
            size = self.toggle(f"windowed-{i}", self.press_f11, size)
        # Wide, so bars are beside the canvas: a click on a bar at PLAY's height does nothing.
        self.resize("wide", 2 * w0, h0)
        x0, _, _, _ = fit(*self.x.size(self.window))
        _, y = self.canvas_point(*PLAY)
        self.xdo("mousemove", "--window", self.window, max(0, int(x0) // 2), y, "click", "1")
        # The game logs a press it leaves on a bar; a press that reached the canvas opens the
        # category.
        self.until("the game handles the click on the bar",
                   lambda: self.game_text("runtime: a press on the bar at ") or
                   self.game_text("event: game_showCategory"))
        if self.game_text("event: game_showCategory"):
            raise Failed("a click on the bar beside the canvas pressed PLAY")
        x, y = self.canvas_point(*PLAY)
        self.xdo("mousemove", "--window", self.window, x, y, "click", "1")
        self.until("the question screen opens", lambda: self.game_text("event: game_newQuestion"))
        self.settled("question")
        self.xdo("windowactivate", "--sync", self.window)
        run(["wmctrl", "-i", "-c", str(self.window)], env=self.env)
        try:
            status = self.game.wait(BOUND_S)
        except subprocess.TimeoutExpired:
            raise Failed("the game did not close with its window") from None
        log = self.game_log()
        if status != 0:
            raise Failed(f"the game closed with exit {status}:\n{log[-3000:]}")
        self.check_presents(log)

    def check_presents(self, log):
        if "swapped whole from now on" in log:
            raise Failed("the partial present was given up:\n" + "\n".join(
                l for l in log.splitlines() if l.startswith("renderer:")))
        sizes = re.findall(r"renderer: the window is \d+ x \d+ pixels, after (\d+) rectangles", log)
        total = re.findall(r"renderer: \d+ frames presented, (\d+) rectangles copied alone", log)
        if len(sizes) < 4 * self.rounds or not total:
            raise Failed(f"{len(sizes)} size changes and {total} copies in the log:\n{log[-3000:]}")
        if int(total[-1]) <= int(sizes[-1]):
            raise Failed(f"no rectangle copied alone after the last size change "
                         f"({sizes[-1]} before it, {total[-1]} in all)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--out", help="where the screenshots go (default: a temporary folder)")
    ap.add_argument("--rounds", type=int, default=10)
    a = ap.parse_args()
    missing = [t for t in ("Xvfb", "openbox", "xdotool", "wmctrl") if not shutil.which(t)]
    if missing:
        print("window test skipped: not installed: " + ", ".join(missing) +
              " (scripts/install-deps installs them)")
        return SKIP
    test = WindowTest(a.binary, a.out or tempfile.mkdtemp(prefix="kellaby-window-shots-"),
                      a.rounds)
    try:
        test.start()
        test.play()
    except Failed as e:
        print(f"FAILED: {e}\nscreenshots: {test.out}")
        return 1
    finally:
        test.stop()
    print(f"window test passed: {test.shots} screenshots in {test.out}")
    shutil.rmtree(test.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
