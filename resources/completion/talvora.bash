# bash completion for talvora: commands, subcommands, options and their values.
#
# The commands and options are read from the program's own help (in English, LC_ALL=C), so
# that completion always matches the program being completed.

# The help of "talvora WORDS... --help".
_talvora_help() {
    LC_ALL=C "$_talvora_program" "$@" --help 2>/dev/null
}

# Commands: the first word of each line of the "Commands:" block.
_talvora_commands() {
    _talvora_help | awk '/^Commands:/ { block = 1; next } block && !NF { exit } block { print $1 }'
}

# Subcommands of COMMAND, from its usage lines ("talvora cert import|list|...").
_talvora_subcommands() {
    _talvora_help "$1" | awk -v command="$1" '
        { for (i = 1; i < NF; i++)
              if ($i == "talvora" && $(i + 1) == command && $(i + 2) ~ /^[a-z][a-z|-]*$/)
                  print $(i + 2) }' | tr '|' '\n'
}

# Lines "OPTION [VALUE]" for each option the help lists.
_talvora_options() {
    _talvora_help "$@" | awk '/^  --[a-z0-9-]+ [^ ]+  / { print $1, $2; next } /^  --[a-z0-9-]+/ { print $1 }'
}

# The kinds of evidence listed under "KINDS" in the help.
_talvora_kinds() {
    _talvora_help "$@" | awk '/^KINDS/ { block = 1; next }
        block && /^[^ ]/ { exit }
        block && /^  [a-z][a-z-]+  / { print $1 }'
}

_talvora() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local _talvora_program=${COMP_WORDS[0]}
    _talvora_program=${_talvora_program/#\~/$HOME}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$(_talvora_commands) --help --version" -- "$cur")
        return
    fi

    local -a command=("${COMP_WORDS[1]}")
    local subcommands
    subcommands=$(_talvora_subcommands "${command[0]}")
    if [[ -n $subcommands ]]; then
        if ((COMP_CWORD == 2)); then
            mapfile -t COMPREPLY < <(compgen -W "$subcommands --help" -- "$cur")
            return
        fi
        command+=("${COMP_WORDS[2]}")
    fi

    local value
    value=$(_talvora_options "${command[@]}" | awk -v option="$prev" '$1 == option { print $2 }')
    case $value in
    "") ;;
    *FILE*)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    NAME)
        [[ $prev == --store ]] && mapfile -t COMPREPLY < <(compgen -W "My CA ROOT Trust" -- "$cur")
        return
        ;;
    KINDS)
        local chosen=${cur%"${cur##*,}"}
        mapfile -t COMPREPLY < <(compgen -P "$chosen" -W "$(_talvora_kinds "${command[@]}")" -- "${cur##*,}")
        compopt -o nospace 2>/dev/null
        return
        ;;
    *'|'*)
        mapfile -t COMPREPLY < <(compgen -W "${value//|/ }" -- "$cur")
        return
        ;;
    *) return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_talvora_options "${command[@]}" | cut -d' ' -f1)" -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _talvora talvora
