#!/usr/bin/env bash
# Terminals of other sizes: 80 x 24 shows the rows up to the cursor's, a narrow one the columns
# up to the cursor's, and a resize while quadcalc waits for a key redraws at once.
source "$(dirname "$0")/host_common.bash"

# The model's rows and columns that a pane of this size shows, from the headless screen.
part_of() {
  local keys=$1 top=$2 left=$3 height=$4 width=$5
  headless_screen "$keys" | sed -n "${top},$((top + height - 1))p" |
    cut -c "${left}-$((left + width - 1))" | sed -e 's/[[:space:]]*$//'
}

# 80 x 24: the introduction's cursor is on row 24, so rows 1 to 24 are shown.
start_session 80 24
wait_for_text "Hit any key"
expect_screen "$(part_of '' 1 1 24 80)"
keys x
wait_for_text "Type the frequensy"
expect_cursor "55 4 1"
type_text "144.3"
keys Enter
type_text "5"
keys Enter
wait_for_text "New Calculation (Y/N) :"
expect_screen "$(part_of 'x144.3\r5\r' 1 1 24 80)"

# A resize while typing: 40 columns show columns 20 to 59 around the cursor in column 59.
keys y
wait_for_text "Type the frequensy"
type_text "144"
expect_cursor "58 4 1"
t resize-window -t quadcalc -x 40 -y 20
wait_until cursor_is "39 4 1"
expect_screen "$(part_of 'x144.3\r5\ry144' 1 20 20 40)"
# Back to 80 x 25 while still waiting: the whole screen again.
t resize-window -t quadcalc -x 80 -y 25
wait_until cursor_is "58 4 1"
expect_screen "$(part_of 'x144.3\r5\ry144' 1 1 25 80)"
type_text ".3"
keys Enter
type_text "5"
keys Enter
wait_for_text "New Calculation (Y/N) :"

# Larger than 80 x 25: the model at the top-left, nothing beyond it.
t resize-window -t quadcalc -x 100 -y 30
wait_until shows "New Calculation (Y/N) :"
expect_screen "$(headless_screen 'x144.3\r5\ry144.3\r5\r')"
type_text "n"
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after the resizes"
echo "host_sizes: ok"
