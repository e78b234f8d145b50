#!/usr/bin/env bash
# Installs the built program into a scratch DESTDIR, runs the installed noza, and checks its
# manual page with groff's warnings on.
#   tools/check_install.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
noza=$stage/usr/local/bin/noza
page=$stage/usr/local/share/man/man1/noza.1.gz
[ -x "$noza" ] || { echo "no installed program" >&2; exit 1; }
[ -f "$page" ] || { echo "no installed manual page" >&2; exit 1; }
[ -f "$stage/usr/local/share/doc/noza/copyright" ] || { echo "no copyright file" >&2; exit 1; }
# The help page in the C locale: its banner names the program.
LC_ALL=C "$noza" /? | grep -q 'NOZA.EXE  Version 0.09' || { echo "the installed program does not run" >&2; exit 1; }
warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -ww -K utf8 -man -z -Tutf8 2>&1)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
echo "installed, ran, manual page clean"
