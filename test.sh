#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: the unit and end-to-end tests,
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# thread and loader tests under ThreadSanitizer, and last the Windows build's tests under
# Wine. Arguments go to the first ctest run only (./test.sh -R Scene runs just those tests,
# without the sanitizer and Windows runs). ./test.sh --windows runs only the Windows part;
# arguments after it go to its ctest run (./test.sh --windows -R Registry).
set -eu
cd "$(dirname "$0")"
. tools/install-deps.sh
windows_only=false
if [ "${1:-}" = "--windows" ]; then
  windows_only=true
  shift
fi

# The end-to-end tests run real windows on a private X server, and so do the Windows tests
# that open windows. Xvfb picks a free display number itself and writes it to the file once
# it is ready.
displayfile=$(mktemp)
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  [ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export LUMENMERE_E2E_DISPLAY=":$(head -n1 "$displayfile")"
}

# The 32-bit Windows build (tools/build-windows.sh installs Wine and the cross compilers),
# its tests run under Wine.
run_windows() {
  tools/build-windows.sh
  # A program that starts just as Wine's server is ending (3 s after the last program of the
  # prefix) cannot connect to it ("a wine server seems to be running, but I cannot connect to
  # it") and fails before it runs; such a test is run once more. A test that fails twice fails.
  DISPLAY=$LUMENMERE_E2E_DISPLAY ctest --test-dir build-windows --output-on-failure -j2 \
    --repeat until-pass:2 "$@"
}

if $windows_only; then
  start_xvfb
  run_windows "$@"
  exit 0
fi

lumenmere_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
start_xvfb
ctest --test-dir build --output-on-failure -j2 "$@"
[ $# -eq 0 ] || exit 0

# Memory and undefined-behaviour faults fail the run. The real program's own runs (end to
# end) and the packaging checks stay with the release build.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENMERE_ASAN=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j2 -E 'E2E|InstallTest|DebianPackageTest'

# Data races between the picture loader and the main thread.
tsan_tests=(ThreadTest ULoadPicTest)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENMERE_TSAN=ON >/dev/null
cmake --build build-tsan --target "${tsan_tests[@]}"
export TSAN_OPTIONS="halt_on_error=1"
ctest --test-dir build-tsan --output-on-failure -j2 -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\."

run_windows
