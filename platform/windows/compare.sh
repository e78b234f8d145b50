#!/usr/bin/env bash
# The Windows build under wine against the Linux build: every case directory of web_cases is
# converted by both, and the exit code, the log and every file left must be the same.
#   platform/windows/compare.sh LINUX_NOZA WINDOWS_NOZA_EXE CASES_DIR
set -uo pipefail
native=$(realpath "$1")
exe=$(realpath "$2")
cases=$(realpath "$3")
wine=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$')
[ -x "$wine" ] || { echo "no wine64 loader" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine-prefix} WINEDEBUG=-all TZ=UTC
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
  (cd "$work/linux/$name" && LC_ALL=C "$native" song /M "${switches[@]}" >../"$name".log; echo $? >../"$name".status)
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
# Screen mode: the Windows build cannot show the full screens yet and must say so as the Linux
# one does without a terminal (code 5, her message asking for /M).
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
exit $((failures > 0))
