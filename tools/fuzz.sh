#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs one of them, or each in turn, for the given seconds.
#   tools/fuzz.sh                  every harness, 60 s each
#   tools/fuzz.sh fuzz_bitmap 600  one harness for ten minutes
# New inputs collect in build-fuzz/corpus/<harness> (the seeds in tests/fuzz/corpus stay as
# they are); a crash, a timeout (10 s for one input) or a blow-up past 2 GiB leaves its input
# in build-fuzz/artifacts/ and ends the run with a failed status.
set -eu
cd "$(dirname "$0")/.."
. tools/install-deps.sh
LUMENMERE_PACKAGES="$LUMENMERE_PACKAGES clang libclang-rt-14-dev"
lumenmere_install_deps

harnesses=(fuzz_settings_file fuzz_picture_list fuzz_bitmap fuzz_icon fuzz_jpeg fuzz_png
           fuzz_wmf fuzz_emf fuzz_wave fuzz_command_line)
if [ $# -ge 1 ]; then harnesses=("$1"); fi
seconds=${2:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMENMERE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "${harnesses[@]}"

export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
for harness in "${harnesses[@]}"; do
  name=${harness#fuzz_}
  mkdir -p "build-fuzz/corpus/$name"
  echo "== $harness, $seconds s" >&2
  "build-fuzz/tests/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name"
done
