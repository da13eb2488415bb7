#!/bin/bash
# The Debian package: made with CPack from the build tree, checked by the validators,
# unpacked into a temporary root (dpkg-deb -x) and both programs run from there. The window
# starts on a virtual screen, is found by its caption and saves its settings; the command
# line then runs the saved job from the same per-user directory.
# Usage: package_test.sh BUILD_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../smoke/lib.sh"
smoke_start "$@"
[ $# -eq 1 ] || fail "usage: package_test.sh BUILD_DIR"
require_tools cpack dpkg-deb desktop-file-validate appstreamcli zcat

cpack --config "$1/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$WORK/cpack.log")"
DEB="$WORK/package/tessaloom_0.5.1_amd64.deb"
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$WORK/package")"
[ "$(dpkg-deb -f "$DEB" Package)" = tessaloom ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = 0.5.1 ] || fail "package version"
depends=$(dpkg-deb -f "$DEB" Depends)
for library in libc6 libqt6widgets6; do
  case "$depends" in *"$library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x failed"
SHARE="$ROOT/usr/share"
for file in usr/bin/tessaloom usr/bin/tessaloom-cli; do
  [ -x "$ROOT/$file" ] || fail "no executable $file"
done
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

CLI="$ROOT/usr/bin/tessaloom-cli"
[ "$("$CLI" --version)" = "tessaloom-cli 0.5.1" ] || fail "tessaloom-cli --version"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$HOME"
echo one >"$HOME/IMG_1.JPG"

start_app "$ROOT/usr/bin/tessaloom"
quit_and_save
SETTINGS="$XDG_CONFIG_HOME/tessaloom"
[ -f "$SETTINGS/tessaloom.ini" ] || fail "the window saved no tessaloom.ini in $SETTINGS"

# The window saved the home directory as input and output directory and *.jpg as mask.
(cd "$WORK" && "$CLI" --settings -r IMG_ photo_ -x) >"$WORK/cli.log" 2>&1 ||
  fail "tessaloom-cli --settings -x: $(cat "$WORK/cli.log")"
[ "$(cat "$HOME/photo_1.JPG" 2>/dev/null)" = one ] ||
  fail "the saved job did not copy IMG_1.JPG to photo_1.JPG: $(cat "$WORK/cli.log")"
echo "PASS: the package installs both programs, its metadata validates, both run from it"
