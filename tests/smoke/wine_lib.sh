# Shared by the Wine smoke tests, after lib.sh: the Windows program under Wine on the
# virtual X screen, in a Wine prefix of the test's own.

# wine_smoke_start "$@": first thing in a Wine smoke script, instead of smoke_start.
wine_smoke_start() {
  require_tools wine wineboot wineserver
  smoke_start "$@"
  trap wine_cleanup EXIT
}

wine_cleanup() {
  local status=$?
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  (exit "$status")
  cleanup
}

# wine_prefix DIR: uses (and on the first run makes) the Wine prefix DIR. Its server runs
# on this test's X screen and ends with the test.
wine_prefix() {
  # No menu entries for the host desktop from the Start menu entries made inside the prefix.
  export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wineserver -k 2>/dev/null  # one left by an interrupted run knows another screen
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 wineboot --init >"$WORK/wineboot.log" 2>&1 || fail "no Wine prefix made in $WINEPREFIX"
  fi
}

# start_wine_app EXE: starts the program in its own directory and finds its window.
start_wine_app() {
  (cd "$(dirname "$1")" && exec wine "$1") >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  # Polled, not `search --sync`: a window that Wine makes and destroys meanwhile ends a
  # waiting search with an X error (BadWindow).
  wait_until 60 "a visible window titled \"Tessaloom v0.5.1\"" find_main_window
}

# Sets WIN to the program's window when it is visible.
find_main_window() {
  WIN=$(xdotool search --onlyvisible --name '^Tessaloom v0\.5\.1$' 2>/dev/null) &&
    [ -n "$WIN" ] && WIN=${WIN%%$'\n'*}
}
