#!/usr/bin/env bash
# A careless or hostile start: standard descriptors closed, a terminal that reports the largest
# size there is, a terminal type that says the terminal cannot place its cursor.
source "$(dirname "$0")/host_common.bash"

# With its standard input closed quadcalc has no keys: it ends at once, as headless input that
# is used up does, and leaves the terminal as it found it.
# (Closed only for quadcalc itself: the wrapper that gives it its own process group would take
# descriptor 0.)
start_session 80 25 "sh -c 'exec \"\$0\" <&-' \"\$binary\""
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after a run without standard input"
shows "Hit any key to start the program" || fail "no introduction without standard input"
poll_until cursor_shown || fail "cursor hidden after a run without standard input"
t kill-server

# With standard error closed the program runs as ever.
start_session 80 25 "sh -c 'exec \"\$0\" 2>&-' \"\$binary\""
worked_example_to_prompt
type_text "n"
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after a run without standard error"
t kill-server
# The peak resident memory of the running quadcalc, in KiB.
peak_memory() { awk '/^VmHWM:/ { print $2 }' "/proc/$(quadcalc_pid)/status"; }
# Far above what quadcalc needs, even when built with the sanitizers, and far below what
# tracking cells beyond the model for such a size would take.
memory_limit_kib=$((128 * 1024))

# A terminal that says it is 65535 x 65535 (the pane shows its top-left 80 x 25): the model at
# the top-left, and memory as on any other terminal. Then a resize to it while waiting at the
# prompt, from another size.
start_session 80 25 "sh -c 'stty rows 65535 cols 65535; exec \"\$0\"' \"\$binary\""
worked_example_to_prompt
expect_screen "$(headless_screen 'x144.3\r5\r')"
[ "$(peak_memory)" -lt "$memory_limit_kib" ] || fail "peak memory $(peak_memory) KiB at 65535 x 65535"
stty -F "$pane_tty" rows 30 cols 100
sleep 0.2
printf '\033[H\033[2Jgarbage' >"$pane_tty"
stty -F "$pane_tty" rows 65535 cols 65535
wait_until shows_screen "$(headless_screen 'x144.3\r5\r')"
[ "$(peak_memory)" -lt "$memory_limit_kib" ] || fail "peak memory $(peak_memory) KiB after a resize"
type_text "n"
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after a run at 65535 x 65535"
t kill-server
# TERM=dumb, or an entry without cursor addressing: a warning, and the screen after Enter, which
# is no key of the program's, so the introduction still waits for one. An unset or unknown TERM
# draws at once.
tic -o "$work/terminfo" - <<'ENTRY'
qc-glass|a glass terminal that cannot place its cursor,
	am, cols#80, lines#25, bel=^G, cr=\r,
ENTRY
for term in dumb qc-glass; do
  start_session 80 25 "env TERM=$term TERMINFO=$work/terminfo \"\$binary\""
  wait_for_text "quadcalc: this terminal (TERM=$term) may not show the screen - press Enter"
  shows "Hit any key" && fail "TERM=$term: drawn before Enter"
  keys Enter
  wait_for_text "Hit any key"
  sleep 0.3
  shows "Type the frequensy" && fail "TERM=$term: Enter was passed on as a key"
  keys x
  wait_for_text "Type the frequensy"
  t kill-server
done
for term in "env -u TERM" "env TERM=quadcalc-no-such-terminal"; do
  start_session 80 25 "$term \"\$binary\""
  wait_for_text "Hit any key"
  shows "may not show the screen" && fail "$term: a warning"
  t kill-server
done
echo "host_faults: ok"
