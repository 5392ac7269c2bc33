#!/usr/bin/env python3
"""Times whole veltrin runs against the floors of the same machine and writes the table.

Every figure is a whole process: the full map-mode export (" tg\\r\\x1b", and
with five Enters), the load alone (" \\x1b"), and in the same run the floors:
`cat` of the picture to /dev/null and `cp` of the written .s file to a new file.
Beside them, runs of many one-tile exports (" " then 10,000, 20,000 and 30,000
Enters, then Esc, on the 320×200 picture): the cost of an Enter itself, which
must grow linearly (`--cases enters` times only those).
Every timed command, floors included, is one `sh -c 'exec ...'` (for the
redirections), so all carry the same small start-up. Times come from hyperfine
when it is installed, otherwise from a loop here; the runs of all cases are taken
in interleaved rounds so that a noisy neighbour hits all of them alike. Peak
memory and CPU time come from wait4() on separate runs.

The results replace the part of docs/performance.md between its two result
markers; the rest of that file is left as it is.
"""
import argparse
import datetime
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_pictures  # noqa: E402

BEGIN = "<!-- results begin: written by bench/run_bench.py -->"
END = "<!-- results end -->"

PICTURES = [  # label, file, width, height, hostile
    ("320×200", "S320.BMP", 320, 200, False),
    ("1024×1024", "M1024.BMP", 1024, 1024, False),
    ("4096×4096", "BIG.BMP", 4096, 4096, False),
    ("4095×4097", "ODD.BMP", 4095, 4097, False),
    ("8192×8192", "HUGE.BMP", 8192, 8192, False),
    ("hostile: claims 65528×65528", "HOSTILE.BMP", 65528, 65528, True),
]
# Five exports of 8192×8192 would write 825 MB a run: that picture has one.
SINGLE_EXPORT = {"HUGE.BMP"}
# The many one-tile exports: how many Enters, on which picture.
ENTER_COUNTS = [10000, 20000, 30000]
ENTER_PICTURE = ("320×200", "S320.BMP")
KEYS = {"full": b" tg\r\x1b", "five": b" tg\r\r\r\r\r\x1b", "load": b" \x1b", "one": b" \r\x1b"}
KEY_TEXT = {"full": r"' tg\r\033'", "five": r"' tg\r\r\r\r\r\033'", "load": r"' \033'", "one": r"' \r\033'"}
for _count in ENTER_COUNTS:
    KEYS[f"enter{_count}"] = b" " + b"\r" * _count + b"\x1b"
    KEY_TEXT[f"enter{_count}"] = rf"' ' + {_count:,} × '\r' + '\033'"


class Case:
    def __init__(self, picture, run, argv, stdin=None, prepare=None, floor=None, shell=None):
        self.picture, self.run, self.argv, self.stdin, self.prepare = picture, run, argv, stdin, prepare
        self.floor = floor  # the Case this one is compared with
        self.enters = 0  # for the many one-tile exports: how many Enters
        self.shell = shell or "exec " + " ".join(shlex.quote(a) for a in argv) + (f" < {stdin}" if stdin else "") + " > /dev/null"
        self.times = []  # seconds
        self.peak_kib = 0
        self.cpu = []  # seconds

    def median_ms(self):
        return statistics.median(self.times) * 1000


def sh(command, cwd):
    subprocess.run(command, shell=True, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def time_with_hyperfine(case, runs, cwd):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        json_path = out.name
    argv = ["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs), "--export-json", json_path]
    if case.prepare:
        argv += ["--prepare", case.prepare]
    argv.append("sh -c " + shlex.quote(case.shell))
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"hyperfine failed on {case.shell}:\n{done.stderr}")
    with open(json_path) as f:
        case.times += json.load(f)["results"][0]["times"]
    os.unlink(json_path)


GNU_TIME = "/usr/bin/time"


def run_once(case, cwd, measure_memory=False):
    """One run under wait4: wall seconds, peak resident KiB, CPU seconds.

    A child started from Python inherits Python's own peak in ru_maxrss (the
    kernel keeps it across exec), so the peak is taken by GNU time, whose
    children start from its small size; without it the figure is an upper bound.
    """
    if case.prepare:
        sh(case.prepare, cwd)
    stdin = open(os.path.join(cwd, case.stdin), "rb") if case.stdin else subprocess.DEVNULL
    argv = case.argv
    report = None
    if measure_memory and os.access(GNU_TIME, os.X_OK):
        report = tempfile.NamedTemporaryFile(suffix=".rss", delete=False).name
        argv = [GNU_TIME, "-f", "%M", "-o", report] + argv
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if case.stdin:
        stdin.close()
    peak = usage.ru_maxrss
    if report:
        with open(report) as f:
            peak = int(f.read().split()[-1])
        os.unlink(report)
    return wall, peak, usage.ru_utime + usage.ru_stime


def time_with_loop(case, runs, cwd, warm_up=True):
    through_shell = Case(case.picture, case.run, ["sh", "-c", case.shell], prepare=case.prepare)
    if warm_up:
        run_once(through_shell, cwd)
    for _ in range(runs):
        case.times.append(run_once(through_shell, cwd)[0])


def idle_cpu(binary, picture, cwd, seconds):
    """CPU time of a run that waits `seconds` on an open, silent pipe."""
    child = subprocess.Popen([binary, picture], cwd=cwd, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    child.stdin.write(b" ")
    child.stdin.flush()
    time.sleep(seconds)
    child.stdin.write(b"\x1b")
    child.stdin.close()
    _, _, usage = os.wait4(child.pid, 0)
    return usage.ru_utime + usage.ru_stime


def process_cpu(pid):
    """User + system CPU seconds of a running process, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_until(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def idle_terminal_cpu(binary, picture, cwd, seconds):
    """CPU time over `seconds` of a terminal-display run in tmux that waits on
    the picture; None without tmux."""
    if not shutil.which("tmux"):
        return None
    tmux = ["tmux", "-S", os.path.join(cwd, "idle.tmux"), "-f", "/dev/null"]
    command = f"exec env VELTRIN_DISPLAY=terminal LC_ALL=C.UTF-8 {shlex.quote(binary)} {shlex.quote(picture)}"
    try:
        subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "40", "-c", cwd, command], check=True)
        pid = int(subprocess.run(tmux + ["display-message", "-p", "#{pane_pid}"], check=True,
                                 capture_output=True, text=True).stdout)
        time.sleep(0.5)
        subprocess.run(tmux + ["send-keys", " "], check=True)
        time.sleep(0.5)  # the picture is drawn
        before = process_cpu(pid)
        time.sleep(seconds)
        return process_cpu(pid) - before
    except (OSError, ValueError, subprocess.CalledProcessError):
        return None
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)


def idle_window_cpu(binary, picture, cwd, seconds):
    """CPU time over `seconds` of a window-display run under Xvfb that waits on
    the picture; None without Xvfb or a window in the build."""
    if not shutil.which("Xvfb"):
        return None
    server = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    child = None
    try:
        if not wait_until(lambda: os.path.exists("/tmp/.X11-unix/X97")):
            return None
        env = dict(os.environ, DISPLAY=":97", VELTRIN_DISPLAY="window")
        env.pop("SDL_VIDEODRIVER", None)
        child = subprocess.Popen([binary, picture], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        child.stdin.write(b" ")
        child.stdin.flush()
        time.sleep(1.0)  # the window opens and is drawn
        if child.poll() is not None:
            return None
        before = process_cpu(child.pid)
        time.sleep(seconds)
        return process_cpu(child.pid) - before
    except OSError:
        return None
    finally:
        if child is not None:
            child.kill()
            child.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs (nproc), {model}, Linux {platform.release()}"


def build_cases(binary, keys_runs, baseline=None):
    cases = []
    for label, bmp, _, _, hostile in PICTURES:
        base = bmp.rsplit(".", 1)[0]
        cat = Case(label, "floor: cat BMP > /dev/null", ["cat", bmp])
        cases.append(cat)
        runs = ["load", "one"] if hostile else [k for k in keys_runs if not (k == "five" and bmp in SINGLE_EXPORT)]
        for keys in runs:
            if keys == "load":
                cases.append(Case(label, f"load only {KEY_TEXT[keys]}", [binary, bmp], f"{keys}.keys",
                                  prepare=f"rm -f {base}.s", floor=cat))
                if baseline and not hostile:
                    cases.append(Case(label, f"before: load only {KEY_TEXT[keys]}", [baseline, bmp], f"{keys}.keys",
                                      prepare=f"rm -f {base}.s", floor=cat))
                continue
            saved = f"{base}.{keys}.s"
            cp = Case(label, f"floor: cp of that .s", ["cp", saved, "copy.s"], prepare="rm -f copy.s")
            name = "export 8×8 frame" if keys == "one" else ("export ×5" if keys == "five" else "export")
            run = Case(label, f"{name} {KEY_TEXT[keys]}", [binary, bmp], f"{keys}.keys",
                       prepare=f"rm -f {base}.s", floor=cp)
            run.saved = saved
            cases += [run, cp]
            if baseline and keys != "one":
                before = Case(label, f"before: {name} {KEY_TEXT[keys]}", [baseline, bmp], f"{keys}.keys",
                              prepare=f"rm -f {base}.s", floor=cp)
                before.saved_by = run
                cases.append(before)
    return cases


def build_enter_cases(binary, baseline=None):
    """Many exports of the 8×8 frame at the top-left corner, one Enter each."""
    label, bmp = ENTER_PICTURE
    base = bmp.rsplit(".", 1)[0]
    cases = []
    for count in ENTER_COUNTS:
        for prefix, program in [("", binary), ("before: ", baseline)]:
            if not program:
                continue
            case = Case(label, f"{prefix}{count:,} one-tile exports {KEY_TEXT[f'enter{count}']}", [program, bmp],
                        f"enter{count}.keys", prepare=f"rm -f {base}.s")
            case.enters = count
            cases.append(case)
    return cases


def mib(kib):
    return kib / 1024


def enter_targets(cases):
    """The many one-tile exports: each Enter costs the same however many came
    before (the time per export at the most Enters within 10 % of that at the
    fewest), and, with a "before" build, the run takes at most 10 % longer."""
    mine = sorted((c for c in cases if c.enters and not c.run.startswith("before: ")), key=lambda c: c.enters)
    if not mine:
        return []
    per = {c.enters: c.median_ms() / c.enters for c in mine}
    first, last = mine[0], mine[-1]
    growth = per[last.enters] / per[first.enters]
    targets = [(f"{last.enters:,} one-tile exports: time per export ÷ that at {first.enters:,}", "",
                f"{growth:.2f}", "≤ 1.1", growth <= 1.1)]
    before = next((c for c in cases if c.run == "before: " + last.run), None)
    if before:
        over = last.median_ms() / before.median_ms()
        targets.append((f"{last.enters:,} one-tile exports: time ÷ before", "",
                        f"{over:.2f} ({last.median_ms() / last.enters * 1000:.0f} µs an export)", "≤ 1.1",
                        over <= 1.1))
    return targets


def render(cases, idle, idle_displays, args, tool):
    lines = [BEGIN, ""]
    def shown(path):
        return os.path.relpath(path, args.repo) if path.startswith(args.repo) else path

    lines.append(f"Measured {datetime.date.today().isoformat()} on {machine()}; "
                 f"timer: {tool}, {args.runs} runs a case in {args.rounds} interleaved rounds; "
                 f"binary `{shown(args.binary)}`" +
                 (f", and as \"before\" in the same rounds `{shown(args.baseline)}`" if args.baseline else "") +
                 f"; load average (1 min) {args.load_before[0]:.1f} at the start, {args.load_after[0]:.1f} at the end.")
    lines.append("")
    lines.append("| picture | run | median ms | min – max ms | × floor | peak RSS MiB | CPU ms |")
    lines.append("|---|---|---:|---:|---:|---:|---:|")
    for c in cases:
        over_floor = f"{c.median_ms() / c.floor.median_ms():.2f}" if c.floor else ("" if c.enters else "floor")
        lines.append(f"| {c.picture} | {c.run} | {c.median_ms():.2f} | {min(c.times) * 1000:.2f} – "
                     f"{max(c.times) * 1000:.2f} | {over_floor} | {mib(c.peak_kib):.1f} | "
                     f"{statistics.median(c.cpu) * 1000:.1f} |")
    lines.append("")

    def find(picture, prefix):
        return next((c for c in cases if c.picture == picture and c.run.startswith(prefix)), None)

    def ratio(case):
        return case.median_ms() / case.floor.median_ms()

    small_load = find("320×200", "load only")
    hostile = find("hostile: claims 65528×65528", "load only")
    # name, case measured against its cp floor, goal
    ratio_targets = [
        ("4096×4096 export ÷ cp floor", find("4096×4096", "export '"), 1.15),
        ("8192×8192 export ÷ cp floor", find("8192×8192", "export '"), 1.15),
        ("1024×1024 export ÷ cp floor", find("1024×1024", "export '"), 1.2),
        ("320×200 export ÷ cp floor", find("320×200", "export '"), 1.2),
        ("4096×4096, five exports in one run ÷ cp of that file", find("4096×4096", "export ×5"), 1.25),
    ]
    targets = []
    for name, case, goal in ratio_targets:
        if case is None:
            continue
        before = find(case.picture, "before: " + case.run)
        targets.append((name, f"{ratio(before):.2f}" if before else "", f"{ratio(case):.2f}", f"≤ {goal:g}",
                        ratio(case) <= goal))
    # Peak memory: no higher than the 4-bit store's, measured 2026-12-23.
    for picture, goal in [("4096×4096", 10.5), ("8192×8192", 34.5)]:
        case, before = find(picture, "export '"), find(picture, "before: export '")
        if case is None:
            continue
        targets.append((f"{picture} export peak memory", f"{mib(before.peak_kib):.1f} MiB" if before else "",
                        f"{mib(case.peak_kib):.1f} MiB", f"≤ {goal:g} MiB", mib(case.peak_kib) <= goal))
    targets += enter_targets(cases)
    if idle is not None:
        targets.append((f"CPU over {args.idle:g} s of silence on an open pipe", "", f"{idle * 1000:.1f} ms", "≤ 30 ms",
                        idle <= 0.030))
    for where, cpu in idle_displays:
        if cpu is not None:
            targets.append((f"CPU over {args.idle:g} s waiting on the picture, {where}", "", f"{cpu * 1000:.1f} ms",
                            "≤ 30 ms", cpu <= 0.030))
    if hostile and small_load:
        targets += [
            ("hostile header, load: time ÷ 320×200 load", "", f"{hostile.median_ms() / small_load.median_ms():.2f}",
             "≤ 1.5", hostile.median_ms() <= 1.5 * small_load.median_ms()),
            ("hostile header, load: peak memory − 320×200 load", "",
             f"{mib(hostile.peak_kib - small_load.peak_kib):+.1f} MiB", "≤ +1 MiB",
             hostile.peak_kib - small_load.peak_kib <= 1024),
        ]
    with_before = any(before for _, before, *_ in targets)
    lines.append("| target | " + ("before | " if with_before else "") + "measured | goal | met |")
    lines.append("|---|" + ("---:|" if with_before else "") + "---:|---:|:---:|")
    for name, before, value, goal, met in targets:
        lines.append(f"| {name} | " + (f"{before} | " if with_before else "") +
                     f"{value} | {goal} | {'yes' if met else '**no**'} |")
    lines += ["", END]
    return "\n".join(lines), [(name, value, goal, met) for name, _, value, goal, met in targets]


TEMPLATE = """# Performance

How fast a whole conversion runs, next to what the same machine needs just to
read the picture (`cat`) and to copy a file of the output's size (`cp`).
Regenerate with `bench/run.sh` (or the CMake target `performance` in a build
configured with `-DVELTRIN_BENCH=ON`).

{results}
"""


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the veltrin executable")
    parser.add_argument("--work", default=None, help="directory for the pictures and outputs (default: a temporary one)")
    parser.add_argument("--out", default=os.path.join(repo, "docs", "performance.md"),
                        help="markdown file to update ('-' prints only)")
    parser.add_argument("--baseline", default=None,
                        help="another veltrin executable (an older build) timed in the same rounds, as \"before\"")
    parser.add_argument("--runs", type=int, default=30, help="timed runs per case (default 30)")
    parser.add_argument("--rounds", type=int, default=10, help="interleaved rounds the runs are split into (default 10)")
    parser.add_argument("--idle", type=float, default=3.0, help="seconds of silence for the idle test")
    parser.add_argument("--no-hyperfine", action="store_true", help="time with the built-in loop")
    parser.add_argument("--quick", action="store_true", help="few runs, only the single-Enter exports")
    parser.add_argument("--check", action="store_true", help="exit with status 1 when a target is missed")
    parser.add_argument("--cases", choices=["all", "exports", "enters"], default="all",
                        help="the whole-picture exports, the many one-tile exports, or both (default)")
    parser.add_argument("--pictures", default=None,
                        help="only these square pictures, by side (say 1024,4096,8192; the default is every picture)")
    parser.add_argument("--no-displays", action="store_true",
                        help="leave out the idle figures of the terminal (tmux) and window (Xvfb) displays")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    args.repo = repo
    if args.quick:
        args.runs, args.rounds = 6, 2
    if args.pictures:
        sides = {f"{side}×{side}" for side in args.pictures.split(",")}
        PICTURES[:] = [p for p in PICTURES if p[0] in sides]
    args.load_before = os.getloadavg()
    work = args.work or tempfile.mkdtemp(prefix="veltrin-bench-")
    os.makedirs(work, exist_ok=True)

    # The idle tests take the 320×200 picture whichever are timed.
    for label, bmp, width, height, hostile in PICTURES + [("320×200", "S320.BMP", 320, 200, False)]:
        path = os.path.join(work, bmp)
        if not os.path.exists(path):
            data = make_pictures.hostile(width, height) if hostile else make_pictures.picture(width, height)
            with open(path, "wb") as f:
                f.write(data)
    for name, keys in KEYS.items():
        with open(os.path.join(work, f"{name}.keys"), "wb") as f:
            f.write(keys)

    cases = []
    if args.cases != "enters":
        cases += build_cases(args.binary, ["load", "full"] if args.quick else ["load", "full", "five"], args.baseline)
    if args.cases != "exports":
        cases += build_enter_cases(args.binary, args.baseline)
    # The .s files the cp floors copy: one run of each export, kept aside.
    for c in cases:
        if hasattr(c, "saved"):
            run_once(c, work)
            shutil.move(os.path.join(work, c.argv[1].rsplit(".", 1)[0] + ".s"), os.path.join(work, c.saved))
    # The older build must write the same bytes, or the comparison means nothing.
    for c in cases:
        if hasattr(c, "saved_by"):
            run_once(c, work)
            with open(os.path.join(work, c.argv[1].rsplit(".", 1)[0] + ".s"), "rb") as a, \
                    open(os.path.join(work, c.saved_by.saved), "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"{c.argv[0]} writes other bytes than {args.binary} for {c.picture}, {c.run}")

    tool = "hyperfine " + subprocess.run(["hyperfine", "--version"], capture_output=True, text=True).stdout.split()[-1] \
        if shutil.which("hyperfine") and not args.no_hyperfine else "built-in loop (subprocess + wait4)"
    per_round = max(1, args.runs // args.rounds)
    for round_number in range(args.rounds):
        for c in cases:
            print(f"round {round_number + 1}/{args.rounds}: {c.picture}: {c.run}", file=sys.stderr)
            if c.enters:
                # Seconds a run: one a round, and no warm-up, which would double it.
                time_with_loop(c, 1, work, warm_up=False)
            elif tool.startswith("hyperfine"):
                time_with_hyperfine(c, per_round, work)
            else:
                time_with_loop(c, per_round, work)
    for c in cases:
        if c.enters:
            _, c.peak_kib, cpu = run_once(c, work, measure_memory=True)
            c.cpu.append(cpu)
            continue
        for _ in range(3):
            _, peak, _ = run_once(c, work, measure_memory=True)
            _, _, cpu = run_once(c, work)
            c.peak_kib = max(c.peak_kib, peak)
            c.cpu.append(cpu)
    idle, idle_displays = None, []
    if args.cases != "enters":
        print(f"idle test: {args.idle:g} s of silence", file=sys.stderr)
        idle = idle_cpu(args.binary, "S320.BMP", work, args.idle)
        if not args.no_displays:
            idle_displays = [
                ("terminal display (tmux)", idle_terminal_cpu(args.binary, "S320.BMP", work, args.idle)),
                ("window display (Xvfb)", idle_window_cpu(args.binary, "S320.BMP", work, args.idle)),
            ]

    args.load_after = os.getloadavg()
    results, targets = render(cases, idle, idle_displays, args, tool)
    print(results)
    if args.out != "-":
        text = TEMPLATE.format(results=results)
        if os.path.exists(args.out):
            with open(args.out) as f:
                old = f.read()
            if BEGIN in old and END in old:
                text = old[: old.index(BEGIN)] + results + old[old.index(END) + len(END):]
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        with open(args.out, "w") as f:
            f.write(text)
        print(f"written to {args.out}", file=sys.stderr)
    if not args.work:
        shutil.rmtree(work)
    return 1 if args.check and not all(met for *_, met in targets) else 0


if __name__ == "__main__":
    sys.exit(main())
