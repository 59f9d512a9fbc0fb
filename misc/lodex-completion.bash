# bash completion for lodex.
#
# Completes options, package names from `lodex --list-all`, and for
# --variable= the variables of the packages already on the command line.

_lodex_options="--version --modversion --atleast-lodex-version= --libs --static --short-errors
--libs-only-l --libs-only-other --libs-only-L --cflags --cflags-only-I --cflags-only-other
--variable= --define-variable= --exists --print-variables --uninstalled --atleast-version=
--exact-version= --max-version= --list-all --debug --print-errors --silence-errors
--errors-to-stdout --print-provides --print-requires --print-requires-private --help"

# The words of the command line that name packages (before the current one).
_lodex_packages_given() {
  local i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${COMP_WORDS[i]}"
    case "$word" in
      -*|=) ;;
      *) [[ ${COMP_WORDS[i - 1]} == = ]] || printf '%s\n' "$word" ;;
    esac
  done
}

_lodex() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev="" before=""
  ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  ((COMP_CWORD > 1)) && before="${COMP_WORDS[COMP_CWORD - 2]}"
  local lodex="${COMP_WORDS[0]}"
  COMPREPLY=()

  # The value of an option. With '=' in COMP_WORDBREAKS (bash's default),
  # "--variable=pre" arrives as "--variable" "=" "pre".
  local option="" value="" prefix=""
  if [[ $cur == --*=* ]]; then
    option="${cur%%=*}" value="${cur#*=}" prefix="$option="
  elif [[ $cur == = && $prev == --* ]]; then
    option="$prev"
  elif [[ $prev == = && $before == --* ]]; then
    option="$before" value="$cur"
  fi

  if [[ -n $option ]]; then
    if [[ $option == --variable ]]; then
      local packages=()
      mapfile -t packages < <(_lodex_packages_given)
      if ((${#packages[@]})); then
        local names
        names="$("$lodex" --print-variables "${packages[@]}" 2>/dev/null | sort -u)"
        COMPREPLY=($(compgen -P "$prefix" -W "$names" -- "$value"))
      fi
    fi
    # Versions and NAME=VALUE texts are the user's own.
    return 0
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$_lodex_options" -- "$cur"))
    # An option that takes a value is completed up to its '='.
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

complete -F _lodex lodex
