#!/bin/bash
# The Windows installer under Wine, in a fresh Wine prefix: a silent install (/S) puts the
# program into Program Files with a Start menu entry, "Rename with Tessaloom" in the folder
# menus and an uninstaller, registered with Windows with its version, publisher and size;
# the installer and both programs carry their version resource; the installed program
# starts and keeps its settings under %APPDATA%, nothing beside itself; the silent
# uninstaller removes the program, its entry, the folder menus' verbs and its
# registration, and leaves the user's settings.
# Usage: wine_installer.sh INSTALLER
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"
wine_smoke_start "$@"
[ -f "${1:-}" ] || fail "usage: wine_installer.sh INSTALLER"
wine_prefix "$WORK/prefix"

PROGRAM_DIR="$WINEPREFIX/drive_c/Program Files/Tessaloom"
START_MENU_ENTRY="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessaloom.lnk"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaloom'
registered() { wine reg query "$UNINSTALL_KEY" /v UninstallString >/dev/null 2>&1; }
VERBS=('HKCU\Software\Classes\Directory\shell\Tessaloom'
       'HKCU\Software\Classes\Directory\Background\shell\Tessaloom')
# uninstall_value NAME: the value NAME of the uninstall entry, as reg query shows it.
uninstall_value() {
  wine reg query "$UNINSTALL_KEY" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1  *REG_[A-Z]*  *//p"
}
# has_version_resource FILE: FILE carries the version resource with its product, company
# and version (its strings are UTF-16).
has_version_resource() {
  local texts
  texts=$(strings -e l "$1")
  for text in ProductName CompanyName FileDescription ProductVersion Tessaloom 0.5.1; do
    printf '%s\n' "$texts" | grep -qxF "$text" || fail "$(basename "$1") has no '$text' in its version resource"
  done
}
program_gone() { [ ! -e "$PROGRAM_DIR" ]; }

require_tools strings
has_version_resource "$1"
timeout 120 wine "$1" /S >"$WORK/install.log" 2>&1 || fail "the installer failed"
listed=$(cd "$PROGRAM_DIR" 2>/dev/null && LC_ALL=C ls -A | tr '\n' ' ')
[ "$listed" = "README.txt tessaloom-cli.exe tessaloom.exe uninstall.exe " ] ||
  fail "Program Files\\Tessaloom holds: $listed; expected: README.txt tessaloom-cli.exe tessaloom.exe uninstall.exe"
[ -f "$START_MENU_ENTRY" ] || fail "no Start menu entry"
registered || fail "the program is not registered for uninstalling"
[ "$(uninstall_value DisplayVersion)" = 0.5.1 ] || fail "the uninstall entry shows no version"
[ "$(uninstall_value Publisher)" = Tessaloom ] || fail "the uninstall entry shows no publisher"
size=$(uninstall_value EstimatedSize)
[ -n "$size" ] && [ $((size)) -gt 0 ] || fail "the uninstall entry shows no size: '$size'"
for program in tessaloom.exe tessaloom-cli.exe; do has_version_resource "$PROGRAM_DIR/$program"; done
for verb in "${VERBS[@]}"; do
  command=$(wine reg query "$verb\\command" /ve 2>/dev/null | tr -d '\r')
  case "$command" in *'Program Files\Tessaloom\tessaloom.exe"'*) ;;
    *) fail "the installer registered no verb $verb for the installed program: $command" ;; esac
done

# The installed program starts; "Quit and save" writes its settings into %APPDATA%.
APPDATA_WIN=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
SETTINGS="$(wine winepath -u "$APPDATA_WIN" 2>/dev/null | tr -d '\r')/tessaloom"
start_wine_app "$PROGRAM_DIR/tessaloom.exe"
quit_and_save
for file in tessaloom.ini filters.txt constants.txt; do
  [ -f "$SETTINGS/$file" ] || fail "no $file in %APPDATA%\\tessaloom ($SETTINGS)"
done
listed=$(cd "$PROGRAM_DIR" && LC_ALL=C ls -A | tr '\n' ' ')
[ "$listed" = "README.txt tessaloom-cli.exe tessaloom.exe uninstall.exe " ] ||
  fail "the installed program wrote beside itself: $listed"

# The uninstaller runs from a copy of itself and returns at once: its work is awaited.
timeout 120 wine "$PROGRAM_DIR/uninstall.exe" /S >"$WORK/uninstall.log" 2>&1 ||
  fail "the uninstaller failed"
wait_until 60 "the uninstaller to remove the program" program_gone
[ ! -e "$START_MENU_ENTRY" ] || fail "the Start menu entry is still there"
! registered || fail "the program is still registered for uninstalling"
for verb in "${VERBS[@]}"; do
  ! wine reg query "$verb" >/dev/null 2>&1 || fail "the uninstaller left the verb $verb"
done
[ -f "$SETTINGS/tessaloom.ini" ] || fail "the uninstaller removed the user's settings"
echo "PASS: installed with its folder menus and version, started with settings in %APPDATA%," \
  "uninstalled with its folder menus"
