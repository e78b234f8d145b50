#!/usr/bin/env bash
# The Windows build under wine against the Linux build: every case directory of web_cases is
# converted by both, and the exit code, the log and every file left must be the same; then the
# frames of the full screens of one run (screen_frames of each build) must be the same bytes.
#   platform/windows/compare.sh LINUX_NOZA WINDOWS_NOZA_EXE CASES_DIR
set -uo pipefail
native=$(realpath "$1")
exe=$(realpath "$2")
cases=$(realpath "$3")
wine=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$')
[ -x "$wine" ] || { echo "no wine64 loader" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine-prefix} WINEDEBUG=-all TZ=UTC
# Her Japanese, whatever the session speaks (the English runs say so).
export LC_MESSAGES=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for dir in "$cases"/*/; do
  name=$(basename "$dir")
  read -r -a switches <"$dir/switches" || true
  for side in linux windows; do
    mkdir -p "$work/$side/$name"
    cp "$dir"* "$work/$side/$name/"
    rm "$work/$side/$name/switches"
  done
  (cd "$work/linux/$name" && LC_ALL=C "$native" song /M "${switches[@]}" >../"$name".log 2>../"$name".err; echo $? >../"$name".status)
  (cd "$work/windows/$name" && "$wine" "$exe" song /M "${switches[@]}" >../"$name".log 2>/dev/null; echo $? >../"$name".status)
  faults=()
  cmp -s "$work/linux/$name.status" "$work/windows/$name.status" ||
    faults+=("code $(cat "$work/windows/$name.status"), Linux $(cat "$work/linux/$name.status")")
  cmp -s "$work/linux/$name.log" "$work/windows/$name.log" || faults+=("log differs")
  diff -r -q "$work/linux/$name" "$work/windows/$name" >/dev/null || faults+=("files differ: $(diff -r -q "$work/linux/$name" "$work/windows/$name" | tr '\n' ' ')")
  files=$(cd "$work/windows/$name" && ls | tr '\n' ' ')
  if [ ${#faults[@]} -eq 0 ]; then
    printf 'same  windows  %-32s code %3s  %s\n' "$name" "$(cat "$work/windows/$name.status")" "$files"
  else
    printf 'FAIL  windows  %-32s %s\n' "$name" "${faults[*]}"
    failures=$((failures + 1))
  fi
done
# Names that Windows allows and DOS did not, each a file of its own: a folder run and a name
# with blanks alone convert the same files with the same log on both. A name beyond code page
# 932 (é) converts the same files; its log is the locale's own text on Linux.
dir=$(ls -d "$cases"/default/)
names=("my song.RCP" "two  blanks.RCP" "-lead.RCP" "A -C.RCP" "caf\xc3\xa9.RCP")
for run in folder alone; do
  for side in linux windows; do
    mkdir -p "$work/names-$run-$side"
    cp "$dir"sound.cm6 "$work/names-$run-$side/"
    for n in "${names[@]}"; do cp "$dir"song.rcp "$work/names-$run-$side/$(printf '%b' "$n")"; done
  done
  if [ "$run" = folder ]; then words=("*.RCP" sound.cm6 /M); else words=("my song.RCP" sound.cm6 /M); fi
  (cd "$work/names-$run-linux" && LC_ALL=C.UTF-8 "$native" "${words[@]}" >../names-$run-linux.log 2>/dev/null; echo $? >../names-$run-linux.status)
  (cd "$work/names-$run-windows" && "$wine" "$exe" "${words[@]}" >../names-$run-windows.log 2>/dev/null; echo $? >../names-$run-windows.status)
  faults=()
  cmp -s "$work/names-$run-linux.status" "$work/names-$run-windows.status" ||
    faults+=("code $(cat "$work/names-$run-windows.status"), Linux $(cat "$work/names-$run-linux.status")")
  [ "$(cat "$work/names-$run-linux.status")" = 0 ] || faults+=("code $(cat "$work/names-$run-linux.status") on Linux")
  grep -av 'CAF' "$work/names-$run-linux.log" | iconv -f UTF-8 -t CP932 >"$work/names-$run-linux.sjis" 2>/dev/null
  grep -av 'CAF' "$work/names-$run-windows.log" | cmp -s - "$work/names-$run-linux.sjis" || faults+=("log differs")
  diff -r -q "$work/names-$run-linux" "$work/names-$run-windows" >/dev/null ||
    faults+=("files differ: $(diff -r -q "$work/names-$run-linux" "$work/names-$run-windows" | tr '\n' ' ')")
  if [ ${#faults[@]} -eq 0 ]; then
    printf 'same  windows  %-32s code %3s  %s files\n' "names-$run" "$(cat "$work/names-$run-windows.status")" \
      "$(ls "$work/names-$run-windows" | wc -l)"
  else
    printf 'FAIL  windows  %-32s %s\n' "names-$run" "${faults[*]}"
    failures=$((failures + 1))
  fi
done
# The full screens' frames: the option screen, the progress screen and the last prompt of one
# run, as both builds' renderer makes them from the same sources, byte for byte.
dir=$(ls -d "$cases"/default/)
frames_linux=$(dirname "$native")/screen_frames
frames_windows=$(dirname "$exe")/screen_frames.exe
mkdir -p "$work/frames" && cp "$dir"song.rcp "$dir"sound.cm6 "$work/frames/"
(cd "$work/frames" && "$frames_linux" song.rcp sound.cm6 linux.frames; echo $? >linux.status)
(cd "$work/frames" && "$wine" "$frames_windows" song.rcp sound.cm6 windows.frames 2>/dev/null; echo $? >windows.status)
if [ "$(cat "$work/frames/linux.status")" = 0 ] && [ "$(cat "$work/frames/windows.status")" = 0 ] &&
   [ -s "$work/frames/linux.frames" ] && cmp -s "$work/frames/linux.frames" "$work/frames/windows.frames"; then
  printf 'same  windows  %-32s %s bytes\n' "screen frames" "$(wc -c <"$work/frames/windows.frames")"
else
  printf 'FAIL  windows  %-32s code %s, Linux %s; %s\n' "screen frames" "$(cat "$work/frames/windows.status")" \
    "$(cat "$work/frames/linux.status")" "$(cmp "$work/frames/linux.frames" "$work/frames/windows.frames" 2>&1)"
  failures=$((failures + 1))
fi
# Without a console (standard input not one) the Windows build refuses the full screens as the
# Linux one does without a terminal (code 5, her message asking for /M).
dir=$(ls -d "$cases"/*/ | head -1)
for side in linux windows; do mkdir -p "$work/screen-$side" && cp "$dir"* "$work/screen-$side/"; done
(cd "$work/screen-linux" && LC_ALL=C "$native" song >out.log 2>err.log </dev/null; echo $? >status)
(cd "$work/screen-windows" && "$wine" "$exe" song >out.log 2>/dev/null </dev/null; echo $? >status)
if cmp -s "$work/screen-linux/out.log" "$work/screen-windows/out.log" &&
   cmp -s "$work/screen-linux/status" "$work/screen-windows/status" && grep -qa '/M' "$work/screen-windows/out.log"; then
  printf 'same  windows  %-32s code %3s  asks for /M\n' "screen mode" "$(cat "$work/screen-windows/status")"
else
  printf 'FAIL  windows  %-32s\n' "screen mode"
  failures=$((failures + 1))
fi
# In an English session (the locale's settings say so) both speak English: the help page.
english=(env LC_ALL= LANGUAGE= LC_MESSAGES=en_US.UTF-8)
mkdir -p "$work/english"
(cd "$work/english" && "${english[@]}" "$native" --help >linux.log 2>/dev/null; echo $? >linux.status)
(cd "$work/english" && "${english[@]}" "$wine" "$exe" --help >windows.log 2>/dev/null; echo $? >windows.status)
if cmp -s "$work/english/linux.log" "$work/english/windows.log" && grep -q 'Use me like this' "$work/english/windows.log"; then
  printf 'same  windows  %-32s in English\n' "--help"
else
  printf 'FAIL  windows  %-32s in English\n' "--help"
  failures=$((failures + 1))
fi
exit $((failures > 0))
