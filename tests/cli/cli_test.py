#!/usr/bin/env python3
"""tessaloom-cli run as a process on real temporary directories: one table of invocations,
each with the files it starts from, the exit status, what it prints and the files it
leaves; a row may be a sequence of invocations (a run, then its undo) on the same files.

The program runs from a copy in a directory of its own, which therefore holds the settings
and the journals of the runs made without --settings; replaced files go to a trash inside
each row's directory.

    cli_test.py [--wine WINE...] PROGRAM

With --wine the program is a Windows executable run through the given command; rows that
only a POSIX system can set up are left out there.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WINDOWS = False
RUNNER = []  # the command in front of the program (Wine)
PROGRAM = ""
S = "/"  # the program's separator

GRID_HEAD = '<?xml version="1.0"?>\r\n<CONFIG>\r\n  <grid version="3">\r\n' \
    '    <saveoptions content="True" create="False" position="False"/>\r\n'


def grid_file(rows):
    """A grid content file as the window saves it; rows start at data row 1."""
    cells = [(col, row + 1, text) for col in (0, 1) for row, pair in enumerate(rows)
             for text in [pair[col]] if text]
    if not cells:
        return GRID_HEAD + "  </grid>\r\n</CONFIG>\r\n"
    esc = lambda t: t.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
    body = "".join(f'        <cell{k} column="{c}" row="{r}" text="{esc(t)}"/>\r\n'
                   for k, (c, r, t) in enumerate(cells, 1))
    return (GRID_HEAD + f'    <content>\r\n      <cells cellcount="{len(cells)}">\r\n' + body +
            "      </cells>\r\n    </content>\r\n  </grid>\r\n</CONFIG>\r\n")


def ini_file(entries):
    return "[config]\r\n" + "".join(f"{k}={v}\r\n" for k, v in entries.items())


PREVIEW_TAIL = "preview only, nothing was changed (-x runs)\n"
PHOTOS = {"in/IMG_1.JPG": "one", "in/IMG_2.JPG": "two", "in/notes.txt": "n",
          "in/sub/IMG_3.JPG": "three"}
SETTINGS = {
    "cfg/tessaloom.ini": ini_file({
        "file_mask": "*.jpg", "input": "in", "output": "out", "lowercase": "1",
        "replace_d": "1", "create_file": "1", "output_filename": "list_%DATE%.txt",
        "output_file_line": "%N%;%FILENAME%", "filters_rowcount": "3",
        "constants_rowcount": "2"}),
    "cfg/filters.txt": grid_file([("img_", "p%.2d_"), (".jpg", ".jpeg")]),
    "cfg/constants.txt": grid_file([("%N%", "saved")]),
}


# An empty saved job: its directory keeps the journals of the runs made with --settings=cfg.
CFG = {"cfg/tessaloom.ini": ini_file({})}


RUN_MOVE = ["-s", "-r", "IMG_", "p", "-o", "out", "--move", "--settings=cfg", "-x", "in"]
MOVED = {"cfg/tessaloom.ini": CFG["cfg/tessaloom.ini"], "in/notes.txt": "n", "in/sub/": None,
         "out/p1.JPG": "one", "out/p2.JPG": "two", "out/p3.JPG": "three"}
UNDO = ["undo", "--settings", "cfg"]
RECOVER = ["recover", "--settings", "cfg"]


def interrupted(moved_back):
    """A step that makes the last run of cfg one that was killed midway: its journal cut after
    the plan (the records of the operations done and the closing record lost), and the files
    of moved_back ({target: source}) not moved yet."""
    def do(root):
        runs = os.path.join(root, "cfg", "runs")
        path = os.path.join(runs, max(n for n in os.listdir(runs) if n.endswith(".jsonl")))
        with open(path, "rb") as f:
            records = f.read().splitlines(keepends=True)
        with open(path, "wb") as f:
            f.writelines(r for r in records if json.loads(r)["record"] in ("run", "op"))
        for target, source in moved_back.items():
            os.rename(os.path.join(root, target), os.path.join(root, source))
    return dict(do=do)


def summary(files, replacing=0, colliding=0, unchanged=0):
    return (f"{files} file{'' if files == 1 else 's'}, {replacing} replacing an existing file, "
            f"{colliding} colliding, {unchanged} unchanged; " + PREVIEW_TAIL)


# Each row: name, files before, arguments, exit status, then optional checks:
#   out: stdout exactly; out_has / err_has: texts that must appear, out_lacks / err_lacks:
#   texts that must not; out_re: patterns that
#   must match; files: the whole tree after the run ({path: content}, the journals and the
#   trash left out); json: the parsed stdout, paths below the row's directory; posix: POSIX
#   only. A row with steps runs them in turn on the same files, each step an invocation
#   (args, status and checks as above) or an action on the files (do).
ROWS = [
    dict(name="preview by default, aligned, touching nothing", before=PHOTOS,
         args=["-r", "IMG_", "photo_", "in"], status=0,
         out="IMG_1.JPG  ->  photo_1.JPG\nIMG_2.JPG  ->  photo_2.JPG\n" + summary(2),
         files=PHOTOS),
    dict(name="mask and subdirectories: a directory's files before its subdirectories",
         before=PHOTOS, args=["--mask", "*", "--subdirs", "in"], status=0,
         out="IMG_1.JPG      ->  IMG_1.JPG  [unchanged]\n"
             "IMG_2.JPG      ->  IMG_2.JPG  [unchanged]\n"
             "notes.txt      ->  notes.txt  [unchanged]\n"
             "sub{S}IMG_3.JPG  ->  IMG_3.JPG\n" + summary(4, unchanged=3)),
    # Windows refuses the drive's ":" in a name: these two are POSIX rows.
    dict(name="lower-case, prefix with a running number, full path", before=PHOTOS, posix=True,
         args=["-s", "-l", "-p", "%.3d_", "-d", "-f", "-r", "{S}", "_", "in"], status=0,
         out_re=[r"IMG_1\.JPG +->  001_.*_in_img_1\.jpg\n", r"IMG_3\.JPG +->  003_.*_in_sub_img_3\.jpg\n",
                 re.escape(summary(3))]),
    dict(name="full path from a relative input folder: preview, --json and the run agree",
         posix=True, before=PHOTOS, steps=[
             dict(args=["-f", "in"], status=3,
                  out_has=["[refused: The new name leads out of the output directory"]),
             dict(args=["-f", "--json", "in"], status=3, out_has=['"status": "refused"']),
             dict(args=["-f", "-x", "in"], status=3, err_has=["leads out of the output"],
                  files=PHOTOS)]),
    dict(name="the placeholders of a rule and rules applied in order", before=PHOTOS, posix=True,
         args=["-r", "IMG", "%(Filename)%", "-r", "1", "one", "-r", ".JPG", "@%(FileDir)%",
               "in"], status=0,
         out_re=[r"IMG_1\.JPG  ->  IMG_one@.+in_one@.+in\n", re.escape(summary(2))]),
    dict(name="--no- forms and a rule table file", before=dict(PHOTOS, **{
        "rules.txt": grid_file([("IMG_", "r_"), ("", ""), (".JPG", ".jpeg")])}),
         args=["--no-lowercase", "-l", "--no-lowercase", "--rules", "rules.txt", "-r", "r_",
               "R-", "in"],
         status=0, out="IMG_1.JPG  ->  R-1.jpeg\nIMG_2.JPG  ->  R-2.jpeg\n" + summary(2)),
    dict(name="copy into a new output directory, every file listed with -v", before=PHOTOS,
         args=["-r", "IMG_", "p", "-o", "out/new", "-x", "-v", "in"], status=0,
         out="IMG_1.JPG  ->  p1.JPG\nIMG_2.JPG  ->  p2.JPG\n2 files: 2 copied, 0 failed\n",
         files=dict(PHOTOS, **{"out/new/p1.JPG": "one", "out/new/p2.JPG": "two"})),
    dict(name="move in place", before={"in/a.jpg": "A", "in/b.jpg": "B"},
         args=["-r", ".jpg", ".jpeg", "--move", "-x", "in"], status=0,
         out="2 files: 2 moved, 0 failed\n",
         files={"in/a.jpeg": "A", "in/b.jpeg": "B"}),
    dict(name="a file of the target's name is marked, then replaced", before={
        "in/a.jpg": "new", "out/b.jpg": "old"},
         args=["-r", "a", "b", "-o", "out", "in"], status=0,
         out="a.jpg  ->  b.jpg  [replaces]\n" + summary(1, replacing=1)),
    dict(name="replaced on a run", before={"in/a.jpg": "new", "out/b.jpg": "old"},
         args=["-r", "a", "b", "-o", "out", "-x", "in"], status=0,
         files={"in/a.jpg": "new", "out/b.jpg": "new"}),
    dict(name="a collision refuses the plan, preview", before=PHOTOS,
         args=["-r", "1", "2", "in"], status=3,
         out="IMG_1.JPG  ->  IMG_2.JPG  [collision]\nIMG_2.JPG  ->  IMG_2.JPG  [collision]\n"
             "2 files, 2 colliding, 0 refused; nothing was changed\n",
         err_has=["nothing was changed", "IMG_1.JPG"], files=PHOTOS),
    dict(name="a collision refuses the run, touching nothing", before=PHOTOS,
         args=["-r", "_1", "", "-r", "_2", "", "--move", "-x", "in"], status=3,
         err_has=["nothing was changed"], files=PHOTOS),
    dict(name="a directory at a target refuses the run, with its reason", before={
        "in/a.jpg": "a", "in/b.jpg": "b", "out/a.jpg/": None},
         args=["-o", "out", "-x", "--json", "in"], status=3,
         err_has=["nothing was changed", "A directory has this name"],
         json=[{"source": "in{S}a.jpg", "target": "out{S}a.jpg", "status": "refused"},
               {"source": "in{S}b.jpg", "target": "out{S}b.jpg", "status": "new"}],
         files={"in/a.jpg": "a", "in/b.jpg": "b", "out/a.jpg/": None}),
    dict(name="a name built to escape the output directory is refused", before={
        "in/x_1.jpg": "1"}, args=["-r", "x_", "../esc_", "-o", "o/out", "-x", "in"], status=3,
         err_has=["nothing was changed", "leads out of the output directory"],
         files={"in/x_1.jpg": "1"}),
    dict(name="a separator in a new name makes a subdirectory", before={
        "in/dsc_1.jpg": "1"}, args=["-r", "dsc_", "dsc/", "-o", "out", "-x", "in"], status=0,
         files={"out/dsc/1.jpg": "1", "in/dsc_1.jpg": "1"}),
    dict(name="a failed entry: the others go on, the reason is told", before={
        "in/a.jpg": "a", "in/b.jpg": "b", "out/a.jpg": ("read-only", 0o444)},
         args=["-o", "out", "-x", "--json", "in"], status=1,
         err_has=["failed: ", "in{S}a.jpg -> ", "out{S}a.jpg: ", "read-only"],
         json=[{"source": "in{S}a.jpg", "target": "out{S}a.jpg", "status": "failed"},
               {"source": "in{S}b.jpg", "target": "out{S}b.jpg", "status": "done"}],
         files={"in/a.jpg": "a", "in/b.jpg": "b", "out/a.jpg": "read-only", "out/b.jpg": "b"}),
    dict(name="--json preview", before=PHOTOS, args=["--json", "-r", "2", "1", "-s", "in"],
         status=3,
         json=[{"source": "in{S}IMG_1.JPG", "target": "in{S}IMG_1.JPG", "status": "collision"},
               {"source": "in{S}IMG_2.JPG", "target": "in{S}IMG_1.JPG", "status": "collision"},
               {"source": "in{S}sub{S}IMG_3.JPG", "target": "in{S}IMG_3.JPG", "status": "new"}]),
    dict(name="the output file, written after the run", before=PHOTOS,
         args=["-r", "IMG_", "O'", "-o", "out", "--output-file", "list_%DATE%.sql",
               "--output-line", "%FILENAME_SQL%,'%FN_UCASE%',%DATE%,%DATETIME%,%X%",
               "--const", "%X%", "x", "--const", "%X%", "y", "--date", "20110307",
               "--datetime", "20110307090503", "-x", "in"], status=0,
         err_has=["2 lines put a name holding a single quote", "line 1: O'1.JPG"],
         out_has=["; wrote ", "out/list_20110307.sql\n"],
         files=dict(PHOTOS, **{
             "out/O'1.JPG": "one", "out/O'2.JPG": "two",
             "out/list_20110307.sql": "'O''1.JPG','O'1',20110307,20110307090503,y\r\n"
                                      "'O''2.JPG','O'2',20110307,20110307090503,y\r\n"})),
    dict(name="the output file in a preview: not written", before=PHOTOS,
         args=["--output-file", "l.txt", "in"], status=0, out_has=["would write ", "in/l.txt\n"],
         files=PHOTOS),
    dict(name="an output file that cannot be written: the run stands, status 1, and the "
              "summary says why",
         before=PHOTOS, args=["--output-file", "", "-x", "in"], status=1,
         err_has=['Unable to create file "', 'in/"'],
         out_has=['; the output file failed: Unable to create file "'], files=PHOTOS),
    dict(name="an output file whose name holds a placeholder that nothing replaced: the "
              "message names it",
         before=PHOTOS, args=["--output-file", "none/list_%DATUM%.txt", "-x", "in"], status=1,
         err_has=['Unable to create file "', 'list_%DATUM%.txt" (its name holds "%DATUM%", '
                  'which was not replaced: the name takes %DATE% and %DATETIME%'],
         files=PHOTOS),
    dict(name="names in any script come out as their UTF-8 bytes when the output is redirected",
         before={"in/caf\u00e9.jpg": "c", "in/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.jpg": "g"},
         args=["-r", ".jpg", "_\u00e9t\u00e9.jpg", "in"], status=0,
         out="caf\u00e9.jpg    ->  caf\u00e9_\u00e9t\u00e9.jpg\n"
             "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.jpg  ->  "
             "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1_\u00e9t\u00e9.jpg\n" + summary(2)),
    dict(name="an output directory ending in a separator: paths joined once", before=PHOTOS,
         steps=[
             dict(args=["-r", "2", "1", "-o", "out{S}", "-x", "in"], status=3,
                  err_has=["out{S}IMG_1.JPG: "], err_lacks=["{S}{S}", "{S}/"]),
             dict(args=["-o", "out{S}", "--output-file", "l.sql", "--output-line", "%FILENAME%",
                        "-x", "in"], status=0, out_has=["; wrote ", "l.sql\n"],
                  out_lacks=["{S}{S}", "{S}/"])]),
    dict(name="a name an SQL line cannot carry stops the job before any file", posix=True,
         before={"in/a\nb.jpg": "x"},
         args=["--move", "-o", "out", "--output-file", "l.sql", "--output-line",
               "%FILENAME_SQL%", "-x", "in"], status=2,
         err_has=['in/a\\nb.jpg" holds a line break'], files={"in/a\nb.jpg": "x"}),
    dict(name="saved settings with their tables, as JSON", before=dict(PHOTOS, **SETTINGS),
         args=["--settings=cfg", "--json", "--date", "20240101"], status=0,
         json=[{"source": "in{S}IMG_1.JPG", "target": "out{S}p01_1.jpeg", "status": "new"},
               {"source": "in{S}IMG_2.JPG", "target": "out{S}p02_2.jpeg", "status": "new"}]),
    dict(name="saved settings run, options overriding single settings",
         before=dict(PHOTOS, **SETTINGS),
         args=["--settings", "cfg", "--no-lowercase", "-r", "IMG_", "q_", "--const", "%M%",
               "m", "-s", "--date", "20240101", "-x"], status=0,
         files=dict(PHOTOS, **SETTINGS, **{
             "out/q_1.JPG": "one", "out/q_2.JPG": "two", "out/q_3.JPG": "three",
             "out/list_20240101.txt": "saved;q_1.JPG\r\nsaved;q_2.JPG\r\nsaved;q_3.JPG\r\n"})),
    dict(name="the constants table file", before=dict(PHOTOS, **{
        "c.txt": grid_file([("%A%", "1"), ("%B%", "2")])}),
         args=["-m", "IMG_1*", "--constants", "c.txt", "--const", "%B%", "3", "--output-file",
               "l", "--output-line", "%A%%B%", "-x", "in"], status=0,
         files=dict(PHOTOS, **{"c.txt": grid_file([("%A%", "1"), ("%B%", "2")]),
                               "in/l": "13\r\n"})),
    # ---- patterns, letter case, numbering and order ----
    dict(name="a pattern rule with groups, title case, extensions in lower case",
         before={"in/smith, JOHN.TXT": "a", "in/IMG_0012.JPG": "b"},
         args=["--regex", "-r", "^(\\w+), (\\w+)", "$2 $1", "-r", "^IMG_0(\\d{3})", "holiday $1",
               "--case", "title", "--ext-case", "lower", "-m", "*", "-x", "in"], status=0,
         files={"in/smith, JOHN.TXT": "a", "in/IMG_0012.JPG": "b", "in/John Smith.txt": "a",
                "in/Holiday 012.jpg": "b"}),
    dict(name="natural order, numbers from 10 in steps of 5, each folder anew",
         before={"in/b10.jpg": "", "in/b9.jpg": "", "in/sub/a.jpg": ""},
         args=["-s", "--sort", "natural", "-p", "%d_", "-d", "--start", "10", "--step", "5",
               "--restart-per-folder", "--json", "in"], status=0,
         json=[{"source": "in{S}sub{S}a.jpg", "target": "in{S}10_a.jpg", "status": "new"},
               {"source": "in{S}b9.jpg", "target": "in{S}10_b9.jpg", "status": "new"},
               {"source": "in{S}b10.jpg", "target": "in{S}15_b10.jpg", "status": "new"}]),
    dict(name="a bad pattern: status 2, the rule's pattern quoted", before=PHOTOS,
         args=["--regex", "-r", "IMG_(\\d+", "x", "-x", "in"], status=2,
         err_has=['rule 1: "IMG_(\\d+": missing closing parenthesis'], files=PHOTOS),
    dict(name="a case style the option does not know", before=PHOTOS,
         args=["--case", "shout", "in"], status=2, err_has=["--case"]),
    dict(name="the saved job's naming settings",
         before=dict(PHOTOS, **{"cfg/tessaloom.ini": ini_file({
             "input": "in", "output": "in", "regex": "1", "name_case": "2", "ext_case": "1",
             "filters_rowcount": "2"}),
             "cfg/filters.txt": grid_file([("^IMG_(\\d)", "photo-$1")])}),
         args=["--settings=cfg", "--json"], status=0,
         json=[{"source": "in{S}IMG_1.JPG", "target": "in{S}PHOTO-1.jpg", "status": "new"},
               {"source": "in{S}IMG_2.JPG", "target": "in{S}PHOTO-2.jpg", "status": "new"}]),
    dict(name="unknown option", before=PHOTOS, args=["--frobnicate", "in"], status=2,
         err_has=["--frobnicate"]),
    dict(name="no input directory", before={}, args=["-l"], status=2,
         err_has=["no input directory"]),
    dict(name="missing input directory", before={}, args=["nowhere"], status=2,
         err_has=['input directory "nowhere" does not exist']),
    dict(name="bad number template", before=PHOTOS, args=["-p", "%d_%d", "-d", "-x", "in"],
         status=2, err_has=["bad number template"], files=PHOTOS),
    dict(name="missing rule table file", before=PHOTOS, args=["--rules", "no.txt", "in"],
         status=2, err_has=['rule table "no.txt" does not exist']),
    dict(name="unreadable rule table file", before=dict(PHOTOS, **{"bad.txt": "<CONFIG>"}),
         args=["--rules", "bad.txt", "in"], status=2,
         err_has=['cannot read rule table "bad.txt"']),
    dict(name="a rule without its replacement", before=PHOTOS, args=["in", "-r", "x"],
         status=2, err_has=["--rule"]),
    dict(name="an output line without an output file", before=PHOTOS,
         args=["--output-line", "x", "in"], status=2, err_has=["--output-line needs"]),
    dict(name="missing settings directory", before=PHOTOS, args=["--settings=nowhere"],
         status=2, err_has=['settings directory "nowhere" does not exist']),
    dict(name="a settings directory without saved settings", before=PHOTOS,
         args=["--settings=in"], status=2, err_has=["no saved settings"]),
    dict(name="--help with examples", before={}, args=["--help"], status=0,
         out_has=["--execute", "--settings", "Examples:", "Exit status:", "tessaloom-cli undo",
                  "undo --list", "recover [--undo]"]),
    dict(name="--version", before={}, args=["--version"], status=0,
         out="tessaloom-cli 0.5.1\n"),
] + [
    # ---- undo and recovery: runs with --settings=cfg keep their journals in cfg/runs ----
    dict(name="-x --move, then undo: every file back with its content, the new directory gone",
         before=dict(PHOTOS, **CFG), steps=[
             dict(args=RUN_MOVE, status=0, files=dict(CFG, **MOVED)),
             dict(args=UNDO, status=0, files=dict(PHOTOS, **CFG),
                  out_has=["Undoing the move of ", "3 of 3 files taken back, 0 failed"]),
             dict(args=UNDO, status=0, out_has=["Nothing to undo"], files=dict(PHOTOS, **CFG))]),
    dict(name="-x copy replacing a file, then undo: copies deleted, the replaced file back",
         before=dict(CFG, **{"in/a.jpg": "new", "in/c.jpg": "c", "out/b.jpg": "old"}), steps=[
             dict(args=["-r", "a", "b", "-o", "out", "--settings=cfg", "-x", "in"], status=0,
                  files=dict(CFG, **{"in/a.jpg": "new", "in/c.jpg": "c", "out/b.jpg": "new",
                                     "out/c.jpg": "c"})),
             dict(args=UNDO, status=0,
                  files=dict(CFG, **{"in/a.jpg": "new", "in/c.jpg": "c", "out/b.jpg": "old"}))]),
    dict(name="undo --list: the kept runs, newest first, with their state", before=dict(
        PHOTOS, **CFG), steps=[
            dict(args=UNDO + ["--list"], status=0, out_has=["No runs are kept in "]),
            dict(args=["-m", "IMG_1*", "-o", "out", "--settings=cfg", "-x", "in"], status=0),
            dict(args=["-m", "IMG_2*", "-o", "out2", "--move", "--settings=cfg", "-x", "in"],
                 status=0),
            dict(args=UNDO, status=0),
            dict(args=UNDO + ["--list"], status=0, out_re=[
                r"\n  \S+Z +move +undone +1 +1 +0 +1 +\S*out2\S*\n"
                r"\* \S+Z +copy +done +1 +1 +0 +0 +\S*out\S*\n"])]),
    dict(name="recover finishes an interrupted run", before=dict(PHOTOS, **CFG), steps=[
        dict(args=RUN_MOVE, status=0),
        interrupted({"out/p2.JPG": "in/IMG_2.JPG", "out/p3.JPG": "in/sub/IMG_3.JPG"}),
        # Done as the files show: one at its target, its record lost with the others.
        dict(args=UNDO + ["--list"], status=0, out_re=[r"move +interrupted +3 +1 +0 +0 "]),
        dict(args=RECOVER, status=0, files=dict(CFG, **MOVED),
             out_has=["was interrupted: finishing it", "2 of 2 files done, 0 failed"]),
        dict(args=RECOVER, status=0, out_has=["Nothing to recover"])]),
    dict(name="recover --undo takes an interrupted run back", before=dict(PHOTOS, **CFG), steps=[
        dict(args=RUN_MOVE, status=0),
        interrupted({"out/p2.JPG": "in/IMG_2.JPG", "out/p3.JPG": "in/sub/IMG_3.JPG"}),
        dict(args=RECOVER + ["--undo"], status=0, files=dict(PHOTOS, **CFG),
             out_has=["was interrupted: undoing it", "1 of 1 file taken back, 0 failed"])]),
    dict(name="undo leaves a file changed since the run alone, with the reason, status 1",
         before=dict(PHOTOS, **CFG), steps=[
             dict(args=RUN_MOVE, status=0),
             dict(do=lambda root: make_tree(root, {"out/p2.JPG": "changed"})),
             dict(args=UNDO, status=1,
                  err_has=["not undone: ", "out{S}p2.JPG", "The file has changed since the run"],
                  out_has=["2 of 3 files taken back, 1 failed"],
                  files=dict(CFG, **{"in/IMG_1.JPG": "one", "in/notes.txt": "n",
                                     "in/sub/IMG_3.JPG": "three", "out/p2.JPG": "changed"}))]),
    dict(name="recover with nothing interrupted", before=CFG, args=RECOVER, status=0,
         out_has=["Nothing to recover: no interrupted run in "]),
    dict(name="a journal of a newer version is refused, status 2", before=dict(CFG, **{
        "cfg/runs/20990101-000000-000000000.jsonl":
            '{"record":"run","version":9,"time":"x","mode":"move","outdir":"x"}\n'}),
         args=RECOVER, status=2, err_has=["newer version"]),
    dict(name="undo and recover take only their own options", before=CFG, steps=[
        dict(args=["-x", "undo"], status=2, err_has=["undo takes no --execute"]),
        dict(args=["recover", "--list"], status=2, err_has=["--list"]),
        dict(args=["undo", "--settings=nowhere"], status=2,
             err_has=['settings directory "nowhere" does not exist'])]),
]


def sep(value):
    """Replaces {S} by the program's separator, in texts, lists and dicts."""
    if isinstance(value, str):
        return value.replace("{S}", S)
    if isinstance(value, list):
        return [sep(v) for v in value]
    if isinstance(value, dict):
        return {k: sep(v) for k, v in value.items()}
    return value


def make_tree(root, files):
    """A file's content is its text, or (text, mode); None makes a directory."""
    for path, content in files.items():
        full = os.path.join(root, path)
        if content is None:
            os.makedirs(full, exist_ok=True)
            continue
        text, mode = content if isinstance(content, tuple) else (content, None)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", newline="") as f:
            f.write(text)
        if mode is not None:
            os.chmod(full, mode)


def read_tree(root):
    """{path: content} of every file and empty directory below root, but the trash and the
    journals of runs made with --settings=cfg."""
    tree = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel in ("data", "cfg/runs"):
            dirnames.clear()
            continue
        if not dirnames and not filenames and rel != ".":
            tree[rel + "/"] = None
        for name in filenames:
            path = os.path.join(dirpath, name)
            with open(path, newline="") as f:
                tree[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return tree


def run(args, cwd, env=None, program=None):
    return subprocess.run(RUNNER + [program or PROGRAM] + args, cwd=cwd, capture_output=True,
                          env=env, timeout=120)


def program_path(root, path):
    """A path as the program prints it (absolute after a run), below the row's directory."""
    prefix = os.path.realpath(root)
    if WINDOWS:
        prefix = "Z:" + prefix.replace("/", "\\")
    return path[len(prefix) + 1:] if path.startswith(prefix + S) else path


def check_step(step, root):
    if "do" in step:
        step["do"](root)
        return []
    problems = []
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "data"))
    result = run(sep(step["args"]), root, env=env)
    out = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != step["status"]:
        problems.append(f"exit status {result.returncode}, expected {step['status']}")
    if "out" in step and out != sep(step["out"]):
        problems.append(f"stdout:\n{out}expected:\n{sep(step['out'])}")
    for text in sep(step.get("out_has", [])):
        if text not in out:
            problems.append(f"stdout lacks {text!r}:\n{out}")
    for pattern in step.get("out_re", []):
        if not re.search(pattern, out):
            problems.append(f"stdout does not match {pattern!r}:\n{out}")
    for text in sep(step.get("err_has", [])):
        if text not in err:
            problems.append(f"stderr lacks {text!r}:\n{err}")
    for text in sep(step.get("out_lacks", [])):
        if text in out:
            problems.append(f"stdout holds {text!r}:\n{out}")
    for text in sep(step.get("err_lacks", [])):
        if text in err:
            problems.append(f"stderr holds {text!r}:\n{err}")
    if "json" in step:
        try:
            items = json.loads(out)
            got = [{k: program_path(root, item[k]) if k != "status" else item[k]
                    for k in ("source", "target", "status")} for item in items]
            if got != sep(step["json"]):
                problems.append(f"JSON {got}, expected {sep(step['json'])}")
            if any(item["status"] in ("failed", "refused") and not item.get("reason")
                   for item in items):
                problems.append("a failed or refused entry without its reason")
        except (ValueError, KeyError, TypeError) as e:
            problems.append(f"stdout is no report JSON ({e}):\n{out}")
    if "files" in step:
        tree = read_tree(root)
        if tree != step["files"]:
            problems.append(f"files {tree}, expected {step['files']}")
    if problems:
        problems.insert(0, f"{' '.join(step['args'])}:")
        problems.append(f"stderr was:\n{err}")
    return problems


def check_row(row):
    with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
        make_tree(root, row["before"])
        for step in row.get("steps", [row]):
            problems = check_step(step, root)
            if problems:
                return problems
    return []


def check_dates_taken():
    """Photos and a video named and ordered by the date they were taken; the one without
    a date takes its modified date, and --json says which date each name used."""
    fixtures = os.environ["TESSALOOM_MEDIA_FIXTURES"]
    with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
        os.makedirs(os.path.join(root, "in"))
        for name in ("plain.jpg", "clip.mp4", "photo.jpg", "photo.png"):
            shutil.copy(os.path.join(fixtures, name), os.path.join(root, "in", name))
        os.utime(os.path.join(root, "in", "plain.jpg"), (1262347200, 1262347200))  # 2010-01-01
        result = run(["-m", "*", "--sort", "taken", "-p", "%(Taken:YYYY-MM-DD)%_", "--json",
                      "in"], root)
        try:
            items = json.loads(result.stdout)
        except ValueError:
            return [f"no JSON: {result}"]
        got = [(re.split(r"[\\/]", i["target"])[-1], i.get("date"), i.get("note"))
               for i in items]
        modified = time.strftime("%Y-%m-%d", time.localtime(1262347200))
        want = [(f"{modified}_plain.jpg", "modified", "no date taken: modified date used"),
                ("2017-02-03_photo.png", "taken", None), ("2019-07-14_photo.jpg", "taken", None),
                ("2020-05-06_clip.mp4", "taken", None)]
        return [] if got == want else [f"got {got}, expected {want}"]


def check_help_fits_80_columns():
    problems = []
    with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
        for command in ([], ["undo"], ["recover"]):
            out = run(command + ["--help"], root).stdout.decode("utf-8", "replace")
            problems += [f"{' '.join(command + ['--help'])}: {len(line)} columns: {line}"
                         for line in out.splitlines() if len(line) > 80]
    return problems


def check_help_examples_for_the_shell():
    """The examples of --help are written for the system's shell: cmd on Windows (no ~, no
    single quotes, ^ to go on, the percent signs of a placeholder as cmd needs them), a POSIX
    shell elsewhere."""
    with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
        out = run(["--help"], root).stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    examples = out[out.index("Examples"):out.index("Undo and recovery")]
    if WINDOWS:
        want = ["^%DATE^%", "%%DATE%%", " ^\n", '"%USERPROFILE%\\Pictures"']
        unwanted = ["~/", "'", " \\\n"]
    else:
        want = ["~/photos", "'list_%DATE%.sql'", " \\\n"]
        unwanted = ["^%", "%%"]
    return ([f"--help lacks {w!r}" for w in want if w not in examples] +
            [f"--help has {u!r}" for u in unwanted if u in examples])


def check_settings_found_as_the_window_finds_them():
    """--settings without DIR: beside the program when tessaloom.ini is there; an installed
    program (a desktop entry in ../share/applications) reads the per-user directory."""
    problems = []
    with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
        make_tree(root, PHOTOS)
        ini = ini_file({"input": "in", "output": "in", "file_mask": "*1.jpg"})
        bin_dir = os.path.join(root, "bin")
        os.makedirs(bin_dir)
        program = os.path.join(bin_dir, os.path.basename(PROGRAM))
        shutil.copy2(PROGRAM, program)
        make_tree(bin_dir, {"tessaloom.ini": ini})
        result = run(["--settings"], root, program=program)
        if result.returncode != 0 or b"IMG_1.JPG  ->  IMG_1.JPG" not in result.stdout:
            problems.append(f"beside the program: {result}")
        if not WINDOWS:
            os.remove(os.path.join(bin_dir, "tessaloom.ini"))
            make_tree(root, {"share/applications/tessaloom.desktop": "[Desktop Entry]\n",
                             "config/tessaloom/tessaloom.ini": ini.replace("*1", "*2")})
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"))
            result = run(["--settings"], root, env=env, program=program)
            if result.returncode != 0 or b"IMG_2.JPG  ->  IMG_2.JPG" not in result.stdout:
                problems.append(f"per-user directory: {result}")
    return problems


def other_file_system_dir():
    """A new directory on another file system than the temporary one (/dev/shm), where a
    move is a copy and a delete; None when there is none."""
    shm = "/dev/shm"
    if (not WINDOWS and os.path.isdir(shm) and os.access(shm, os.W_OK)
            and os.stat(shm).st_dev != os.stat(tempfile.gettempdir()).st_dev):
        return tempfile.mkdtemp(prefix="tessaloom-cli-", dir=shm)
    return None


def make_numbered_files(directory, count):
    os.makedirs(directory)
    for i in range(count):
        with open(os.path.join(directory, f"f{i:05d}.dat"), "w") as f:
            f.write(numbered_content(i))


def numbered_content(i):
    return f"{i:08d}" * 512


def interrupt_when_filled(process, directory, enough=50):
    """Ctrl+C to process once directory holds enough entries (or after a minute); its exit
    status and output."""
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.isdir(directory) and len(os.listdir(directory)) >= enough:
                break
            time.sleep(0.005)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=120)
        return process.returncode, out, err
    finally:
        if process.poll() is None:
            process.kill()


def misplaced_files(in_dir, out_dir, count, copies):
    """Problems with the numbered files: each complete at its source or its target, none
    lost or cut short, nothing else left at the target; with copies, each at its source."""
    problems = []
    names = set(os.listdir(out_dir)) if os.path.isdir(out_dir) else set()
    expected = {f"f{i:05d}.dat" for i in range(count)}
    if not names <= expected:
        problems.append(f"left behind: {sorted(names - expected)[:5]}")
    for i in range(count):
        name = f"f{i:05d}.dat"
        places = [os.path.join(in_dir, name)] + (
            [os.path.join(out_dir, name)] if name in names else [])
        found = [place for place in places if os.path.exists(place)]
        if not found or (copies and len(found) != len(places)):
            problems.append(f"{name} lost")
        for place in found:
            with open(place) as f:
                if f.read() != numbered_content(i):
                    problems.append(f"{place} changed or incomplete")
    return problems


def check_interrupt(move):
    """Ctrl+C during a long run: status 130; every file complete at its source or at its
    target (a copy: always at its source), none lost or cut short; no temporary file left."""
    count = 20000
    with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
        make_numbered_files(os.path.join(root, "in"), count)
        other = other_file_system_dir() if move else None
        out_dir = os.path.join(other or root, "out")
        try:
            process = subprocess.Popen(
                RUNNER + [PROGRAM, "-m", "*.dat", "-o", out_dir, "-x", "in"] + ["--move"] * move,
                cwd=root, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            status, out, err = interrupt_when_filled(process, out_dir)
            if status != 130:
                return [f"exit status {status}, expected 130; stderr {err!r}"]
            problems = misplaced_files(os.path.join(root, "in"), out_dir, count, not move)
            if not 0 < len(os.listdir(out_dir)) < count:
                problems.append(f"{len(os.listdir(out_dir))} of {count} at their target: "
                                "not stopped midway")
            if b"not done (cancelled)" not in out:
                problems.append(f"no cancel summary: {out[-200:]!r}")
            return problems[:10]
        finally:
            if other:
                shutil.rmtree(other, ignore_errors=True)


def check_interrupt_undo():
    """Ctrl+C during the undo of a move across file systems (a copy back and a delete per
    file): status 130, every file complete at its target or back at its source; undo again
    finishes, every file back. None without a second file system: an undo by renames ends
    before it can be interrupted."""
    other = other_file_system_dir()
    if not other:
        return None
    count = 20000
    try:
        with tempfile.TemporaryDirectory(prefix="tessaloom-cli-") as root:
            in_dir, out_dir = os.path.join(root, "in"), os.path.join(other, "out")
            make_numbered_files(in_dir, count)
            make_tree(root, CFG)
            result = run(["-m", "*.dat", "-o", out_dir, "--move", "--settings=cfg", "-x", "in"],
                         root)
            if result.returncode != 0 or os.listdir(in_dir):
                return [f"the run: {result}"]
            process = subprocess.Popen(RUNNER + [PROGRAM] + UNDO, cwd=root,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            status, out, err = interrupt_when_filled(process, in_dir)
            if status != 130:
                return [f"undo: exit status {status}, expected 130; stderr {err!r}"]
            problems = misplaced_files(in_dir, out_dir, count, False)
            if not 0 < len(os.listdir(in_dir)) < count:
                problems.append(f"{len(os.listdir(in_dir))} of {count} back: not stopped midway")
            if b"not done (cancelled; run it again to finish)" not in out:
                problems.append(f"no cancel summary: {out[-200:]!r}")
            result = run(UNDO, root)
            if result.returncode != 0:
                problems.append(f"undo again: {result}")
            problems += misplaced_files(in_dir, out_dir, count, False)
            if len(os.listdir(in_dir)) != count or (os.path.isdir(out_dir) and os.listdir(out_dir)):
                problems.append("undo again left files at the target")
            return problems[:10]
    finally:
        shutil.rmtree(other, ignore_errors=True)


def main():
    global WINDOWS, RUNNER, PROGRAM, S
    args = sys.argv[1:]
    if args and args[0] == "--wine":
        WINDOWS, S = True, "\\"
        RUNNER, args = args[1:-1], args[-1:]
    # A copy in a directory of its own, which keeps the settings and journals of its runs.
    bin_dir = tempfile.mkdtemp(prefix="tessaloom-cli-bin-")
    PROGRAM = os.path.join(bin_dir, os.path.basename(args[0]))
    shutil.copy2(args[0], PROGRAM)
    try:
        return run_checks()
    finally:
        shutil.rmtree(bin_dir, ignore_errors=True)


def run_checks():
    failed = 0
    checks = [(row["name"], lambda row=row: check_row(row)) for row in ROWS
              if not (WINDOWS and row.get("posix"))]
    checks.append(("--settings found as the window finds them",
                   check_settings_found_as_the_window_finds_them))
    checks.append(("--help fits 80 columns", check_help_fits_80_columns))
    checks.append(("--help gives examples for the system's shell",
                   check_help_examples_for_the_shell))
    checks.append(("dates taken in names, order and --json", check_dates_taken))
    if not WINDOWS:  # Wine does not turn a POSIX signal into a console Ctrl+C
        checks.append(("Ctrl+C stops a copy", lambda: check_interrupt(False)))
        checks.append(("Ctrl+C stops a move (across file systems where there are two)",
                       lambda: check_interrupt(True)))
        checks.append(("Ctrl+C stops an undo, undo again finishes it",
                       check_interrupt_undo))
    for name, check in checks:
        problems = check()
        if problems is None:
            print("skip " + name + " (no second file system)")
            continue
        print(("FAIL " if problems else "ok   ") + name)
        for problem in problems:
            print("    " + problem.replace("\n", "\n    "))
        failed += bool(problems)
    print(f"{len(checks) - failed} of {len(checks)} passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
