#!/usr/bin/env bash
# Drives the built program through a pipe and compares the whole final screen it writes out.
set -u
binary="$1"
here="$(dirname "$0")"
failures=0

# expect_dump NAME KEYS: the expected 25 lines come on standard input; KEYS is a printf format.
expect_dump() {
  local name="$1" keys="$2" expected actual status
  expected="$(cat)"
  local dump lines
  dump="$(mktemp)"
  printf "$keys" | "$binary" >"$dump"
  status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL $name: exit status $status"
    failures=$((failures + 1))
  fi
  actual="$(cat "$dump")"
  lines="$(wc -l <"$dump")"
  rm -f "$dump"
  if [[ $lines -ne 25 ]]; then
    echo "FAIL $name: $lines lines written"
    failures=$((failures + 1))
  fi
  if [[ "$actual" != "$expected" ]]; then
    echo "FAIL $name:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual")
    failures=$((failures + 1))
  fi
}

expect_dump "worked example, ended with n" 'x144.3\r5\rn' <"$here/worked_example.screen"

# Line feeds end the numbers as well as carriage returns do; the second pass replaces the first.
expect_dump "two passes, ended with N" 'x14.15\n3\ny432\n6\nN' <<'SCREEN'

                         Quad Calculation by ZORVEK


         Element          Loop      Center to Corner       Space on boom

         Reflector    =  74 cm.         13 cm.              14 cm.
         Driver       =  69 cm.         12 cm.              17 cm.
         Director 1   =  69 cm.         12 cm.              17 cm.
         Director 2   =  69 cm.         12 cm.              17 cm.
         Director 3   =  69 cm.         12 cm.              17 cm.
         Director 4   =  69 cm.         12 cm.
                                              Boomlength =  83 cm.


                         New Calculation (Y/N) :









SCREEN

expect_dump "one director" 'x14.15\r3\rn' <<'SCREEN'

                         Quad Calculation by ZORVEK


         Element          Loop      Center to Corner       Space on boom

         Reflector    =  2261 cm.       400 cm.             424 cm.
         Driver       =  2120 cm.       375 cm.             530 cm.
         Director 1   =  2092 cm.       370 cm.
                                              Boomlength =  954 cm.


                         New Calculation (Y/N) :













SCREEN

expect_dump "frequency beyond the Single range" 'x1E39\r' <<'SCREEN'

                         Quad Calculation by ZORVEK


                         Type the frequensy in MHz   : 1E39

Error 6  at pgm-ctr: 108 Type the number of elements :


















SCREEN

expect_dump "frequency zero" 'x0\r5\r' <<'SCREEN'

                         Quad Calculation by ZORVEK


         Element          Loop      Center to Corner       Space on boom

Error 11  at pgm-ctr: 119


















SCREEN

# Input that runs out in the middle of a number ends the run where it stands.
expect_dump "input used up while typing" 'x14' <<'SCREEN'

                         Quad Calculation by ZORVEK


                         Type the frequensy in MHz   : 14

                         Type the number of elements :


















SCREEN

if [[ $failures -ne 0 ]]; then
  echo "$failures failures"
  exit 1
fi
echo "all headless dumps as expected"
