#!/usr/bin/env bash
# The generated bash completions of sfxpack and cedevice, sourced into a
# plain shell (no bash-completion, set -u): each case gives the words on
# the line and the replies it must get.
#   completion_test.sh COMPLETION-DIR BIN-DIR
set -u
completions=$1
export PATH="$2:$PATH"
work=$(mktemp -d)
running=
trap 'rm -rf "$work"
      [[ -z $running ]] || echo "FAIL: $running: the shell ended in it"' EXIT
cd "$work" || exit 1

# Host files, and a package whose names hold backslashes and spaces.
mkdir sub
printf 'a' > a.txt
printf 'b' > 'b c.txt'
sfxpack create -q -o pkg.exe 'a.txt=\Program Files\My App\a b.txt' \
  'b c.txt=\Windows\plain.txt' "a.txt=\\Temp\\it's.txt" ||
  { echo "FAIL: sfxpack create"; exit 1; }

if declare -F _init_completion >/dev/null; then
  echo "FAIL: bash-completion is loaded; the plain fallback is not tested"
  exit 1
fi
source "$completions/sfxpack" && source "$completions/cedevice" ||
  { echo "FAIL: sourcing the scripts"; exit 1; }

declare -a COMP_WORDS=() COMPREPLY=() want=()
declare COMP_CWORD=0 COMP_LINE= COMP_POINT=0 got= expected= failures=0
declare variables_before= variables_after= errors=
variables_before=$(compgen -v | sort)

# check NAME WORD... -- REPLY...: the last word is the one completed.
check() {
  local name=$1
  shift
  COMP_WORDS=()
  while [[ $1 != -- ]]; do
    COMP_WORDS+=("$1")
    shift
  done
  shift
  want=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  running=$name
  "_${COMP_WORDS[0]}" 2>"$work/stderr"
  running=
  errors=$(<"$work/stderr")
  got=$(printf '%s\n' ${COMPREPLY[@]+"${COMPREPLY[@]}"} | LC_ALL=C sort)
  expected=$(printf '%s\n' ${want[@]+"${want[@]}"} | LC_ALL=C sort)
  if [[ $got != "$expected" || -n $errors ]]; then
    printf 'FAIL: %s\n  want: %s\n  got:  %s\n%s' "$name" \
      "${expected//$'\n'/ | }" "${got//$'\n'/ | }" "${errors:+$errors$'\n'}"
    failures=$((failures + 1))
  fi
}

check "first word: the commands" sfxpack '' -- \
  create list verify extract cat remover diff
check "first word, begun" sfxpack c -- create cat
check "cedevice's commands" cedevice '' -- init run install compare
check "an option of create" sfxpack create --st -- --stub
check "options of cat" sfxpack cat - -- -q --quiet -h --help
check "--output takes a file" sfxpack create -o b -- 'b c.txt'
check "--stub=VALUE takes a file" sfxpack create --stub = a -- a.txt
check "--root takes free text" sfxpack create --root '' --
check "an entry's device path" sfxpack create a.txt = '' --
check "a package: *.exe and folders" sfxpack list '' -- pkg.exe sub
check "a package: other files when no *.exe fits" sfxpack verify a -- a.txt
check "-C takes a folder" sfxpack extract pkg.exe -C '' -- sub
check "entries of the package, escaped" sfxpack cat pkg.exe '' -- \
  '\\Program\ Files\\My\ App\\a\ b.txt' '\\Windows\\plain.txt' \
  "\\\\Temp\\\\it\\'s.txt"
check "entries after an option, letter case aside" \
  sfxpack cat --quiet pkg.exe '\\prog' -- '\\Program\ Files\\My\ App\\a\ b.txt'
check "entries in single quotes" sfxpack cat pkg.exe "'\\" -- \
  '\Program Files\My App\a b.txt' '\Windows\plain.txt'
check "entries in double quotes" sfxpack cat pkg.exe '"\Win' -- \
  '\\Windows\\plain.txt'
check "entries of no package" sfxpack cat missing.exe '' --
check "nothing after NAME" sfxpack cat pkg.exe x '' --
check "--reboot's words" cedevice install --reboot '' -- restarts returns
check "--key's words" cedevice run --key e -- enter escape
check "--root takes a folder" cedevice init --root '' -- sub
check "compare takes folders" cedevice compare sub '' -- sub
check "install takes packages" cedevice install --quiet p -- pkg.exe
check "--journal takes a file" cedevice run --journal 'b' -- 'b c.txt'
if sfxpack create --help | grep -q -- '--target TARGET'; then
  check "--target's words" sfxpack create --target '' -- \
    device windows-x64 windows-x86
fi

variables_after=$(compgen -v | sort)
if [[ $variables_after != "$variables_before" ]]; then
  echo "FAIL: completing set variables:"
  diff <(echo "$variables_before") <(echo "$variables_after")
  failures=$((failures + 1))
fi
[[ $failures == 0 ]]
