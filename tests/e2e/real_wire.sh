#!/usr/bin/env bash
# The wire as bought and the match of sold lines, through the real binary and nec2c: the decks'
# load cards, the copper's efficiency from nec2c's power budget, copper-clad steel below copper,
# what 0.8 mm of PVC does to the table's resonance, a match made of sold lines, and a build sheet
# whose wire the deck of it models.
source "$(dirname "$0")/cli_common.bash"

# cards ARGUMENTS...: the deck's LD cards, one a line.
cards() { "$binary" nec "$@" | grep '^LD' || true; }

[[ -z "$(cards 14.2 5 --conductor perfect --insulation none)" ]] ||
  fail "a perfect bare wire has load cards"
[[ "$(cards 14.2 5)" == "LD 5 0 0 0 5.8e+07 0 0" ]] || fail "the default wire is not bare copper"
cards 14.2 5 --insulation 0.8 --dielectric pe | grep -q '^LD 2 0 0 0 0 6.64' ||
  fail "0.8 mm of PE is not 66.4 nH/m on every segment"

check() {
  local name=$1
  shift
  "$binary" check "$@" --format json >"$work/$name.json" 2>"$work/$name.err" ||
    { fail "check $*: exit status $?"; cat "$work/$name.err"; }
}
check copper 14.2 5 --conductor copper
check two 28.5 2
check steel 14.2 5 --conductor copper-clad-steel --wire-diameter 1
check thin 14.2 5 --wire-diameter 1
check pvc 14.2 2 --insulation 0.8 --dielectric pvc

efficiency() { figure "$work/$1.json" "d['design']['efficiency_percent']"; }
# nec2c's power budget with copper on every segment: 95.95 % and 98.5 %.
within "14.2 MHz, 5 elements of 2 mm copper: efficiency (%)" "$(efficiency copper)" 95 97
within "28.5 MHz, 2 elements: efficiency (%)" "$(efficiency two)" 98 99
python3 -c "import sys; s, c, t = map(float, sys.argv[1:]); sys.exit(0 if s <= t < c else 1)" \
  "$(efficiency steel)" "$(efficiency copper)" "$(efficiency thin)" ||
  fail "1 mm copper-clad steel ($(efficiency steel) %) is not at most 1 mm copper" \
    "($(efficiency thin) %), below 2 mm copper ($(efficiency copper) %)"

# The 2-element quad's resonance, 2.7 % lower in 0.8 mm of PVC than bare, and its advice in sold
# lines that leave an SWR of at most 1.15.
within "the insulation's shift (%)" "$(figure "$work/pvc.json" "d['tuning']['insulation_shift_percent']")" \
  -3.0 -2.4
within "SWR through the advised match" "$(figure "$work/pvc.json" "d['advice']['match']['swr']")" 1 1.15
figure "$work/pvc.json" "all(s['z0_ohms'] in (25, 37.5, 50, 75, 93, 300, 450)
                            for s in d['advice']['match']['sections'])" | grep -qx True ||
  fail "the advised match uses a line that is not sold"

# A build sheet that records its wire: the deck of it is of that wire, unless told otherwise.
"$binary" table 14.2 2 --format json | python3 -c "
import json, sys
d = json.load(sys.stdin)
d['wire'] = {'conductor': 'aluminium', 'diameter_mm': 3, 'insulation_mm': 0.5,
             'dielectric': 'PE', 'permittivity': 2.3}
d['line'] = {'z0_ohms': 75, 'velocity_factor': 0.82}
json.dump(d, open(sys.argv[1], 'w'))" "$work/sheet.json"
deck=$("$binary" nec --design "$work/sheet.json") || fail "nec --design: exit status $?"
grep -q '^CM Conductor aluminium' <<<"$deck" || fail "nec --design does not model the sheet's metal"
grep -q '^CM Insulation 0.5 mm PE' <<<"$deck" || fail "nec --design does not model the sheet's coat"
grep -q '^GW 1 .* 0.0015$' <<<"$deck" || fail "nec --design does not model the sheet's diameter"
deck=$("$binary" nec --design "$work/sheet.json" --insulation none)
grep -q '^CM Insulation' <<<"$deck" && fail "--insulation none does not take the sheet's coat off"
grep -q '^CM Conductor aluminium' <<<"$deck" || fail "--insulation alone changes the sheet's metal"
# The check models the sheet's wire and line but for what is given, and says which.
"$binary" check --design "$work/sheet.json" --conductor copper --line 50:0.66 >"$work/over.txt" ||
  fail "check --design --conductor --line: exit status $?"
for note in "--conductor copper from the command line; the sheet's design: aluminium" \
  "--line 50:0.66 from the command line; the sheet's design: 75-ohm coax, foam (VF 0.82)"; do
  grep -qF -- "$note" "$work/over.txt" || fail "check --design: no '$note' in $(grep '^Model' "$work/over.txt")"
done
grep -q '^Model: .*0.5 mm PE' "$work/over.txt" || fail "check --design --conductor changes the sheet's coat"

finish "real wire: load cards, efficiency, insulation and sold matches as nec2c models them"
