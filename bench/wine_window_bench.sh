#!/bin/bash
# The Win32 window's refresh of the tree fixture, measured under Wine: one row beside the
# engine's own search and names on the same fixture under Wine in the same run, and the
# window's peak memory beside the Qt window's. A second row: the window's copy of 5,000
# files of 8 KB ("Proceed" to the end of the run) beside Wine's own xcopy of the same files.
#
#   bench/wine_window_bench.sh [LINUX_BENCH_BUILD]
#
# Builds tessaloom_bench_wine_window.exe in $BUILD_WINDOWS (default build-windows) and runs
# it on a virtual X screen, in the Wine prefix of that build. The Qt window's peak comes
# from LINUX_BENCH_BUILD's window benchmark when it was built there. Targets: time
# <= 1.2 x the engine's, peak <= 1.5 x the Qt window's; the copy <= 1.0 x xcopy's time; a
# missed target says NO.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${WINE_BENCH_ON_XVFB:-}" ]; then
  WINE_BENCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
LINUX_BUILD=${1:-build-bench}
BUILD=${BUILD_WINDOWS:-build-windows}
REPS=${BENCH_REPS:-7}
ROOT=${TESSALOOM_BENCH_DIR:-${TMPDIR:-/tmp}/tessaloom-bench}  # as bench/fixtures.py makes it
TREE=$(realpath "$ROOT/fixtures/tree")

scripts/test-windows --build-only >/dev/null
cmake --build "$BUILD" --target tessaloom_bench_wine_window >/dev/null
EXE="$BUILD/tests/win32/tessaloom_bench_wine_window.exe"

export WINEPREFIX="$PWD/$BUILD/wineprefix" WINEARCH=win64 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
TREE_WIN=$(wine winepath -w "$TREE" 2>/dev/null | tr -d '\r')

# The engine and the window alternate, each run in a process of its own; medians.
engine=() window=() engine_peak=0 window_peak=0 entries=0
for _ in 1 2 3; do
  read -r s peak entries < <(wine "$EXE" engine "$TREE_WIN" "$REPS" 2>/dev/null | tr -d '\r')
  engine+=("$s")
  engine_peak=$((peak > engine_peak ? peak : engine_peak))
  read -r s peak rows < <(wine "$EXE" window "$TREE_WIN" "$REPS" 2>/dev/null | tr -d '\r')
  window+=("$s")
  window_peak=$((peak > window_peak ? peak : window_peak))
  [ "$rows" = "$entries" ] || { echo "the window listed $rows entries, the engine $entries"; exit 1; }
done
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
engine_s=$(median "${engine[@]}")
window_s=$(median "${window[@]}")

qt_peak=""
QT_BENCH="$LINUX_BUILD/bench/tessaloom_bench_window"
if [ -x "$QT_BENCH" ]; then
  qt_peak=$(QT_QPA_PLATFORM=offscreen "$QT_BENCH" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["peak_MiB"] * 1048576)')
fi

python3 - "$engine_s" "$window_s" "$window_peak" "$engine_peak" "$entries" "$qt_peak" <<'EOF'
import sys
engine, window, peak, engine_peak, entries = (float(v) for v in sys.argv[1:6])
qt = float(sys.argv[6]) if sys.argv[6] else None
ratio = window / engine
holds = ratio <= 1.2 and qt is not None and peak <= 1.5 * qt
print(f"| window refresh, tree, Win32 under Wine ({entries:.0f} entries) | {window * 1000:.1f} ms"
      f" | {peak / 1e6:.0f} MB | engine search+names under Wine: {engine * 1000:.1f} ms,"
      f" {engine_peak / 1e6:.0f} MB | {ratio:.3f} | <= 1.2; peak <= 1.5 x Qt window"
      f" ({'%.0f MB' % (qt / 1e6) if qt else 'not measured'}) | {'yes' if holds else 'NO'} |")
EOF

# The copy: 5,000 files of 8 KB, made once beside the other fixtures.
SMALL="$ROOT/fixtures/small-files"
if [ ! -f "$SMALL/f4999.bin" ]; then
  mkdir -p "$SMALL"
  python3 - "$SMALL" <<'EOF'
import os, sys
for i in range(5000):
    with open(os.path.join(sys.argv[1], f"f{i}.bin"), "wb") as f:
        f.write(os.urandom(8192))
EOF
fi
SMALL_WIN=$(wine winepath -w "$SMALL" 2>/dev/null | tr -d '\r')
ours=() theirs=() copied=0 copy_peak=0
for _ in 1 2 3; do
  read -r s peak copied < <(wine "$EXE" copy "$SMALL_WIN" "${BENCH_COPY_REPS:-1}" 2>/dev/null | tr -d '\r')
  ours+=("$s")
  copy_peak=$((peak > copy_peak ? peak : copy_peak))
  rm -rf "$SMALL-xcopy"
  start=$(date +%s%N)
  wine cmd /c xcopy /q /i /y "$SMALL_WIN" "$SMALL_WIN-xcopy" >/dev/null 2>&1
  theirs+=("$(python3 -c "print(($(date +%s%N) - $start) / 1e9)")")
  n=$(find "$SMALL-xcopy" -type f | wc -l)
  [ "$n" = "$copied" ] || { echo "xcopy copied $n files, the window $copied"; exit 1; }
  rm -rf "$SMALL-xcopy"
done
python3 - "$(median "${ours[@]}")" "$(median "${theirs[@]}")" "$copied" "$copy_peak" <<'EOF'
import sys
ours, theirs, files, peak = (float(v) for v in sys.argv[1:5])
ratio = ours / theirs
print(f"| copy {files:,.0f} files of 8 KB, Win32 window under Wine | {ours:.2f} s | {peak / 1e6:.0f} MB | Wine's xcopy:"
      f" {theirs:.2f} s | {ratio:.3f} | <= 1.0 | {'yes' if ratio <= 1.0 else 'NO'} |")
EOF
