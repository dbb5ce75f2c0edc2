#!/usr/bin/env bash
# The colours that a terminal shows after quadcalc erases rows and runs of blanks in a
# background colour: the form and the table are cyan exactly on the model's 80 x 25 cells, and
# a larger pane keeps its default colours beyond them, a smaller one is cyan throughout.
#
# capture-pane leaves out the cells of a row beyond its last written one, although tmux shows
# them in the colour they were erased with. So quadcalc runs in an inner tmux whose client draws
# into the pane that is captured: its terminal there (TERM=screen) has no background colour
# erase, so it writes every coloured blank out, and the capture shows what was displayed.
source "$(dirname "$0")/host_common.bash"
require_terminal

inner="quadcalc-erase-inner-$$"
ti() { tmux -L "$inner" -f /dev/null "$@"; }
trap 'end_tmux "$inner"; cleanup' EXIT

# Reads capture-pane -e output and checks every cell's background: cyan inside the model's
# area, the default one outside it. The colours carry on from one row to the next; cells left out
# at a row's end have the default background.
cat >"$work/backgrounds.py" <<'PYTHON'
import re
import sys

width, height = int(sys.argv[1]), int(sys.argv[2])
rows = sys.stdin.read().split("\n")
sequence = re.compile(r"\x1b\[([0-9;]*)m")
background = None
for number in range(1, height + 1):
    line = rows[number - 1] if number <= len(rows) else ""
    backgrounds = []
    position = 0
    while position < len(line):
        match = sequence.match(line, position)
        if match:
            codes = [int(code or 0) for code in match.group(1).split(";")]
            k = 0
            while k < len(codes):
                code = codes[k]
                if code in (0, 49):
                    background = None
                elif 40 <= code <= 47 or 100 <= code <= 107:
                    background = str(code)
                elif code in (38, 48) and k + 1 < len(codes):
                    skip = 2 if codes[k + 1] == 5 else 4
                    if code == 48:
                        background = ";".join(map(str, codes[k:k + skip + 1]))
                    k += skip
                k += 1
            position = match.end()
        else:
            backgrounds.append(background)
            position += 1
    backgrounds += [None] * (width - len(backgrounds))
    for column in range(1, width + 1):
        wanted = "46" if number <= 25 and column <= 80 else None  # the model's cells
        if backgrounds[column - 1] != wanted:
            print(f"row {number} column {column}: background {backgrounds[column - 1]},"
                  f" expected {wanted}", file=sys.stderr)
            sys.exit(1)
PYTHON

backgrounds_right() {
  t capture-pane -p -e -N -t quadcalc | python3 "$work/backgrounds.py" "$1" "$2"
}

check_pane() {
  local width=$1 height=$2
  # A server that was just killed may still answer on its socket, so each pane has new ones.
  inner="quadcalc-erase-inner-$$-${width}x${height}"
  socket="quadcalc-erase-$$-${width}x${height}"
  ti new-session -d -s inner -x "$width" -y "$height" "$binary"
  ti set -g status off
  t new-session -d -s quadcalc -x "$width" -y "$height" \
    "env -u TMUX TERM=screen tmux -L $inner -f /dev/null attach -t inner"
  t set -g status off
  wait_for_text "Hit any key to start the program"
  ti send-keys -t inner x
  wait_for_text "Type the frequensy in MHz"
  poll_until backgrounds_right "$width" "$height" ||
    fail "form in a ${width}x${height} pane: $(backgrounds_right "$width" "$height" 2>&1)"
  ti send-keys -t inner -l "144.3"
  ti send-keys -t inner Enter
  ti send-keys -t inner -l "5"
  ti send-keys -t inner Enter
  wait_for_text "New Calculation (Y/N) :"
  poll_until backgrounds_right "$width" "$height" ||
    fail "table in a ${width}x${height} pane: $(backgrounds_right "$width" "$height" 2>&1)"
  end_tmux "$socket"
  end_tmux "$inner"
}

check_pane 80 25
check_pane 100 30
check_pane 80 24
echo "renderer_erase: ok"
