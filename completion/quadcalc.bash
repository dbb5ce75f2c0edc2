# bash completion for quadcalc: the subcommands, their options and the options' values.
# Installed as /usr/share/bash-completion/completions/quadcalc, which bash-completion loads on the
# first Tab after "quadcalc"; it needs nothing of bash-completion's own, so sourcing it from
# ~/.bashrc works as well.

# The options of each subcommand, and which of them take a value (the next word).
_quadcalc_options() {
  local deck="--shape --wire-diameter --conductor --insulation --dielectric --segments --height"
  deck+=" --ground --fast-ground"
  local report="--format --units --line --z0 --svg --timeout --nec2c"
  case $1 in
    table) echo "--format --units --help" ;;
    nec) echo "$deck --design --band --help" ;;
    check) echo "$deck $report --span --keep --design --band --help" ;;
    optimize) echo "$deck $report --span --keep --goal --max-boom --keep-spacing --help" ;;
    multiband) echo "--elements --spacing --idle $deck $report --span --keep --help" ;;
  esac
}

_quadcalc_takes_value() {
  case $1 in
    --fast-ground | --keep-spacing | --help) return 1 ;;
    --*) return 0 ;;
    *) return 1 ;;
  esac
}

# A word that starts with a minus and then a digit or a point is a negative number, as the
# program reads it, not an option.
_quadcalc_is_option() {
  [[ $1 == -* && $1 != -[0-9.]* ]]
}

_quadcalc_reply() {
  mapfile -t COMPREPLY < <(compgen "$@")
}

_quadcalc() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The subcommand is the first word that is not an option; after it, the words that are
  # neither options nor their values are its numbers.
  local i word command="" numbers=0 design="" given=" "
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $command ]]; then
      _quadcalc_is_option "$word" || command=$word
      continue
    fi
    if _quadcalc_is_option "$word"; then
      [[ $word == --design ]] && design=1
      given+="${word%%=*} "
      [[ $word == *=* ]] && continue
      _quadcalc_takes_value "$word" && i=$((i + 1))
    else
      numbers=$((numbers + 1))
    fi
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _quadcalc_reply -W "--help -h --version -V" -- "$cur"
    else
      _quadcalc_reply -W "table nec check optimize multiband" -- "$cur"
    fi
    return 0
  fi

  local options
  options=$(_quadcalc_options "$command")
  [[ -n $options ]] || return 0
  # No option may be given twice, so one already on the line is not offered again.
  local option left=""
  for option in $options; do
    [[ $given == *" $option "* ]] || left+="$option "
  done

  # The value of an option of this subcommand.
  if _quadcalc_takes_value "$prev" && [[ " $options " == *" $prev "* ]]; then
    case $prev in
      --format) _quadcalc_reply -W "text csv json" -- "$cur" ;;
      --units) _quadcalc_reply -W "cm mm in ft" -- "$cur" ;;
      --shape) _quadcalc_reply -W "square diamond" -- "$cur" ;;
      --ground) _quadcalc_reply -W "average poor good perfect" -- "$cur" ;;
      --goal) _quadcalc_reply -W "gain fb swr balanced" -- "$cur" ;;
      --idle) _quadcalc_reply -W "short open z0" -- "$cur" ;;
      --conductor) _quadcalc_reply -W "copper aluminium copper-clad-steel perfect" -- "$cur" ;;
      --insulation) _quadcalc_reply -W "none" -- "$cur" ;;
      --dielectric) _quadcalc_reply -W "pvc pe ptfe" -- "$cur" ;;
      --design | --svg)
        compopt -o filenames 2>/dev/null
        _quadcalc_reply -f -- "$cur"
        ;;
      --keep)
        compopt -o filenames 2>/dev/null
        _quadcalc_reply -d -- "$cur"
        ;;
      --nec2c)
        compopt -o filenames 2>/dev/null
        # A path names the program itself; a bare name is looked up in PATH.
        if [[ $cur == */* ]]; then
          _quadcalc_reply -f -- "$cur"
        else
          _quadcalc_reply -c -- "$cur"
        fi
        ;;
    esac
    # The other values are numbers, which have nothing to complete.
    return 0
  fi

  # Options once the word is one, or once the numbers are there; before that a number is due.
  local needed=2
  [[ -n $design ]] && needed=0
  if _quadcalc_is_option "$cur"; then
    _quadcalc_reply -W "$left" -- "$cur"
  elif [[ -z $cur ]] && ((numbers >= needed)); then
    _quadcalc_reply -W "$left" -- "$cur"
  fi
  return 0
}

complete -F _quadcalc quadcalc
