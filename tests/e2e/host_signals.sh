#!/usr/bin/env bash
# Signals from outside: the ending ones restore the terminal and end quadcalc by the same
# signal; SIGTSTP restores it and stops, SIGCONT takes it back and redraws. The shell in the
# pane is sh, which on Debian is dash: it does not repair the terminal after its child.
source "$(dirname "$0")/host_common.bash"

# While waiting at the introduction and while a number is typed (cursor shown); the faults too.
for case in "TERM intro" "INT typing" "QUIT intro" "HUP typing" "USR1 intro" "USR2 typing" \
  "ALRM intro" "PIPE typing" "VTALRM intro" "XCPU typing" "XFSZ intro" "PROF typing" \
  "ABRT intro" "SEGV typing" "BUS intro" "FPE typing" "ILL intro"; do
  read -r signal moment <<<"$case"
  expected_status=$((128 + $(kill -l "$signal")))
  start_session 80 25
  wait_for_text "Hit any key"
  if [ "$moment" = typing ]; then
    keys x
    wait_for_text "Type the frequensy"
    type_text "14"
    expect_cursor "57 4 1"
  fi
  in_raw_mode || fail "not in raw mode before SIG$signal"
  kill -"$signal" "$(quadcalc_pid)"
  wait_until ended
  status_is "$expected_status"
  settings_restored || fail "terminal settings differ after SIG$signal"
  poll_until cursor_shown || fail "cursor hidden after SIG$signal"
  t kill-server
done

# Stopped while a number is typed, the shell draws on the terminal, then continued.
start_session 80 25
wait_for_text "Hit any key"
keys x
wait_for_text "Type the frequensy"
type_text "14"
expect_cursor "57 4 1"
kill -TSTP "$(quadcalc_pid)"
wait_until stopped
settings_restored || fail "terminal settings differ while stopped"
expect_cursor "57 4 1"
printf '\033[H\033[2J$ jobs\r\n[1]+  Stopped  quadcalc\r\n' >"$pane_tty"
wait_for_text "Stopped"
kill -CONT "$(quadcalc_pid)"
wait_until in_raw_mode
wait_until shows "Type the frequensy in MHz   : 14"
shows "Stopped" && fail "the screen was not redrawn after SIGCONT"
expect_cursor "57 4 1"
type_text "4.3"
keys Enter
wait_for_text "Type the number of elements"
type_text "5"
keys Enter
wait_for_text "New Calculation (Y/N) :"
expect_screen "$(headless_screen 'x144.3\r5\r')"
type_text "n"
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after SIGTSTP and SIGCONT"
t kill-server

# A stop and continue while waiting for a key, twice, with no change in between.
start_session 80 25
wait_for_text "Hit any key"
for round in 1 2; do
  kill -TSTP "$(quadcalc_pid)"
  wait_until stopped
  settings_restored || fail "terminal settings differ while stopped"
  kill -CONT "$(quadcalc_pid)"
  wait_until in_raw_mode
done
wait_until cursor_hidden
keys x
wait_for_text "Type the frequensy"
expect_cursor "55 4 1"
t kill-server

# In an orphaned process group the system does not stop the process: it goes on at once, with
# the terminal in raw mode again and the screen redrawn.
in_shell_group=1 start_session 80 25
wait_for_text "Hit any key"
kill -TSTP "$(quadcalc_pid)"
sleep 0.2
stopped && fail "an orphaned process group was stopped"
poll_until in_raw_mode ||
  fail "the terminal was left in its saved settings after a stop that did not happen"
wait_until cursor_hidden
keys x
wait_for_text "Type the frequensy"
expect_cursor "55 4 1"
t kill-server

# A signal that the shell set to be ignored stays ignored.
ignore_signals="USR1 PIPE" start_session 80 25
wait_for_text "Hit any key"
kill -USR1 "$(quadcalc_pid)"
kill -PIPE "$(quadcalc_pid)"
sleep 0.2
ended && fail "an ignored signal ended quadcalc"
keys x
wait_for_text "Type the frequensy"
t kill-server

# A terminal that goes away while SIGHUP is ignored: the failing read ends the run as the
# program's own end does, without spinning on the dead terminal.
ignore_signals=HUP start_session 80 25
wait_for_text "Hit any key"
t kill-server
wait_until ended
status_is 0
echo "host_signals: ok"
