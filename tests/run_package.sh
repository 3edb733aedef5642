#!/usr/bin/env bash
# The Debian packages: made by cpack from the Release build in build/, checked by lintian (no
# errors), desktop-file-validate and appstreamcli (clean); with the core, its package and its
# Kodi add-on's, whose files tests/kodi/check_addon.py holds to what Kodi reads. The game's is
# installed with apt in a clean Debian 12 made by debootstrap, where the program must run from the PATH and find its window
# module. The fresh system is kept as a tarball in $NAJCAS_TEST_CACHE (default
# /var/cache/najcas-test, else ~/.cache/najcas-test), with the packages apt fetched for it, so a
# later run takes seconds; without a network the install in it is skipped, and said so.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { printf 'package: %s\n' "$*"; }
fail() {
    printf 'package: %s\n' "$*" >&2
    exit 1
}

[ -x build/najcas ] || fail "build/najcas is missing: build the Release build in build/ first"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' build/CMakeCache.txt ||
    fail "build/ is not a Release build"

work=$(mktemp -d)
root="$work/root"
cleanup() {
    if mountpoint -q "$root/proc" 2>/dev/null; then umount -l "$root/proc"; fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The package.
(cd build && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/najcas_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "no single najcas_VERSION_amd64.deb made"; fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "najcas_${version}_amd64.deb" ] || fail "named $(basename "$deb")"
[ "$version" = "$(build/najcas --version | cut -d' ' -f2)" ] ||
    fail "the package's version $version is not the program's"
say "made $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# What it holds and says.
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libpng16-16; do
    [[ $depends == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
wanted=(./usr/games/najcas ./usr/lib/najcas/najcas-window.so
    ./usr/share/applications/najcas.desktop ./usr/share/metainfo/najcas.metainfo.xml
    ./usr/share/man/man6/najcas.6.gz ./usr/share/doc/najcas/copyright
    ./usr/share/doc/najcas/changelog.gz)
for icon in data/icons/*/najcas.png; do
    size=$(basename "$(dirname "$icon")")
    wanted+=("./usr/share/icons/hicolor/${size}x${size}/apps/najcas.png")
done
for f in "${wanted[@]}"; do
    grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done
dpkg-deb -x "$deb" "$work/files"
desktop-file-validate "$work/files/usr/share/applications/najcas.desktop" ||
    fail "desktop-file-validate: not clean"
metainfo="$work/files/usr/share/metainfo/najcas.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/as.log" ||
    fail "appstreamcli validate: $(cat "$work/as.log")"
# lintian refuses to be root only with a warning; its errors fail the test, its warnings are shown.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian found errors: $(cat "$work/lintian.log")"
grep -E '^[EW]: ' "$work/lintian.log" | sed 's/^/package: lintian: /' || true
say "lintian, desktop-file-validate and appstreamcli: no errors"

# The libretro core's package, where the build has the core: named as Debian names its cores, the
# core and its information file where Debian's frontends look for them, lintian clean.
if grep -q '^NAJCAS_LIBRETRO:BOOL=ON$' build/CMakeCache.txt; then
    core_deb="$work/out/libretro-najcas_${version}_amd64.deb"
    [ -f "$core_deb" ] || fail "no libretro-najcas_${version}_amd64.deb made"
    [ "$(dpkg-deb -f "$core_deb" Section)" = games ] || fail "libretro-najcas: section is not games"
    core_contents=$(dpkg-deb -c "$core_deb" | awk '{print $6}')
    for f in ./usr/lib/x86_64-linux-gnu/libretro/najcas_libretro.so \
        ./usr/lib/x86_64-linux-gnu/libretro/najcas.libretro \
        ./usr/share/libretro/info/najcas_libretro.info \
        ./usr/share/doc/libretro-najcas/copyright ./usr/share/doc/libretro-najcas/changelog.gz; do
        grep -qxF "$f" <<<"$core_contents" || fail "$f is not in libretro-najcas"
    done
    lintian --fail-on error "$core_deb" >"$work/lintian-core.log" 2>&1 ||
        fail "lintian found errors in libretro-najcas: $(cat "$work/lintian-core.log")"
    grep -E '^[EW]: ' "$work/lintian-core.log" | sed 's/^/package: lintian: /' || true
    say "made $(basename "$core_deb") ($(stat -c %s "$core_deb") bytes): lintian, no errors"

    # Kodi's game add-on for the core, shaped as Debian's kodi-game-libretro-* packages are, and
    # checked against what Kodi and its libretro wrapper read from it (Kodi's own controller
    # add-ons come from kodi-data), unpacked with the core's package as they are installed.
    kodi_deb="$work/out/kodi-game-libretro-najcas_${version}_amd64.deb"
    [ -f "$kodi_deb" ] || fail "no kodi-game-libretro-najcas_${version}_amd64.deb made"
    [ "$(dpkg-deb -f "$kodi_deb" Section)" = games ] || fail "kodi-game-libretro-najcas: section is not games"
    [ "$(dpkg-deb -f "$kodi_deb" Depends)" = "kodi-game-libretro, libretro-najcas (= $version)" ] ||
        fail "kodi-game-libretro-najcas depends on: $(dpkg-deb -f "$kodi_deb" Depends)"
    kodi_contents=$(dpkg-deb -c "$kodi_deb" | awk '{print $6}')
    addon=./usr/share/kodi/addons/game.libretro.najcas
    for f in $addon/addon.xml $addon/resources/buttonmap.xml $addon/resources/settings.xml \
        $addon/resources/topology.xml $addon/resources/icon.png \
        $addon/resources/language/resource.language.en_gb/strings.po \
        $addon/resources/language/resource.language.sl_si/strings.po \
        ./usr/lib/x86_64-linux-gnu/kodi/addons/game.libretro.najcas/najcas_libretro.so \
        ./usr/share/doc/kodi-game-libretro-najcas/copyright \
        ./usr/share/doc/kodi-game-libretro-najcas/changelog.gz; do
        grep -qxF "$f" <<<"$kodi_contents" || fail "$f is not in kodi-game-libretro-najcas"
    done
    lintian --fail-on error "$kodi_deb" >"$work/lintian-kodi.log" 2>&1 ||
        fail "lintian found errors in kodi-game-libretro-najcas: $(cat "$work/lintian-kodi.log")"
    grep -E '^[EW]: ' "$work/lintian-kodi.log" | sed 's/^/package: lintian: /' || true
    mkdir "$work/kodi-root"
    dpkg-deb -x "$core_deb" "$work/kodi-root"
    dpkg-deb -x "$kodi_deb" "$work/kodi-root"
    [ -d /usr/share/kodi/addons/game.controller.default ] ||
        fail "Kodi's controller add-ons are missing: apt-get install kodi-data (./dev test does)"
    header=$(sed -n 's/^NAJCAS_LIBRETRO_INCLUDE_DIR:PATH=//p' build/CMakeCache.txt)/libretro.h
    python3 tests/kodi/check_addon.py "$work/kodi-root" "$version" /usr/share/kodi/addons \
        "$header" data/najcas_libretro.info >"$work/kodi-check.log" 2>&1 ||
        fail "the Kodi add-on: $(grep -v '^ok' "$work/kodi-check.log")"
    say "made $(basename "$kodi_deb") ($(stat -c %s "$kodi_deb") bytes): lintian, no errors;" \
        "the add-on as Kodi reads it: $(grep -c '^ok' "$work/kodi-check.log") checks passed"
fi

# The world board's package, where the build has the board: its program, its man page and its
# documents, lintian clean; the game's package holds none of it.
board_deb=""
if [ -x build/najcas-board ]; then
    board_deb="$work/out/najcas-board_${version}_amd64.deb"
    [ -f "$board_deb" ] || fail "no najcas-board_${version}_amd64.deb made"
    [ "$(dpkg-deb -f "$board_deb" Section)" = games ] || fail "najcas-board: section is not games"
    board_depends=$(dpkg-deb -f "$board_deb" Depends)
    for lib in libcpp-httplib0.11 libsqlite3-0 libpq5 libicu72 libssl3; do
        [[ $board_depends == *"$lib "* ]] || fail "najcas-board's Depends lacks $lib: $board_depends"
    done
    board_contents=$(dpkg-deb -c "$board_deb" | awk '{print $6}')
    for f in ./usr/games/najcas-board ./usr/share/man/man6/najcas-board.6.gz \
        ./usr/share/doc/najcas-board/board.md ./usr/share/doc/najcas-board/copyright \
        ./usr/share/doc/najcas-board/changelog.gz; do
        grep -qxF "$f" <<<"$board_contents" || fail "$f is not in najcas-board"
    done
    if grep -q najcas-board <<<"$contents"; then fail "the game's package holds the board"; fi
    lintian --fail-on error "$board_deb" >"$work/lintian-board.log" 2>&1 ||
        fail "lintian found errors in najcas-board: $(cat "$work/lintian-board.log")"
    grep -E '^[EW]: ' "$work/lintian-board.log" | sed 's/^/package: lintian: /' || true
    say "made $(basename "$board_deb") ($(stat -c %s "$board_deb") bytes): lintian, no errors"
fi

# Installed on a clean Debian 12.
if [ "$(id -u)" -ne 0 ]; then
    say "SKIPPED the install in a clean Debian 12: debootstrap and chroot need root"
    exit 0
fi
mirror=deb.debian.org
if ! timeout 10 bash -c "exec 3<>/dev/tcp/$mirror/80" 2>/dev/null; then
    say "SKIPPED the install in a clean Debian 12: $mirror cannot be reached (no network)"
    exit 0
fi
cache=${NAJCAS_TEST_CACHE:-/var/cache/najcas-test}
mkdir -p "$cache" 2>/dev/null || cache=$HOME/.cache/najcas-test
mkdir -p "$cache/archives"
tarball="$cache/bookworm-minbase.tar"
mkdir -p "$root"
if [ -f "$tarball" ]; then
    tar -C "$root" -xf "$tarball"
else
    say "making a clean Debian 12 with debootstrap (once; kept in $tarball)"
    debootstrap --variant=minbase bookworm "$root" "http://$mirror/debian" \
        >"$work/debootstrap.log" 2>&1 ||
        fail "debootstrap failed: $(tail -5 "$work/debootstrap.log")"
    tar -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$root/tmp/"
[ -n "$board_deb" ] && cp "$board_deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games \
    DEBIAN_FRONTEND=noninteractive HOME=/root "$@"; }
in_root apt-get update -q >"$work/apt.log" 2>&1 || fail "apt-get update: $(tail -5 "$work/apt.log")"
in_root sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" \
    >>"$work/apt.log" 2>&1 || fail "apt install ./$(basename "$deb"): $(tail -20 "$work/apt.log")"
cp "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
out=$(in_root najcas --version) || fail "najcas --version failed in the clean Debian 12"
[ "$out" = "najcas $version" ] || fail "najcas --version said: $out"
# The window module and the libraries it needs are all there: without a display it says so.
if in_root najcas 2>"$work/err"; then fail "started without a display"; fi
grep -q 'no display' "$work/err" || fail "without a display: $(cat "$work/err")"
say "installed with apt in a clean Debian 12: $out"
if [ -n "$board_deb" ]; then
    in_root sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$board_deb")" \
        >>"$work/apt.log" 2>&1 ||
        fail "apt install ./$(basename "$board_deb"): $(tail -20 "$work/apt.log")"
    cp "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
    board_out=$(in_root najcas-board --version) ||
        fail "najcas-board --version failed in the clean Debian 12"
    [ "$board_out" = "najcas-board $version" ] || fail "najcas-board --version said: $board_out"
    # It serves from its own SQLite file there: today's run is answered.
    in_root bash -c 'najcas-board --listen 127.0.0.1:18080 --db sqlite:/tmp/board.sqlite \
            >/tmp/board.log 2>&1 & pid=$!
        for i in $(seq 1 300); do grep -q "listening on" /tmp/board.log && break; sleep 0.1; done
        exec 3<>/dev/tcp/127.0.0.1/18080 && printf "GET /api/daily HTTP/1.0\r\n\r\n" >&3 &&
            answer=$(cat <&3)
        kill "$pid"; wait "$pid"
        [[ $answer == *"\"start\""* ]]' ||
        fail "the installed najcas-board did not answer /api/daily: $(cat "$root/tmp/board.log")"
    say "najcas-board installed with apt in a clean Debian 12: $board_out, answers /api/daily"
fi
