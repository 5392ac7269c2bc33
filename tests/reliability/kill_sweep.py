#!/usr/bin/env python3
"""A SIGKILL at every system call of a run, then one mending run.

Two runs are swept: a scripted one (keys piped in, three exports, a
recording) and one in the terminal display (exports and an undo, a
recording). Each is traced once to learn how often it makes each system
call; then, for every call and every one of its invocations, the run is
started again under `strace -e inject=CALL:signal=KILL:when=N`, so that the
process making that call (the run or its write helper) is killed there.
After each kill one mending run (VELTRIN_APPEND=1, no keys) goes over the
folder, and the folder must then hold:

  - a NAME.s of whole blocks,
  - NAME.h and NAME.inc that give its size, blocks and their sizes,
  - a NAME.s~ (kept from before) whose NAME.h~ and NAME.inc~ do the same,
  - a recording that, piped into a fresh run, makes that very NAME.s,
  - no hidden file.

Usage: kill_sweep.py VELTRIN [WORKERS]. Exit status 77 when strace cannot
trace here (no strace, ptrace refused).
"""

import concurrent.futures
import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

VELTRIN = os.path.abspath(sys.argv[1])
WORKERS = int(sys.argv[2]) if len(sys.argv) > 2 else max(2, (os.cpu_count() or 4) // 2)
ARGS = ["-f", "P.BMP"]
LABEL = "P"
SCRIPTED_KEYS = b" r\rf\r\r\033"
# The terminal run: what to wait for on the screen, then what to type.
TERMINAL_STEPS = [
    (b"Press any Key", b" "),
    (b"\x1b[?1049h", b"r\r"),
    (b"wrote 0", b"f\r"),
    (b"wrote 1", b"u"),
    (b"undid", b"\r"),
    (b"wrote 1", b"\x1b"),
]


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(77)


def picture_bytes(side=64):
    """A 4-bit BMP whose tiles differ from one another."""
    palette = b"".join(bytes([i * 16, i * 8, 255 - i * 16, 0]) for i in range(16))
    rows = bytearray()
    for y in range(side - 1, -1, -1):
        for x in range(0, side, 2):
            def pixel(px):
                return (px * 7 + y * 3 + px // 8 * 5 + y // 8 * 11) % 16
            rows.append(pixel(x) << 4 | pixel(x + 1))
    offset = 14 + 40 + 64
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    return header + info + palette + bytes(rows)


def clean_environment(extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VELTRIN_") and not k.startswith("LC_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LC_ALL"] = "C"
    env.update(extra)
    return env


def run(directory, keys, extra=(), prefix=(), timeout=60):
    env = clean_environment(dict(extra))
    return subprocess.run(list(prefix) + [VELTRIN] + ARGS, input=keys, cwd=directory, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def run_in_terminal(directory, extra=(), prefix=(), step_seconds=5):
    """The run in a pseudo-terminal of 100 x 40, typing TERMINAL_STEPS as the screen asks."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
    env = clean_environment(dict(extra))
    env.update({"TERM": "xterm-256color", "VELTRIN_DISPLAY": "terminal"})
    with open(os.path.join(directory, ".." , os.path.basename(directory) + ".err"), "wb") as err:
        child = subprocess.Popen(list(prefix) + [VELTRIN] + ARGS, stdin=slave, stdout=slave, stderr=err, cwd=directory,
                                 env=env, start_new_session=True)
    os.close(slave)
    screen = b""
    seen = 0

    def read_until(marker, seconds):
        nonlocal screen, seen
        deadline = time.monotonic() + seconds
        while True:
            at = screen.find(marker, seen)
            if at >= 0:
                seen = at + len(marker)
                return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([master], [], [], min(left, 0.2))
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    return False
                screen += data
            elif child.poll() is not None:
                return False

    for marker, keys in TERMINAL_STEPS:
        if not read_until(marker, step_seconds):
            # A step that failed (its helper killed) shows no such line: the run is left with Esc.
            keys = b"\x1b"
        try:
            os.write(master, keys)
        except OSError:
            break
        if keys == b"\x1b":
            break
    # Drained to the end, so the run never waits on a full terminal.
    deadline = time.monotonic() + 30
    while child.poll() is None and time.monotonic() < deadline:
        read_until(b"\x00never\x00", 0.2)
    if child.poll() is None:
        child.kill()
    child.wait()
    os.close(master)
    return child.returncode


# ---- what the folder must hold ----------------------------------------------

TILE_ROW = re.compile(rb"\tdc\.l\t\$[0-9A-F]{8}\n")
TILE_END = b"\n* --------------------------\n"


def parse_output(text):
    """The blocks of a whole output as (number, width, height), or an error string."""
    palette = re.match(rb"\t\.globl _pal_" + LABEL.encode() + rb"\n\n_pal_" + LABEL.encode() +
                       rb":\n(\tdc\.w\t\$[0-9a-f]{3}\n){16}\n", text)
    if not palette:
        return "no palette"
    at = palette.end()
    empty = b"\n\t.globl _Empty_Tile\n\n_Empty_Tile:\n" + b"\tdc.l\t$00000000\n" * 8 + TILE_END
    blocks = []
    while at < len(text):
        if not blocks and text.startswith(empty, at):
            at += len(empty)
        n = len(blocks)
        name = (LABEL + str(n)).encode()
        header = re.compile(rb"\n\t\.globl _" + name + rb"_HSize\n\n_" + name + rb"_HSize:\tdc\.w\t\$([0-9A-F]+)\n\n\t\.globl _" +
                            name + rb"_VSize\n\n_" + name + rb"_VSize:\tdc\.w\t\$([0-9A-F]+)\n\n\t\.globl _" + name +
                            rb"\n\n_" + name + rb":\n")
        m = header.match(text, at)
        if not m:
            return "block %d at byte %d is not whole" % (n, at)
        width, height = int(m.group(1), 16), int(m.group(2), 16)
        at = m.end()
        for _ in range(width * height):
            for _ in range(8):
                if not TILE_ROW.match(text, at):
                    return "block %d is torn near byte %d" % (n, at)
                at += 16
            if not text.startswith(TILE_END, at):
                return "block %d is torn near byte %d" % (n, at)
            at += len(TILE_END)
        blocks.append((n, width, height))
    return blocks


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def companions_agree(directory, kept):
    tail = "~" if kept else ""
    text = read(os.path.join(directory, LABEL + ".s" + tail))
    if text is None:
        return "no %s.s%s" % (LABEL, tail)
    blocks = parse_output(text)
    if isinstance(blocks, str):
        return "%s.s%s: %s" % (LABEL, tail, blocks)
    for extension, define, separator in ((".h", "#define _", " "), (".inc", "\t.equ\t_", ", ")):
        companion = read(os.path.join(directory, LABEL + extension + tail))
        if companion is None:
            return "no %s%s%s" % (LABEL, extension, tail)
        companion = companion.decode("utf-8", "replace")
        size = re.search(r"Size: (\d+) bytes", companion)
        if not size or int(size.group(1)) != len(text):
            return "%s%s%s gives another size than %d bytes" % (LABEL, extension, tail, len(text))
        count = re.search(re.escape(define + LABEL + "_BLOCKS" + separator) + r"(\d+)", companion)
        if not count or int(count.group(1)) != len(blocks):
            return "%s%s%s gives another number of blocks than %d" % (LABEL, extension, tail, len(blocks))
        for n, width, height in blocks:
            for what, value in (("WIDTH", width), ("HEIGHT", height)):
                found = re.search(re.escape(define + LABEL + str(n) + "_" + what + separator) + r"(\d+)", companion)
                if not found or int(found.group(1)) != value:
                    return "%s%s%s gives block %d another size" % (LABEL, extension, tail, n)
    return None


def check(directory, picture):
    """What is wrong with the folder after the mending run, or None."""
    hidden = sorted(name for name in os.listdir(directory) if name.startswith("."))
    if hidden:
        return "hidden files left: " + " ".join(hidden)
    for kept in (False, True):
        wrong = companions_agree(directory, kept)
        if wrong:
            return wrong
    keys = read(os.path.join(directory, "k"))
    if keys is None:
        return "no recording"
    again = tempfile.mkdtemp(dir=os.path.dirname(directory))
    with open(os.path.join(again, "P.BMP"), "wb") as f:
        f.write(picture)
    replay = run(again, keys)
    replayed = read(os.path.join(again, LABEL + ".s"))
    shutil.rmtree(again)
    if replay.returncode != 0 or replayed != read(os.path.join(directory, LABEL + ".s")):
        return "the recording %r replays to another output (status %d)" % (keys, replay.returncode)
    return None


# ---- the sweep -----------------------------------------------------------

def prepared(root, picture):
    """A folder as a user leaves it: an output, its kept copy, companions, a recording."""
    directory = tempfile.mkdtemp(dir=root)
    with open(os.path.join(directory, "P.BMP"), "wb") as f:
        f.write(picture)
    for keys, extra in ((b" r\r\033", {}), (b" rf\r\033", {"VELTRIN_RECORD": "k"})):
        done = run(directory, keys, extra)
        if done.returncode != 0:
            sys.exit("setting up failed: " + done.stderr.decode())
    return directory


def traced_counts(root, picture, terminal):
    """How often the run makes each system call, the most of any one process."""
    directory = prepared(root, picture)
    trace = os.path.join(root, "trace-%s" % ("terminal" if terminal else "scripted"))
    prefix = ["strace", "-f", "-qq", "-o", trace]
    if terminal:
        run_in_terminal(directory, {"VELTRIN_RECORD": "k"}, prefix)
    else:
        run(directory, SCRIPTED_KEYS, {"VELTRIN_RECORD": "k"}, prefix)
    counts = {}
    call = re.compile(r"^(\d+)\s+([a-z_0-9]+)\(")
    with open(trace) as f:
        for line in f:
            m = call.match(line)
            if m:
                key = (m.group(1), m.group(2))
                counts[key] = counts.get(key, 0) + 1
    most = {}
    for (_, name), count in counts.items():
        most[name] = max(most.get(name, 0), count)
    return most


def one_kill(root, picture, terminal, name, when):
    directory = prepared(root, picture)
    prefix = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + name,
              "-e", "inject=%s:signal=KILL:when=%d" % (name, when)]
    if terminal:
        run_in_terminal(directory, {"VELTRIN_RECORD": "k"}, prefix)
    else:
        run(directory, SCRIPTED_KEYS, {"VELTRIN_RECORD": "k"}, prefix)
    mend = run(directory, b" \033", {"VELTRIN_APPEND": "1"})
    wrong = None
    if mend.returncode != 0:
        wrong = "the mending run ended with status %d: %s" % (mend.returncode, mend.stderr.decode(errors="replace"))
    else:
        wrong = check(directory, picture)
    if wrong is None:
        shutil.rmtree(directory)
    return "%s %s#%d: %s (left in %s)" % ("terminal" if terminal else "scripted", name, when, wrong, directory) \
        if wrong else None


def main():
    if shutil.which("strace") is None:
        skip("strace is not installed")
    if subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"]).returncode != 0:
        skip("strace cannot trace here (ptrace refused)")
    root = tempfile.mkdtemp(prefix="veltrin-kill-sweep-")
    picture = picture_bytes()
    failures = []
    kills = 0
    for terminal in (False, True):
        counts = traced_counts(root, picture, terminal)
        points = [(name, when) for name, most in sorted(counts.items()) for when in range(1, most + 1)]
        kills += len(points)
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for wrong in pool.map(lambda point: one_kill(root, picture, terminal, *point), points):
                if wrong:
                    failures.append(wrong)
    for wrong in failures:
        print("FAIL " + wrong)
    print("%d kills, %d left the folder wrong" % (kills, len(failures)))
    if not failures:
        shutil.rmtree(root)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
