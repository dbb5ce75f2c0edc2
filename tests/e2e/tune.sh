#!/usr/bin/env bash
# quadcalc tune and tolerance with nec2c. The proof: a measurement made in nec2c of the 14.2 MHz
# 5-element quad with every loop 2.5 % longer, seen through 10 m of 50-ohm line of VF 0.66 with
# a little noise, written as a 201-point Touchstone file; tune must find the factor within
# 0.3 % and cut lengths that resonate within 0.3 % of 14.2 MHz, of bare wire and of insulated
# wire. Then what cannot be fitted, each refused in one line, the tolerance's report, and both on
# a band of a multiband sheet.
source "$(dirname "$0")/cli_common.bash"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

"$(dirname "$0")/../tools/synthetic-s1p" "$binary" 14.2 5 1.025 50:0.66:10 0.003 201 13.6 14.4 \
  "$work/measured.s1p" || fail "the synthetic measurement: exit status $?"

"$binary" tune 14.2 5 --s1p "$work/measured.s1p" --line 50:0.66 --line-length 10 --format json \
  >"$work/tuned.json" 2>"$work/err" || fail "tune --s1p: exit status $?: $(cat "$work/err")"
python3 - "$work/tuned.json" <<'PY' || fail "tune misses the proof"
import json, sys
d = json.load(open(sys.argv[1]))
fit, every, alone = d["fit"], d["every_loop"], d["reflector_alone"]
checks = {
    "the factor within 0.3 %": abs(fit["factor"] / 1.025 - 1) <= 0.003,
    "no driver of its own": not fit["driver_fitted"],
    "the fit within the noise": fit["largest_reflection_difference"] < 0.02,
    "every point fitted": fit["points_fitted"] == 201,
    "the cut resonates within 0.3 %": abs(every["predicted"]["resonance_mhz"] / 14.2 - 1) <= 0.003,
    "every loop shortened": all(loop["change"] < 0 for loop in every["loops"]),
    "the reflector alone gives back the F/B":
        abs(alone["predicted"]["front_to_back_db"] - d["designed"]["front_to_back_db"]) <= 3,
    "the reflector alone touches one loop":
        sum(loop["change"] != 0 for loop in alone["loops"]) == 1,
}
for name, met in checks.items():
    if not met:
        print("missed:", name, json.dumps(fit), json.dumps(every["predicted"]))
sys.exit(0 if all(checks.values()) else 1)
PY
"$binary" tune 14.2 5 --s1p "$work/measured.s1p" --line 50:0.66 --line-length 10 >"$work/tuned.txt" ||
  fail "tune, text: exit status $?"
grep -q '^  Driver        shorten by [0-9]* cm, to [0-9]* cm$' "$work/tuned.txt" ||
  fail "the text says no cut of the driver: $(cat "$work/tuned.txt")"
grep -q '^Fitted: every loop 2\.[45][0-9] % longer' "$work/tuned.txt" ||
  fail "the text says no fitted factor"

# The same proof of a quad of insulated wire, swept lower where the coat moves its dip: tune,
# given the same wire, models it as built.
insulated=(--insulation 0.8 --dielectric pvc)
"$(dirname "$0")/../tools/synthetic-s1p" "$binary" 14.2 5 1.025 50:0.66:10 0.003 201 13.4 14.4 \
  "$work/insulated.s1p" "${insulated[@]}" || fail "the insulated measurement: exit status $?"
"$binary" tune 14.2 5 --s1p "$work/insulated.s1p" --line 50:0.66 --line-length 10 \
  "${insulated[@]}" --format json >"$work/insulated.json" 2>"$work/err" ||
  fail "tune of insulated wire: exit status $?: $(cat "$work/err")"
python3 - "$work/insulated.json" <<'PY' || fail "tune misses the proof of insulated wire"
import json, sys
d = json.load(open(sys.argv[1]))
fit, predicted = d["fit"], d["every_loop"]["predicted"]
checks = {
    "the factor within 0.3 %": abs(fit["factor"] / 1.025 - 1) <= 0.003,
    "the cut resonates within 0.3 %": abs(predicted["resonance_mhz"] / 14.2 - 1) <= 0.003,
}
for name, met in checks.items():
    if not met:
        print("missed:", name, json.dumps(fit), json.dumps(predicted))
sys.exit(0 if all(checks.values()) else 1)
PY

# What cannot be fitted: each one line on stderr, status 1 (2 for the options' misuse).
sweep() {  # sweep FILE LINES...: a Touchstone file of RI points on 50 ohms
  local file=$1
  shift
  printf '# MHz S RI R 50\n' >"$file"
  printf '%s\n' "$@" >>"$file"
}
sweep "$work/one.s1p" "14.0 0.1 0"
sweep "$work/falling.s1p" "14.0 0.5 0" "14.1 0.4 0" "14.2 0.3 0"
sweep "$work/far.s1p" "12.0 0.5 0" "12.1 0.1 0" "12.2 0.5 0"
sweep "$work/above.s1p" "14.0 0.5 0" "14.1 1.2 0" "14.2 0.5 0"
sweep "$work/order.s1p" "14.0 0.5 0" "14.2 0.1 0" "14.1 0.5 0"
while IFS='|' read -r status message arguments; do
  # shellcheck disable=SC2086
  "$binary" tune 14.2 5 $arguments >"$work/out" 2>"$work/err"
  got=$?
  [[ $got -eq $status ]] || fail "tune $arguments: exit status $got, not $status"
  [[ -s $work/out ]] && fail "tune $arguments: wrote to stdout"
  head -1 "$work/err" | grep -qF "quadcalc: $message" ||
    fail "tune $arguments: $(head -1 "$work/err"), not $message"
done <<EOF
1|$work/one.s1p: 1 point: a sweep across the dip needs three or more|--s1p $work/one.s1p
1|$work/falling.s1p: no dip in the sweep from 14.000 to 14.200 MHz|--s1p $work/falling.s1p
1|$work/far.s1p: the dip at 12.100 MHz is 14.8 % below 14.2 MHz, more than 10 % away|--s1p $work/far.s1p
1|$work/above.s1p:3: a reflection of 1.200 at 14.1 MHz: above 1|--s1p $work/above.s1p
1|$work/order.s1p:4: frequencies out of order: 14.1 MHz after 14.2 MHz|--s1p $work/order.s1p
1|--dip: the dip at 16.000 MHz is 12.7 % above 14.2 MHz|--dip 16
2|tune needs a measurement: --dip, --resonance or --s1p|
2|--s1p: one of --dip, --resonance and --s1p, not two|--dip 14 --s1p $work/one.s1p
2|--line and --z0 both name the feed line: give one|--dip 14 --line 75 --z0 75
2|--line 50:7: OHMS from 1 to 1000, and :VF from 0.1 to 1 for a line that is not sold|--dip 14 --line 50:7 --line-length 3
EOF

# The tolerance: every cut a row, the spread over the trials, no knife edge on this design.
"$binary" tolerance 14.2 5 --format json >"$work/tolerance.json" 2>"$work/err" ||
  fail "tolerance: exit status $?: $(cat "$work/err")"
python3 - "$work/tolerance.json" <<'PY' || fail "the tolerance's figures"
import json, sys
band = json.load(open(sys.argv[1]))["bands"][0]
cuts = {cut["cut"]: cut for cut in band["cuts"]}
checks = {
    "nine cuts": len(cuts) == 9,
    "a longer driver resonates lower": cuts["Driver"]["resonance_khz"] < -5,
    "the driver within a few cm": 1 < cuts["Driver"]["precision"] < 5,
    "the trials": band["spread"]["trials"] == 32,
    "the resonance spread about the design's":
        band["spread"]["resonance_mhz"]["p5"] < band["design"]["resonance_mhz"]
        < band["spread"]["resonance_mhz"]["p95"],
    "no knife edge": band["warnings"] == [],
}
for name, met in checks.items():
    if not met:
        print("missed:", name, json.dumps(band))
sys.exit(0 if all(checks.values()) else 1)
PY
# A multiband sheet: the tolerance of each band in the whole antenna; tune of the one --band
# names, which it needs.
cat >"$work/bands.json" <<'EOF'
{"kind": "multiband", "element_count": 2, "units": "cm",
 "model": {"shape": "square", "wire_diameter_mm": 2.0, "idle": "short", "z0_ohms": 50,
           "segment_mm": 257.819},
 "bands": [
  {"frequency_mhz": 14.2, "elements": [{"element": "Reflector", "loop": 2214, "spacing": 249},
                                       {"element": "Driver", "loop": 2121, "spacing": null}]},
  {"frequency_mhz": 21.2, "elements": [{"element": "Reflector", "loop": 1493, "spacing": 249},
                                       {"element": "Driver", "loop": 1428, "spacing": null}]}]}
EOF
"$binary" tolerance --design "$work/bands.json" --format json >"$work/bands-tolerance.json" \
  2>"$work/err" || fail "tolerance of a multiband sheet: exit status $?: $(cat "$work/err")"
"$binary" tune --design "$work/bands.json" --band 21.2 --dip 20.9 --format json \
  >"$work/bands-tuned.json" 2>"$work/err" ||
  fail "tune of a multiband band: exit status $?: $(cat "$work/err")"
python3 - "$work/bands-tolerance.json" "$work/bands-tuned.json" <<'PY' || fail "the multiband figures"
import json, sys
bands = json.load(open(sys.argv[1]))["bands"]
tuned = json.load(open(sys.argv[2]))
checks = {
    "each band": [band["band_mhz"] for band in bands] == [14.2, 21.2],
    "its loops and the spacing": all(len(band["cuts"]) == 3 for band in bands),
    "loops too long for a dip below": tuned["fit"]["factor"] > 1,
    "the band's cut resonates within 0.3 %":
        abs(tuned["every_loop"]["predicted"]["resonance_mhz"] / 21.2 - 1) <= 0.003,
}
for name, met in checks.items():
    if not met:
        print("missed:", name)
sys.exit(0 if all(checks.values()) else 1)
PY
"$binary" tune --design "$work/bands.json" --dip 20.9 >/dev/null 2>"$work/err" &&
  fail "tune of a multiband sheet without --band"
grep -qF "quadcalc: tune --design of a multiband sheet needs --band F" "$work/err" ||
  fail "tune without --band: $(cat "$work/err")"

[[ -z "$(ls -A "$TMPDIR")" ]] || fail "left behind: $(ls "$TMPDIR")"
finish "tune recovers a quad 2.5 % long through a line, and refuses what it cannot fit"
