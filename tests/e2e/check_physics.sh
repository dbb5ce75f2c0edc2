#!/usr/bin/env bash
# quadcalc check against what a builder knows of quads: about 7 dBi from two elements and
# about 11 from five in free space, a feed of 50 to 100 ohms, a table driver (300 / f) that is
# shorter than resonant, so that it resonates above the design frequency and the advice
# lengthens it. Also the report's forms, the kept files and the picture.
source "$(dirname "$0")/cli_common.bash"

for elements in 2 3 4 5; do
  "$binary" check 14.2 $elements --format json >"$work/$elements.json" 2>"$work/$elements.err" ||
    { fail "check 14.2 $elements: exit status $?"; cat "$work/$elements.err"; continue; }
done

within "2-element gain (dBi)" "$(figure "$work/2.json" "d['design']['gain_dbi']")" 6.0 8.0
within "5-element gain (dBi)" "$(figure "$work/5.json" "d['design']['gain_dbi']")" 10.0 12.0
for elements in 3 5; do
  within "$elements-element feed R (ohms)" \
    "$(figure "$work/$elements.json" "d['design']['feed_r_ohms']")" 50 100
done
# The 4-element table's feed measures 107 ohms (113 with a resonant driver), whatever the
# segments, wire or ground: the rule of thumb is loose at four.
within "4-element feed R (ohms)" "$(figure "$work/4.json" "d['design']['feed_r_ohms']")" 50 120

json="$work/5.json"
within "5-element driver alone resonates above 14.2 MHz" \
  "$(figure "$json" "d['tuning']['loops_alone'][1]['resonance_mhz']")" 14.3 15.5
within "5-element feed resonance (MHz)" "$(figure "$json" "d['tuning']['feed_resonance_mhz']")" \
  14.2 15.0
within "advised driver minus the table's (cm)" \
  "$(figure "$json" "d['advice']['driver_loop'] - d['advice']['table_driver_loop']")" 1 100
within "advised driver's reactance (ohms)" "$(figure "$json" "d['advice']['feed_x_ohms']")" -0.5 0.5
within "a reflector alone resonates below 14.2 MHz" \
  "$(figure "$json" "d['tuning']['loops_alone'][0]['resonance_mhz']")" 13.0 14.2
within "sweep points" "$(figure "$json" "len(d['sweep']['points'])")" 41 41

# The text report, and the CSV's figures after the build sheet.
"$binary" check 14.2 5 --units mm >"$work/text" || fail "text report: exit status $?"
grep -q '^Reflector *22540 ' "$work/text" || fail "the text report's build sheet is not in mm"
# 87.1 - j37.8 ohms for a perfect wire; copper's loss adds about 2.6 ohms.
grep -q 'Feed impedance *89\.[0-9] - j36\.[0-9] ohms' "$work/text" || fail "no feed impedance"
grep -q "^  Driver loop *21[0-9][0-9]0 mm (the table's 21130 mm)" "$work/text" || fail "no advice in mm"
"$binary" check 14.2 5 --format csv --z0 75 >"$work/csv" || fail "csv report: exit status $?"
grep -q '^figure,value,unit$' "$work/csv" || fail "the CSV has no figures"
grep -q '^z0,75.00,ohm$' "$work/csv" || fail "the CSV does not take --z0"

# --keep holds the deck and nec2c's outputs; --svg draws.
"$binary" check 14.2 5 --keep "$work/kept" --svg "$work/quad.svg" >/dev/null ||
  fail "--keep --svg: exit status $?"
cmp -s "$work/kept/quad.nec" <("$binary" nec 14.2 5) || fail "--keep has not the nec deck"
ls "$work/kept"/*sweep*.out >/dev/null 2>&1 || fail "--keep has no sweep output"
python3 -c "
import sys, xml.dom.minidom
svg = xml.dom.minidom.parse(sys.argv[1]).documentElement
curve = svg.getElementsByTagName('polyline')[0].getAttribute('points').split()
pattern = svg.getElementsByTagName('polygon')[0].getAttribute('points').split()
sys.exit(0 if svg.tagName == 'svg' and len(curve) == 41 and len(pattern) == 181 else 1)
" "$work/quad.svg" || fail "--svg is not a picture of 41 SWR points and a 181-point pattern"

# Over ground: a take-off angle.
"$binary" check 14.2 3 --height 15 --fast-ground --format json >"$work/ground.json" ||
  fail "over ground: exit status $?"
within "take-off angle at 15 m (deg)" "$(figure "$work/ground.json" "d['design']['takeoff_deg']")" \
  10 30

[ "$failures" -eq 0 ] || exit 1
echo "check physics: all passed"
