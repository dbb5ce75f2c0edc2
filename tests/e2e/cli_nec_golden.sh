#!/usr/bin/env bash
# quadcalc nec writes the committed decks byte for byte, and nec2c reads each of them without
# an error and reports the feed's input impedance at every frequency of the sweep.
source "$(dirname "$0")/cli_common.bash"
golden="$(dirname "$0")/../golden"

# check_deck FILE ARGUMENTS...: the deck the arguments make is FILE, and nec2c runs it.
check_deck() {
  local file="$golden/$1"
  shift
  "$binary" nec "$@" >"$work/deck.nec" || fail "nec $*: exit status $?"
  cmp "$file" "$work/deck.nec" || { fail "nec $*: not the golden deck"; diff "$file" "$work/deck.nec"; }
  if ! command -v nec2c >/dev/null; then
    fail "nec2c is not installed (scripts/setup installs it)"
    return
  fi
  # By names relative to the deck's folder: nec2c 1.3 takes a file name of 75 characters at
  # most and stops with status 255 on a longer one, as in a deep checkout.
  (cd "$work" && nec2c -ideck.nec -odeck.out) >"$work/nec2c.log" 2>&1 || {
    fail "nec2c stopped on $file with status $?"
    tail -n 5 "$work/deck.out" "$work/nec2c.log"
    return
  }
  grep -q "ERROR" "$work/deck.out" && fail "nec2c reports an error for $file"
  # The line after the headings of each ANTENNA INPUT PARAMETERS block: tag, segment, voltage,
  # current, then the impedance's real and imaginary parts.
  local feed points
  feed=$(awk '$1 == "CM" && $2 == "Feed:" { print $4, $6 }' "$file" | tr -d ,)
  points=$(awk -v feed="$feed" '
      /ANTENNA INPUT PARAMETERS/ { getline; getline; getline
        split(feed, f, " ")
        if ($1 == f[1] && $7 + 0 > 0) good++ }
      END { print good + 0 }' "$work/deck.out")
  [[ "$points" -eq 41 ]] || fail "$file: $points of 41 frequencies report an input impedance"
}

# The perfect bare wire writes the decks written before the wire had a metal, card for card.
check_deck quad_14.2_5.nec 14.2 5 --conductor perfect --insulation none
check_deck quad_14.2_5_diamond_15m_good.nec 14.2 5 --shape diamond --height 15 --ground good \
  --conductor perfect
check_deck quad_14.2_5_copper_pvc.nec 14.2 5 --insulation 0.8 --dielectric pvc

finish "golden decks written and read by nec2c"
