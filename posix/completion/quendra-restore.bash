# bash completion of quendra-restore
_quendra_restore() {
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    case "$prev" in
        -o|--output) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --password-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --password) return ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--output --password --password-file --verify --delete-set --force --check
            --quiet --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -X '!*.@([0-9][0-9][0-9]*|tcm)' -- "$cur") $(compgen -d -- "$cur"))
    fi
}
complete -o filenames -F _quendra_restore quendra-restore
