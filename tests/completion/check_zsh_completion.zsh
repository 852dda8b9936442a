#!/usr/bin/zsh -f
# Types command lines and a TAB into an interactive zsh on a pseudo-terminal, with the
# completion folder first in fpath and the program's folder first in PATH, and checks that
# the line is completed as expected.
#
# Usage: check_zsh_completion.zsh COMPLETION_FOLDER PROGRAM_FOLDER
zmodload zsh/zpty || exit 1
setopt extended_glob
completions=$1 programs=$2
work=$(mktemp -d) || exit 1
touch $work/report.pdf $work/review.txt

# Each case: what is typed before the TAB, then the line completion must leave.
cases=(
  'talvora ve|talvora verify '
  'talvora cert ex|talvora cert export '
  'talvora hash --q|talvora hash --quiet '
  'talvora cert list --store R|talvora cert list --store ROOT '
  'talvora pdf sign --digest sha2|talvora pdf sign --digest sha256 '
  'talvora plugin si|talvora plugin sign '
  'talvora verify --require hash,trusted-s|talvora verify --require hash,trusted-signature,'
  'talvora timestamp --password-file rev|talvora timestamp --password-file review.txt '
)

# Sets screen to the text the shell in pseudo-terminal z showed, without carriage returns,
# bells, backspaces and terminal escape sequences, once it holds EXPECTED or after ten seconds.
read_screen_until() {
  local expected=$1 chunk
  local -i tries
  screen=
  for (( tries = 0; tries < 100; tries++ )); do
    while zpty -r -t z chunk 2>/dev/null; do screen+=$chunk; done
    screen=${${screen//[$'\r\a\b']/}//$'\e'\[[0-9;?]#[a-zA-Z]/}
    [[ $screen == *"$expected"* ]] && return
    sleep 0.1
  done
}

failed=0
for entry in $cases; do
  typed=${entry%%|*} expected=${entry#*|}
  zpty z zsh -f -i
  zpty -w z "PS1='> '; fpath=($completions \$fpath); PATH=$programs:\$PATH; cd $work"
  zpty -w z "autoload -Uz compinit; compinit -u -D; unset zle_bracketed_paste"
  zpty -w -n z "$typed"$'\t'
  read_screen_until $expected
  zpty -d z
  if [[ $screen != *"$expected"* ]]; then
    print -r -- "zsh: '$typed<TAB>' did not become '$expected'; the screen showed:"
    print -r -- $screen
    failed=1
  fi
done
rm -rf $work
exit $failed
