#!/bin/bash
# Sources the bash completion of talvora and completes command lines as bash would, with
# COMP_WORDS and COMP_CWORD set, against the program PROGRAM.
#
# Usage: check_bash_completion.sh COMPLETION_FILE PROGRAM
set -u
source "$1" || exit 1
program=$(realpath "$2")
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
touch report.pdf review.txt

# Each case: the words after the program name (the last one being completed), then what
# the completion must offer, in order.
cases=(
    "ve|verify"
    "--v|--version"
    "merge|merge-to"
    "cert |import list show remove export --help"
    "plugin a|approve"
    "plugin |list approve sign --help"
    "plugin sign --digest |sha1 sha256"
    "pdf |sign verify --help"
    "cert export --|--store --pem --help"
    "signstamp --tsa|--tsa --tsa-user"
    "timestamp --password-file re|report.pdf review.txt"
    "cert list --store R|ROOT"
    "pdf sign --digest |sha1 sha256"
    "verify --require hash,t|hash,timestamp hash,trusted-signature hash,trusted-timestamp"
    "pdf verify --require |trusted-signature timestamp trusted-timestamp"
    "sign --cert |"
    "hash rep|report.pdf"
)

failed=0
for entry in "${cases[@]}"; do
    IFS=' ' read -r -a words <<<"${entry%%|*}"
    [[ ${entry%%|*} == *' ' ]] && words+=("")
    COMP_WORDS=("$program" "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _talvora
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
    expected=$(printf '%s\n' ${entry#*|} | sort | paste -sd' ')
    if [[ $offered != "$expected" ]]; then
        echo "talvora ${entry%%|*}<TAB> offers '$offered', expected '$expected'"
        failed=1
    fi
done
exit $failed
