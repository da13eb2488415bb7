#!/bin/bash
# "Rename with Tessaloom" in Explorer's folder menus under Wine: tessaloom.exe --register
# writes the verbs of folders and of a folder's background for the current user, and
# --unregister removes them; each says what it changed, and again changes nothing. The
# keys are read back with reg query.
# Usage: wine_register.sh TESSALOOM_EXE WINE_PREFIX
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"
wine_smoke_start "$@"
[ $# -eq 2 ] && [ -f "$1" ] || fail "usage: wine_register.sh TESSALOOM_EXE WINE_PREFIX"
wine_prefix "$2"
EXE="$WORK/program/tessaloom.exe"
mkdir -p "$WORK/program"
cp "$1" "$EXE"
EXE_WIN=$(wine winepath -w "$EXE" 2>/dev/null | tr -d '\r')

KEYS=('HKCU\Software\Classes\Directory\shell\Tessaloom'
      'HKCU\Software\Classes\Directory\Background\shell\Tessaloom')
FOLDER_ARGUMENTS=('"%1"' '"%V"')

# program ARGUMENT: runs tessaloom.exe ARGUMENT, which must succeed; its output, CRs removed.
program() {
  wine "$EXE" "$1" >"$WORK/out.log" 2>"$WORK/err.log" ||
    fail "tessaloom.exe $1 failed: $(cat "$WORK/out.log" "$WORK/err.log")"
  tr -d '\r' <"$WORK/out.log"
}
# value KEY [NAME]: the value NAME (the default value without it) of KEY, or nothing.
value() {
  local query=(/ve)
  [ $# -eq 2 ] && query=(/v "$2")
  wine reg query "$1" "${query[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ]*  *REG_SZ  *//p'
}
present() { wine reg query "$1" >/dev/null 2>&1; }

program --unregister >/dev/null  # whatever an earlier run left

[ "$(program --version)" = "tessaloom 0.5.1" ] || fail "tessaloom.exe --version"

out=$(program --register)
for i in 0 1; do
  key=${KEYS[$i]}
  printf '%s\n' "$out" | grep -qxF "added HKEY_CURRENT_USER${key#HKCU}" ||
    fail "--register did not say it added $key: $out"
  [ "$(value "$key")" = "Rename with Tessaloom" ] || fail "$key: caption '$(value "$key")'"
  [ "$(value "$key\\command")" = "\"$EXE_WIN\" ${FOLDER_ARGUMENTS[$i]}" ] ||
    fail "$key\\command: '$(value "$key\\command")', expected '\"$EXE_WIN\" ${FOLDER_ARGUMENTS[$i]}'"
  [ "$(value "$key" Icon)" = "\"$EXE_WIN\",0" ] || fail "$key: icon '$(value "$key" Icon)'"
done
out=$(program --register)
[ "$out" = "already registered, nothing changed" ] || fail "a second --register said: $out"

# A verb changed by hand (another place of the program) is brought up to date.
wine reg add "${KEYS[1]}\\command" /ve /d '"C:\old\tessaloom.exe" "%V"' /f >/dev/null 2>&1
out=$(program --register)
[ "$out" = "added HKEY_CURRENT_USER${KEYS[1]#HKCU}" ] || fail "--register over an old verb said: $out"

out=$(program --unregister)
for key in "${KEYS[@]}"; do
  printf '%s\n' "$out" | grep -qxF "removed HKEY_CURRENT_USER${key#HKCU}" ||
    fail "--unregister did not say it removed $key: $out"
  ! present "$key" || fail "$key is still there after --unregister"
done
present 'HKCU\Software\Classes\Directory\shell' || fail "--unregister removed more than its verb"
out=$(program --unregister)
[ "$out" = "not registered, nothing changed" ] || fail "a second --unregister said: $out"
echo "PASS: --register adds both verbs once, --unregister removes them once"
