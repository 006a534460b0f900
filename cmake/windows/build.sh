#!/usr/bin/env bash
# Cross-builds the Windows tree with mingw into OUT and runs its tests under
# wine. libxml2 (from the vendored source) and GoogleTest (from Debian's
# source package) are built once into OUT/deps and kept there.
#   build.sh ROOT OUT JOBS
set -euo pipefail
root=$1 out=$2 jobs=$3
toolchain=$root/cmake/mingw-w64-x86_64.cmake
deps=$out/deps
libxml2_tar=${ZARAZOD_LIBXML2_SOURCE:-$root/../shared/vendor/libxml2-2.9.14.tar.gz}
mkdir -p "$deps"

# The options are part of the stamp: changing them builds libxml2 again.
libxml2_options=(-DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-DLIBXML_STATIC
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF
  -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF)
libxml2_stamp="$deps/libxml2.$(printf '%s ' "$libxml2_tar" "${libxml2_options[@]}" | md5sum | cut -c1-12)"
if [ ! -f "$libxml2_stamp" ]; then
  rm -rf "$deps/libxml2-src" "$deps/libxml2-build" "$deps"/libxml2.*
  mkdir -p "$deps/libxml2-src"
  tar -xzf "$libxml2_tar" -C "$deps/libxml2-src" --strip-components=1
  # A static library without the parts the module does not use (and whose
  # dependencies mingw lacks), declared static to its own headers so that
  # the module does not export it.
  cmake -S "$deps/libxml2-src" -B "$deps/libxml2-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/prefix" "${libxml2_options[@]}" >/dev/null
  cmake --build "$deps/libxml2-build" -j "$jobs" >/dev/null
  cmake --install "$deps/libxml2-build" >/dev/null
  touch "$libxml2_stamp"
fi

if [ ! -f "$deps/googletest.done" ]; then
  rm -rf "$deps/googletest-build"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
  touch "$deps/googletest.done"
fi

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_FIND_ROOT_PATH="$deps/prefix" \
  -DCMAKE_PREFIX_PATH="$deps/prefix" >/dev/null
cmake --build "$out" -j "$jobs"

# A wine prefix of the build's own, so no user's wine set-up is touched.
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
  wineboot --init >/dev/null 2>&1 || true
fi
ctest --test-dir "$out" --output-on-failure -j "$jobs" --timeout 300
