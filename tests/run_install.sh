#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry, its icons and its man page in place; with
# the board built, najcas-board, its man page and its document too.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null
for f in games/najcas share/applications/najcas.desktop share/man/man6/najcas.6.gz \
    share/icons/hicolor/64x64/apps/najcas.png share/icons/hicolor/128x128/apps/najcas.png \
    share/icons/hicolor/256x256/apps/najcas.png share/doc/najcas/README.md; do
    [ -s "$prefix/$f" ] || { echo "install: $f is missing" >&2; exit 1; }
done
[ -n "$(find "$prefix" -path '*/najcas/najcas-window.so')" ] ||
    { echo "install: the window module is missing" >&2; exit 1; }
# The installed program finds its window module where it was installed: without a display it
# says so (and not that the module is missing).
if env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/games/najcas" 2>"$prefix/err"; then
    echo "install: started without a display" >&2; exit 1
fi
grep -q 'no display' "$prefix/err" || { echo "install: $(cat "$prefix/err")" >&2; exit 1; }
grep -qx 'Exec=najcas --user-record' "$prefix/share/applications/najcas.desktop"
grep -qx 'Icon=najcas' "$prefix/share/applications/najcas.desktop"
"$prefix/games/najcas" --version | grep -q '^najcas '
if [ -x build/najcas-board ]; then
    for f in games/najcas-board share/man/man6/najcas-board.6.gz share/doc/najcas-board/board.md; do
        [ -s "$prefix/$f" ] || { echo "install: $f is missing" >&2; exit 1; }
    done
    "$prefix/games/najcas-board" --version | grep -q '^najcas-board '
fi
echo "install: ok"
