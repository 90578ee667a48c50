# bash completion for orvane, the command of Orvane_lib: its commands, the
# options of each, and the values of the options that take a fixed set.
_orvane() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    local globals="--install --work --lang --codepage-lang --backup --dict --verbose --quiet --trace --strict --help --version"
    local commands="formats project batch-merge translate translate-buffer extract check xpath modify decrypt encrypt project-file convert version help"
    local keys="--key-file --key-env"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --install|--work|--lang|--codepage-lang|--backup|--dict) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        --install|--work) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --dict|--merge) COMPREPLY=($(compgen -f -X '!*.@(xlf|xliff|XLF)' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --lang|--codepage-lang|--backup|--key-env|--select|--separator|--param|--text|--attr|--version|--type|--format|-j|--jobs|--name|--shard|--source-lang) return ;;
        --cipher) COMPREPLY=($(compgen -W "aes128-cbc aes192-cbc aes256-cbc aes128-gcm aes192-gcm aes256-gcm" -- "$cur")); return ;;
        --xliff) COMPREPLY=($(compgen -W "2.0 1.2" -- "$cur")); return ;;
        --mode) COMPREPLY=($(compgen -W "0 1" -- "$cur")); return ;;
        -o|--output|--key-file|--records) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac

    local options=""
    case $command in
        "") options="$globals" ;;
        formats) options="--validate --version --type" ;;
        project) options="--format --expert -o --output -j --jobs --name --json --shard --list-units --validate --version --type" ;;
        batch-merge) options="" ;;
        translate|translate-buffer|convert|version|help) options="" ;;
        extract) options="-o --output --xliff --merge --source-lang" ;;
        check) options="--json --strict" ;;
        xpath) options="--number --integer --json --string --host-codepage --strings --separator $keys" ;;
        modify) options="-o --output --text --attr --create --records --convert" ;;
        decrypt) options="-o --output $keys" ;;
        encrypt) options="-o --output --select --cipher --content $keys" ;;
        project-file) options="-o --output --mode --param --no-translate $keys" ;;
    esac
    if [[ $cur == -* ]]; then
        [[ -n $command ]] && options="$options ${globals/--version/}"
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _orvane orvane
