#!/usr/bin/env bash
# quadcalc multiband on 14.2, 21.2 and 28.5 MHz with two elements in free space, against the
# targets: every band's feed resonant within 0.5 % of its frequency, at least 15 dB F/B and
# 6.5 dBi there. Then its JSON read back: `nec --design` writes the whole antenna fed on the
# chosen band, `check --design --band` finds the report's figures again. And the model's
# check and the usage errors, before any nec2c run.
source "$(dirname "$0")/cli_common.bash"

# python EXPRESSION FILE: an expression on d, the JSON of the file.
figure() {
  python3 -c "import json, sys; d = json.load(open(sys.argv[1])); print($1)" "$2"
}

if ! "$binary" multiband 28.5 14.2 21.2 --format json --svg "$work/three.svg" \
  >"$work/three.json" 2>"$work/three.err"; then
  fail "multiband 28.5 14.2 21.2: exit status $?"
  cat "$work/three.err"
else
  figure "' '.join(str(b['frequency_mhz']) for b in d['bands'])" "$work/three.json" |
    grep -qx "14.2 21.2 28.5" || fail "the bands are not in ascending order"
  for band in 0 1 2; do
    read -r mhz resonance fb gain < <(figure "' '.join(str(x) for x in (d['bands'][$band]['frequency_mhz'], \
      d['bands'][$band]['nested']['resonance_mhz'], d['bands'][$band]['nested']['front_to_back_db'], \
      d['bands'][$band]['nested']['gain_dbi']))" "$work/three.json")
    python3 -c "import sys; f, r = map(float, sys.argv[1:]); sys.exit(abs(r / f - 1) <= 0.005)" \
      "$mhz" "$resonance" && fail "$mhz MHz: feed resonant at $resonance MHz"
    python3 -c "import sys; sys.exit(float(sys.argv[1]) >= 15)" "$fb" && fail "$mhz MHz: F/B $fb dB"
    python3 -c "import sys; sys.exit(float(sys.argv[1]) >= 6.5)" "$gain" && fail "$mhz MHz: $gain dBi"
  done
  # One boom: every band's sheet has the same spacing, and the spreader reaches the largest loop.
  figure "len({b['elements'][0]['spacing'] for b in d['bands']})" "$work/three.json" | grep -qx 1 ||
    fail "the bands' spacings differ"
  figure "d['spreader'] == max(e['center_to_corner'] for b in d['bands'] for e in b['elements'])" \
    "$work/three.json" | grep -qx True || fail "the spreader is not the largest loop's"
  grep -c "<polyline" "$work/three.svg" | grep -qx 12 || fail "the picture lacks a band's curves"

  # The deck of the whole antenna, fed on 21.2 MHz: every loop's four wires, one source, the
  # sweep around 21.2 MHz.
  if "$binary" nec --design "$work/three.json" --band 21.2 >"$work/deck.nec" 2>"$work/deck.err"; then
    [ "$(grep -c '^GW' "$work/deck.nec")" -eq 24 ] || fail "nec --design: not 24 wires"
    feed=$(figure "'%d %d' % (d['bands'][1]['feed']['tag'], d['bands'][1]['feed']['segment'])" \
      "$work/three.json")
    grep -qx "EX 0 $feed 0 1 0" "$work/deck.nec" || fail "nec --design: no source at $feed"
    grep -q '^FR 0 41 0 0 20.776 ' "$work/deck.nec" || fail "nec --design: not 21.2 MHz's sweep"
    grep -q '^LD 4' "$work/deck.nec" && fail "nec --design: loads on shorted idle drivers"
  else
    fail "nec --design: exit status $?"
    cat "$work/deck.err"
  fi
  if "$binary" check --design "$work/three.json" --band 28.5 --format json >"$work/check.json" \
    2>"$work/check.err"; then
    python3 - "$work/three.json" "$work/check.json" <<'PY' || fail "check --design: other figures"
import json, sys
report, check = (json.load(open(name)) for name in sys.argv[1:])
band = report["bands"][2]
for model in ("nested", "alone"):
    for key in ("feed_r_ohms", "feed_x_ohms", "gain_dbi", "front_to_back_db"):
        if abs(band[model][key] - check[model][key]) > 1e-6:
            sys.exit(f"{model} {key}: {band[model][key]} against {check[model][key]}")
PY
  else
    fail "check --design: exit status $?"
    cat "$work/check.err"
  fi
fi

# expect STATUS MESSAGE ARGUMENTS...: the run ends with the status and says the message.
expect() {
  local status="$1" message="$2"
  shift 2
  "$binary" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$*: exit status $got, not $status"
  grep -qF -- "$message" "$work/err" || { fail "$*: no \"$message\""; cat "$work/err"; }
}
expect 1 "shorter than 8 wire radii" multiband 14.2 21.2 28.5 --wire-diameter 70 --nec2c /nonexistent
expect 1 "comes within" multiband 21.2 21.3 --wire-diameter 10 --nec2c /nonexistent
expect 1 "no spacing lies within 0.1 to 0.25 wavelength of both 7 MHz and 28.5 MHz" multiband 7 28.5
expect 2 "multiband needs F1 and F2 or more" multiband 14.2
expect 2 "multiband needs 2 to 5 frequencies" multiband 14.2 18.1 21.2 24.9 28.5 29.6
expect 2 "--elements 5: 2 to 4" multiband 14.2 21.2 --elements 5
expect 2 "14.2 MHz is given twice" multiband 14.2 21.2 14.2
expect 2 "--idle closed: short, open or z0" multiband 14.2 21.2 --idle closed
expect 3 "nec2c" multiband 14.2 21.2 --nec2c /nonexistent/nec2c
expect 5 "did not finish within 0.5 s" multiband 14.2 21.2 --timeout 0.5
expect 2 "--band 7.000" nec --design "$work/three.json" --band 7

[ "$failures" -eq 0 ] && echo "multiband: all passed"
exit $((failures > 0))
