#!/usr/bin/env bash
# The full screens of the Windows build under wine in tmux, against the Linux build in tmux:
# the option screen's keys (Down five times, Right, Return: the converted song stays NOZA.RCP),
# the alternate screen on at the last prompt and off after it, a window of 70 x 20 (code 5),
# Ctrl-C on the option screen (130, the terminal as it was) and Ctrl-C at the last prompt (a
# way out). Both builds must end with the same code and leave the same files. Wine draws the
# VT output its own way, so the picture itself is compared elsewhere (screen_frames).
#   platform/windows/screens.sh LINUX_NOZA WINDOWS_NOZA_EXE CASE_DIR
set -uo pipefail
native=$(realpath "$1")
exe=$(realpath "$2")
case_dir=$(realpath "$3")
wine=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$')
[ -x "$wine" ] || { echo "no wine64 loader" >&2; exit 1; }
command -v tmux >/dev/null || { echo "no tmux" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine-prefix} WINEDEBUG=-all TZ=UTC
# Her Japanese, whatever the session speaks (the English runs say so).
export LC_MESSAGES=C
work=$(mktemp -d)
socket=
tm() { tmux -S "$socket" -f /dev/null "$@"; }
trap '[ -n "$socket" ] && tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# start SIDE NAME COLUMNS ROWS ARGUMENTS...: the side's program in a fresh copy of the case, in
# a window of that size; its status and the terminal's mode before and after go beside it. The
# trap keeps the shell alive when Ctrl-C ends the program, without the program inheriting an
# ignored SIGINT.
start() {
  side=$1 name=$2
  local columns=$3 rows=$4
  shift 4
  dir=$work/$side-$name
  mkdir -p "$dir" && cp "$case_dir"/* "$dir/" && rm -f "$dir/switches"
  local program
  if [ "$side" = linux ]; then program="LC_ALL=C.UTF-8 '$native'"; else program="'$wine' '$exe'"; fi
  # A server of its own for each run: a new one on the socket of the last could meet it exiting.
  [ -n "$socket" ] && tm kill-server 2>/dev/null
  socket=$work/$side-$name.tmux
  tm new-session -d -x "$columns" -y "$rows" \
    "trap true INT; cd '$dir' && stty -g >../$side-$name.before; $program $*; echo \$? >../$side-$name.status; stty -g >../$side-$name.after; sleep 600"
}
# Waits up to 20 s for a condition.
until_true() {
  for _ in $(seq 200); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
shows() { tm capture-pane -p -J | grep -qF "$1"; }
alternate() { tm display -p '#{alternate_on}'; }
ended() { [ -s "$work/$side-$name.status" ]; }
faults=()
check() { eval "$1" || faults+=("$2"); }
finish() {
  until_true ended || faults+=("did not end")
  check '[ "$(alternate)" = 0 ]' "left the alternate screen on"
  check 'cmp -s "$work/$side-$name.before" "$work/$side-$name.after"' "left the terminal's mode changed"
}

# scenario NAME COLUMNS ROWS ARGUMENTS: runs the function of that name on both sides.
scenario() {
  local title=$1
  faults=()
  for s in linux windows; do
    start "$s" "$title" "$2" "$3" "${@:4}"
    "${title//-/_}"
    finish
    faults=("${faults[@]/#/$s: }")
    all_faults+=("${faults[@]}")
    faults=()
  done
  cmp -s "$work/linux-$title.status" "$work/windows-$title.status" ||
    all_faults+=("code $(cat "$work/windows-$title.status"), Linux $(cat "$work/linux-$title.status")")
  diff -r -q "$work/linux-$title" "$work/windows-$title" >/dev/null ||
    all_faults+=("files differ: $(diff -r -q "$work/linux-$title" "$work/windows-$title" | tr '\n' ' ')")
  if [ ${#all_faults[@]} -eq 0 ]; then
    printf 'same  screens  %-32s code %3s  %s\n' "$title" "$(cat "$work/windows-$title.status")" \
      "$(cd "$work/windows-$title" && ls | tr '\n' ' ')"
  else
    printf 'FAIL  screens  %-32s %s\n' "$title" "${all_faults[*]}"
    failures=$((failures + 1))
  fi
  all_faults=()
}
all_faults=()

option_keys() {
  check 'until_true "shows おしえおわったらね"' "no option screen"
  check '[ "$(alternate)" = 1 ]' "option screen not on the alternate screen"
  tm send-keys Down Down Down Down Down Right Enter
  check 'until_true "shows なにかぼたんをおしてね"' "no last prompt"
  check '[ "$(alternate)" = 1 ]' "last prompt not on the alternate screen"
  tm send-keys Enter
}
small_window() {
  check 'until_true ended' "did not end"
  # Wine breaks the line at the window's edge itself: only its start is looked for.
  check 'shows "noza: error 5: the screens need a terminal of 80 x 25"' "no plain line for code 5"
}
ctrl_c_on_the_option_screen() {
  check 'until_true "shows おしえおわったらね"' "no option screen"
  tm send-keys C-c
}
ctrl_c_at_the_last_prompt() {
  check 'until_true "shows なにかぼたんをおしてね"' "no last prompt"
  tm send-keys C-c
}

scenario option-keys 80 25 song
scenario small-window 70 20 song
scenario ctrl-c-on-the-option-screen 80 25 song
scenario ctrl-c-at-the-last-prompt 80 25 song /S
exit $((failures > 0))
