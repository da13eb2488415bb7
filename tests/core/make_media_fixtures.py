#!/usr/bin/env python3
"""Makes the photo and video fixtures of the metadata tests in DIR, with ImageMagick,
heif-enc, ffmpeg and exiftool, and writes DIR/expected.txt: what exiftool reads back from
each file, the reference the tests compare with. One line per file, fields separated by
tabs: name, date taken, maker, model, width, height; "-" for a value the file lacks.

usage: make_media_fixtures.py DIR
"""
import json
import os
import shutil
import subprocess
import sys


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def exif(path, **tags):
    run("exiftool", "-q", "-overwrite_original",
        *[f"-{tag}={value}" for tag, value in tags.items()], path)


def patch(path, find, offset, data):
    """Overwrites the bytes at offset from the first occurrence of find."""
    content = bytearray(open(path, "rb").read())
    at = content.index(find) + offset
    content[at:at + len(data)] = data
    open(path, "wb").write(bytes(content))


def make(out):
    j = lambda name: os.path.join(out, name)
    run("convert", "-size", "64x48", "xc:red", j("photo.jpg"))
    exif(j("photo.jpg"), DateTimeOriginal="2019:07:14 09:30:05", Make="Canon",
         Model="Canon EOS 5D")
    run("convert", "-size", "30x20", "xc:red", j("digitized.jpg"))
    exif(j("digitized.jpg"), CreateDate="2018:01:02 03:04:05", Make="NIKON CORPORATION",
         Model="NIKON D750")
    run("convert", "-size", "40x30", "xc:blue", j("photo.png"))
    exif(j("photo.png"), DateTimeOriginal="2017:02:03 04:05:06", Make="Apple", Model="iPhone 8")
    run("convert", "-size", "40x30", "xc:green", j("photo.webp"))
    exif(j("photo.webp"), DateTimeOriginal="2016:03:04 05:06:07", Make="Google", Model="Pixel 7")
    run("convert", "-size", "50x20", "xc:white", "-compress", "none", j("photo.tif"))
    exif(j("photo.tif"), DateTimeOriginal="2015:04:05 06:07:08", Make="SONY", Model="ILCE-7M3")
    run("heif-enc", "-q", "50", j("photo.jpg"), "-o", j("photo.heic"))
    exif(j("photo.heic"), DateTimeOriginal="2014:05:06 07:08:09")
    for name, stamp in (("clip.mp4", "2020-05-06T07:08:09Z"), ("clip.mov", "2021-06-07T08:09:10Z")):
        run("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "color=c=blue:s=32x24:d=0.2", "-metadata", f"creation_time={stamp}", j(name))
    # Values no file name can hold.
    run("convert", "-size", "8x8", "xc:red", j("slash.jpg"))
    exif(j("slash.jpg"), DateTimeOriginal="2013:01:01 00:00:00", Make="ACME/Lab", Model="X:1|2")
    # Quotes that must not end an SQL string.
    run("convert", "-size", "8x8", "xc:red", j("quote.jpg"))
    exif(j("quote.jpg"), DateTimeOriginal="2012:02:02 02:02:02", Make="O'Neil",
         Model="Cam'); DROP TABLE photos;--")
    # No metadata at all; the modified date stands in.
    run("convert", "-size", "8x8", "xc:red", "-strip", j("plain.jpg"))
    # The EXIF block's first directory points far outside it.
    shutil.copy(j("photo.jpg"), j("damaged.jpg"))
    with open(j("damaged.jpg"), "rb") as f:
        little = b"Exif\0\0II" in f.read()
    patch(j("damaged.jpg"), b"Exif\0\0", 10, b"\xff\xff\xff\x7f" if little else b"\x7f\xff\xff\xff")
    # Cut in the middle of the EXIF block.
    data = open(j("photo.jpg"), "rb").read()
    open(j("truncated.jpg"), "wb").write(data[:data.index(b"Exif\0\0") + 40])
    # A movie cut inside its header.
    data = open(j("clip.mp4"), "rb").read()
    open(j("truncated.mp4"), "wb").write(data[:data.index(b"mvhd") + 10])


def expected(out):
    report = subprocess.run(
        ["exiftool", "-j", "-api", "QuickTimeUTC=1", "-d", "%Y-%m-%d %H:%M:%S",
         "-DateTimeOriginal", "-CreateDate", "-Make", "-Model", "-ImageWidth", "-ImageHeight",
         "-ext", "*", out], check=False, capture_output=True, text=True).stdout
    lines = []
    for item in sorted(json.loads(report), key=lambda item: item["SourceFile"]):
        taken = item.get("DateTimeOriginal") or item.get("CreateDate")
        fields = [os.path.basename(item["SourceFile"]),
                  taken if taken and taken[:4] != "0000" else "-",
                  str(item.get("Make", "")) or "-", str(item.get("Model", "")) or "-",
                  str(item.get("ImageWidth", "-")), str(item.get("ImageHeight", "-"))]
        lines.append("\t".join(fields) + "\n")
    with open(os.path.join(out, "expected.txt"), "w") as f:
        f.writelines(lines)


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    make(out)
    expected(out)


if __name__ == "__main__":
    main()
