#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, SDL2_image, SDL2_ttf, SDL2_mixer, freetype,
# zlib, libpng, Box2D) from Debian's own source packages with emscripten, into a prefix under
# build/. Nothing comes from outside Debian's archive: emscripten's port system would download and
# fails offline. A finished prefix is reused; delete build/web-prefix to rebuild it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/build/web-src
prefix=$root/build/web-prefix
stamp=$prefix/.complete-v1
if [ -f "$stamp" ]; then
  echo "web-deps: reusing $prefix"
  exit 0
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc)

# apt-get source needs deb-src entries: the same archive and suites as the machine's own sources.
ensure_sources() {
  if apt-get source --print-uris -qq libsdl2 >/dev/null 2>&1; then return; fi
  local list=/etc/apt/sources.list.d/velmora-src.sources
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee /etc/apt/sources.list.d/velmora-src.list >/dev/null
  else
    echo "web-deps: no apt source found to mirror as deb-src" >&2; exit 1
  fi
  $sudo apt-get update -qq
}

# The release's own version: the security archive carries no source packages here.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

fetch() {  # fetch SOURCE-PACKAGE DIR-PREFIX: unpacks it once into $src and prints its folder
  local pkg=$1
  local dir
  dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$2*" 2>/dev/null | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$src" && apt-get source -qq --download-only "$pkg/$suite" >"$src/$pkg.fetch.log" 2>&1 &&
      dpkg-source -x --no-check "$(ls -t "$pkg"_*.dsc | head -n 1)" >>"$src/$pkg.fetch.log" 2>&1) || true
    dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$2*" | head -n 1)
  fi
  if [ -z "$dir" ]; then
    echo "web-deps: could not fetch the source package $pkg:" >&2
    cat "$src/$pkg.fetch.log" >&2
    return 1
  fi
  echo "$dir"
}

cmake_build() {  # cmake_build DIR NAME [cmake args]: an emscripten CMake build installed into $prefix
  local dir=$1 name=$2; shift 2
  echo "web-deps: building $name"
  emcmake cmake -S "$dir" -B "$src/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$src/$name.log" 2>&1 || { tail -n 30 "$src/$name.log" >&2; exit 1; }
  cmake --build "$src/build-$name" -j "$jobs" >>"$src/$name.log" 2>&1 || { tail -n 30 "$src/$name.log" >&2; exit 1; }
  cmake --install "$src/build-$name" >>"$src/$name.log" 2>&1
}

mkdir -p "$src" "$prefix"
ensure_sources
start=$(date +%s)

zlib=$(fetch zlib zlib-)
echo "web-deps: building zlib"
(cd "$zlib" && emconfigure ./configure --static --prefix="$prefix" >"$src/zlib.log" 2>&1 && emmake make -j "$jobs" install >>"$src/zlib.log" 2>&1) \
  || { tail -n 30 "$src/zlib.log" >&2; exit 1; }

png=$(fetch libpng1.6 libpng1.6-)
cmake_build "$png" libpng -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DM_LIBRARY=""

ft=$(fetch freetype freetype-)
cmake_build "$ft" freetype -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"

sdl=$(fetch libsdl2 libsdl2-)
cmake_build "$sdl" SDL2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF

img=$(fetch libsdl2-image libsdl2-image-)
cmake_build "$img" SDL2_image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"

ttf=$(fetch libsdl2-ttf libsdl2-ttf-)
cmake_build "$ttf" SDL2_ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
  -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"

mix=$(fetch libsdl2-mixer libsdl2-mixer-)
cmake_build "$mix" SDL2_mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF \
  -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"

b2=$(fetch box2d box2d-)
cmake_build "$b2" box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

touch "$stamp"
echo "web-deps: prefix ready in $prefix ($(( $(date +%s) - start )) s)"
