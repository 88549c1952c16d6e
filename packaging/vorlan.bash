# bash completion for vorlan and vorlan-alt
_vorlan() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --look) COMPREPLY=($(compgen -W "sharp crt crt-curved" -- "$cur")); return ;;
        --speaker) COMPREPLY=($(compgen -W "exact cone" -- "$cur")); return ;;
        --scaling) COMPREPLY=($(compgen -W "sharp integer smooth" -- "$cur")); return ;;
        --snapshot-colours) COMPREPLY=($(compgen -W "shown values" -- "$cur")); return ;;
        --speed) COMPREPLY=($(compgen -W "0.5 1 2 4 host" -- "$cur")); return ;;
        --scale) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")); return ;;
        --snapshots) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --record) COMPREPLY=($(compgen -f -X '!*.@(mkv|mp4)' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --wav) COMPREPLY=($(compgen -f -X '!*.wav' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --trace) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --keys) return ;;
    esac
    COMPREPLY=($(compgen -W "--help --version --headless --fullscreen --scale --mute --speed --keys
        --cost-table --snapshots --snapshot-colours --trace --trace-frames --record --wav --look --scaling --speaker" -- "$cur"))
}
complete -F _vorlan vorlan vorlan-alt
