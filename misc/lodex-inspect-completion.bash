# bash completion for lodex-inspect.
#
# Completes the command, the options of each command, file names for
# --depfile=, the formats of --format=, the choices of --labels=, the action
# of cache (stats or clear), and package names from the --list-all of the
# lodex beside lodex-inspect.

_lodex_inspect() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev="" before=""
  ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  ((COMP_CWORD > 1)) && before="${COMP_WORDS[COMP_CWORD - 2]}"
  # TRIPLET-lodex-inspect asks TRIPLET-lodex, /path/lodex-inspect /path/lodex.
  local lodex="${COMP_WORDS[0]%-inspect}"
  COMPREPLY=()

  # The command, and the words after it that are no options (cache's action).
  local command="" i words=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -*|=) ;;
      *) [[ ${COMP_WORDS[i - 1]} == = ]] && continue
         if [[ -z $command ]]; then command="${COMP_WORDS[i]}"; else words=$((words + 1)); fi ;;
    esac
  done
  if [[ -z $command && $cur != -* ]]; then
    COMPREPLY=($(compgen -W "json inputs why graph sbom cache" -- "$cur"))
    return 0
  fi

  # The value of an option; "--depfile=pre" arrives as "--depfile" "=" "pre".
  local option="" value="" prefix=""
  if [[ $cur == --*=* ]]; then
    option="${cur%%=*}" value="${cur#*=}" prefix="$option="
  elif [[ $cur == = && $prev == --* ]]; then
    option="$prev"
  elif [[ $prev == = && $before == --* ]]; then
    option="$before" value="$cur"
  fi
  if [[ -n $option ]]; then
    if [[ $option == --depfile || $option == --target ]]; then
      COMPREPLY=($(compgen -P "$prefix" -f -- "$value"))
    elif [[ $option == --format && $command == sbom ]]; then
      COMPREPLY=($(compgen -P "$prefix" -W "cyclonedx-1.6 spdx-2.3 spdx-3.0" -- "$value"))
    elif [[ $option == --format ]]; then
      COMPREPLY=($(compgen -P "$prefix" -W "dot json" -- "$value"))
    elif [[ $option == --labels ]]; then
      COMPREPLY=($(compgen -P "$prefix" -W "all none differing" -- "$value"))
    fi
    return 0
  fi

  # cache takes one action and no options of an answer.
  if [[ $command == cache ]]; then
    if [[ $cur == -* ]]; then
      local options="--help --version"
      COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif ((words == 0)); then
      COMPREPLY=($(compgen -W "stats clear" -- "$cur"))
    fi
    return 0
  fi

  if [[ $cur == -* ]]; then
    local options="--static --define-variable= --help --version"
    [[ $command == inputs ]] && options+=" --paths --depfile= --target="
    [[ $command == why ]] && options+=" --json"
    [[ $command == graph ]] && options+=" --format= --depth= --reduce --labels="
    [[ $command == sbom ]] && options+=" --format="
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null || true
    fi
    return 0
  fi

  local packages
  packages="$("$lodex" --list-all 2>/dev/null | cut -d' ' -f1)"
  COMPREPLY=($(compgen -W "$packages" -- "$cur"))
  return 0
}

complete -F _lodex_inspect lodex-inspect
