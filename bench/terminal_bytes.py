#!/usr/bin/env python3
"""Counts the bytes the terminal display sends: a full repaint, a key that moves
the frame inside the view, and a key that scrolls the view by one tile down
and across.

The run is in tmux at 200 x 60 (a view of 200 x 118 pixels) on the 1024 x 1024
benchmark picture of pseudo-random colours, with 24-bit colour and UTF-8;
`tmux pipe-pane -O` keeps every byte the program writes. After each key the
count is read once the output has been quiet for 0.3 s. The results replace
the part of docs/performance.md between its two terminal-bytes markers.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_pictures  # noqa: E402
from run_bench import wait_until  # noqa: E402

BEGIN = "<!-- terminal bytes begin: written by bench/terminal_bytes.py -->"
END = "<!-- terminal bytes end -->"
COLUMNS, LINES = 200, 60
GOAL = 0.30  # a one-tile vertical scroll against a full repaint


class Session:
    def __init__(self, binary, picture, work):
        self.log = os.path.join(work, "bytes.log")
        self.tmux = ["tmux", "-S", os.path.join(work, "bytes.tmux"), "-f", "/dev/null"]
        command = ("exec env -u VELTRIN_RECORD VELTRIN_DISPLAY=terminal LC_ALL=C.UTF-8 COLORTERM=truecolor "
                   f"{shlex.quote(binary)} {shlex.quote(picture)}")
        subprocess.run(self.tmux + ["new-session", "-d", "-x", str(COLUMNS), "-y", str(LINES), "-c", work, command],
                       check=True)
        subprocess.run(self.tmux + ["pipe-pane", "-O", f"cat >>{shlex.quote(self.log)}"], check=True)
        if not wait_until(lambda: "Press any" in self.screen()):
            raise RuntimeError("no prompt")

    def screen(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout

    def size(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def key(self, name):
        """The bytes written after the key, once the output is quiet."""
        before = self.size()
        subprocess.run(self.tmux + ["send-keys", name], check=True)
        last, since = before, time.monotonic()
        deadline = since + 10
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.size()
            if now != last:
                last, since = now, time.monotonic()
            elif now > before and time.monotonic() - since >= 0.3:
                break
        return last - before

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)


def measure(binary, work):
    picture = "M1024.BMP"
    path = os.path.join(work, picture)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(make_pictures.picture(1024, 1024))
    session = Session(binary, picture, work)
    try:
        full = session.key(" ")
        inside = [session.key("Down") for _ in range(5)]
        # The view is 118 pixels high: from the 14th Down on, each one moves it a tile.
        for _ in range(8):
            session.key("Down")
        down = [session.key("Down") for _ in range(10)]
        for _ in range(24):
            session.key("Right")  # to x 192, the view's last tile; each one after moves it
        across = [session.key("Right") for _ in range(5)]
        session.key("Escape")
    finally:
        session.close()
    return {"full": full, "inside": sum(inside) / len(inside), "down": sum(down) / len(down),
            "across": sum(across) / len(across)}


def render(figures, before):
    def row(name, key, note=""):
        now = figures[key]
        cells = [name]
        if before:
            cells.append(f"{before[key] / 1000:.1f} KB ({before[key] / before['full']:.1%})")
        cells.append(f"{now / 1000:.1f} KB ({now / figures['full']:.1%})")
        cells.append(note)
        return "| " + " | ".join(cells) + " |"

    ratio = figures["down"] / figures["full"]
    lines = [BEGIN, "",
             f"Terminal display at {COLUMNS}×{LINES} on the 1024×1024 picture, 24-bit colour, measured "
             f"{time.strftime('%Y-%m-%d')} (`bench/terminal_bytes.py`); each figure is the bytes written after "
             "one key, and its share of a full repaint.", "",
             "| what | " + ("before | " if before else "") + "bytes | note |",
             "|---|" + ("---:|" if before else "") + "---:|---|",
             row("full repaint (the picture's first showing)", "full"),
             row("a key that moves the frame inside the view (Down)", "inside"),
             row("a one-tile scroll down (Down at the view's bottom)", "down",
                 f"goal ≤ {GOAL:.0%}: {'met' if ratio <= GOAL else '**not met**'}"),
             row("a one-tile scroll across (Right at the view's right)", "across",
                 "no scroll region sideways: the changed cells"),
             "", END]
    return "\n".join(lines)


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the veltrin executable")
    parser.add_argument("--baseline", help="another veltrin executable, measured as \"before\"")
    parser.add_argument("--out", default=os.path.join(repo, "docs", "performance.md"),
                        help="the file whose terminal-bytes part is replaced; - prints it")
    args = parser.parse_args()
    if not shutil.which("tmux"):
        print("terminal_bytes: tmux is missing (Debian: tmux)", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory() as work:
        figures = measure(os.path.abspath(args.binary), work)
    before = None
    if args.baseline:
        with tempfile.TemporaryDirectory() as work:
            before = measure(os.path.abspath(args.baseline), work)
    text = render(figures, before)
    if args.out == "-":
        print(text)
    else:
        with open(args.out, encoding="utf-8") as f:
            doc = f.read()
        if BEGIN in doc and END in doc:
            doc = doc[:doc.index(BEGIN)] + text + doc[doc.index(END) + len(END):]
        else:
            doc = doc.rstrip("\n") + "\n\n" + text + "\n"
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(doc)
    ratio = figures["down"] / figures["full"]
    print(f"one-tile scroll down: {figures['down']:.0f} of {figures['full']} bytes ({ratio:.0%}, goal ≤ {GOAL:.0%})",
          file=sys.stderr)
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
