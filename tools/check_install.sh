#!/usr/bin/env bash
# Installs the built program into a scratch DESTDIR as `make install` does (stripped), checks
# that the installed noza holds no symbol table or debugging sections, runs it, and checks its
# manual page with groff's warnings on.
#   tools/check_install.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local --strip >/dev/null
noza=$stage/usr/local/bin/noza
page=$stage/usr/local/share/man/man1/noza.1.gz
[ -x "$noza" ] || { echo "no installed program" >&2; exit 1; }
[ -f "$page" ] || { echo "no installed manual page" >&2; exit 1; }
[ -f "$stage/usr/local/share/doc/noza/copyright" ] || { echo "no copyright file" >&2; exit 1; }
# The Debian package's own files stay out of a plain install.
[ ! -e "$stage/usr/local/share/doc/noza/changelog.Debian.gz" ] || { echo "the package's changelog installed" >&2; exit 1; }
# An ELF program (Linux) is read with readelf from binutils.
if [ "$(head -c 4 "$noza" | tail -c 3)" = ELF ]; then
  sections=$(readelf -S --wide "$noza") || { echo "readelf cannot read the installed program" >&2; exit 1; }
  if grep -qE '\.(symtab|debug_[a-z]+) ' <<<"$sections"; then
    echo "the installed program is not stripped" >&2
    exit 1
  fi
fi
# The help page in the C locale: its banner names the program.
LC_ALL=C "$noza" /? | grep -q 'NOZA.EXE  Version 0.09' || { echo "the installed program does not run" >&2; exit 1; }
# One version: the program's answer to --version is the manual page's.
version=$("$noza" --version | sed -n 's/^noza \([^:]*\):.*/\1/p')
zcat "$page" | grep -q "^\.TH NOZA 1 .*\"NOZA $version\"" || { echo "the manual page is not of version '$version'" >&2; exit 1; }
warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -ww -K utf8 -man -z -Tutf8 2>&1)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
echo "installed, ran, manual page clean"
