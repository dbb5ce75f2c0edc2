#!/usr/bin/env bash
# quadcalc in a real terminal (a tmux pane): what it shows, where its cursor is, and that the
# terminal's settings come back unchanged after the end by N and after an error report.
source "$(dirname "$0")/host_common.bash"

# A whole session, ended by n.
start_session 80 25
wait_for_text "Hit any key to start the program"
in_raw_mode || fail "the terminal is not in raw mode while the program runs"
cursor_hidden || fail "cursor shown during the introduction"
[ "$(screen | wc -l)" -eq 25 ] || fail "the pane does not show 25 rows"
# The introduction is light grey on black.
# (A row's blanks may be erased in its background rather than written, so a blank shows only
# its background.)
intro_row=$(screen_colours | head -1)
[[ $intro_row == $'\e[40m'*$'\e[37mThis program'* ]] || fail "introduction not light grey on black"

# Waiting for a key costs no processor time.
sleep 1
[ "$(ps -o time= -p "$(quadcalc_pid)" | tr -d ' ')" = "00:00:00" ] || fail "busy while waiting"

keys x
wait_for_text "Type the frequensy in MHz"
expect_cursor "55 4 1"
# The form: yellow texts on cyan.
screen_colours | grep -qF $'\e[93mType the frequensy' || fail "form text not yellow"
screen_colours | grep -qF $'\e[46m' || fail "form background not cyan"
type_text "144.3"
expect_cursor "60 4 1"
keys BSpace
expect_cursor "59 4 1"
[ "$(row 5 | sed 's/.*: *//')" = "144." ] || fail "backspace did not erase: $(row 5)"
type_text "3"
keys Enter
wait_for_text "Type the number of elements"
expect_cursor "55 6 1"
type_text "5"
keys Enter
wait_for_text "Boomlength"
wait_for_text "New Calculation (Y/N) :"
cursor_hidden || fail "cursor shown during the key wait"
expect_screen "$(headless_screen 'x144.3\r5\r')"
# Keys the program does not expect change nothing, Ctrl+C among them.
keys C-c Up F1
sleep 0.2
expect_screen "$(headless_screen 'x144.3\r5\r')"
in_raw_mode || fail "Ctrl+C ended raw mode"

keys n
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after the end by n"
[ "$(cat "$work/before")" = "$(cat "$work/after")" ] || fail "settings differ inside the pane"
# The shell's output goes where the model's cursor was, in default colours, with the cursor
# shown; the last screen stays.
prompt_row=$(screen | grep -n "New Calculation (Y/N) :" | cut -d: -f1)
[ -n "$prompt_row" ] || fail "the last screen did not stay"
[ "$(row $((prompt_row + 1)))" = "status=0" ] || fail "the shell did not continue below the prompt"
screen_colours | grep -qF $'\e[39m\e[49mstatus=0' || fail "colours not reset for the shell"
expect_cursor "8 $prompt_row 1"
t kill-server

# An error report ends the run on its row, the cursor after its last space.
start_session 80 25
wait_for_text "Hit any key"
keys x
wait_for_text "Type the frequensy"
type_text "0"
keys Enter
wait_for_text "Type the number of elements"
type_text "5"
keys Enter
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after an error report"
row 7 | grep -Eq '^Error 11  at pgm-ctr: [0-9]+ status=0$' || fail "report row: $(row 7)"
t kill-server

# With COLORTERM=truecolor the same colours go as their exact RGB values.
start_session 80 25 'env COLORTERM=truecolor "$binary"'
wait_for_text "Hit any key"
keys x
wait_for_text "Type the frequensy"
line=$(screen_colours | head -5 | tr -d '\n')
case "$line" in
  *$'\e[38;2;255;255;85m'*$'\e[48;2;0;170;170m'* | *$'\e[48;2;0;170;170m'*$'\e[38;2;255;255;85m'*) ;;
  *) fail "no RGB colours: $(echo "$line" | cat -v)" ;;
esac
t kill-server

# Keys from a file, the screen on the terminal: the run ends when they are used up, showing
# the last screen, and leaves the terminal's settings as they were.
printf 'x144.3\r5\r' >"$work/keys.txt"
start_session 80 25 '"$binary" <keys.txt'
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after a run with keys from a file"
# The shell's status=0 follows on the row below the prompt.
[ "$(screen | sed -n 1,15p | sed -e 's/[[:space:]]*$//')" = "$(headless_screen 'x144.3\r5\r' | sed -n 1,15p)" ] ||
  fail "the last screen is not shown"
[ "$(row 16)" = "status=0" ] || fail "the shell did not continue below the prompt"
echo "host_terminal: ok"
