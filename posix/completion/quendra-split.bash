# bash completion of quendra-split
_quendra_split() {
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    case "$prev" in
        -s|--size) COMPREPLY=($(compgen -W "cd650 cd700 dvd dvd-dl fat32 650 700 1024 2048 4096" -- "$cur")); return ;;
        -c|--cipher) COMPREPLY=($(compgen -W "auto blowfish camellia" -- "$cur")); return ;;
        -o|--output) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --password-file|--restore-tool) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--size --output --cipher --password-file --restore-tool --no-restore-tool
            --no-verify --no-info --no-log --no-copy-small --recovery --quiet --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _quendra_split quendra-split
