#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite (unit and end-to-end tests).
set -eu
cd "$(dirname "$0")"
. tools/install-deps.sh
lumenmere_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
# The end-to-end tests run real windows on a private X server.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export LUMENMERE_E2E_DISPLAY="$display"
ctest --test-dir build --output-on-failure -j2 "$@"
