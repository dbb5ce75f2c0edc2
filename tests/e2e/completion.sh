#!/usr/bin/env bash
# The bash completion as bash runs it on Tab: the script sourced, COMP_WORDS and COMP_CWORD set
# for a command line, the function that `complete -p quadcalc` names called, COMPREPLY read.
# Then against the program itself: every option and every listed value of its usage is offered.
set -u
binary="$(realpath "$1")"
script="$(dirname "$0")/../../completion/quadcalc.bash"
# shellcheck source=completion/quadcalc.bash
source "$script"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# On one line, for the messages.
joined() { paste -sd ' ' <<<"$1"; }

registered=$(complete -p quadcalc 2>&1)
[[ $registered == "complete -F _quadcalc quadcalc" ]] || fail "complete -p quadcalc: $registered"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/designs" "$work/keep dir"
touch "$work/designs/quad.json" "$work/designs/quad two.json"

# offered LINE: what Tab offers at the end of LINE (a trailing space starts an empty word),
# sorted, one a line. Words are split on blanks, as bash splits a line without quotes.
offered() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _quadcalc quadcalc "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# expect LINE WORDS...: Tab at the end of LINE offers exactly WORDS (none: nothing at all).
expect() {
  local line=$1
  shift
  local want got
  want=$( ((${#@})) && printf '%s\n' "$@" | sort)
  got=$(offered "$line")
  [[ $got == "$want" ]] || fail "'$line<Tab>' offered [$(joined "$got")], expected [$(joined "$want")]"
}

# contains LINE WORD...: Tab offers at least these, among others.
contains() {
  local line=$1 word got
  shift
  got=$(offered "$line")
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$got" || fail "'$line<Tab>' did not offer $word: [$(joined "$got")]"
  done
}

deck="--shape --wire-diameter --conductor --insulation --dielectric --segments --height"
deck+=" --ground --fast-ground"
report="--format --units --line --z0 --svg --timeout --nec2c"
cases=(
  # line | what Tab offers
  "quadcalc |table nec check optimize multiband"
  "quadcalc che|check"
  "quadcalc m|multiband"
  "quadcalc -|--help -h --version -V"
  "quadcalc --v|--version"
  "quadcalc table |"
  "quadcalc table 14.2 |"
  "quadcalc table 14.2 5 |--format --units --help"
  "quadcalc table -|--format --units --help"
  "quadcalc table 14.2 5 --format |text csv json"
  "quadcalc table 14.2 5 --format c|csv"
  "quadcalc table 14.2 5 --units |cm mm in ft"
  "quadcalc table 14.2 5 --units i|in"
  "quadcalc table 14.2 --units in |"
  "quadcalc table 14.2 --units in 5 |--format --help"
  "quadcalc table -14.2 |"
  "quadcalc nec 14.2 5 |$deck --design --band --help"
  "quadcalc nec --design x.json |$deck --band --help"
  "quadcalc nec 14.2 5 --shape |square diamond"
  "quadcalc nec 14.2 5 --ground |average poor good perfect"
  "quadcalc nec 14.2 5 --ground p|poor perfect"
  "quadcalc nec 14.2 5 --segments |"
  "quadcalc nec 14.2 5 --wire-diameter |"
  "quadcalc nec 14.2 5 --conductor |copper aluminium copper-clad-steel perfect"
  "quadcalc nec 14.2 5 --conductor copper-|copper-clad-steel"
  "quadcalc nec 14.2 5 --dielectric |pvc pe ptfe"
  "quadcalc check 14.2 5 --line |"
  "quadcalc nec 14.2 5 --fast-ground |--shape --wire-diameter --conductor --insulation --dielectric --segments --height --ground --design --band --help"
  "quadcalc nec 14.2 5 --conductor perfect |--shape --wire-diameter --insulation --dielectric --segments --height --ground --fast-ground --design --band --help"
  "quadcalc check 14.2 5 |$deck $report --span --keep --design --band --help"
  "quadcalc check 14.2 5 --format |text csv json"
  "quadcalc check 14.2 5 --z0 |"
  "quadcalc check 14.2 5 --band |"
  "quadcalc optimize 14.2 5 |$deck $report --span --keep --goal --max-boom --keep-spacing --help"
  "quadcalc optimize 14.2 5 --goal |gain fb swr balanced"
  "quadcalc optimize 14.2 5 --keep-spacing |$deck $report --span --keep --goal --max-boom --help"
  "quadcalc multiband 14.2 21.2 |--elements --spacing --idle $deck $report --span --keep --help"
  "quadcalc multiband 14.2 21.2 28.5 --idle |short open z0"
  "quadcalc multiband 14.2 21.2 --units |cm mm in ft"
  "quadcalc multiband 14.2 21.2 --elements |"
  "quadcalc frobnicate |"
  "quadcalc table 14.2 5 --shape |--format --units --help"
  # An option already given is not offered again: none may repeat.
  "quadcalc table 14.2 5 --format json |--units --help"
  "quadcalc table 14.2 5 --format=json |--units --help"
  "quadcalc table 14.2 5 --format json --units mm --|--help"
)
for entry in "${cases[@]}"; do
  # shellcheck disable=SC2086
  expect "${entry%%|*}" ${entry#*|}
done

# Files, directories and programs for the values that name them.
cd "$work" || exit 1
expect "quadcalc nec --design designs/q" "designs/quad.json" "designs/quad two.json"
expect "quadcalc check 14.2 5 --svg des" "designs"
expect "quadcalc check 14.2 5 --keep " "designs" "keep dir"
expect "quadcalc check 14.2 5 --keep k" "keep dir"
contains "quadcalc check 14.2 5 --nec2c ba" bash
expect "quadcalc check 14.2 5 --nec2c designs/quad." "designs/quad.json"
cd - >/dev/null || exit 1

# The program's own usage: each option it names is offered, and each list of values it gives
# for an option is the list Tab offers. A subcommand's own --help, where there is one, is held
# to that subcommand's options.
every_option=""
for command in table nec check optimize multiband; do
  every_option+=" $(_quadcalc_options "$command")"
done
# check_usage COMMAND TEXT: the options and values of the usage TEXT against COMMAND's (or,
# without a COMMAND, against those of every subcommand).
check_usage() {
  local command=$1 text=$2 options option values want got
  if [[ -n $command ]]; then options=$(_quadcalc_options "$command"); else options=$every_option; fi
  for option in $(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$text" | sort -u); do
    # The program's own options; --help is offered after every subcommand too.
    [[ $option == --version ]] && continue
    [[ $option == --help && -z $command ]] && continue
    [[ " $options " == *" $option "* ]] ||
      fail "the usage${command:+ of $command} names $option, which Tab does not offer"
  done
  local where
  while read -r option values; do
    where=$command
    if [[ -z $where ]]; then
      for where in table nec check optimize multiband; do
        [[ " $(_quadcalc_options "$where") " == *" $option "* ]] && break
      done
    fi
    want=$(tr '|' '\n' <<<"$values" | sort)
    got=$(offered "quadcalc $where 14.2 5 $option " | sort)
    [[ $got == "$want" ]] || fail "the usage gives $option $values; Tab offers [$(joined "$got")]"
  done < <(grep -oE -- '--[a-z0-9-]+ [a-z0-9]+(\|[a-z0-9]+)+' <<<"$text" | sort -u)
}
usage=$("$binary" --help) || fail "quadcalc --help failed"
[[ $usage == *--format* ]] || fail "quadcalc --help names no options: $usage"
check_usage "" "$usage"
for command in table nec check optimize multiband; do
  if own=$("$binary" "$command" --help 2>/dev/null); then
    check_usage "$command" "$own"
  fi
done

[[ $failures -eq 0 ]] && echo "completion: subcommands, options and values as the usage names them"
exit $((failures > 0))
