#!/usr/bin/env python3
"""tessaloom-cli against the peer command-line tools, whole process against whole process.

    cli_bench.py BUILD_DIR

Uses the fixtures of fixtures.py and the measuring of compare.py (the same launcher, the
same alternation of ours and the peer's runs, the same cleaning and sync before each run)
and prints its rows in compare.py's table format.
"""

import os
import shlex
import statistics
import subprocess
import sys

import compare
from compare import MB, Peer, fmt_time

# The names of compare.py's "names" row: lower-case, three rules, a six-digit number.
CLI_NAMES = ["-m", "*", "-l", "-r", "img_", "holiday_", "-r", ".jpeg", ".jpg", "-r", "_", "-",
             "-p", "%.6d_", "-d", "fixtures/flat"]
# mmv cannot lower-case or number; one pattern over the same files is its share of the work.
MMV_N = Peer("mmv -n", "mmv -n 'fixtures/flat/IMG_*.JPG' 'fixtures/flat/holiday_#1.jpg'")
# compare.py's cp and mv rows, in work directories of their own so that both scripts may run
# at once.
CP_SMALL = Peer("cp -r", "cp -r fixtures/small work/cli-peer-cp", setup="rm -rf work/cli-peer-cp",
                cleanup="rm -rf work/cli-peer-cp")
MV_SMALL = Peer("mv", "mv -t work/cli-peer-mv-dst -- work/cli-peer-mv-src/*",
                setup="rm -rf work/cli-peer-mv-src work/cli-peer-mv-dst"
                      " && cp -al fixtures/small work/cli-peer-mv-src && mkdir work/cli-peer-mv-dst",
                cleanup="rm -rf work/cli-peer-mv-src work/cli-peer-mv-dst")


def ours(args, setup="", cleanup="", name="tessaloom-cli"):
    """tessaloom-cli as a Peer: the same launcher, setup, cleanup and sync before each run."""
    return Peer(name, "exec \"$TESSALOOM_CLI\" " + " ".join(map(shlex.quote, args)),
                setup, cleanup)

# The million fixture's preview as the issue of memory per entry measures it: three rules,
# lower-case, a seven-digit number.
CLI_MILLION = ["-m", "*.jpg", "-l", "-r", "img_", "holiday_", "-r", ".jpeg", ".jpg", "-r", "_", "-",
               "-p", "%.7d_", "-d", "fixtures/million"]
FIND_SORT_MILLION = Peer("find | sort", "find fixtures/million -iname '*.jpg' | sort")
PLAIN_MILLION = ours(CLI_MILLION, name="the plain preview")
# A run over no file: the program's own peak, which bytes per entry leave out.
EMPTY = ours(["-m", "*.jpg", "work/cli-empty"], setup="mkdir -p work/cli-empty")
MILLION_LISTED = 900_000  # the fixture's *.jpg files

# The undo of a move of the million fixture's files (hard links to them): the setup moves
# them, unmeasured; the undo that takes them back is the row. One run: each takes minutes.
UNDO_MILLION = ours(["undo"],
                    setup="rm -rf work/cli-undo-src work/cli-undo-dst"
                          " && cp -al fixtures/million work/cli-undo-src"
                          " && \"$TESSALOOM_CLI\" -m '*' -o work/cli-undo-dst --move -x"
                          " work/cli-undo-src > /dev/null",
                    cleanup="rm -rf work/cli-undo-src work/cli-undo-dst")

# One exiv2 process reading the same date from every photo.
EXIV2_DATES = Peer("exiv2 -g", "exiv2 -g Exif.Photo.DateTimeOriginal -Pv fixtures/photos/*.jpg")

# The -x rows keep their journals as every run does: in runs/ beside the program (the
# settings directory of a program that is not installed), where the newest 20 stay.
# A row: what, ours, the peer, the most our time may be as a multiple of the peer's, and
# optionally the most our peak may be (MB), or as a multiple of the peer's ("x").
ROWS = [
    ("CLI preview, flat 100,000 (3 rules, lower-case, %.6d)", ours(CLI_NAMES), compare.RENAME_N,
     0.2),
    ("CLI preview, flat 100,000 (3 rules, lower-case, %.6d)", ours(CLI_NAMES), MMV_N, 0.3),
    ("CLI preview, million (900,000 listed; 3 rules, lower-case, %.7d)", ours(CLI_MILLION),
     FIND_SORT_MILLION, 1.0, 150),
    ("CLI preview --json, million (as above)", ours(CLI_MILLION + ["--json"]), PLAIN_MILLION,
     1.2, "1.05x"),
    ("CLI undo of a move of 1,000,000 files (one run)", UNDO_MILLION, None, None, 150),
    ("CLI -x --move small, one file system",
     ours(["-m", "*", "-o", "work/cli-mv-dst", "--move", "-x", "work/cli-mv-src"],
          setup="rm -rf work/cli-mv-src work/cli-mv-dst && cp -al fixtures/small work/cli-mv-src",
          cleanup="rm -rf work/cli-mv-src work/cli-mv-dst"),
     MV_SMALL, 1.3),
    ("CLI preview, dates taken of 20,000 JPEG files (%(Taken:YYYY-MM-DD)%_)",
     ours(["-m", "*.jpg", "-p", "%(Taken:YYYY-MM-DD)%_", "fixtures/photos"]), EXIV2_DATES, 0.5),
    ("CLI -x copy small (20,000 x 4 KiB)",
     ours(["-m", "*", "-o", "work/cli-cp", "-x", "fixtures/small"],
          setup="rm -rf work/cli-cp", cleanup="rm -rf work/cli-cp"),
     CP_SMALL, 1.0),
]


def main():
    build = os.path.abspath(sys.argv[1])
    os.environ["TESSALOOM_CLI"] = os.path.join(build, "tessaloom-cli")
    compare.LAUNCH = os.path.join(build, "bench", "tessaloom_bench_launch")
    os.makedirs(compare.WORK, exist_ok=True)

    lines, failed, peaks = [], False, {}
    for what, mine, peer, target, *peak_target in ROWS:
        if compare.ONLY and compare.ONLY not in what:
            continue
        print(f"cli_bench: {what}" + (f" vs {peer.name}" if peer else ""), file=sys.stderr,
              flush=True)
        try:
            times, peer_times, ratios, peak, peer_peak = [], [], [], 0, 0
            if peer is None:  # a peak alone, of one run
                seconds, peak = mine.run_once()
                peaks[what] = peak
                ok = peak / MB <= peak_target[0]
                lines.append(f"| {what} | {fmt_time(seconds)} | {peak / MB:.0f} MB | - | - | "
                             f"peak ≤ {peak_target[0]} MB | {'yes' if ok else 'NO'} |")
                continue
            peer.run_once()  # warms the cache
            mine.run_once()
            for _ in range(compare.REPS):
                seconds, rss = peer.run_once()
                peer_times.append(seconds)
                peer_peak = max(peer_peak, rss)
                seconds, rss = mine.run_once()
                times.append(seconds)
                peak = max(peak, rss)
                ratios.append(times[-1] / peer_times[-1])
                if compare.VERBOSE:
                    print(f"cli_bench:   ours {fmt_time(times[-1])}, "
                          f"{peer.name} {fmt_time(peer_times[-1])}", file=sys.stderr, flush=True)
        except (RuntimeError, subprocess.CalledProcessError) as error:
            print(f"cli_bench: {what} failed: {error}", file=sys.stderr)
            failed = True
            lines.append(f"| {what} | failed | | {peer.name if peer else '-'} | | | NO |")
            continue
        ratio = statistics.median(ratios)
        peaks[what] = peak
        ok, targets = ratio <= target, f"≤ {target:g}"
        if peak_target and isinstance(peak_target[0], str):
            times_peer = float(peak_target[0].rstrip("x"))
            ok = ok and peak <= times_peer * peer_peak
            targets += f", peak ≤ {peak_target[0]} the peer's"
        elif peak_target:
            ok = ok and peak / MB <= peak_target[0]
            targets += f", peak ≤ {peak_target[0]} MB"
        lines.append(
            f"| {what} | {fmt_time(statistics.median(times))} | {peak / MB:.0f} MB | "
            f"{peer.name}: {fmt_time(statistics.median(peer_times))}, {peer_peak / MB:.0f} MB | "
            f"{ratio:.3f} | {targets} | {'yes' if ok else 'NO'} |")

    # Bytes per listed entry: the million preview's peak less an empty run's.
    million = next((what for what, *_ in ROWS if "CLI preview, million" in what), None)
    if million in peaks:
        empty = max(EMPTY.run_once()[1] for _ in range(3))
        per_entry = (peaks[million] - empty) / MILLION_LISTED
        lines.append(f"| memory per listed entry, million preview (its peak less an empty "
                     f"run's {empty / MB:.0f} MB) | {per_entry:.0f} bytes | | - | - | ≤ 150 bytes "
                     f"| {'yes' if per_entry <= 150 else 'NO'} |")

    compare.print_table(f"Command line, whole processes: medians of {compare.REPS} runs, "
                        f"alternating; ratio = median of the paired ratios; peak = ru_maxrss.",
                        "tessaloom-cli", lines)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
