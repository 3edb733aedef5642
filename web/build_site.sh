#!/usr/bin/env bash
# Builds the browser version into a static site folder:
#   web/build_site.sh NATIVE_BUILD_DIR [WEB_BUILD_DIR]
# WEB_BUILD_DIR (build-web) gets the emscripten build and WEB_BUILD_DIR/site the site: the page,
# the board's client (board.js), najcas.js and najcas.wasm, the manifests (English and
# Slovenian), the service worker and the icons, which the native build's najcas_icon draws from
# the face sprite. JOBS=N builds with N jobs (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:?usage: web/build_site.sh NATIVE_BUILD_DIR [WEB_BUILD_DIR]}
out=${2:-build-web}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Emscripten's optimizer needs Debian's acorn, which a node not from Debian does not find.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S . -B "$out" -DNAJCAS_WEB=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"$jobs"
cmake --build "$native" --target najcas_icon -j"$jobs" >/dev/null

site=$out/site
rm -rf "$site.new"
mkdir -p "$site.new/icons"
cp web/index.html web/page.js web/board.js web/manifest.webmanifest web/manifest-sl.webmanifest "$site.new/"
cp "$out/najcas.js" "$out/najcas.wasm" "$site.new/"
for size in 64 192 512; do
    "$native/najcas_icon" "$size" "$site.new/icons/najcas-$size.png"
done
files=(./ index.html page.js board.js najcas.js najcas.wasm manifest.webmanifest manifest-sl.webmanifest
    icons/najcas-64.png icons/najcas-192.png icons/najcas-512.png)
list=$(printf '"%s", ' "${files[@]}")
version=$(cd "$site.new" && cat index.html page.js board.js najcas.js najcas.wasm manifest.webmanifest \
    manifest-sl.webmanifest | sha256sum | cut -c1-16)
sed -e "s|@VERSION@|$version|" -e "s|\[@FILES@\]|[${list%, }]|" web/sw.js >"$site.new/sw.js"
rm -rf "$site"
mv "$site.new" "$site"
echo "site: $site (version $version)"
