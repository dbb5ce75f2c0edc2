#!/usr/bin/env bash
# Keys in a real terminal (a tmux pane), each one key as on a PC: Alt with a letter and Ctrl
# with an arrow are ignored keys, not Esc and the letter or Left; Shift with Left erases as Left
# does; a lone Esc clears the line after its pause; keypad Enter (LF) ends a line.
source "$(dirname "$0")/host_common.bash"

field() { row "$1" | sed 's/.*: *//'; }

start_session 80 25
wait_for_text "Hit any key to start the program"
# Alt+X passes the introduction as any key does, and types nothing.
keys M-x
wait_for_text "Type the frequensy in MHz"
expect_cursor "55 4 1"
[ -z "$(field 5)" ] || fail "Alt+X left \"$(field 5)\" in the field"

type_text "14"
expect_cursor "57 4 1"
keys M-a C-Left M-Left
# urxvt's Alt+Left: ESC and the arrow's sequence.
t send-keys -t quadcalc -H 1b 1b 5b 44
sleep 0.3
expect_cursor "57 4 1"
[ "$(field 5)" = "14" ] || fail "Alt or Ctrl keys changed the field: \"$(field 5)\""
keys S-Left
expect_cursor "56 4 1"
[ "$(field 5)" = "1" ] || fail "Shift+Left did not erase: \"$(field 5)\""
type_text "2"
keys Escape
expect_cursor "55 4 1"
[ -z "$(field 5)" ] || fail "Esc did not clear the line: \"$(field 5)\""
type_text "14"
keys KPEnter
wait_for_text "Type the number of elements"
expect_cursor "55 6 1"
type_text "5"
# The keypad's Enter in tmux and alacritty: a line feed.
t send-keys -t quadcalc -H 0a
wait_for_text "New Calculation (Y/N) :"

# Alt+N and Alt+Y are not answers.
keys M-n M-y M-N
sleep 0.3
expect_screen "$(headless_screen 'x14\r5\r')"
ended && fail "Alt+N ended the program"
keys n
wait_until ended
status_is 0
echo "keys in a terminal: ok"
