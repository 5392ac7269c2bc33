#!/usr/bin/env bash
# The bash completion, called as bash calls it: the switches after "-", and
# for the picture only folders and .bmp / .png files (either case), both on its own and
# with bash-completion's helpers loaded.
#   completion_check.sh COMPLETION_FILE
set -uo pipefail
completion=$(realpath "$1") || { echo "FAIL: no file $1"; exit 1; }
source "$(dirname "$0")/../screen/script_helpers.sh"  # the deadlines' factor (scaled)

fail() { echo "FAIL: $*"; exit 1; }

scratch=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || fail "no scratch folder"
mkdir art sprites.bmp.d old.bmp && touch logo.bmp TITLE.BMP photo.png notes.txt odd.Bmp art/inner.bmp art/inner.png \
  'two words.bmp' || fail "no files"

# One completion: the words of the line, the word under the cursor last;
# prints COMPREPLY sorted, each once as readline shows it, one a line.
# PRELUDE may load bash-completion first.
complete_line() {
  local prelude=$1
  shift
  timeout "$(scaled 20)" bash --norc --noprofile -c "$prelude"'
source "$0" || exit 3
COMP_WORDS=("${@}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
_veltrin veltrin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" || exit 4
printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort -u' "$completion" "$@"
}

preludes=("")
prelude_names=("on its own")
helpers=/usr/share/bash-completion/bash_completion
if [ -r "$helpers" ]; then
  preludes+=("source $helpers || exit 2")
  prelude_names+=("with bash-completion")
else
  echo "note: $helpers is missing (Debian: bash-completion), so only the completion on its own is checked"
fi

# The words of a line | what it must offer, ';' between the entries.
cases=(
  "veltrin ''|TITLE.BMP;art;logo.bmp;old.bmp;photo.png;sprites.bmp.d;two words.bmp"
  "veltrin -s ''|TITLE.BMP;art;logo.bmp;old.bmp;photo.png;sprites.bmp.d;two words.bmp"
  "veltrin l|logo.bmp"
  "veltrin o|old.bmp"
  "veltrin art/|art/inner.bmp;art/inner.png"
  "veltrin -|-f;-s"
  "veltrin -f -|-f;-s"
  "veltrin -s|-s"
  "veltrin p|photo.png"
  "veltrin n|"
  "veltrin logo.bmp ''|"
)
for i in "${!preludes[@]}"; do
  for case in "${cases[@]}"; do
    words=${case%%|*} want=${case#*|}
    eval "line=($words)"
    got=$(complete_line "${preludes[i]}" "${line[@]}") || fail "${prelude_names[i]}: '$words' did not complete (status $?)"
    got=${got//$'\n'/;}
    [ "$got" = "$want" ] || fail "${prelude_names[i]}: '$words' offers '$got', not '$want'"
  done
done
echo "completion: fine"
