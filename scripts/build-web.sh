#!/usr/bin/env bash
# The browser build: installs Debian's emscripten, builds the libraries the game links from
# Debian's source packages once (BUILD/deps), the build-time tools for this machine
# (BUILD/host-tools), and the game as WebAssembly into BUILD (default build-web): pounceo.wasm,
# pounceo.js, the shipped assets packed as pounceo.data, and index.html. The game is built twice:
# with browser threads (pounceo.js, for a cross-origin isolated page) and without them
# (pounceo-st.js, where the page gets no shared memory), each on libraries built to match.
#   POUNCEO_WEB_BUILD   the build folder (default build-web)
#   POUNCEO_WEB_JOBS    parallel jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${POUNCEO_WEB_BUILD:-build-web}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${POUNCEO_WEB_JOBS:-4}
deps=$build/deps

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The host's packages (the build-time tools), then the compiler and apt-get source's helper.
scripts/install-deps.sh
missing=()
for p in emscripten dpkg-dev; do installed "$p" || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
# emscripten's JavaScript optimizer needs Debian's acorn, which a node from elsewhere does not see.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
# USE_SDL=0: emscripten's own SDL 1 headers must not shadow SDL2's. The threaded flavour's
# libraries are compiled for shared memory (-pthread), the other's without it: the two cannot
# be linked together.

# Source packages come through a private apt list of deb-src lines, given to apt for these
# calls alone: the machine's own lists stay as they are.
apt_src() {
  local d=$deps/apt
  if [ ! -f "$d/sources.list" ]; then
    mkdir -p "$d/sources.list.d" "$d/lists/partial" "$d/cache/archives/partial"
    local suite
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    printf 'deb-src http://deb.debian.org/debian %s main\ndeb-src http://deb.debian.org/debian %s-updates main\ndeb-src http://deb.debian.org/debian-security %s-security main\n' \
      "$suite" "$suite" "$suite" >"$d/sources.list"
  fi
  apt-get -o Dir::Etc::SourceList="$d/sources.list" -o Dir::Etc::SourceParts="$d/sources.list.d" \
    -o Dir::State::Lists="$d/lists" -o Dir::Cache="$d/cache" -o Debug::NoLocking=1 "$@"
}

# fetch PKG: unpacks Debian's source package PKG into deps/src/PKG-VERSION once; prints the folder.
apt_updated=""
fetch() {
  local pkg=$1
  mkdir -p "$deps/src"
  local found
  found=$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1)
  if [ -z "$found" ]; then
    if [ -z "$apt_updated" ]; then
      apt_src update -qq >&2
      apt_updated=1
    fi
    (cd "$deps/src" && apt_src source -qq "$pkg" >&2 2>"$deps/src/$pkg.log") || {
      cat "$deps/src/$pkg.log" >&2
      return 1
    }
    found=$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1)
  fi
  echo "$found"
}

# A library builds once per flavour: its stamp names the source folder it was built from.
built() { [ "$(cat "$stamps/$1" 2>/dev/null)" = "$2" ]; }
mark() { mkdir -p "$stamps" && echo "$2" >"$stamps/$1"; }

unset PKG_CONFIG_PATH

# cmake_lib NAME SOURCE_DIR [cmake options]: configures, builds and installs into the prefix.
cmake_lib() {
  local name=$1 dir=$2
  shift 2
  built "$name" "$dir" && return 0
  echo "Building $name for the browser ($(basename "$dir"))"
  rm -rf "$dbuild/$name"
  cmake -S "$dir" -B "$dbuild/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="$web_cflags" -DCMAKE_CXX_FLAGS="$web_cflags" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "$@" >"$dbuild/$name.log" 2>&1 &&
    cmake --build "$dbuild/$name" --parallel "$jobs" >>"$dbuild/$name.log" 2>&1 &&
    cmake --install "$dbuild/$name" >>"$dbuild/$name.log" 2>&1 || {
    tail -n 40 "$dbuild/$name.log" >&2
    echo "build-web: $name failed; the log is $dbuild/$name.log" >&2
    return 1
  }
  mark "$name" "$dir"
}

# build_libraries SUFFIX CFLAGS ON|OFF: every library of one flavour into deps/prefixSUFFIX.
build_libraries() {
  local suffix=$1 sdl_threads=$3 sqlite_threads=1
  web_cflags=$2
  [ "$sdl_threads" = ON ] || sqlite_threads=0
  prefix=$deps/prefix$suffix
  stamps=$deps/stamps$suffix
  dbuild=$deps/build$suffix
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
  mkdir -p "$dbuild" "$prefix"

  # zlib with its own configure (Debian's source leaves out the Windows files its CMake names).
  dir=$(fetch zlib)
  if ! built zlib "$dir"; then
    echo "Building zlib for the browser ($(basename "$dir"))"
    rm -rf "$dbuild/zlib" && cp -r "$dir" "$dbuild/zlib"
    (cd "$dbuild/zlib" && CC=emcc AR=emar RANLIB=emranlib CFLAGS="$web_cflags" ./configure --static --prefix="$prefix" &&
      make -j"$jobs" install) >"$dbuild/zlib.log" 2>&1 || {
      tail -n 30 "$dbuild/zlib.log" >&2
      exit 1
    }
    mark zlib "$dir"
  fi

  dir=$(fetch libogg)
  # CMake's type size checks cannot read emscripten's output: the sizes are given.
  sizes=()
  for t in INT16:2 UINT16:2 U_INT16:2 INT32:4 UINT32:4 U_INT32:4 INT64:8 SHORT:2 INT:4 LONG:4 LONG_LONG:8; do
    sizes+=("-DHAVE_${t%%:*}_SIZE=TRUE" "-D${t%%:*}_SIZE=${t#*:}")
  done
  cmake_lib ogg "$dir" -DINSTALL_DOCS=OFF "${sizes[@]}"
  dir=$(fetch libvorbis)
  cmake_lib vorbis "$dir"
  dir=$(fetch brotli)
  cmake_lib brotli "$dir" -DBROTLI_DISABLE_TESTS=ON
  # For emscripten brotli's CMake installs nothing: its static libraries, headers and package
  # files are put in place here.
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp -r "$dir/c/include/brotli" "$prefix/include/"
  for lib in common dec; do
    cp "$dbuild/brotli/libbrotli$lib-static.a" "$prefix/lib/libbrotli$lib.a"
    cp "$dbuild/brotli/libbrotli$lib.pc" "$prefix/lib/pkgconfig/"
  done
  sed -i 's/^Libs: .*-lbrotlidec$/& -lbrotlicommon/' "$prefix/lib/pkgconfig/libbrotlidec.pc"
  dir=$(fetch libwebp)
  cmake_lib webp "$dir" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF
  dir=$(fetch freetype)
  # zlib is the one built above: its own copy would clash with it at link time.
  cmake_lib freetype "$dir" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  dir=$(fetch libsdl2)
  cmake_lib sdl2 "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=$sdl_threads -DSDL_THREADS=$sdl_threads
  dir=$(fetch libsdl2-ttf)
  cmake_lib sdl2_ttf "$dir" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  # PNG, JPEG and SVG with SDL2_image's own decoders (stb_image, nanosvg); nothing else.
  dir=$(fetch libsdl2-image)
  cmake_lib sdl2_image "$dir" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF
  # Its package file asks for libjpeg and libpng even when stb_image decodes them.
  sed -i 's/^if(SDL2IMAGE_\(JPG\|PNG\) AND NOT SDL2IMAGE_VENDORED/if(SDL2IMAGE_\1 AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED/' \
    "$prefix/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"
  dir=$(fetch libzip)
  zip_sizes=()
  for t in INT8_T:1 UINT8_T:1 INT16_T:2 UINT16_T:2 INT32_T:4 UINT32_T:4 INT64_T:8 UINT64_T:8 SHORT:2 INT:4 LONG:4 LONG_LONG:8; do
    zip_sizes+=("-DHAVE_${t%%:*}_LIBZIP=TRUE" "-D${t%%:*}_LIBZIP=${t#*:}")
  done
  cmake_lib zip "$dir" "${zip_sizes[@]}" -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4 \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  dir=$(fetch simdjson)
  cmake_lib simdjson "$dir" -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=OFF
  dir=$(fetch nlohmann-json3)
  cmake_lib nlohmann_json "$dir" -DJSON_BuildTests=OFF -DJSON_Install=ON

  # SQLite: the source tree makes its one-file amalgamation with this machine's compiler and tclsh;
  # that file is then compiled for the browser.
  dir=$(fetch sqlite3)
  if ! built sqlite3 "$dir"; then
    echo "Building sqlite3 for the browser ($(basename "$dir"))"
    installed tcl || DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends tcl
    rm -rf "$dbuild/sqlite3" && mkdir -p "$dbuild/sqlite3"
    (cd "$dbuild/sqlite3" && "$dir/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) || {
      tail -n 30 "$dbuild/sqlite3"/*.log >&2
      exit 1
    }
    emcc $web_cflags -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=$sqlite_threads -DSQLITE_DQS=0 \
      -c "$dbuild/sqlite3/sqlite3.c" -o "$dbuild/sqlite3/sqlite3.o"
    mkdir -p "$prefix/include" "$prefix/lib"
    emar rcs "$prefix/lib/libsqlite3.a" "$dbuild/sqlite3/sqlite3.o"
    cp "$dbuild/sqlite3/sqlite3.h" "$dir/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
      cp "$dbuild/sqlite3/sqlite3.h" "$prefix/include/"
    mark sqlite3 "$dir"
  fi
}

deps_start=$(date +%s)
build_libraries "" "-O2 -pthread -sUSE_SDL=0" ON
build_libraries "-st" "-O2 -sUSE_SDL=0" OFF
echo "build-web: libraries ready ($(($(date +%s) - deps_start)) s)"

# The build-time tools (asset rasterizer, packer, synthesiser) run here: built for this machine.
host=$build/host-tools
env -u PKG_CONFIG_LIBDIR cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOUNCEO_TESTS=OFF -DPOUNCEO_BENCH=OFF >/dev/null
env -u PKG_CONFIG_LIBDIR cmake --build "$host" --parallel "$jobs" --target pounceo-build-tools

# The game for the browser, in both flavours. Its shipped assets are read from /assets, the
# packed data file (the threaded build makes them; they are the same for both).
# build_game FOLDER PREFIX THREADS(ON|OFF) TARGETS...
build_game() {
  local dir=$1 pre=$2 threads=$3 flags="-sUSE_SDL=0"
  shift 3
  [ "$threads" = ON ] && flags="-pthread $flags"
  PKG_CONFIG_LIBDIR=$pre/lib/pkgconfig:$pre/share/pkgconfig cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$pre" -DCMAKE_PREFIX_PATH="$pre" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -fexceptions" \
    -DCMAKE_EXE_LINKER_FLAGS="${flags% -sUSE_SDL=0} -fexceptions" -DPOUNCEO_WEB_THREADS="$threads" \
    -DPOUNCEO_TOOLS=OFF -DPOUNCEO_TESTS=OFF -DPOUNCEO_BENCH=OFF -DPOUNCEO_HOST_TOOLS="$host" \
    -DPOUNCEO_RUNTIME_ASSETS=/assets >/dev/null
  PKG_CONFIG_LIBDIR=$pre/lib/pkgconfig:$pre/share/pkgconfig cmake --build "$dir" --parallel "$jobs" --target "$@"
}
game=$build/game
build_game "$game" "$deps/prefix" ON pounceo game-assets
build_game "$build/game-st" "$deps/prefix-st" OFF pounceo

# The page: the program, its assets packed into one file (links in the shipped folder followed),
# and the page that starts it.
stage=$game/assets-stage
rm -rf "$stage" && cp -rL "$game/assets" "$stage"
python3 /usr/share/emscripten/tools/file_packager.py "$build/pounceo.data" --preload "$stage@/assets" \
  --js-output="$build/pounceo.data.js" --no-node >/dev/null
cp "$game/app/pounceo.js" "$game/app/pounceo.wasm" "$game/app/pounceo.worker.js" "$build/"
cp "$build/game-st/app/pounceo-st.js" "$build/game-st/app/pounceo-st.wasm" "$build/"
cp app/web/index.html "$build/index.html"
gz() { cat "$@" | gzip -9 | wc -c; }
data=("$build/pounceo.data.js" "$build/pounceo.data")
size=$(gz "$build/pounceo.wasm" "$build/pounceo.js" "$build/pounceo.worker.js" "${data[@]}")
size_st=$(gz "$build/pounceo-st.wasm" "$build/pounceo-st.js" "${data[@]}")
echo "build-web: $build/index.html ready; download $((size / 1024)) KiB gzip-compressed ($((size_st / 1024)) KiB without threads)"
