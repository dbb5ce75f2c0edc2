#!/usr/bin/env bash
# A careless or hostile start: standard descriptors closed.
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
wait_for_text "Hit any key"
keys x
wait_for_text "Type the frequensy"
type_text "144.3"
keys Enter
type_text "5"
keys Enter
wait_for_text "New Calculation (Y/N) :"
type_text "n"
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after a run without standard error"
t kill-server
echo "host_faults: ok"
