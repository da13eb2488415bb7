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

make_app_dir "$1" tessaloom.exe

# Measured from a screenshot at 96 dpi: a page's client area in the window (the tab
# control's frame and tabs), a group box's client area within the box, and the rule
# table's header and row heights (grid line included).
PAGE_X=4 PAGE_Y=20
GROUP_X=2 GROUP_Y=16
GRID_BORDER=2 GRID_HEADER=16 GRID_ROW=19
RULES_LEFT=13 RULES_TOP=151
RULE_COLUMN=$((144 - 13))  # each column: the width 287 / 2 rounded, less half the 25 px margin

# click_rule_cell COL ROW: a click into a data cell of the rule table (row 1 and down).
click_rule_cell() {
  click_middle $((PAGE_X + RULES_LEFT + GRID_BORDER + $1 * RULE_COLUMN)) \
    $((PAGE_Y + RULES_TOP + GRID_BORDER + GRID_HEADER + ($2 - 1) * GRID_ROW)) \
    "$RULE_COLUMN" "$GRID_ROW"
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

click_middle 351 433 235 37 # "Proceed", a child of the window
wait_until 30 "the copies" copies_present
quit_and_save

expect_copies tessaloom.exe

# The saved settings and the window placement. Windows names the directory by its drive.
APP_DIR_WIN="$(wine winepath -w "$APP_DIR" 2>/dev/null | tr -d '\r')\\"
expect_saved_settings "$APP_DIR_WIN"

# A second start reads filters.txt back: with the saved rule the preview names the copies
# again (they do not match the mask), and marks every row as replacing an existing file in
# the mark's colour (light amber).
preview_marks_replaces() {
  snap_page "${PREVIEW[@]}" >/dev/null && LC_ALL=C grep -qaF "$(printf '\xff\xe8\x9a')" "$WORK/snap.rgb"
}
start_wine_app "$APP_DIR/tessaloom.exe"
wait_until 10 "the window at its saved place" window_is_at 40 40
wait_until 30 "the preview with the saved rule, its rows marked as replacing" preview_marks_replaces
click_middle 16 433 144 37 # "Quit"
wait_app_exit

# A run of a few hundred pictures, cancelled, then taken back with Ctrl+Z.
make_many_files
many_settings "$(wine winepath -w "$WORK/many" 2>/dev/null | tr -d '\r')" \
  "$(wine winepath -w "$WORK/many-out" 2>/dev/null | tr -d '\r')"
start_wine_app "$APP_DIR/tessaloom.exe"
cancel_then_undo
quit_when_idle $((16 + 144 / 2)) $((433 + 37 / 2)) # "Quit"
echo "PASS: renamed in a real Win32 window under Wine; settings, rule table and placement saved and read back; a run cancelled and undone"
