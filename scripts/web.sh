#!/usr/bin/env bash
# The browser build: installs what it needs (Debian packages only), builds the libraries it links
# from Debian's source packages once (scripts/web-deps.sh, cached in build/web-prefix), cuts the
# fonts, and builds the game with emscripten into build/web-dist/, which velmora-server serves at
# <base path>play/. Needs the native build's resource folder (build/resources): run after build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" "$root/scripts/web-packages.txt"
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
resources=$root/build/resources
if [ ! -f "$resources/Json/doll_data.json" ]; then
  echo "web: the native resource folder $resources is missing; run ./scripts/build.sh first" >&2
  exit 1
fi
"$root/scripts/web-deps.sh"

fonts=$root/build/web-fonts
if [ ! -f "$fonts/velmora-cjk.otf" ] || [ -n "$(find game assets server engine apps -newer "$fonts/velmora-cjk.otf" \( -name '*.json' -o -name '*.cpp' -o -name '*.h' \) -print -quit)" ]; then
  echo "web: cutting the fonts"
  /usr/bin/python3 "$root/scripts/web_fonts.py" "$root" "$fonts"
fi

echo "web: building the game with emscripten"
emcmake cmake -S "$root" -B "$root/build/web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WEB_PREFIX="$root/build/web-prefix" -DVELMORA_WEB_RESOURCES="$resources" \
  -DVELMORA_WEB_FONTS="$fonts" >"$root/build/web-configure.log" 2>&1 \
  || { tail -n 30 "$root/build/web-configure.log" >&2; exit 1; }
cmake --build "$root/build/web" -j "$(nproc)"

dist=$root/build/web-dist
mkdir -p "$dist"
out=$root/build/web/bin
cp "$out/velmora.html" "$dist/index.html"
cp "$out/velmora.js" "$out/velmora.wasm" "$out/velmora.data" "$dist/"
# The page's progress bar counts the plain bytes of the files it downloads itself.
sizes="{\"velmora.wasm\": $(stat -c %s "$dist/velmora.wasm"), \"velmora.data\": $(stat -c %s "$dist/velmora.data")}"
sed -i "s|/\*VELMORA-SIZES\*/{}|$sizes|" "$dist/index.html"
grep -q '"velmora.data": ' "$dist/index.html" || { echo "web: the page has no place for the file sizes" >&2; exit 1; }
# Precompressed copies: the server sends them to browsers that accept gzip.
for f in index.html velmora.js velmora.wasm velmora.data; do gzip -9 -n -k -f "$dist/$f"; done
size=$(cat "$dist"/velmora.wasm.gz "$dist"/velmora.data.gz "$dist"/velmora.js.gz "$dist"/index.html.gz | wc -c)
echo "web: built $dist ($(( size / 1024 )) KB to download, compressed)"
