# SPDX-License-Identifier: MIT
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
        --scale|--record-scale) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")); return ;;
        --snapshots|--screenshots) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --record) COMPREPLY=($(compgen -f -X '!*.@(mkv|mp4)' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --wav) COMPREPLY=($(compgen -f -X '!*.wav' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --trace) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --volume) COMPREPLY=($(compgen -W "25 44 70 100" -- "$cur")); return ;;
        --keys) return ;;
        --start|--end) COMPREPLY=($(compgen -W "S0 S1 S2 S3 S4 S5 S6 S7 S8 S9 S10 S11 S12 S13 S14 S15 S16 S17 S18 S19" -- "$cur")); return ;;
    esac
    COMPREPLY=($(compgen -W "--help --version --headless --fullscreen --scale --mute --volume --speed --keys
        --cost-table --snapshots --screenshots --snapshot-colours --trace --trace-frames --record --record-scale --wav --look --scaling --speaker
        --start --end" -- "$cur"))
}
complete -F _vorlan vorlan vorlan-alt
