#!/usr/bin/env python3
"""What reading a novel costs, through the launcher as a reader runs it.

The novel: the demo's park background, two characters, the message window's skin and lines of 60
letters flowing at 50 letters per second (textSpeed 20), 1280 x 720. Measured:

  skip     reading 200 lines in skip mode: wall and CPU seconds (a run with the 200 lines minus a
           run without them, both ending with endGame), and the pixels presented meanwhile
  flow     CPU seconds per second (all the launcher's threads, in nanoseconds) while lines flow in
           back to back for about 12 s, and the pixels presented per frame
  memory   peak RSS, and own memory: peak RSS minus what the GL driver's mappings hold
  first    from starting the launcher to its first presented frame, which shows the whole screen
           (the scene, the window's skin and a line of text)
  floor    (with the flow) the CPU seconds per second of a process that only wakes every 20 ms, as
           the flow's frames do: on a virtual machine a wake costs a share of the flow's CPU

While skipping, the launcher writes its frame log into a pipe read here, so each presented frame is
timed as it happens. While lines flow, nothing may wake on the launcher's frames: a reader woken by
every frame takes the CPU from the launcher between its frames (fifty times a second) and a pipe on
disk has its times journaled at every write, which the launcher pays for. There the log goes to a
file in memory, read every 50 ms, and the CPU is read at those times. A launcher whose log has no
pixel column (older builds) presents whole frames, which are counted as such.

    bench/reading.py [BUILD_DIR ...] [--runs N] [--only flow|skip|...]

BUILD_DIR holds tools/corvel (default build/release, then build/tests). Several builds are
measured in one run, side by side, their runs taking turns so that a change in the machine's load
falls on all of them alike; the load average is printed with the figures. Without a DISPLAY it runs
itself under tools/with-xvfb.sh.
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 1280, 720
FLOW_LINES = 10  # 1.2 s each
# Mappings of the software GL driver and what it loads; the rest of the RSS is the engine's own.
DRIVER_MARKS = ("_dri.so", "libLLVM", "libgallium", "libglapi", "libGLX", "libGL.so", "libGLdispatch",
                "libEGL", "libdrm", "libgbm", "/dev/dri", "SYSV",  # the driver's shared image for the X server
                # what only the driver's LLVM and its X transport load
                "libz3", "libelf", "libsensors", "libedit", "libicu", "libxml2", "libzstd", "libffi",
                "libtinfo", "libexpat", "libxcb-glx", "libxcb-dri", "libxcb-present", "libxcb-sync",
                "libxcb-xfixes", "libxcb-shm", "libxcb-randr", "libX11-xcb", "libxshmfence", "libXxf86vm",
                "libbsd", "libmd")


def line_text(i):
    text = f"Line {i:03d}: the lanterns are lit along the river, the air is warm."
    return text[:60].ljust(60, ".")


def scene(lines, skip, end, flow_wait, back_to_back=False):
    out = [
        "clearRGB 16 20 40",
        "bg bg_park.png",
        "cg aoi aoi_normal.png 140 40 5",
        "cg ren ren_normal.png 740 40 5",
        "textbox msg 150 560 10 980 130 DejaVuSans.ttf 26",
        "useTextbox msg",
        "textboxSkin message_window.png 110 480",
        "textWordWrap true",
        "textAutoWait on",
    ]
    if flow_wait:
        # Shown whole at once and not waited on: the first frame is the complete screen.
        out += ["textSpeed 0", '"' + line_text(0) + "\\c", "~wait " + str(flow_wait)]
    out.append("textSpeed 20")
    if skip:
        out.append("textProgress 2")
    for i in range(1, lines + 1):
        if back_to_back:
            # Not waited on: the next line replaces it as its last letter comes in.
            out += ['"' + line_text(i) + "\\c", "~wait " + str(60 * 20)]
        else:
            out.append('"' + line_text(i))
    out.append(("~" if lines else "") + ("endGame" if end else "wait 600000"))
    return "\n".join(out) + "\n"


class Novel:
    def __init__(self, script):
        self.dir = tempfile.mkdtemp(prefix="corvel-reading-")
        demo = os.path.join(ROOT, "examples", "demo")
        for name in ("Images", "Fonts"):
            shutil.copytree(os.path.join(demo, name), os.path.join(self.dir, name))
        for name in ("Commands.xml", "Config.xml"):
            shutil.copy(os.path.join(demo, name), self.dir)
        os.makedirs(os.path.join(self.dir, "Scripts"))
        with open(os.path.join(self.dir, "Scripts", "main.txt"), "w") as f:
            f.write(script)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class Run:
    """One launcher process; frames are (seconds since the start, frames, pixels, CPU seconds,
    seconds on the launcher's clock).

    quiet: the frame log is a file in memory read at intervals, so no frame wakes this process;
    a frame's time and CPU are then those of the first read that found it."""

    def __init__(self, launcher, novel, quiet=False):
        self.quiet = quiet
        self.keep = None
        if quiet:
            self.logdir = tempfile.mkdtemp(prefix="corvel-frames-",
                                           dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
            self.log = os.path.join(self.logdir, "frames.log")
            self.reader = os.open(self.log, os.O_RDONLY | os.O_CREAT, 0o600)
        else:
            self.log = os.path.join(novel.dir, "frames.fifo")
            os.mkfifo(self.log)
            self.reader = os.open(self.log, os.O_RDONLY | os.O_NONBLOCK)
            # Our own writer keeps the pipe open between the launcher's writes.
            self.keep = os.open(self.log, os.O_WRONLY)
        self.start = time.monotonic()
        env = dict(os.environ, ALSOFT_DRIVERS="null")
        self.proc = subprocess.Popen([launcher, "--frame-log", self.log, novel.dir], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.frames = []
        self.pending = b""
        self.rusage = None
        self.wall = None

    def cpu(self):
        """Seconds on a CPU of all the launcher's threads so far (the scheduler's nanosecond count)."""
        total = 0
        try:
            tasks = os.listdir(f"/proc/{self.proc.pid}/task")
        except OSError:
            return None
        for task in tasks:
            try:
                with open(f"/proc/{self.proc.pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass  # a thread that ended meanwhile
        return total / 1e9

    def poll(self, timeout):
        """Reads frame lines for up to timeout seconds; false once the launcher has ended."""
        if self.quiet:
            time.sleep(timeout)
            ready = True
        else:
            ready, _, _ = select.select([self.reader], [], [], timeout)
        now = time.monotonic() - self.start
        if ready:
            while chunk := os.read(self.reader, 65536):
                self.pending += chunk
                if not self.quiet:
                    break
            cpu = self.cpu()
            *lines, self.pending = self.pending.split(b"\n")
            for line in lines:
                parts = line.split()
                if len(parts) >= 2:
                    count = int(parts[1])
                    pixels = int(parts[2]) if len(parts) >= 3 else count * WIDTH * HEIGHT
                    self.frames.append((now, count, pixels, cpu, int(parts[0]) / 1000))
        if self.wall is None:
            pid, status, rusage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                self.wall = time.monotonic() - self.start
                self.rusage = rusage
                self.proc.returncode = status
        return self.wall is None

    def until(self, done, bound, step=0.05):
        end = time.monotonic() + bound
        while time.monotonic() < end and not done():
            if not self.poll(step):
                break

    def memory(self):
        """(peak RSS, the driver's RSS now, RSS now) in MiB."""
        peak = now = driver = 0
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
                elif line.startswith("VmRSS:"):
                    now = int(line.split()[1])
        with open(f"/proc/{self.proc.pid}/smaps") as f:
            mapping = ""
            for line in f:
                parts = line.split()
                if not parts[0].endswith(":") or "-" in parts[0]:
                    mapping = parts[5] if len(parts) > 5 else ""
                elif parts[0] == "Rss:" and any(mark in mapping for mark in DRIVER_MARKS):
                    driver += int(parts[1])
        return peak / 1024, driver / 1024, now / 1024

    def finish(self):
        if self.wall is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.reader)
        if self.keep is not None:
            os.close(self.keep)
        if self.quiet:
            shutil.rmtree(self.logdir, ignore_errors=True)


def measure_skip(launcher, lines):
    novel = Novel(scene(lines, skip=True, end=True, flow_wait=0))
    run = Run(launcher, novel)
    run.until(lambda: False, 120)
    run.finish()
    cpu = run.rusage.ru_utime + run.rusage.ru_stime if run.rusage else float("nan")
    pixels = run.frames[-1][2] if run.frames else 0
    novel.remove()
    return run.wall or float("nan"), cpu, pixels, len(run.frames)


def measure_flow(launcher):
    """The screen stands still for a second, then lines flow back to back (1.2 s each at 20 ms a
    letter)."""
    novel = Novel(scene(FLOW_LINES, skip=False, end=False, flow_wait=1000, back_to_back=True))
    run = Run(launcher, novel, quiet=True)
    # Read often until the first frame (its time is a figure); the flow itself is read every 50 ms.
    run.until(lambda: bool(run.frames), 30, step=0.002)
    first = run.frames[0][0] if run.frames else float("nan")
    start = run.frames[0][4] if run.frames else 0
    # The flow's frames follow one another closely (told apart on the launcher's own clock: the
    # reads here come late when the machine is busy); the last frame of the flow shows the whole
    # line, and the wait icon's blinks come half a second apart after it.
    def flowing():
        flow = [f for f in run.frames if f[4] > start + 0.5]
        end = 1
        while end < len(flow) and flow[end][4] - flow[end - 1][4] < 0.2:
            end += 1
        return flow[:end], end < len(flow)
    run.until(lambda: flowing()[1], 30 + 2 * FLOW_LINES)
    peak, driver, rss = run.memory()
    run.finish()
    flow, _ = flowing()
    novel.remove()
    if len(flow) < 2:
        return first, float("nan"), float("nan"), peak, driver, rss
    span = flow[-1][0] - flow[0][0]
    cpu_rate = (flow[-1][3] - flow[0][3]) / span if span > 0 else float("nan")
    per_frame = (flow[-1][2] - flow[0][2]) / (flow[-1][1] - flow[0][1])
    return first, cpu_rate, per_frame, peak, driver, rss


KINDS = ("skip", "flow")


def wake_floor(seconds=4.0, period=0.02):
    """CPU seconds per second of a process that only wakes every period (a flowing letter's) and
    does nothing else: what a wake itself costs on this machine. On a virtual machine whose other
    CPU idles it is far from nothing, and every frame of the flow pays it."""
    wakes = int(seconds / period)
    cpu, start = time.process_time(), time.monotonic()
    for _ in range(wakes):
        time.sleep(period)
    return (time.process_time() - cpu) / (time.monotonic() - start)


def measure(builds, runs, kinds):
    """Every figure of every build; the builds take turns run by run."""
    got = {build: {"skip": [], "base": [], "flow": []} for build in builds}
    for _ in range(runs):
        for build in builds:
            launcher = os.path.join(build, "tools", "corvel")
            if "skip" in kinds:
                got[build]["skip"].append(measure_skip(launcher, 200))
                got[build]["base"].append(measure_skip(launcher, 0))
            if "flow" in kinds:
                got[build]["flow"].append(measure_flow(launcher))
    med = statistics.median
    results = []
    for build in builds:
        skip, base, flows = got[build]["skip"], got[build]["base"], got[build]["flow"]
        figures = {}
        if skip:
            figures.update({
                "skip through 200 lines, wall (s)": med(s[0] for s in skip) - med(b[0] for b in base),
                "skip through 200 lines, CPU (s)": med(s[1] for s in skip) - med(b[1] for b in base),
                "pixels presented while skipping (Mpx)":
                    (med(s[2] for s in skip) - med(b[2] for b in base)) / 1e6,
                "frames presented while skipping": med(s[3] for s in skip) - med(b[3] for b in base),
            })
        if flows:
            peak = med(f[3] for f in flows)
            driver = med(f[4] for f in flows)
            figures.update({
                "CPU while lines flow (CPU-s/s)": med(f[1] for f in flows),
                "  lowest and highest of the runs": (min(f[1] for f in flows), max(f[1] for f in flows)),
                "pixels per presented frame while they flow": med(f[2] for f in flows),
                "peak RSS (MiB)": peak,
                "own memory: peak RSS minus the GL driver (MiB)": peak - driver,
                "first complete screen (s)": med(f[0] for f in flows),
            })
        results.append((build, figures))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="*")
    parser.add_argument("--runs", type=int, default=3, help="runs per figure (the median is shown)")
    parser.add_argument("--only", choices=KINDS, help="measure only the skip or only the flow (with "
                        "memory and first screen)")
    args = parser.parse_args()
    builds = args.builds or [b for b in (os.path.join(ROOT, "build", "release"), os.path.join(ROOT, "build", "tests"))
                             if os.access(os.path.join(b, "tools", "corvel"), os.X_OK)][:1]
    if not builds:
        sys.exit("reading.py: no launcher found (build first: tools/setup.sh release)")
    for build in builds:
        if not os.access(os.path.join(build, "tools", "corvel"), os.X_OK):
            sys.exit(f"reading.py: no launcher at {build}/tools/corvel")
    if not os.environ.get("DISPLAY"):
        os.execv(os.path.join(ROOT, "tools", "with-xvfb.sh"),
                 [os.path.join(ROOT, "tools", "with-xvfb.sh"), sys.executable, os.path.abspath(__file__),
                  "--runs", str(args.runs)] + (["--only", args.only] if args.only else []) +
                 [os.path.abspath(b) for b in builds])
    load_before = os.getloadavg()
    kinds = (args.only,) if args.only else KINDS
    floor = wake_floor() if "flow" in kinds else None
    results = measure([os.path.abspath(b) for b in builds], args.runs, kinds)
    load_after = os.getloadavg()
    names = list(results[0][1])
    width = max(len(n) for n in names)
    label = lambda b: "/".join(os.path.abspath(b).split("/")[-3:])[-22:]
    shown = lambda v: f"{v[0]:.3f} - {v[1]:.3f}" if isinstance(v, tuple) else f"{v:.3f}"
    print(f"{'':{width}}  " + "  ".join(f"{label(b):>22}" for b, _ in results))
    for name in names:
        print(f"{name:{width}}  " + "  ".join(f"{shown(r[name]):>22}" for _, r in results))
    if floor is not None:
        print(f"a process waking every 20 ms and doing nothing else: {floor:.4f} CPU-s/s here")
    print(f"load average (1 min) {load_before[0]:.2f} before, {load_after[0]:.2f} after; "
          f"{os.cpu_count()} CPUs")


if __name__ == "__main__":
    main()
