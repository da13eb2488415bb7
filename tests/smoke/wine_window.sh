#!/bin/bash
# The real Windows program under Wine in a real X window, started for the first time from a
# directory of its own that holds a few pictures: a mask typed, a rule typed into the combo
# box over a rule cell, "Proceed", "Quit and save". Then the copies, the INI file,
# "filters.txt" and the placement must hold what the window was given, and a second start
# must show the saved rule again.
# Usage: wine_window.sh TESSALOOM_EXE WINE_PREFIX
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"
wine_smoke_start "$@"
[ -f "${1:-}" ] && [ -n "${2:-}" ] || fail "usage: wine_window.sh TESSALOOM_EXE WINE_PREFIX"
wine_prefix "$2"

# The program's directory is its settings directory and both directory defaults.
APP_DIR="$WORK/app"
mkdir "$APP_DIR"
cp "$1" "$APP_DIR/tessaloom.exe"
for n in 1 2 3; do printf 'picture %d\n\0\377' "$n" >"$APP_DIR/IMG_00$n.jpg"; done
echo "not matched by the mask" >"$APP_DIR/other.jpg"
echo "not a picture" >"$APP_DIR/notes.txt"

# Measured from a screenshot at 96 dpi: a page's client area in the window (the tab
# control's frame and tabs), a group box's client area within the box, and the rule
# table's header and row heights (grid line included).
PAGE_X=4 PAGE_Y=20
GROUP_X=2 GROUP_Y=16
GRID_BORDER=2 GRID_HEADER=16 GRID_ROW=19
PREVIEW=(309 101 272 222)  # StringGridInput
RULES_LEFT=13 RULES_TOP=151
RULE_COLUMN=$((144 - 13))  # each column: the width 287 / 2 rounded, less half the 25 px margin

# click_rule_cell COL ROW: a click into a data cell of the rule table (row 1 and down).
click_rule_cell() {
  click_middle $((PAGE_X + RULES_LEFT + GRID_BORDER + $1 * RULE_COLUMN)) \
    $((PAGE_Y + RULES_TOP + GRID_BORDER + GRID_HEADER + ($2 - 1) * GRID_ROW)) \
    "$RULE_COLUMN" "$GRID_ROW"
}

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
copies_present() {
  local n
  for n in 1 2 3; do [ -f "$APP_DIR/photo_00$n.jpg" ] || return 1; done
}

start_wine_app "$APP_DIR/tessaloom.exe"
# The designed position (771, 176) leaves the window's right edge beyond a 1280 px screen;
# without a window manager the window goes exactly where it is moved.
xdotool windowmove "$WIN" 40 40
wait_until 10 "the window to move" window_is_at 40 40

wait_until 30 "the first listing" preview_settles
[ "$(snap_colours "${PREVIEW[2]}" "${PREVIEW[3]}")" -gt 2 ] || fail "the preview shows no names at start"
listing=$SHOWN

# The mask: "IMG*.jpg" leaves out other.jpg. The mask edit sits in the "In directory" box.
click_middle $((PAGE_X + 13 + GROUP_X + 85)) $((PAGE_Y + 8 + GROUP_Y + 9)) 56 21
xdotool key End shift+Home
type_text 'IMG*.jpg'
wait_until 20 "the preview to follow the mask" preview_differs_from "$listing"
wait_until 20 "the preview to settle after the mask" preview_settles

# The rule IMG -> photo, typed into the combo box that opens over each clicked cell; a
# click into "insert to filename" takes the focus away and so stores the last cell.
masked=$SHOWN
click_rule_cell 0 1
type_text IMG
click_rule_cell 1 1
type_text photo
click_middle $((PAGE_X + 102)) $((PAGE_Y + 123)) 114 21
wait_until 20 "the preview to follow the rule" preview_differs_from "$masked"
wait_until 20 "the preview to settle after the rule" preview_settles
renamed=$SHOWN

click_middle 351 433 235 37 # "Proceed", a child of the window
wait_until 30 "the copies" copies_present
quit_and_save

# The copies, under their new names, beside the untouched originals, and nothing else.
expected="IMG_001.jpg IMG_002.jpg IMG_003.jpg constants.txt filters.txt notes.txt other.jpg"
expected="$expected photo_001.jpg photo_002.jpg photo_003.jpg tessaloom.exe tessaloom.ini"
listed=$(cd "$APP_DIR" && LC_ALL=C ls -A | tr '\n' ' ')
[ "$listed" = "$expected " ] || fail "the program's directory holds: $listed; expected: $expected"
for n in 1 2 3; do
  printf 'picture %d\n\0\377' "$n" >"$WORK/expected"
  cmp -s "$WORK/expected" "$APP_DIR/IMG_00$n.jpg" || fail "IMG_00$n.jpg was changed"
  cmp -s "$WORK/expected" "$APP_DIR/photo_00$n.jpg" || fail "photo_00$n.jpg is not a copy of IMG_00$n.jpg"
done

# The saved settings and the window placement. Windows names the directory by its drive.
INI="$APP_DIR/tessaloom.ini"
APP_DIR_WIN="$(wine winepath -w "$APP_DIR" 2>/dev/null | tr -d '\r')\\"
expect_ini "$INI" config file_mask 'IMG*.jpg'
expect_ini "$INI" config input "$APP_DIR_WIN"
expect_ini "$INI" config output "$APP_DIR_WIN"
expect_ini "$INI" config move_files 0
expect_ini "$INI" config filters_rowcount 3
expect_ini "$INI" FormMain Left 40
expect_ini "$INI" FormMain Top 40
expect_ini "$INI" FormMain Width 600
expect_ini "$INI" FormMain Height 500
for cell in 'column="0" row="1" text="IMG"' 'column="1" row="1" text="photo"'; do
  grep -qF "$cell" "$APP_DIR/filters.txt" || fail "filters.txt lacks the cell $cell"
done

# A second start reads filters.txt back: the preview shows the renamed names again (the
# copies do not match the mask), which it can only with the saved rule.
start_wine_app "$APP_DIR/tessaloom.exe"
wait_until 10 "the window at its saved place" window_is_at 40 40
wait_until 30 "the preview with the saved rule" preview_shows "$renamed"
click_middle 16 433 144 37 # "Quit"
wait_app_exit
echo "PASS: renamed in a real Win32 window under Wine; settings, rule table and placement saved and read back"
