# bash completion for zoq-hub, the command-line tool of ZOQ Hub Control.
# Installed as /usr/share/bash-completion/completions/zoq-hub.
#
# Completes commands, options and their fixed values, adapters and file names. Hubs are not
# completed: naming one would mean a discovery broadcast on every press of Tab.

_zoq_hub()
{
    local cur prev words cword
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev=""
    [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD-1]}"
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD

    local commands="discover status config timing set-timing rename firmware reboot backup restore log watch exporter help"
    local common="--timeout --retries --trace --verbose --help"

    # the command: the first word after the program that is not an option or an option's value
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
        --adapter | -a | --kind | -k | --to | --channel | --period | --exposure | --phase | --image | -i | \
            --timeout | --retries | --trace | --listen | --hubs-file | --web.config.file | --max-connections)
            ((i++))
            ;;
        -*) ;;
        *)
            command="${words[i]}"
            break
            ;;
        esac
    done

    # values of the option just typed
    case "$prev" in
    --kind | -k)
        COMPREPLY=($(compgen -W "rack mini twelve-port" -- "$cur"))
        return
        ;;
    --image | -i)
        if [ "$command" = reboot ]; then
            COMPREPLY=($(compgen -W "CFM0 CFM1" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "CFM0 CFM1 UFM0 UFM1" -- "$cur"))
        fi
        return
        ;;
    --channel)
        COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur"))
        return
        ;;
    --adapter | -a)
        local adapters=""
        [ -d /sys/class/net ] && adapters="$(ls /sys/class/net 2> /dev/null)"
        COMPREPLY=($(compgen -W "$adapters" -- "$cur"))
        return
        ;;
    --trace | --hubs-file | --web.config.file)
        compopt -o filenames 2> /dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --to | --period | --exposure | --phase | --timeout | --retries | --listen | --max-connections)
        return
        ;;
    esac

    if [ -z "$command" ]; then
        if [[ "$cur" == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case "$command" in
    help)
        [ "$cword" -eq $((i + 1)) ] && COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
        return
        ;;
    discover) options="--json --adapter --to" ;;
    status | config | timing) options="--json --adapter --kind" ;;
    set-timing) options="--json --adapter --kind --channel --period --exposure --phase --force" ;;
    rename) options="--json --adapter --kind" ;;
    firmware | reboot) options="--adapter --kind --image" ;;
    backup) options="--adapter --kind" ;;
    restore) options="--json --adapter --kind --force" ;;
    watch) options="--json --adapter --kind" ;;
    log) options="--since --json --adapter --kind" ;;
    exporter) options="--listen --adapter --hubs-file --web.config.file --max-connections --no-discovery" ;;
    *) return ;;
    esac

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
        return
    fi

    # the arguments after the command: FILE of firmware, backup and restore
    local position=0 j
    for ((j = i + 1; j < cword; j++)); do
        case "${words[j]}" in
        --adapter | -a | --kind | -k | --to | --channel | --period | --exposure | --phase | --image | -i | \
            --timeout | --retries | --trace | --listen | --hubs-file | --web.config.file | --max-connections)
            ((j++))
            ;;
        -*) ;;
        *) ((position++)) ;;
        esac
    done
    case "$command:$position" in
    firmware:1)
        compopt -o filenames 2> /dev/null
        COMPREPLY=($(compgen -f -X '!*.rpd' -- "$cur") $(compgen -d -- "$cur"))
        ;;
    backup:1 | restore:1)
        compopt -o filenames 2> /dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    esac
}

complete -F _zoq_hub zoq-hub
