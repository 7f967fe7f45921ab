#!/usr/bin/env python3
"""Replays logs of the library's lines with `roicalc replay` on one core and prints lines per
second, microseconds per line and peak memory for each kind of input:

  consistent      the identity driver's seeded cases as a device's logcat shows them
                  (`roi_identity_driver --logcat`, three threads, every case at debug level),
                  at two lengths (memory must not grow with the length);
  inconsistent    the same log with every call's result edited, so that every call is
                  searched in full;
  distinct-tids   the same calls, each on a thread of its own, their lines interleaved in
                  rounds of 1,000 calls (a thousand calls open at once);
  realistic       three threads of a camera: crop chains as a camera makes them (most of the
                  calls), zooms and cover scales, lines of other tags between;
  calculator-only the same calls without the other tags' lines, as a camera test that logs
                  at debug level writes them;
  worst-crop      inconsistent crop calls whose shift is printed 0.000000 (about a billion
                  floats) and whose direction the log does not say;
  bugreport       a bugreport's shape: nine lines in ten of other tags, in the words real
                  captures use (about 3 M lines at the default cases; the share of them
                  the fast search stops at is printed), replay beside `rg -c` and `grep -c`
                  of the calculator's
                  tag on the same core, the ratios printed.

  jobs            eight logs on one command line with --jobs 1, 2, 4 and 8, each on as
                  many cores, with the speed-up over one job.

  replay_throughput.py [--build build/host] [--cases 1000000] [--runs 3] [--cpu 2]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

RESULT = re.compile(r"(after(?:Zoom|Scale|Crop) new rect:\[-?\d+ -?\d+ -?\d+ )(-?\d+)\]$")
HEAD = re.compile(r"^\d\d-\d\d \d\d:\d\d:\d\d\.\d+( [+-]\d{4})? +(\d+) +(\d+)( .*)$", re.S)


def measure(tool, path, runs, cpu):
    best, peak = None, 0
    for _ in range(runs):
        with open(os.devnull, "w") as sink:
            start = time.perf_counter()
            proc = subprocess.Popen(["taskset", "-c", str(cpu), tool, "replay", path],
                                    stdout=sink, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(proc.pid, 0)
            elapsed = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) not in (0, 1, 4):
            sys.exit(f"roicalc replay failed on {path}")
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, usage.ru_maxrss)
    return best, peak


def edited(lines):
    """Every call's result one higher in its last edge."""
    for line in lines:
        m = RESULT.search(line)
        if m:
            v = int(m.group(2))
            line = line[:m.start(2)] + str(v + 1 if v < 2**31 - 1 else v - 1) + "]\n"
        yield line


def distinct_tids(lines, rounds=1000):
    """Each case on its own thread; the lines of `rounds` cases at a time interleaved."""
    cases = cases_of(lines)
    clock = 0
    for first in range(0, len(cases), rounds):
        group = cases[first:first + rounds]
        for k in range(max(len(c) for c in group)):
            for i, case in enumerate(group):
                if k < len(case):
                    m = HEAD.match(case[k])
                    # Times in the order the lines now stand, a millisecond apart.
                    stamp = time.strftime("%m-%d %H:%M:%S", time.gmtime(1766300000 + clock // 1000))
                    clock += 1
                    yield (f"{stamp}.{clock % 1000:03d} {m.group(2)} {100000 + first + i:6d}"
                           f"{m.group(4)}" if m else case[k])


def cases_of(lines):
    """The driver's output cut into its cases, each its announcement and its call's lines."""
    cases, current = [], []
    for line in lines:
        if " I roi_identity: case " in line and current:
            cases.append(current)
            current = []
        current.append(line)
    if current:
        cases.append(current)
    return cases


def realistic(driver, cases, noise=True):
    """Camera crop chains, zooms and scales on three threads, other tags between (without
    them, the calculator's lines alone: a camera test that logs at debug level). Whole calls
    are interleaved, seven crop chains to three others, so that no thread's call is cut."""
    crops = cases_of(subprocess.run([driver, "--cases", str(cases * 7 // 10), "--logcat",
                                     "--shift-zero-crops"], capture_output=True, text=True,
                                    check=True).stdout.splitlines(keepends=True))
    others = cases_of(subprocess.run([driver, "--cases", str(cases * 3 // 10), "--first",
                                      "5000000", "--logcat"], capture_output=True, text=True,
                                     check=True).stdout.splitlines(keepends=True))
    lines = foreign_lines(len(crops) // 7 + len(others) // 3 + 2, seed=2)
    out, a, b = [], 0, 0
    while a < len(crops) or b < len(others):
        for _ in range(7):
            if a < len(crops):
                out.extend(crops[a])
                a += 1
        for _ in range(3):
            if b < len(others):
                out.extend(others[b])
                b += 1
        if noise:
            out.append(lines.pop())
    return out


def worst_crop(tool, count):
    """Inconsistent crop calls of unknown direction (both steps skipped), shift 0.000000."""
    log = subprocess.run([tool, *("crop 50,25,149,124 --src 200x150 --dst 400x300 --crop "
                                  "100,75,200,150 --base 400x300 --out --log-level 2").split()],
                         capture_output=True, text=True).stderr.splitlines(keepends=True)
    return list(edited(log)) * count


# Other tags' lines as real captures hold them: a camera's, a radio's and the system's tags,
# messages of 2 to 40 words (most of them short) in the words such logs use, with numbers,
# hex values and key=value lists. Drawn from a seeded generator: the same log every run.
TAGS = ["CameraService", "Camera3-Device", "CamX", "CHIUSECASE", "QCamera", "cam_sensor",
        "RILJ", "TelephonyManager", "ImsService", "WifiHAL", "wpa_supplicant",
        "BluetoothAdapter", "ActivityManager", "PackageManager", "PowerManagerService",
        "BatteryService", "SurfaceFlinger", "InputDispatcher", "NetworkMonitor",
        "ConnectivityService", "AlarmManager", "JobScheduler", "AudioFlinger", "healthd",
        "thermal-engine", "WindowManager", "MessagingApp", "vold", "netd", "keystore2"]
WORDS = """the to of for in on is not and with from at by after before new old all
connected attempt running battery current status request
result process service activity window display session frame stream sensor thread
timeout retry update network signal strength level camera device handle callback config
mode state changed failed success error warning waiting received sending queue pending
total count size time user package version enabled disabled allowed denied permission
broadcast intent action component bound unbound disconnect apps buffer latency capture
preview focus exposure metadata request surface layer composition vsync refresh rate
power screen wakelock alarm job scheduled finished started stopped killed restarting
scan roaming carrier registration voice data call sms cell dbm rssi link speed band
temperature thermal throttling cpu freq governor memory free cached swap low
""".split()
PRIORITIES = "VDDDIIIIWWE"


def message(rng):
    """A message of 2 to 40 words: words, with numbers, hex and key=value pairs among them."""
    count = min(40, 2 + int(rng.expovariate(1 / 8)))
    parts = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.70:
            parts.append(rng.choice(WORDS))
        elif kind < 0.82:
            parts.append(str(rng.randint(0, 100000)))
        elif kind < 0.88:
            parts.append(f"0x{rng.getrandbits(32):08x}")
        else:
            parts.append(f"{rng.choice(WORDS)}={rng.randint(0, 5000)}"
                         + ("," if rng.random() < 0.5 else ""))
    return " ".join(parts)


def foreign_lines(count, seed=1):
    """count other tags' lines, threadtime as a device writes them."""
    import random
    rng = random.Random(seed)
    pids = {tag: (rng.randint(300, 30000), rng.randint(300, 30000)) for tag in TAGS}
    out = []
    for n in range(count):
        tag = rng.choice(TAGS)
        pid, tid = pids[tag]
        out.append(f"12-21 06:53:{n // 1000 % 60:02d}.{n % 1000:03d} {pid:5d} {tid + n % 7:5d} "
                   f"{rng.choice(PRIORITIES)} {tag}: {message(rng)}\n")
    return out


# The pairs of bytes the fast search of whole lines stops at (lineSearch.cpp's stopsAt): a
# line that holds one is read and searched for the texts that matter.
STOPS = re.compile(r"\x1b|\r(?!\n)|^\[|MX|F[aA][tT]|nn|tt|>>")


def stop_share(lines):
    """The share of lines the fast search stops at."""
    total = stopped = 0
    for line in lines:
        total += 1
        stopped += STOPS.search(line) is not None
    return stopped / max(1, total)


def bugreport(driver, cases):
    """The calculator's lines, one in ten, among other tags' lines of real words."""
    own = subprocess.run([driver, "--cases", str(max(1, cases // 13)), "--logcat"],
                         capture_output=True, text=True, check=True).stdout.splitlines(
                             keepends=True)
    others = foreign_lines(9 * len(own))
    out = []
    for i, line in enumerate(own):
        out.append(line)
        out.extend(others[9 * i:9 * i + 9])
    return out


def measure_search(command, path, runs, cpu):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        # Into a pipe, not /dev/null: GNU grep stops at the first match when its output
        # goes nowhere.
        subprocess.run(["taskset", "-c", str(cpu), *command, path], stdout=subprocess.PIPE,
                       check=False)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def measure_jobs(tool, paths, jobs, runs):
    """Several logs on one command line, --jobs J on J cores."""
    best, peak = None, 0
    cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:jobs])
    for _ in range(runs):
        with open(os.devnull, "w") as sink:
            start = time.perf_counter()
            proc = subprocess.Popen(["taskset", "-c", cores, tool, "replay", "--jobs", str(jobs),
                                     *paths], stdout=sink, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(proc.pid, 0)
            elapsed = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) not in (0, 1, 4):
            sys.exit("roicalc replay --jobs failed")
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, usage.ru_maxrss)
    return best, peak


def print_jobs(tool, logs, counts, runs, label, what):
    """Replays the logs with each count of jobs on as many cores, as far as there are."""
    lines = 0
    for path in logs:
        with open(path, "rb") as f:
            lines += sum(1 for _ in f)
    single = None
    for jobs in counts:
        if jobs > len(os.sched_getaffinity(0)):
            break
        seconds, peak = measure_jobs(tool, logs, jobs, runs)
        single = single or seconds
        print(f"{label + ' ' + str(jobs):16} {lines:9d} lines in {seconds:7.3f} s: "
              f"{lines / seconds / 1e6:5.2f} million lines a second, {single / seconds:4.1f}"
              f" times one job, peak memory {peak / 1024:5.1f} MiB ({what}, {jobs} cores)")


def make(folder, tool, driver, cases):
    def log_of(n):
        return subprocess.run([driver, "--cases", str(n), "--logcat"], capture_output=True,
                              text=True, check=True).stdout.splitlines(keepends=True)
    base = log_of(cases)
    inputs = {"consistent-short": log_of(cases // 10), "consistent": base,
              "inconsistent": list(edited(base)), "distinct-tids": list(distinct_tids(base)),
              "realistic": realistic(driver, cases),
              "calculator-only": realistic(driver, cases, noise=False), "worst-crop": worst_crop(tool, 2000),
              "bugreport": bugreport(driver, cases)}
    for name, lines in inputs.items():
        with open(os.path.join(folder, f"{name}.log"), "w") as f:
            f.writelines(lines)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--cases", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=2)
    parser.add_argument("--make", help=argparse.SUPPRESS)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "roicalc", "roicalc")
    driver = os.path.join(args.build, "tools", "identity", "roi_identity_driver")
    if args.make:
        return make(args.make, tool, driver, args.cases)
    with tempfile.TemporaryDirectory() as tmp:
        # The logs are made by a process of their own, so that the replays measured are
        # started from a small one (a child's peak memory counts what it was forked from).
        subprocess.run([sys.executable, __file__, "--build", args.build, "--cases",
                        str(args.cases), "--make", tmp], check=True)
        # The logs written out to disk before any replay is timed, so that the kernel's
        # writeback of gigabytes of new logs does not run beside the first ones.
        os.sync()
        for name in ("consistent-short", "consistent", "inconsistent", "distinct-tids",
                     "realistic", "calculator-only", "worst-crop", "bugreport"):
            path = os.path.join(tmp, f"{name}.log")
            with open(path, "rb") as f:
                lines = sum(1 for _ in f)
            seconds, peak = measure(tool, path, args.runs, args.cpu)
            print(f"{name:16} {lines:9d} lines in {seconds:7.3f} s: "
                  f"{lines / seconds / 1e6:5.2f} million lines a second, "
                  f"{seconds / lines * 1e6:6.2f} us a line, peak memory "
                  f"{peak / 1024:5.1f} MiB (best of {args.runs}, one core)")
            if name == "bugreport":
                # Line by line, none kept: the replays measured after this are forked from
                # this process, whose size counts in their peak memory.
                with open(path, errors="replace") as f:
                    share = stop_share(l for l in f if "_K_PMXRoiCalculator" not in l)
                print(f"{'':16} {share:.0%} of the other tags' lines hold a pair the fast "
                      f"search stops at")
                for search in (["rg", "-c", "_K_PMXRoiCalculator"],
                               ["grep", "-c", "_K_PMXRoiCalculator"]):
                    if shutil.which(search[0]) is None:
                        print(f"{'':16} {search[0]} is not installed")
                        continue
                    found = measure_search(search, path, args.runs, args.cpu)
                    print(f"{'':16} {' '.join(search)}: {found:7.3f} s; replay takes "
                          f"{seconds / found:4.1f} times as long")
        # Eight logs at once: the consistent log's tenth, eight times, on 1 to 8 cores.
        short = os.path.join(tmp, "consistent-short.log")
        print_jobs(tool, [short] * 8, (1, 2, 4, 8), args.runs, "jobs", "8 logs")
        # A long log first, then seven short ones: the short ones' workers must not wait
        # for the long one's output to go out before they take the next log.
        print_jobs(tool, [os.path.join(tmp, "consistent.log")] + [short] * 7, (1, 2, 4),
                   args.runs, "long first", "1 long and 7 short logs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
