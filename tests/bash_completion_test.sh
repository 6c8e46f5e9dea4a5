#!/usr/bin/env bash
# The bash completion: what it offers for partial command lines, against the
# options and kernel names the program's own --help gives. Loaded as it is
# installed, by bash-completion finding it under the command's name, where
# that framework is present; sourced directly where not.
# Usage: tests/bash_completion_test.sh PROGRAM COMPLETION_SCRIPT
set -euo pipefail
program=$(realpath "$1")
script=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The command is typed by name, as once installed.
mkdir "$work/bin"
ln -s "$program" "$work/bin/cofactor-count"
PATH=$work/bin:$PATH

framework=/usr/share/bash-completion/bash_completion
if [ -r "$framework" ]; then
  mkdir -p "$work/share/bash-completion/completions"
  ln -s "$script" "$work/share/bash-completion/completions/cofactor-count"
  export BASH_COMPLETION_USER_DIR=$work/share/bash-completion
  set +eu  # the framework is written for interactive shells
  # shellcheck source=/dev/null
  . "$framework"
  __load_completion cofactor-count \
    || { echo "bash-completion did not load a completion for cofactor-count from its directory" >&2; exit 1; }
  set -eu
  loaded="by bash-completion"
else
  # shellcheck source=/dev/null
  . "$script"
  loaded="sourced directly (no bash-completion)"
fi
function=$(complete -p cofactor-count | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "no completion function is registered for cofactor-count" >&2; exit 1; }

# What the completion offers with the cursor at the end of the last word, as
# sorted lines; COMP_WORDS are the words given, the command's first.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" cofactor-count "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort
}
lines() {
  printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort
}

help=$(cofactor-count --help)
# "Rule kernels this CPU runs: a, b, c" as one name a line.
kernels=$(sed -n 's/^Rule kernels this CPU runs: //p' <<<"$help" | tr -d ',' | tr ' ' '\n')
[ -n "$kernels" ] || { echo "--help names no kernel this CPU runs" >&2; exit 1; }
first_kernel=$(head -n 1 <<<"$kernels")
first_letter=${first_kernel:0:1}
options=$(sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p' <<<"$help")
: >"$work/values.txt"

failures=0
check() {
  local what=$1 expected=$2
  shift 2
  local got
  got=$(cd "$work" && offered "$@")
  if [ "$got" != "$(lines "$expected")" ]; then
    echo "FAIL: $what: for '$*' offered [$(tr '\n' ' ' <<<"$got")], expected [$(tr '\n' ' ' <<<"$expected")]" >&2
    failures=$((failures + 1))
  fi
}

check "an option by its start" "--kernel" cofactor-count --k
check "every option" "$options" cofactor-count --
check "the kernels this CPU runs" "$kernels" cofactor-count --kernel ''
check "the kernels by their start" "$(grep "^$first_letter" <<<"$kernels")" cofactor-count --kernel "$first_letter"
# Bash splits "--kernel=" into "--kernel" and "=" where COMP_WORDBREAKS
# holds "=", as by default.
check "the kernels after '=', split off" "$kernels" cofactor-count --kernel =
check "the kernels after '=', split off, by their start" "$(grep "^$first_letter" <<<"$kernels")" \
  cofactor-count --kernel = "$first_letter"
check "the kernels after '=', kept whole" "$(awk '{ print "--kernel=" $0 }' <<<"$kernels")" cofactor-count --kernel=
check "no kernel that matches nothing" "" cofactor-count --kernel zz
check "options after an option's value" "--kernel" cofactor-count --threads 2 --k
check "threads from 1 to the CPUs" "$(seq 1 "$(nproc)")" cofactor-count --no-count --threads ''
check "no operand" "" cofactor-count values
check "no operand after options" "" cofactor-count --no-count v
check "no option after --" "" cofactor-count -- --k
check "a file after <" "values.txt" cofactor-count --no-count '<' val

if [ "$failures" -ne 0 ]; then
  echo "$failures completion(s) wrong (completion loaded $loaded)" >&2
  exit 1
fi
echo "completions as --help says, loaded $loaded; kernels: $(tr '\n' ' ' <<<"$kernels")"
