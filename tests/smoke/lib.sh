# Shared by the smoke tests: runs the real program on a virtual X screen and drives it
# with the mouse and keyboard at the window's designed places. Sourced by bash scripts.

# A missing tool fails the test: a smoke test that skips proves nothing.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "FAIL: required tool '$tool' is missing (scripts/install-deps installs it)"; exit 1; }
  done
}

# smoke_start "$@": first thing in a smoke script. Re-runs the script on its own virtual X
# screen, then makes a fresh work directory, removed after a pass and kept (with a
# screenshot) after a failure.
smoke_start() {
  if [ -z "${SMOKE_ON_XVFB:-}" ]; then
    require_tools xvfb-run xdotool import identify md5sum timeout
    SMOKE_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
  fi
  export QT_QPA_PLATFORM=xcb
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessaloom-smoke-XXXXXX")
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  APP_PID=""
  WIN=""
  trap cleanup EXIT
}

cleanup() {
  local status=$?
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
  fi
  if [ "$status" -eq 0 ]; then rm -rf "$WORK"; else echo "work directory kept: $WORK"; fi
}

fail() {
  echo "FAIL: $*"
  import -window root "$WORK/failure.png" 2>/dev/null && echo "screenshot: $WORK/failure.png"
  if [ -s "$WORK/app.log" ]; then
    echo "--- program output"
    cat "$WORK/app.log"
  fi
  exit 1
}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${seconds}s waiting for $what"
    sleep 0.1
  done
}

# start_app EXECUTABLE [ARGUMENT...]: starts the program in its own directory and finds its
# window.
start_app() {
  (cd "$(dirname "$1")" && exec "$@") >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessaloom v0\.5\.1$') ||
    fail "no visible window titled \"Tessaloom v0.5.1\" within 20s"
  WIN=${WIN%%$'\n'*}
}

# Waits for the program to end on its own and checks that it ended well.
wait_app_exit() {
  wait_until 20 "the program to exit" app_exited
  wait "$APP_PID"
  local status=$?
  APP_PID=""
  [ "$status" -eq 0 ] || fail "the program exited with status $status"
}

app_exited() { ! kill -0 "$APP_PID" 2>/dev/null; }

# "Quit" (at X Y) once the window takes it: while a run or an undo is ending, the button is
# still disabled and a click goes nowhere, so it is clicked again every two seconds.
quit_when_idle() {
  local deadline=$((SECONDS + 30))
  until app_exited; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Quit did not end the program within 30s"
    click "$1" "$2"
    sleep 2
  done
  wait_app_exit
}

# The window's position on the screen: "X Y".
window_position() {
  xdotool getwindowgeometry "$WIN" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'
}

# Measured from a screenshot: the page control's frame and tab bar put a page's client
# area at this offset in the window. Every other position is the designed one, relative to
# its parent's client area.
PAGE_X=2
PAGE_Y=23

# click X Y: a left click at window coordinates.
click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; }

# click_middle X Y WIDTH HEIGHT: a left click into the middle of a rectangle of the window.
click_middle() { click $(($1 + $3 / 2)) $(($2 + $4 / 2)); }

# type_text TEXT: types into the control that has the focus.
type_text() { xdotool type --delay 30 "$1"; }

# Clicks "Quit and save" and waits for the program to end well. A window that is still
# busy (a rename run, or not yet taking input) ignores the click, so it is repeated every
# 2 s until the window closes.
quit_and_save() {
  local deadline=$((SECONDS + 20)) i
  until app_exited; do
    [ "$SECONDS" -lt "$deadline" ] || fail "\"Quit and save\" did not close the window within 20s"
    click_middle 168 433 144 37 2>/dev/null
    for i in $(seq 20); do app_exited && break; sleep 0.1; done
  done
  wait_app_exit
}

# snap_page X Y WIDTH HEIGHT: grabs what the screen shows in a rectangle of the page into
# $WORK/snap.rgb (raw pixels) and prints a fingerprint of it. A grab takes about 0.5 s.
snap_page() {
  local wx wy
  read -r wx wy < <(window_position)
  import -window root -crop "$3x$4+$((wx + PAGE_X + $1))+$((wy + PAGE_Y + $2))" \
    -depth 8 "rgb:$WORK/snap.rgb" 2>/dev/null || return 1
  md5sum <"$WORK/snap.rgb" | cut -d' ' -f1
}

# snap_colours WIDTH HEIGHT: the number of colours in the last grab, of that size: 1 for
# an empty area, many where text is drawn.
snap_colours() { identify -size "$1x$2" -depth 8 -format %k "rgb:$WORK/snap.rgb"; }

# ini_value FILE SECTION KEY: the value of KEY in SECTION of an INI file (CRLF lines).
ini_value() {
  awk -v section="[$2]" -v key="$3" '
    { sub(/\r$/, "") }
    /^\[/ { inside = ($0 == section); next }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}

# expect_ini FILE SECTION KEY VALUE
expect_ini() {
  local value
  value=$(ini_value "$1" "$2" "$3")
  [ "$value" = "$4" ] || fail "$(basename "$1") [$2] $3 is \"$value\", expected \"$4\""
}

# The program's directory of the window tests, which is also its settings directory and
# both directory defaults: a few pictures, one the mask leaves out, and a text file.
# make_app_dir EXECUTABLE NAME: copies the program in as NAME; sets APP_DIR.
make_app_dir() {
  APP_DIR="$WORK/app"
  mkdir "$APP_DIR"
  cp "$1" "$APP_DIR/$2"
  local n
  for n in 1 2 3; do printf 'picture %d\n\0\377' "$n" >"$APP_DIR/IMG_00$n.jpg"; done
  echo "not matched by the mask" >"$APP_DIR/other.jpg"
  echo "not a picture" >"$APP_DIR/notes.txt"
}

# After the rule IMG -> photo: the copies under their new names beside the untouched
# originals, and nothing else but the settings and the runs' journals. expect_copies
# EXECUTABLE_NAME
expect_copies() {
  local expected listed n
  expected="IMG_001.jpg IMG_002.jpg IMG_003.jpg constants.txt filters.txt notes.txt other.jpg"
  expected="$expected photo_001.jpg photo_002.jpg photo_003.jpg runs $1 tessaloom.ini"
  listed=$(cd "$APP_DIR" && LC_ALL=C ls -A | tr '\n' ' ')
  [ "$listed" = "$expected " ] || fail "the program's directory holds: $listed; expected: $expected"
  for n in 1 2 3; do
    printf 'picture %d\n\0\377' "$n" >"$WORK/expected"
    cmp -s "$WORK/expected" "$APP_DIR/IMG_00$n.jpg" || fail "IMG_00$n.jpg was changed"
    cmp -s "$WORK/expected" "$APP_DIR/photo_00$n.jpg" || fail "photo_00$n.jpg is not a copy of IMG_00$n.jpg"
  done
}
copies_present() {
  local n
  for n in 1 2 3; do [ -f "$APP_DIR/photo_00$n.jpg" ] || return 1; done
}

# The preview (StringGridInput) at its designed place on the "Renamer" page.
PREVIEW=(309 101 272 222)

# Once two grabs of the preview, more than 0.4 s apart (longer than either typing delay
# of the window), show the same pixels, leaves their fingerprint in $SHOWN.
preview_settles() {
  local first
  first=$(snap_page "${PREVIEW[@]}") || return 1
  sleep 0.4
  [ "$(snap_page "${PREVIEW[@]}")" = "$first" ] || return 1
  SHOWN=$first
}
preview_differs_from() { [ "$(snap_page "${PREVIEW[@]}")" != "$1" ]; }
preview_shows() { preview_settles && [ "$SHOWN" = "$1" ]; }
window_is_at() { [ "$(window_position)" = "$1 $2" ]; }

# The settings the window scenario leaves: INI keys, placement, the rule in filters.txt.
# expect_saved_settings DIRECTORY_AS_THE_PROGRAM_NAMES_IT
expect_saved_settings() {
  local ini="$APP_DIR/tessaloom.ini" cell
  expect_ini "$ini" config file_mask 'IMG*.jpg'
  expect_ini "$ini" config input "$1"
  expect_ini "$ini" config output "$1"
  expect_ini "$ini" config move_files 0
  expect_ini "$ini" config filters_rowcount 3
  expect_ini "$ini" FormMain Left 40
  expect_ini "$ini" FormMain Top 40
  expect_ini "$ini" FormMain Width 600
  expect_ini "$ini" FormMain Height 500
  # The rule, in row 1 of the table; row 2 is the empty row appended for the next rule.
  for cell in 'column="0" row="1" text="IMG"' 'column="1" row="1" text="photo"'; do
    grep -qF "$cell" "$APP_DIR/filters.txt" || fail "filters.txt lacks the cell $cell"
  done
}

# ---- a run cancelled, then undone -------------------------------------------------------

# The run's files in $WORK/many: 300 small pictures around one of 2 GiB (sparse), whose
# copy lasts long enough for a click on "Cancel" to stop the run halfway; the fingerprints
# of the pictures in $WORK/many.md5 (of the large one: its size and time). many_settings
# INPUT OUTPUT (as the program names them): the settings of the next start, a copy of
# those pictures into OUTPUT.
make_many_files() {
  mkdir "$WORK/many"
  local n
  for n in $(seq -w 1 300); do head -c 2048 /dev/urandom >"$WORK/many/pic_$n.jpg"; done
  truncate -s 2G "$WORK/many/pic_150.jpg"
  many_fingerprints >"$WORK/many.md5"
}
many_fingerprints() {
  (cd "$WORK/many" && find . -type f ! -name pic_150.jpg -exec md5sum {} + | sort &&
    stat -c '%n %s %Y' pic_150.jpg)
}
many_settings() {
  printf '[config]\r\ninput=%s\r\noutput=%s\r\nfile_mask=*.jpg\r\n' "$1" "$2" >"$APP_DIR/tessaloom.ini"
}
copies_in_many_out() { find "$WORK/many-out" -name '*.jpg' 2>/dev/null | wc -l; }
some_copies() { [ "$(copies_in_many_out)" -gt 0 ]; }
no_copies_left() { [ "$(copies_in_many_out)" -eq 0 ]; }
# No temporary copy in the output, and the count of copies still for half a second.
copying_stopped() {
  local before
  before=$(copies_in_many_out)
  sleep 0.5
  [ -z "$(find "$WORK/many-out" -name '*.tmp' 2>/dev/null)" ] && [ "$(copies_in_many_out)" = "$before" ]
}
visible_windows() { xdotool search --onlyvisible --name . 2>/dev/null | wc -l; }

# "Proceed", and once the first copies are there "Cancel" on the status bar: some copies,
# not all. Then Ctrl+Z (repeated until the window takes it: it may still be refreshing
# the list) and Enter for the question's first answer, "Undo": no copy is left, every
# picture as it was.
cancel_then_undo() {
  click 468 451
  wait_until 60 "the first copies" some_copies
  click 554 488
  wait_until 60 "the cancelled run to end" copying_stopped
  local copied windows deadline=$((SECONDS + 20))
  copied=$(copies_in_many_out)
  [ "$copied" -lt 300 ] || fail "after Cancel all 300 pictures were copied"
  echo "Cancel stopped the run after $copied of 300 copies"
  windows=$(visible_windows)
  until [ "$(visible_windows)" -gt "$windows" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Ctrl+Z brought no question within 20s"
    xdotool key ctrl+z
    sleep 1
  done
  xdotool key Return
  wait_until 60 "the undo to delete the copies" no_copies_left
  [ "$(many_fingerprints)" = "$(cat "$WORK/many.md5")" ] ||
    fail "the input directory changed in the cancelled run and its undo"
}
