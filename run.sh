#!/usr/bin/env bash
# Installs what is missing, builds (Release, incremental) and starts the saver.
set -eu
cd "$(dirname "$0")"
. tools/install-deps.sh
lumenmere_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target lumenmere lumenmere-tool
[ $# -eq 0 ] && set -- /s
if [ -z "${DISPLAY:-}" ]; then
  out=out/frames
  echo "No X display (DISPLAY is not set): rendering 3 seconds of frames instead." >&2
  rm -rf "$out"
  build/tools/lumenmere-tool render --size 1280x720 --frames 60 --out "$out"
  echo "Frames written to $out/frame-0001.png ... $out/frame-0060.png" >&2
  exit 0
fi
exec build/host/lumenmere "$@"
