#!/bin/bash
# The real program in a real X window, started for the first time from a directory of its
# own that holds a few pictures: a mask and a rule typed in, "Proceed", "Quit and save".
# Then the copies, the INI file and "filters.txt" must hold what the window was given.
# Usage: real_window.sh TESSALOOM_EXECUTABLE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
smoke_start "$@"
[ -x "${1:-}" ] || fail "usage: real_window.sh TESSALOOM_EXECUTABLE"

make_app_dir "$1" tessaloom

# Measured from a screenshot: a group box's client area within the box (frame and
# caption), and the height of every row of the rule table, grid line included.
GROUP_X=2 GROUP_Y=16
GRID_ROW=20
# Designed places on the "Renamer" page.
RULES_LEFT=13 RULES_TOP=151
# Each of the rule table's two columns: its width 287 / 2 rounded, less half the 25 px margin.
RULE_COLUMN=$((144 - 13))

# click_rule_cell COL ROW: a click into a cell of the rule table (title row 0).
click_rule_cell() {
  click_middle $((PAGE_X + RULES_LEFT + 1 + $1 * (RULE_COLUMN + 1))) \
    $((PAGE_Y + RULES_TOP + 1 + $2 * GRID_ROW)) "$RULE_COLUMN" "$GRID_ROW"
}

start_app "$APP_DIR/tessaloom"
# The designed position (771, 176) leaves the window's right edge beyond a 1280 px screen;
# without a window manager the window goes exactly where it is moved.
xdotool windowmove "$WIN" 40 40
wait_until 10 "the window to move" window_is_at 40 40

wait_until 20 "the first listing" preview_settles
[ "$(snap_colours "${PREVIEW[2]}" "${PREVIEW[3]}")" -gt 2 ] || fail "the preview shows no names at start"
listing=$SHOWN

# The mask: "IMG*.jpg" leaves out other.jpg. The mask edit sits in the "In directory" box.
click_middle $((PAGE_X + 13 + GROUP_X + 85)) $((PAGE_Y + 8 + GROUP_Y + 9)) 56 21
xdotool key ctrl+a
type_text 'IMG*.jpg'
wait_until 20 "the preview to follow the mask" preview_differs_from "$listing"
wait_until 20 "the preview to settle after the mask" preview_settles
masked=$SHOWN

# The rule IMG -> photo, typed into the editor that opens over each clicked cell; a click
# into "insert to filename" takes the focus away and so stores the last cell.
click_rule_cell 0 1
type_text IMG
click_rule_cell 1 1
type_text photo
click_middle $((PAGE_X + 102)) $((PAGE_Y + 123)) 114 21
wait_until 20 "the preview to follow the rule" preview_differs_from "$masked"
wait_until 20 "the preview to settle after the rule" preview_settles

click_middle 351 433 235 37  # "Proceed", a child of the window
wait_until 20 "the copies" copies_present

quit_and_save

expect_copies tessaloom

# The saved settings and the window placement.
expect_saved_settings "$APP_DIR/"

# A run of a few hundred pictures, cancelled, then taken back with Ctrl+Z.
make_many_files
many_settings "$WORK/many" "$WORK/many-out"
start_app "$APP_DIR/tessaloom"
cancel_then_undo
quit_when_idle $((16 + 144 / 2)) $((433 + 37 / 2)) # "Quit"
echo "PASS: renamed in a real window; settings, rule table and placement saved; a run cancelled and undone"
