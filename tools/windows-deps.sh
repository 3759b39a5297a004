#!/usr/bin/env bash
# Builds the libraries the Windows build links against - libjpeg-turbo, libpng, zlib and
# GoogleTest - from Debian's own source packages, with the project's MinGW-w64 toolchain,
# as static libraries, once: the result is kept in the user's cache under a key made of
# this script, the toolchain file and the compiler's version, and later calls only print
# its path. Sourcing the same Debian sources as the Linux build keeps the decoders, and
# their messages, the same on both platforms.
#
# Usage: tools/windows-deps.sh        prints the prefix (for CMAKE_PREFIX_PATH) on stdout
# The sources are fetched with apt-get through a private sources list and private state and
# cache folders, so that the machine's own package lists are left as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../cmake/toolchain-i686-w64-mingw32.cmake
packages=(zlib libpng1.6 libjpeg-turbo googletest)

key=$( { cat "$0" "$toolchain"; i686-w64-mingw32-g++-posix --version; } | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/lumenmere/windows-deps
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# deb-src lines for the archives and suites the machine installs from (one-line and
# deb822 sources alike), Debian's own archives only.
debian_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*\/debian\(-security\)\?\/\?[[:space:]].*\)$/deb-src \1/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS=""; FS="\n" }
      {
        uris = ""; suites = ""; comps = ""; types = ""; signed = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          else if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
          else if ($i ~ /^Components:/) { comps = $i; sub(/^Components:[ \t]*/, "", comps) }
          else if ($i ~ /^Types:/) { types = $i }
          else if ($i ~ /^Signed-By:/) { signed = $i; sub(/^Signed-By:[ \t]*/, "", signed) }
        }
        if (types !~ /deb/ || uris !~ /\/debian(-security)?\/?( |$)/) next
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (a = 1; a <= n; a++) for (b = 1; b <= m; b++)
          printf "deb-src%s %s %s %s\n", (signed == "" ? "" : " [signed-by=" signed "]"), u[a], s[b], comps
      }' "$f"
  done
}
debian_sources | sort -u >"$work/apt/sources.list"
if [ ! -s "$work/apt/sources.list" ]; then
  echo "windows-deps: no Debian archive found in /etc/apt/sources.list(.d)" >&2
  exit 1
fi

apt_private=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
  -o APT::Sandbox::User="$(id -un)")
echo "windows-deps: fetching the sources of ${packages[*]}" >&2
apt-get "${apt_private[@]}" -qq update >&2
# The newest version first; when a mirror lacks it (some lack the security archive's
# files), the version of each suite in turn, the release itself last.
suites=$(awk '{ print $(NF - 1) }' "$work/apt/sources.list" | sort -ru)
fetch_source() {  # package
  local dir=$work/src/$1 suite
  mkdir -p "$dir"
  for suite in "" $suites; do
    if (cd "$dir" && apt-get "${apt_private[@]}" -qq source --download-only "$1${suite:+/$suite}" \
          >/dev/null 2>&1); then
      (cd "$dir" && dpkg-source --no-check -x ./*.dsc >/dev/null)
      return 0
    fi
    rm -rf "${dir:?}"/*
  done
  echo "windows-deps: could not fetch the source of $1" >&2
  return 1
}
for package in "${packages[@]}"; do fetch_source "$package"; done
srcdir() { find "$work/src/$1" -mindepth 1 -maxdepth 1 -type d | head -n1; }

jobs=$(nproc)
cmake_build() {  # source folder, build folder, options...
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -Wno-dev "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

echo "windows-deps: building into $prefix" >&2
# zlib: its configure script (Debian's source leaves out the MinGW makefile).
(cd "$(srcdir zlib)" && CHOST=i686-w64-mingw32 CC=i686-w64-mingw32-gcc-posix \
  AR=i686-w64-mingw32-ar RANLIB=i686-w64-mingw32-ranlib ./configure --static --prefix="$prefix" \
  >/dev/null && make -j "$jobs" libz.a >/dev/null && make install >/dev/null)

cmake_build "$(srcdir libpng1.6)" "$work/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
# Without the SIMD parts (they need an assembler); the default integer decoding they speed
# up gives the same pixels.
cmake_build "$(srcdir libjpeg-turbo)" "$work/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cmake_build "$(srcdir googletest)" "$work/build-gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
  -Dgtest_force_shared_crt=ON

touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
