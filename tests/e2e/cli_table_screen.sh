#!/usr/bin/env bash
# quadcalc table against the interactive program's own screen: for each worked example the
# numbers of the CSV table and of the screen dump, in the order they stand, are the same.
source "$(dirname "$0")/cli_common.bash"

# The numbers of a screen dump's table, row by row: loop, corner, spacing (where there is one),
# then the boom length.
screen_numbers() {
  awk '/Reflector|Driver|Director/ {
         line = $0; sub(/.*= /, "", line); gsub(/cm\./, "", line)
         n = split(line, v, " "); for (i = 1; i <= n; i++) print v[i]
       }
       /Boomlength/ { line = $0; sub(/.*= /, "", line); sub(/ cm\./, "", line); print line + 0 }'
}

# The same from the CSV: loop, corner, spacing; the last row holds the boom length.
csv_numbers() {
  awk -F, 'NR > 1 && $1 != "Boom length" { print $2; print $4; if ($5 != "") print $5 }
           $1 == "Boom length" { print $5 }'
}

check() {
  local frequency="$1" elements="$2" screen table
  screen=$(printf 'x%s\r%s\rn' "$frequency" "$elements" | "$binary" | screen_numbers)
  table=$("$binary" table "$frequency" "$elements" --format csv | csv_numbers)
  if [[ -z "$screen" || "$screen" != "$table" ]]; then
    fail "$frequency MHz, $elements elements: the screen and the table differ"
    diff <(printf '%s\n' "$screen") <(printf '%s\n' "$table")
  fi
}

check 144.3 5
check 14.2 5
check 14.15 3
check 432 6
check 2560 2
check 28.5 13
check 0.98 2

finish "table and screen agree"
