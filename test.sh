#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite (unit and end-to-end tests).
set -eu
cd "$(dirname "$0")"
. tools/install-deps.sh
lumenmere_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
# The end-to-end tests run real windows on a private X server.
# Xvfb picks a free display number itself and writes it to the file once it is ready.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export LUMENMERE_E2E_DISPLAY=":$(head -n1 "$displayfile")"
ctest --test-dir build --output-on-failure -j2 "$@"
