#!/usr/bin/env bash
# Builds the 32-bit Windows screen saver into build-windows/: installs what is missing (the
# i386 architecture, Wine, the MinGW-w64 compilers), builds the libraries once into the
# user's cache (tools/windows-deps.sh), then configures and builds with Ninja. Arguments go
# to the build (e.g. --target lumenmere.scr). Afterwards `ctest --test-dir build-windows`
# runs the Windows tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/install-deps.sh
lumenmere_install_windows_deps
prefix=$(tools/windows-deps.sh)
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build-windows "$@"
