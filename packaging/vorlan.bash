# SPDX-License-Identifier: MIT
# bash completion for vorlan and vorlan-alt. Plain bash (complete, compgen,
# compopt): nothing of the bash-completion package is needed, and it works the
# same with that package loaded. The value lists and ranges are those of
# `vorlan --help`; tests/completion_test.py holds them to it.

# The word being completed as the program will get it, into the caller's cur:
# quotes and backslashes undone, nothing expanded; open_quote is the quote
# still open at its end, if any.
_vorlan_dequote() {
    local word=$1 c i
    cur="" open_quote=""
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $open_quote == "'" ]]; then
            if [[ $c == "'" ]]; then open_quote=""; else cur+=$c; fi
        elif [[ $open_quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                open_quote=""
            elif [[ $c == '\' && ${word:i+1:1} == [\"\\\$\`] ]]; then
                cur+=${word:i+1:1}
                ((i += 1))
            else
                cur+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            open_quote=$c
        elif [[ $c == '\' ]]; then
            cur+=${word:i+1:1}
            ((i += 1))
        else
            cur+=$c
        fi
    done
}

# Folders, and the files whose names match one of the patterns given (with no
# pattern, every file): one name per entry, spaces and all. With -o filenames
# readline quotes each name as it puts it on the line and ends a folder with /.
_vorlan_paths() {
    local word=$cur pattern
    # Inside readline's completion, once the line holds a quote or a backslash,
    # compgen -f first undoes quoting itself, starting within the word's open
    # quote: it must get the name quoted again (a leading ~ left bare, to expand).
    if compopt -o filenames 2>/dev/null && [[ ${COMP_LINE:0:COMP_POINT} == *[\\\'\"]* ]]; then
        if [[ $cur == "~"* ]]; then
            printf -v word '%s~%q' "$open_quote" "${cur:1}"
        else
            printf -v word '%s%q' "$open_quote" "$cur"
        fi
    fi
    if [[ $1 == --folders ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$word")
    elif [[ $# -eq 0 ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$word")
    else
        mapfile -t COMPREPLY < <(compgen -d -- "$word")
        for pattern in "$@"; do
            mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -X "!$pattern" -- "$word")
        done
    fi
}

_vorlan_words() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_vorlan() {
    local typed=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cur open_quote
    # --look=crt: bash splits the = off as a word of its own
    if [[ $typed == = && $prev == --* ]]; then
        typed=""
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    _vorlan_dequote "$typed"
    COMPREPLY=()
    case $prev in
        --look) _vorlan_words "sharp crt crt-curved" "$cur"; return ;;
        --speaker) _vorlan_words "exact cone" "$cur"; return ;;
        --scaling) _vorlan_words "sharp integer smooth" "$cur"; return ;;
        --snapshot-colours) _vorlan_words "shown values" "$cur"; return ;;
        --speed) _vorlan_words "0.015625 0.25 0.5 1 2 4 4096 host" "$cur"; return ;;  # 1/64 to 4096, or host
        --scale) _vorlan_words "$(echo {1..16})" "$cur"; return ;;
        --record-scale) _vorlan_words "$(echo {1..8})" "$cur"; return ;;  # .mp4 1..8, .mkv 1..4
        --volume) _vorlan_words "0 25 44 50 75 100" "$cur"; return ;;    # percent; 44 the default
        --start|--end|--at) _vorlan_words "$(echo S{0..19})" "$cur"; return ;;
        --snapshots|--screenshots) _vorlan_paths --folders; return ;;
        --record) _vorlan_paths '*.[mM][kK][vV]' '*.[mM][pP]4'; return ;;
        --wav) _vorlan_paths '*.[wW][aA][vV]'; return ;;
        --trace|--keys-out) _vorlan_paths; return ;;
        --subtitles) _vorlan_paths '*.[vV][tT][tT]'; return ;;
        --keys) return ;;  # show times in seconds: nothing to offer
    esac
    _vorlan_words "--help --version --headless --fullscreen --pause --at --scale --mute --volume --speed --keys --keys-out
        --cost-table --snapshots --screenshots --snapshot-colours --trace --trace-frames --subtitles --record
        --record-scale --wav --look --scaling --speaker --start --end" "$cur"
}
complete -F _vorlan vorlan vorlan-alt
