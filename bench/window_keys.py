#!/usr/bin/env python3
"""CPU time the window display spends per key, from /proc/PID/stat (user plus
system time of the veltrin process), under Xvfb.

The window is resized to 960 x 600 at zoom 1. Three measurements per picture
size (the benchmark pictures of pseudo-random colours):

- in-view moves: 200 keys moving the 8 x 8 frame right and left at the
  view's top-left, so the view stays where it is;
- scrolling moves: a frame 60 tiles high, moved down (then up) past the
  view's edge, so each of the 200 keys moves the view by one tile;
- idle: two seconds with nothing to do.

Keys are sent by xdotool, `--delay` milliseconds apart (more than a key
costs, so no two keys are handled as one batch), and each batch is done when
the title shows the frame where the keys took it. The results replace the
part of docs/performance.md between the window-keys markers (--out), or are
printed. With --baseline OTHER_BINARY the other build is measured in the
same rounds, as "before".
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_pictures  # noqa: E402
from run_bench import wait_until  # noqa: E402

BEGIN = "<!-- window keys begin: written by bench/window_keys.py -->"
END = "<!-- window keys end -->"
SIZES = (1024, 4096, 8192)
KEYS = 200
WINDOW = (960, 600)
FRAME_TILES_HIGH = 60
GOALS = {"in-view move": 1.0, "scrolling move": 6.0}
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


class Run:
    """One veltrin run with a window on `display`, the prompt answered."""

    def __init__(self, binary, picture, display, work):
        self.env = dict(os.environ, DISPLAY=display, VELTRIN_DISPLAY="window", LC_ALL="C")
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VELTRIN_RECORD", "VELTRIN_REPLAY", "VELTRIN_OUTPUT"):
            self.env.pop(name, None)
        # Standard input is a fifo held open here, so the run never sees its end.
        fifo = os.path.join(work, "keys")
        if os.path.exists(fifo):
            os.unlink(fifo)
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.keys = open(fifo, "wb", buffering=0)
        os.set_blocking(reader, True)
        self.process = subprocess.Popen([binary, os.path.basename(picture)], cwd=os.path.dirname(picture),
                                        stdin=reader, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=self.env)
        os.close(reader)
        self.keys.write(b" ")
        self.window = None
        if not wait_until(self._find_window, 20):
            self.close()
            raise RuntimeError("no window")
        subprocess.run(["xdotool", "windowsize", self.window, str(WINDOW[0]), str(WINDOW[1])], env=self.env)
        self.xdotool("windowactivate", "--sync", self.window, check=False)

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^veltrin$"],
                               capture_output=True, text=True, env=self.env).stdout.split()
        if found:
            self.window = found[0]
        return bool(found)

    def xdotool(self, *args, check=True):
        subprocess.run(["xdotool", *args], env=self.env, check=check, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def title(self):
        return subprocess.run(["xdotool", "getwindowname", self.window], capture_output=True, text=True,
                              env=self.env).stdout

    def send(self, keys, shows, delay):
        """Sends the keys and waits until the title holds `shows`; the CPU seconds they took."""
        before = cpu_seconds(self.process.pid)
        for at in range(0, len(keys), 50):
            self.xdotool("key", "--delay", str(delay), *keys[at:at + 50])
        if not wait_until(lambda: shows in self.title(), 30):
            raise RuntimeError(f"the keys did not arrive: {self.title()!r}, wanted {shows!r}")
        time.sleep(0.2)  # the last present after the title
        return cpu_seconds(self.process.pid) - before

    def close(self):
        try:
            self.keys.close()
        except OSError:
            pass
        if self.window:
            self.xdotool("key", "Escape", check=False)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def measure(binary, picture, display, work, delay):
    run = Run(binary, picture, display, work)
    try:
        results = {}
        # In view: right and left at the top-left corner.
        keys = ["Right", "Left"] * (KEYS // 2)
        results["in-view move"] = run.send(keys, "at 0,0 (tile 0,0)", delay) / KEYS * 1000
        # Scrolling: a frame 60 tiles high, moved down until its bottom is at
        # the view's bottom, then 100 moves down and 100 up past the edges.
        run.send(["f"] * (FRAME_TILES_HIGH - 1), f"1x{FRAME_TILES_HIGH} tiles", delay)
        run.send(["Down"] * 20, "at 0,160 ", delay)
        down = run.send(["Down"] * (KEYS // 2), f"at 0,{160 + 8 * KEYS // 2} ", delay)
        # Back up until the frame's top is at the view's top, then past it.
        top = 160 + 8 * KEYS // 2
        run.send(["Up"] * 20, f"at 0,{top - 160} ", delay)
        up = run.send(["Up"] * (KEYS // 2), f"at 0,{top - 160 - 8 * KEYS // 2} ", delay)
        results["scrolling move"] = (down + up) / KEYS * 1000
        before = cpu_seconds(run.process.pid)
        time.sleep(2)
        results["idle, 2 s"] = (cpu_seconds(run.process.pid) - before) * 1000
        return results
    finally:
        run.close()


def start_xvfb(display):
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    if not wait_until(lambda: subprocess.run(["xdotool", "getmouselocation"], env=env, capture_output=True)
                      .returncode == 0, 10):
        server.kill()
        raise RuntimeError(f"Xvfb did not start on {display}")
    return server


def table(rows, baseline):
    lines = []
    head = "| picture | what | after, ms of CPU per key |" + (" before |" if baseline else "") + " goal |"
    lines.append(head)
    lines.append("|---|---|---:|" + ("---:|" if baseline else "") + "---|")
    for size, what, after, before in rows:
        unit = "ms in all" if what.startswith("idle") else ""
        goal = GOALS.get(what)
        goal_text = f"≤ {goal:g} ms: {'met' if after <= goal else 'missed'}" if goal and size == 4096 else ""
        if what.startswith("idle"):
            goal_text = "0: " + ("met" if after == 0 else "missed")
        cells = [f"{size}²", what + (f" ({unit})" if unit else ""), f"{after:.2f}"]
        if baseline:
            cells.append(f"{before:.2f}")
        cells.append(goal_text)
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--baseline", help="another build, measured in the same rounds as 'before'")
    parser.add_argument("--display", default=":91", help="the X display Xvfb is started on")
    parser.add_argument("--delay", type=int, default=40, help="milliseconds between keys")
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)))
    parser.add_argument("--out", help="docs/performance.md to rewrite between the markers")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"window_keys: {tool} is missing (Debian: xvfb, xdotool)", file=sys.stderr)
            return 77
    sizes = [int(s) for s in args.sizes.split(",")]
    server = start_xvfb(args.display)
    rows = []
    try:
        with tempfile.TemporaryDirectory() as work:
            for size in sizes:
                picture = os.path.join(work, f"p{size}.bmp")
                with open(picture, "wb") as f:
                    f.write(make_pictures.picture(size, size))
                after = measure(os.path.abspath(args.binary), picture, args.display, work, args.delay)
                before = (measure(os.path.abspath(args.baseline), picture, args.display, work, args.delay)
                          if args.baseline else {})
                for what, value in after.items():
                    rows.append((size, what, value, before.get(what, 0.0)))
                    print(f"{size}² {what}: {value:.2f}" + (f" (before {before[what]:.2f})" if before else ""),
                          file=sys.stderr)
                os.unlink(picture)
    finally:
        server.kill()
        server.wait()
    text = (f"Window display in a {WINDOW[0]}×{WINDOW[1]} window at zoom 1 under Xvfb, measured "
            f"{time.strftime('%Y-%m-%d')} (`bench/window_keys.py`, keys {args.delay} ms apart): CPU time "
            f"(user + system, /proc) per key over {KEYS} keys.\n\n" + table(rows, bool(args.baseline)))
    if args.out:
        with open(args.out) as f:
            doc = f.read()
        if BEGIN in doc and END in doc:
            head, rest = doc.split(BEGIN, 1)
            doc = head + BEGIN + "\n\n" + text + "\n\n" + END + rest.split(END, 1)[1]
        else:
            doc += "\n" + BEGIN + "\n\n" + text + "\n\n" + END + "\n"
        with open(args.out, "w") as f:
            f.write(doc)
    else:
        print(text)
    missed = [r for r in rows if r[0] == 4096 and r[1] in GOALS and r[2] > GOALS[r[1]]]
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
