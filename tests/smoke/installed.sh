#!/bin/bash
# `cmake --install` into a fresh prefix lays out a desktop program; the installed program,
# even where it could write its own directory (as root), keeps its settings in the user's
# configuration directory and starts its directory fields in the home directory.
# Usage: installed.sh CMAKE_COMMAND BUILD_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
smoke_start "$@"
[ $# -eq 2 ] || fail "usage: installed.sh CMAKE_COMMAND BUILD_DIR"

PREFIX="$WORK/prefix"
"$1" --install "$2" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$WORK/install.log")"

DESKTOP="$PREFIX/share/applications/tessaloom.desktop"
[ -x "$PREFIX/bin/tessaloom" ] || fail "no executable bin/tessaloom"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/tessaloom.svg" ] || fail "no icon"
[ -f "$DESKTOP" ] || fail "no desktop entry"
for line in '[Desktop Entry]' 'Type=Application' 'Exec=tessaloom %f' 'Icon=tessaloom' \
  'Categories=Utility;FileTools;' 'MimeType=inode/directory;'; do
  grep -qxF "$line" "$DESKTOP" || fail "the desktop entry lacks the line $line"
done
# Dolphin's folder menus: "Rename files here with Tessaloom" starts it on the folder.
SERVICE_MENU="$PREFIX/share/kio/servicemenus/tessaloom.desktop"
for line in 'MimeType=inode/directory;' 'Name=Rename files here with Tessaloom' \
  'Exec=tessaloom %f'; do
  grep -qxF "$line" "$SERVICE_MENU" || fail "the service menu lacks the line $line"
done

installed=$(ls -A "$PREFIX/bin")
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config"
mkdir "$HOME"
start_app "$PREFIX/bin/tessaloom"
quit_and_save

SETTINGS="$XDG_CONFIG_HOME/tessaloom"
[ -f "$SETTINGS/tessaloom.ini" ] || fail "no tessaloom.ini in \$XDG_CONFIG_HOME/tessaloom"
[ -f "$SETTINGS/filters.txt" ] || fail "no filters.txt in \$XDG_CONFIG_HOME/tessaloom"
leftovers=$(ls -A "$PREFIX/bin")
[ "$leftovers" = "$installed" ] || fail "the program wrote beside itself: $leftovers"
expect_ini "$SETTINGS/tessaloom.ini" config input "$HOME/"
expect_ini "$SETTINGS/tessaloom.ini" config output "$HOME/"
echo "PASS: installed as a desktop program; settings kept in \$XDG_CONFIG_HOME/tessaloom"
