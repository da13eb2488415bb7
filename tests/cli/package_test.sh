#!/bin/bash
# The Debian package: made with CPack from the build tree, checked by lintian and the
# validators, unpacked into a temporary root (dpkg-deb -x: an install without a container)
# and both programs run from there. Depends must name the package of every library the
# programs load and the Qt platform plugins. The window prints its version offscreen, then
# starts on a virtual screen with a folder to search, is found by its caption and saves
# its settings; the command line then runs the saved job from the same per-user directory.
# Usage: package_test.sh BUILD_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../smoke/lib.sh"
smoke_start "$@"
[ $# -eq 1 ] || fail "usage: package_test.sh BUILD_DIR"
require_tools cpack dpkg dpkg-deb dpkg-parsechangelog lintian objdump groff man \
  desktop-file-validate appstreamcli zcat

cpack --config "$1/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$WORK/cpack.log")"
DEB="$WORK/package/tessaloom_0.5.1_amd64.deb"
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$WORK/package")"
[ "$(dpkg-deb -f "$DEB" Package)" = tessaloom ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = 0.5.1 ] || fail "package version"

# lintian: no error and no warning; the package needs no override.
lintian --fail-on error,warning --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$WORK/lintian.log")"
echo "lintian $(lintian --version | awk '{ print $2 }'), its output (empty when clean):"
cat "$WORK/lintian.log"

# Depends, as dpkg -I shows it: the package of every library the programs need, and the
# Qt platform plugins (only recommended by the Qt library).
depends=$(dpkg -I "$DEB" | sed -n 's/^ Depends: //p')
[ -n "$depends" ] || fail "dpkg -I shows no Depends"
has_depend() { printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$1"; }
for package in qt6-qpa-plugins fonts-dejavu-core; do
  has_depend "$package" || fail "Depends lacks $package: $depends"
done

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x failed"
SHARE="$ROOT/usr/share"
for file in usr/bin/tessaloom usr/bin/tessaloom-cli; do
  [ -x "$ROOT/$file" ] || fail "no executable $file"
  for library in $(objdump -p "$ROOT/$file" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldconfig -p | awk -v name="$library" '$1 == name && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || fail "$file needs $library, which is not installed here"
    package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path") ||
      fail "no package holds $path"
    package=${package%%:*}
    has_depend "$package" || fail "$file needs $library of $package, missing from Depends: $depends"
  done
done
DOC="$SHARE/doc/tessaloom"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$DOC/copyright" || fail "no machine-readable $DOC/copyright"
zcat "$DOC/changelog.gz" >"$WORK/changelog" || fail "no $DOC/changelog.gz"
[ "$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)" = 0.5.1 ] ||
  fail "the changelog's last entry is not 0.5.1"
[ -f "$SHARE/icons/hicolor/scalable/apps/tessaloom.svg" ] || fail "no icon"
desktop-file-validate "$SHARE/applications/tessaloom.desktop" >"$WORK/validate.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$WORK/validate.log")"
appstreamcli validate --no-net --pedantic \
  "$SHARE/metainfo/org.tessaloom.tessaloom.metainfo.xml" >"$WORK/validate.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$WORK/validate.log")"
man_page=$(zcat "$SHARE/man/man1/tessaloom-cli.1.gz") || fail "no manual page"
for text in '.TH TESSALOOM-CLI "1"' 'tessaloom-cli 0.5.1' 'execute' 'EXAMPLES'; do
  case "$man_page" in *"$text"*) ;; *) fail "the manual page lacks $text" ;; esac
done
# Both manual pages render without a warning, by groff and by man.
for page in tessaloom tessaloom-cli; do
  file="$SHARE/man/man1/$page.1.gz"
  [ -f "$file" ] || fail "no manual page $page.1.gz"
  zcat "$file" | groff -ww -man -Tutf8 >"$WORK/$page.txt" 2>"$WORK/groff.log" ||
    fail "groff failed on $page.1"
  [ ! -s "$WORK/groff.log" ] || fail "groff -ww warns on $page.1: $(cat "$WORK/groff.log")"
  MANWIDTH=80 man -l "$file" >/dev/null 2>"$WORK/man.log" || fail "man -l failed on $page.1"
  [ ! -s "$WORK/man.log" ] || fail "man -l warns on $page.1: $(cat "$WORK/man.log")"
done
# The examples stay examples: each command line is shown whole, none of its options is
# pulled out like an option of the program, and the commands of undo line up.
sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' "$WORK/tessaloom-cli.txt" | sed -n '/^EXAMPLES/,/^[A-Z]/p' \
  >"$WORK/examples.txt"
# The SQL example's command goes on in the next line, indented below it.
awk '/tessaloom-cli -s -m/ { indent = match($0, /[^ ]/); getline
       exit !(index($0, "--output-line") && match($0, /[^ ]/) > indent) }
     END { if (!indent) exit 1 }' "$WORK/examples.txt" ||
  fail "the SQL example's command line is broken: $(cat "$WORK/examples.txt")"
[ "$(grep -c '^ *tessaloom-cli \(undo\|recover\)' "$WORK/examples.txt")" -eq 3 ] ||
  fail "the undo commands are not listed as commands: $(cat "$WORK/examples.txt")"
indents=$(grep '^ *tessaloom-cli \(undo\|recover\)' "$WORK/examples.txt" | sed 's/tessaloom.*//' | sort -u | wc -l)
[ "$indents" -eq 1 ] || fail "the undo commands are indented unevenly: $(cat "$WORK/examples.txt")"

CLI="$ROOT/usr/bin/tessaloom-cli"
[ "$("$CLI" --version)" = "tessaloom-cli 0.5.1" ] || fail "tessaloom-cli --version"
# The window's libraries and platform plugin load: it starts offscreen and prints its version.
version=$(QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/tessaloom" --version 2>"$WORK/app.log") ||
  fail "tessaloom --version failed offscreen"
[ "$version" = "tessaloom 0.5.1" ] || fail "tessaloom --version printed: $version"

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$HOME/in"
echo one >"$HOME/in/IMG_1.JPG"

start_app "$ROOT/usr/bin/tessaloom" "$HOME/in"
quit_and_save
SETTINGS="$XDG_CONFIG_HOME/tessaloom"
[ -f "$SETTINGS/tessaloom.ini" ] || fail "the window saved no tessaloom.ini in $SETTINGS"

# The window saved the folder it was started with as input directory, the home directory
# as output directory and *.jpg as mask.
(cd "$WORK" && "$CLI" --settings -r IMG_ photo_ -x) >"$WORK/cli.log" 2>&1 ||
  fail "tessaloom-cli --settings -x: $(cat "$WORK/cli.log")"
[ "$(cat "$HOME/photo_1.JPG" 2>/dev/null)" = one ] ||
  fail "the saved job did not copy in/IMG_1.JPG to photo_1.JPG: $(cat "$WORK/cli.log")"
echo "PASS: the package is lintian-clean, installs both programs with what they need, its" \
  "metadata validates, both run from it"
