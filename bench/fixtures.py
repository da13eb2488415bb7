#!/usr/bin/env python3
"""Builds the benchmark fixtures, seeded, so every run gets the same trees.

    fixtures.py [ROOT]      ROOT defaults to $TESSALOOM_BENCH_DIR, else $TMPDIR/tessaloom-bench

Under ROOT/fixtures it makes:
  flat   100,000 empty files in one directory, 90% IMG_nnnnnn.JPG
  million  1,000,000 empty files in one directory, 90% IMG_nnnnnnn.JPG
  tree   about 100,000 files of 1-4 KiB over about 2,000 directories four levels deep,
         with some hidden files and hidden directories
  big    four files of 256 MiB
  small  20,000 files of 4 KiB
A fixture that is already complete (its stamp file matches) is kept as it is.
"""

import os
import random
import shutil
import subprocess
import sys

VERSION = 1  # bump when a fixture's recipe changes, so old trees are rebuilt
SEED = 20240611
MIB = 1024 * 1024


def bench_root():
    if len(sys.argv) > 1:
        return os.path.abspath(sys.argv[1])
    root = os.environ.get("TESSALOOM_BENCH_DIR")
    if root:
        return os.path.abspath(root)
    return os.path.join(os.environ.get("TMPDIR", "/tmp"), "tessaloom-bench")


# ---- recipes --------------------------------------------------------------------------

OTHER_EXTENSIONS = ["png", "txt", "MOV", "mp4", "jpeg", "CR2", "xmp", "pdf"]


def build_flat(path, rng, count=100_000):
    """90% IMG_nnnnnn.JPG, the rest other names and extensions, all empty; the numbers as
    wide as the count."""
    os.makedirs(path)
    digits = len(str(count))
    for n in range(1, count + 1):
        if n % 10:
            name = f"IMG_{n:0{digits}d}.JPG"
        else:
            ext = rng.choice(OTHER_EXTENSIONS)
            name = f"{rng.choice(['DSC', 'clip', 'scan', 'notes'])}_{n:0{digits}d}.{ext}"
        with open(os.path.join(path, name), "wb"):
            pass


def build_million(path, rng):
    build_flat(path, rng, 1_000_000)


TREE_FANOUT = (6, 6, 6, 8)  # 6 + 36 + 216 + 1,728 = 1,986 directories
TREE_FILES = 100_000
TREE_EXTENSIONS = ["jpg"] * 6 + ["JPG", "Jpg", "png", "txt", "mov"]


def tree_directories(path):
    """Every directory of the tree below path, parents before children."""
    level = [path]
    for depth, fanout in enumerate(TREE_FANOUT):
        nxt = []
        for parent in level:
            for i in range(fanout):
                # One directory in 50 is hidden; its files are too, to the search.
                hidden = "." if (depth * 7 + i * 13 + len(nxt)) % 50 == 0 else ""
                nxt.append(os.path.join(parent, f"{hidden}d{depth + 1}_{i:02d}"))
        yield from nxt
        level = nxt


def build_tree(path, rng):
    """About 100,000 files of 1-4 KiB, spread over every level, 1% of them hidden."""
    os.makedirs(path)
    dirs = [path] + list(tree_directories(path))
    for d in dirs[1:]:
        os.mkdir(d)
    noise = rng.randbytes(8 * 1024)
    for n in range(TREE_FILES):
        d = dirs[rng.randrange(len(dirs))]
        ext = rng.choice(TREE_EXTENSIONS)
        hidden = "." if rng.random() < 0.01 else ""
        name = f"{hidden}{rng.choice(['IMG', 'DSC', 'pic', 'Photo'])}_{n:06d}.{ext}"
        size = rng.randrange(1024, 4097)
        start = rng.randrange(len(noise) - size)
        with open(os.path.join(d, name), "wb") as f:
            f.write(noise[start:start + size])


def build_big(path, rng):
    os.makedirs(path)
    block = rng.randbytes(MIB)
    for i in range(4):
        with open(os.path.join(path, f"big_{i}.bin"), "wb") as f:
            for b in range(256):
                # Vary each MiB a little so no two blocks are identical.
                f.write(b.to_bytes(4, "little") + bytes([i]) + block[5:])


def build_small(path, rng):
    os.makedirs(path)
    noise = rng.randbytes(64 * 1024)
    for n in range(20_000):
        start = rng.randrange(len(noise) - 4096)
        with open(os.path.join(path, f"file_{n:05d}.dat"), "wb") as f:
            f.write(noise[start:start + 4096])


def build_photos(path, rng):
    """20,000 small JPEG files, each with its own EXIF date taken: one photo made with
    ImageMagick and exiftool, its date rewritten in place for each copy."""
    os.makedirs(path)
    first = os.path.join(path, "first.jpg")
    subprocess.run(["convert", "-size", "16x16", "xc:gray", first], check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original",
                    "-DateTimeOriginal=2000:01:01 00:00:00", first], check=True)
    photo = open(first, "rb").read()
    os.remove(first)
    at = photo.index(b"2000:01:01 00:00:00")
    for n in range(20_000):
        stamp = (f"{rng.randrange(1995, 2026):04d}:{rng.randrange(1, 13):02d}:"
                 f"{rng.randrange(1, 29):02d} {rng.randrange(24):02d}:{rng.randrange(60):02d}:"
                 f"{rng.randrange(60):02d}").encode()
        with open(os.path.join(path, f"IMG_{n:05d}.jpg"), "wb") as f:
            f.write(photo[:at] + stamp + photo[at + len(stamp):])


# name, builder, bytes of disk it needs (data plus a margin for inodes and blocks)
FIXTURES = [
    ("flat", build_flat, 64 * MIB),
    ("tree", build_tree, 700 * MIB),
    ("big", build_big, 1024 * MIB),
    ("small", build_small, 160 * MIB),
    ("photos", build_photos, 120 * MIB),
    ("million", build_million, 640 * MIB),
]
# The benchmarks write copies of big and small, and of tree nothing: room for those too.
WORK_SPACE = (1024 + 160 + 64) * MIB


def main():
    root = bench_root()
    fixtures = os.path.join(root, "fixtures")
    os.makedirs(fixtures, exist_ok=True)
    stamp_text = f"tessaloom-bench fixture v{VERSION} seed {SEED}\n"

    todo = []
    for name, builder, need in FIXTURES:
        stamp = os.path.join(fixtures, f".{name}.done")
        try:
            with open(stamp) as f:
                if f.read() == stamp_text:
                    continue
        except OSError:
            pass
        todo.append((name, builder, need, stamp))

    need = sum(t[2] for t in todo) + WORK_SPACE
    free = shutil.disk_usage(fixtures).free
    if free < need:
        sys.exit(f"fixtures: {fixtures} has {free // MIB} MiB free, the benchmarks need "
                 f"{need // MIB} MiB; set TESSALOOM_BENCH_DIR to a roomier place")

    for name, builder, _, stamp in todo:
        path = os.path.join(fixtures, name)
        print(f"fixtures: building {name} in {path}", file=sys.stderr, flush=True)
        if os.path.lexists(stamp):
            os.remove(stamp)
        shutil.rmtree(path, ignore_errors=True)
        # Each fixture has its own seed, so rebuilding one leaves the others' bytes alone.
        builder(path, random.Random(f"{SEED}-{name}"))
        with open(stamp, "w") as f:
            f.write(stamp_text)
    print(fixtures)


if __name__ == "__main__":
    main()
