#!/usr/bin/env python3
"""Times Tessaloom's benchmarks and the peer tools in one run and prints one table.

    compare.py BUILD_DIR

Each benchmark runs in its own process, so its peak memory is its own; ours and the peer
command run alternately (after one unmeasured warm-up run of the peer; ours warm up
inside their process), so that both see the same load on a shared machine. Both sides start
from the same state: no output of an earlier run left on the disk (each side removes its
own, unmeasured) and the file system flushed (sync) just before the measured run. The page cache is not dropped (that
needs root and a quiet machine); both sides read a warm cache.

Environment: BENCH_REPS (default 7), BENCH_ONLY (a substring of the rows to run),
BENCH_VERBOSE (print every run), TESSALOOM_BENCH_DIR (where the fixtures live).
"""

import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

REPS = max(5, int(os.environ.get("BENCH_REPS", "7")))
ONLY = os.environ.get("BENCH_ONLY", "")
VERBOSE = bool(os.environ.get("BENCH_VERBOSE"))
MB = 1_000_000


def bench_root():
    root = os.environ.get("TESSALOOM_BENCH_DIR")
    if root:
        return os.path.abspath(root)
    return os.path.join(os.environ.get("TMPDIR", "/tmp"), "tessaloom-bench")


ROOT = bench_root()
FIX = os.path.join(ROOT, "fixtures")
WORK = os.path.join(ROOT, "work")


LAUNCH = None  # tessaloom_bench_launch, set in main()


def run_measured(argv, cwd=None, env=None):
    """Runs argv through the launcher; returns (seconds, peak RSS in bytes)."""
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as result:
        proc = subprocess.run([LAUNCH, result.name] + argv, cwd=cwd, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if proc.returncode != 0:
            raise RuntimeError(f"{argv} exited with {proc.returncode}:\n{proc.stderr}")
        seconds, peak_kib = result.read().split()
    return float(seconds), int(peak_kib) * 1024


def sh(script):
    subprocess.run(["bash", "-c", script], cwd=ROOT, check=True)


# ---- peers ----------------------------------------------------------------------------

class Peer:
    """A peer command. setup runs before every run and cleanup after it, both unmeasured,
    so that, as with ours, no run finds another run's output on the disk."""

    def __init__(self, name, command, setup="", cleanup=""):
        self.name, self.command, self.setup, self.cleanup = name, command, setup, cleanup

    def run_once(self):
        """Seconds and peak bytes of one run, the file system flushed before it."""
        if self.setup:
            sh(self.setup)
        sh("sync")
        result = run_measured(["bash", "-c", self.command], cwd=ROOT)
        if self.cleanup:
            sh(self.cleanup)
        return result


FIND_TREE = Peer("find", "find fixtures/tree -type f -iname '*.jpg'")
FIND_FLAT = Peer("find", "find fixtures/flat -type f -iname '*.jpg'")
# The same names as BM_ApplyFilters: lower-case, three rules, a six-digit number in front.
RENAME_EXPR = ('$_ = lc; s/img_/holiday_/g; s/\\.jpeg/.jpg/g; s/_/-/g; '
               '$_ = sprintf("%06d_", ++$::n) . $_')
RENAME_N = Peer("rename -n", "find fixtures/flat -type f -print0 | rename -0 -n -d "
                + shlex.quote(RENAME_EXPR))
# The same names as BM_ApplyPatterns: three substitutions with groups, title case, a
# lower-case extension.
RENAME_PATTERNS = ('s/^IMG_(\\d+)/holiday $1/; s/(\\d{3})(\\d{3})/$1-$2/g; s/\\.jpe?g$/.jpg/i; '
                   'my ($n, $e) = /^(.*?)(\\.[^.]*)?$/; $n = join "", map { ucfirst lc } split /(\\W+)/, $n; '
                   '$_ = $n . lc($e // "")')
RENAME_PATTERNS_N = Peer("rename -n", "find fixtures/flat -type f -print0 | rename -0 -n -d "
                         + shlex.quote(RENAME_PATTERNS))
CP_BIG = Peer("cp", "cp fixtures/big/* work/cp-big/",
              setup="rm -rf work/cp-big && mkdir work/cp-big", cleanup="rm -rf work/cp-big")
CP_SMALL = Peer("cp -r", "cp -r fixtures/small work/cp-small", setup="rm -rf work/cp-small",
                cleanup="rm -rf work/cp-small")
# One mv process for all 20,000 files (bash expands the glob): faster than find -exec mv
# {} + (several mv processes) and than find -print0 | xargs -0 mv on this machine. The
# files moved are hard links to the fixture's, so the fixture itself stays.
MV_SMALL = Peer("mv", "mv -t work/mv-dst -- work/mv-src/*",
                setup="rm -rf work/mv-src work/mv-dst && cp -al fixtures/small work/mv-src"
                      " && mkdir work/mv-dst",
                cleanup="rm -rf work/mv-src work/mv-dst")


# ---- ours -----------------------------------------------------------------------------

def run_ours(binary, benchmark, env=None, counter=None):
    """One process, one Google Benchmark run: its real time per iteration in seconds and
    the process's peak RSS in bytes. With counter, that counter stands for one of the two:
    a counter named ..._ms for the time, one named ..._MiB for the peak."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        _, peak = run_measured([
            binary, f"--benchmark_filter=^{benchmark}(/|$)",
            f"--benchmark_out={out.name}", "--benchmark_out_format=json",
        ], env=env)
        report = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            raise RuntimeError(f"{benchmark}: {b.get('error_message')}")
        seconds = b["real_time"] * scale[b["time_unit"]]
        if counter and counter.endswith("_ms"):
            seconds = b[counter] / 1000
        elif counter:
            peak = b[counter] * 1024 * 1024
        return seconds, peak
    raise RuntimeError(f"{benchmark}: not in the report")


class Ours:
    """One of our own benchmarks as the peer of another: the same run without a feature,
    to weigh what the feature costs."""

    def __init__(self, name, benchmark):
        self.name, self.benchmark = name, benchmark
        self.binary = None  # set in main()

    def run_once(self):
        return run_ours(self.binary, self.benchmark)


def measure_row(row, binary, env):
    """Runs the peer and ours alternately, so that both see the same load on a shared
    machine. Returns medians of ours and the peer's times, peaks, and the median of the
    paired ratios."""
    ours, peer, ratios, peak, peer_peak = [], [], [], 0, 0
    if row.peer:
        row.peer.run_once()  # warms the cache; ours warms itself in-process
    for _ in range(REPS):
        if row.peer:
            seconds, rss = row.peer.run_once()
            peer.append(seconds)
            peer_peak = max(peer_peak, rss)
        seconds, rss = run_ours(binary, row.benchmark, env, row.counter)
        ours.append(seconds)
        peak = max(peak, rss)
        if row.peer:
            ratios.append(ours[-1] / peer[-1])
        if VERBOSE:
            print(f"compare:   ours {fmt_time(ours[-1])}"
                  + (f", {row.peer.name} {fmt_time(peer[-1])}" if row.peer else ""),
                  file=sys.stderr, flush=True)
    if row.peer:
        return (statistics.median(ours), peak, statistics.median(peer), peer_peak,
                statistics.median(ratios))
    return statistics.median(ours), peak, None, None, None


class Row:
    """target: the most our time may be as a multiple of the peer's, or (without a peer)
    in milliseconds. counter: a counter of ours that stands for the time (..._ms) or the
    peak (..._MiB), when the process's own is not the figure (a part of the process)."""

    def __init__(self, what, program, benchmark, peer, target, peak_target_mb=None,
                 counter=None):
        self.what, self.program, self.benchmark = what, program, benchmark
        self.peer, self.target, self.peak_target_mb = peer, target, peak_target_mb
        self.counter = counter


NO_PROGRESS = Ours("same run, no progress", "BM_CopySmallNoProgress")
NO_JOURNAL = Ours("same move, no journal", "BM_MoveSmall")
ENGINE_COPY_SMALL = Ours("same engine run", "BM_CopySmall")
LITERAL_NAMES = Ours("literal names row", "BM_ApplyFilters")


ROWS = [
    Row("search, tree, subdirectories, *.jpg", "core", "BM_ReadDirTree", FIND_TREE, 1.0),
    Row("search, flat, *.jpg", "core", "BM_ReadDirFlat", FIND_FLAT, 0.5),
    Row("names, 100,000 (3 rules, lower-case, %.6d)", "core", "BM_ApplyFilters", RENAME_N, 0.05),
    Row("names, 100,000 (3 patterns with groups, title case, extension lower)", "core",
        "BM_ApplyPatterns", LITERAL_NAMES, 2.0),
    Row("names, 100,000, patterns (as above)", "core", "BM_ApplyPatterns", RENAME_PATTERNS_N, 0.1),
    Row("natural-order sort, 100,000 names", "core", "BM_NaturalSort", None, 30),
    Row("plan guard, 100,000 entries", "core", "BM_CheckRenamePlan", None, 150),
    Row("plan guard, 1,000,000 entries", "core", "BM_CheckRenamePlanMillion", None, 500),
    Row("window refresh, tree, full preview", "window", "BM_RefreshDirTree", FIND_TREE, 0.6, 60),
    Row("copy big (4 x 256 MiB)", "core", "BM_CopyBig", CP_BIG, 1.0),
    Row("copy small (20,000 x 4 KiB)", "core", "BM_CopySmall", CP_SMALL, 0.8),
    Row("run with progress, 20,000 x 4 KiB", "core", "BM_CopySmall", NO_PROGRESS, 1.05),
    Row("run from the window, 20,000 x 4 KiB", "window", "BM_RunFromWindow",
        ENGINE_COPY_SMALL, 1.05),
    Row("longest gap between window events during that run", "window", "BM_RunFromWindow",
        None, 100, counter="gap_ms"),
    Row("longest gap between window events while 20,000 photos' dates are read", "window",
        "BM_ReadDatesFromWindow", None, 100, counter="gap_ms"),
    Row("window start to a full list, million (900,000 listed)", "window",
        "BM_MillionFromWindow", None, 2000, 250, counter="start_ms"),
    Row("window refresh after a rule edit, million", "window", "BM_MillionFromWindow", None, 500,
        counter="edit_ms"),
    Row("longest gap between window events during that refresh", "window",
        "BM_MillionFromWindow", None, 100, counter="gap_ms"),
    Row("move small, one file system", "core", "BM_MoveSmall", MV_SMALL, 1.1),
    Row("move small with its journal", "core", "BM_MoveSmallJournaled", NO_JOURNAL, 1.05),
    Row("undo of the move small (mv moving them back)", "core", "BM_UndoMoveSmall", MV_SMALL,
        1.3),
    Row("in-place plan, 100,000 renumbered", "core", "BM_InPlacePlan", None, 200),
    Row("run's own memory, 100,000 entries (copy of flat)", "core", "BM_RunPeak", None, None,
        64, counter="run_MiB"),
    Row("run's own memory, 1,000,000 entries (copy of million)", "core", "BM_RunPeakMillion",
        None, None, 64, counter="run_MiB"),
]


def fmt_time(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 10 else f"{seconds:.2f} s"


def print_table(caption, ours, lines):
    """One table of rows: the caption above it, ours naming our column."""
    print(f"\n{caption}\n")
    print(f"| what | {ours} | peak | peer (median, peak) | ratio | target | holds |")
    print("|---|---:|---:|---|---:|---|---|")
    for line in lines:
        print(line)


def main():
    build = os.path.abspath(sys.argv[1])
    programs = {
        "core": os.path.join(build, "bench", "tessaloom_bench_core"),
        "window": os.path.join(build, "bench", "tessaloom_bench_window"),
    }
    global LAUNCH
    LAUNCH = os.path.join(build, "bench", "tessaloom_bench_launch")
    for ours in (NO_PROGRESS, NO_JOURNAL, ENGINE_COPY_SMALL, LITERAL_NAMES):
        ours.binary = programs["core"]
    window_env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    os.makedirs(WORK, exist_ok=True)

    lines, failed = [], False
    for row in ROWS:
        if ONLY and ONLY not in row.what and ONLY not in row.benchmark:
            continue
        binary = programs[row.program]
        if not os.path.exists(binary):
            print(f"compare: {binary} not built; skipping {row.what}", file=sys.stderr)
            continue
        print(f"compare: {row.what}", file=sys.stderr, flush=True)
        try:
            ours, peak, peer_time, peer_peak, ratio = measure_row(
                row, binary, window_env if row.program == "window" else None)
        except (RuntimeError, subprocess.CalledProcessError) as error:
            print(f"compare: {row.what} failed: {error}", file=sys.stderr)
            failed = True
            lines.append(f"| {row.what} | failed | | | | | NO |")
            continue
        peer_cell, ratio_cell, targets, ok = "-", "-", [], True
        if row.peer:
            peer_cell = f"{row.peer.name}: {fmt_time(peer_time)}, {peer_peak / MB:.0f} MB"
            ratio_cell = f"{ratio:.3f}"
            ok = ratio <= row.target
            targets.append(f"≤ {row.target:g}")
        elif row.target:
            ok = ours * 1000 <= row.target
            targets.append(f"≤ {row.target:g} ms")
        if row.peak_target_mb:
            ok = ok and peak / MB <= row.peak_target_mb
            targets.append(("run's peak" if row.counter and row.counter.endswith("_MiB") else "peak")
                           + f" ≤ {row.peak_target_mb} MB")
        target = ", ".join(targets) or "-"
        holds = ("yes" if ok else "NO") if targets else "-"
        lines.append(f"| {row.what} | {fmt_time(ours)} | {peak / MB:.0f} MB | {peer_cell} "
                     f"| {ratio_cell} | {target} | {holds} |")

    print_table(f"Medians of {REPS} runs, ours and the peer's alternating; ratio = median of "
                f"the {REPS} paired ratios; peak = largest resident set (ru_maxrss) of one "
                f"process; warm page cache on both sides.", "Tessaloom", lines)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
