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


def ours(args, setup="", cleanup=""):
    """tessaloom-cli as a Peer: the same launcher, setup, cleanup and sync before each run."""
    return Peer("tessaloom-cli", "exec \"$TESSALOOM_CLI\" " + " ".join(map(shlex.quote, args)),
                setup, cleanup)

# One exiv2 process reading the same date from every photo.
EXIV2_DATES = Peer("exiv2 -g", "exiv2 -g Exif.Photo.DateTimeOriginal -Pv fixtures/photos/*.jpg")

# The -x rows keep their journals as every run does: in runs/ beside the program (the
# settings directory of a program that is not installed), where the newest 20 stay.
ROWS = [
    ("CLI preview, flat 100,000 (3 rules, lower-case, %.6d)", ours(CLI_NAMES), compare.RENAME_N,
     0.05),
    ("CLI preview, flat 100,000 (3 rules, lower-case, %.6d)", ours(CLI_NAMES), MMV_N, 0.1),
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

    lines, failed = [], False
    for what, mine, peer, target in ROWS:
        if compare.ONLY and compare.ONLY not in what:
            continue
        print(f"cli_bench: {what} vs {peer.name}", file=sys.stderr, flush=True)
        try:
            peer.run_once()  # warms the cache
            mine.run_once()
            times, peer_times, ratios, peak, peer_peak = [], [], [], 0, 0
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
            lines.append(f"| {what} | failed | | {peer.name} | | ≤ {target:g} | NO |")
            continue
        ratio = statistics.median(ratios)
        lines.append(
            f"| {what} | {fmt_time(statistics.median(times))} | {peak / MB:.0f} MB | "
            f"{peer.name}: {fmt_time(statistics.median(peer_times))}, {peer_peak / MB:.0f} MB | "
            f"{ratio:.3f} | ≤ {target:g} | {'yes' if ratio <= target else 'NO'} |")

    compare.print_table(f"Command line, whole processes: medians of {compare.REPS} runs, "
                        f"alternating; ratio = median of the paired ratios; peak = ru_maxrss.",
                        "tessaloom-cli", lines)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
