# Bash completion for cofactor-count: its options and the values of --kernel
# and --threads. The options and the kernel names are read from the
# program's own --help, so they follow the program the command names (and
# this CPU) rather than a list kept here.

# Prints the options, one a line, followed by " VALUE" for one that takes
# a value; then a line "kernels: NAME..." with the kernels this CPU runs.
_cofactor_count_help() {
    "$1" --help 2>/dev/null | awk '
        /^  --[a-z0-9-]+/ { print $1 ($2 ~ /^[A-Z]+$/ ? " " $2 : "") }
        /^Rule kernels this CPU runs: / {
            sub(/^Rule kernels this CPU runs: /, ""); gsub(/,/, ""); print "kernels: " $0
        }'
}

_cofactor_count() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=''
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The program reads standard input and writes standard output: a
    # redirection's target is the one file name on its command line.
    case $prev in
        '<' | '>' | '>>' | '2>' | '&>' | '>|')
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
    esac

    # The option whose value is being completed, if any: "--kernel NAME",
    # or "--kernel=NAME", which bash splits at "=" when COMP_WORDBREAKS
    # holds it (readline then completes only the text after "=") and
    # leaves whole when not (the reply must then carry the "--kernel=").
    local option='' value=$cur prefix=''
    if [[ $cur == = ]] && ((COMP_CWORD > 1)); then
        option=$prev value=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=} prefix=$option=
    fi

    local help
    help=$(_cofactor_count_help "${COMP_WORDS[0]}")
    if [[ -z $option && $prev == --* ]] &&
        awk -v given="$prev" '$1 == given && NF == 2 { found = 1 } END { exit !found }' <<<"$help"; then
        option=$prev
    fi

    local words
    case $option in
        '') ;;
        --kernel) words=$(sed -n 's/^kernels: //p' <<<"$help") ;;
        --threads) words=$(seq 1 "$(nproc 2>/dev/null || echo 1)") ;;
        *) return ;;  # a value nothing here can guess
    esac
    if [[ -n $option ]]; then
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$words" -- "$value")
        return
    fi

    # Options only, and none after "--": the program takes no operands.
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD - 1}"; do
        [[ $word == -- ]] && return
    done
    [[ $cur == -* ]] || return
    mapfile -t COMPREPLY < <(compgen -W "$(awk '$1 ~ /^--/ { print $1 }' <<<"$help")" -- "$cur")
}

complete -F _cofactor_count cofactor-count
