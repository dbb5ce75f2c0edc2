#!/usr/bin/env bash
# One interactive run in a real terminal (a tmux pane of 80 x 25): the introduction, any key,
# typing with a visible cursor, the table, a second pass after Y, the end on N, and the shell
# that gets its terminal back with the last screen above its prompt.
set -u
binary="$(realpath "$1")"
source "$(dirname "$0")/terminal_check.bash"
require_terminal

socket="quadcalc-terminal-e2e-$$"
work="$(mktemp -d)"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'end_tmux "$socket"; rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

screen_text() { tm capture-pane -p -t run; }
source "$(dirname "$0")/pane_cursor.bash"
cursor() { pane_cursor tm run; }

shows() { screen_text | grep -qF -- "$1"; }
# Waits for a text to appear on the screen; the run cannot go on without it.
wait_for() {
  eventually shows "$1" && return 0
  echo "FAIL \"$1\" never appeared on this screen:"
  screen_text
  exit 1
}

# Waits for the cursor to be shown (1) or hidden (0) at a 1-based row and column; a hidden
# cursor's place is not checked.
cursor_at() {
  local now
  now=$(cursor)
  [[ "$now" == "$1" || ($1 == 0 && "${now##* }" == 0) ]]
}
wait_for_cursor() {
  local expected
  if [[ $1 -eq 1 ]]; then expected="$(($3 - 1)) $(($2 - 1)) 1"; else expected="0"; fi
  eventually cursor_at "$expected" || fail "cursor is \"$(cursor)\", expected \"$expected\""
}

# Compares the whole pane with the expected rows on standard input.
expect_screen() {
  local name="$1"
  if ! diff <(cat) <(screen_text | sed 's/ *$//'); then fail "$name"; fi
}

tm new-session -d -x 80 -y 25 -s run -c "$work" \
  "env -i PATH=\"$PATH\" HOME=\"$work\" TERM=xterm-256color PS1='shell\$ ' bash --norc --noprofile -i"
wait_for 'shell$'
tm send-keys -t run "stty -g > before" Enter
tm send-keys -t run "'$binary'" Enter

wait_for "Hit any key to start the program - ZORVEK, Quilbarto."
wait_for_cursor 0
expect_screen "introduction" <<'SCREEN'
      This program is not ment to be giving the perfect solution in
      any way. It is only ment to be a guideance of starting a pro-
      ject building your own quad-antenna.

      This calculations is ment to work in all bands from 2 m. and up.
      The calculations used in this program is :

      Reflector  = 320/f.MHz.
      Driver     = 305/f.MHz.
      Director 1 = 296/f.Mhz.
      Director X = The last director x 0,9975

      Spacing between the reflector and driver is (300 : f.Mhz.) x 0,2
      All spacing to, and inbetween directors is (300 : f.Mhz.) x 0,25

      For making it easier to find the center-to-corner-spacing, this
      program will give this measurement for each element.
      I hope you will enjoy this program, and that you will become a
      much more happy person because of it!

      Any adjustments to the calculations is very welcome.

      Hit any key to start the program - ZORVEK, Quilbarto.


SCREEN

tm send-keys -t run -l x
wait_for "Type the frequensy in MHz   :"
wait_for_cursor 1 5 56
tm send-keys -t run -l 144.3
wait_for "Type the frequensy in MHz   : 144.3"
wait_for_cursor 1 5 61
tm send-keys -t run Enter
wait_for_cursor 1 7 56
tm send-keys -t run -l 5
tm send-keys -t run Enter
wait_for "New Calculation (Y/N) :"
wait_for_cursor 0
expect_screen "worked example" <"$(dirname "$0")/worked_example.screen"
# Blue, yellow and red on cyan in the terminal's 16 colours.
colours="$(tm capture-pane -p -e -t run)"
for sequence in '[34m' '[46m' '[93m' '[31m'; do
  grep -qF -- "$sequence" <<<"$colours" || fail "no colour ${sequence} on the table screen"
done

tm send-keys -t run -l Y
wait_for "Type the frequensy in MHz   :"
wait_for_cursor 1 5 56
tm send-keys -t run -l 432
tm send-keys -t run Enter
tm send-keys -t run -l 6
tm send-keys -t run Enter
wait_for "Boomlength =  83 cm."
tm send-keys -t run -l N
# The shell's prompt comes on the row after the program's last one.
wait_for_cursor 1 17 8
tm send-keys -t run 'echo "status=$?"; stty -g > after' Enter
wait_for "status="
expect_screen "the last screen above the shell" <<'SCREEN'

                         Quad Calculation by ZORVEK


         Element          Loop      Center to Corner       Space on boom

         Reflector    =  74 cm.         13 cm.              14 cm.
         Driver       =  69 cm.         12 cm.              17 cm.
         Director 1   =  69 cm.         12 cm.              17 cm.
         Director 2   =  69 cm.         12 cm.              17 cm.
         Director 3   =  69 cm.         12 cm.              17 cm.
         Director 4   =  69 cm.         12 cm.
                                              Boomlength =  83 cm.


                         New Calculation (Y/N) :
shell$ echo "status=$?"; stty -g > after
status=0
shell$






SCREEN
wait_for_cursor 1 19 8
cmp -s "$work/before" "$work/after" || fail "terminal settings differ after the run"

if [[ $failures -ne 0 ]]; then
  echo "$failures failures"
  exit 1
fi
echo "terminal run as expected"
