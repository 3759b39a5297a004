#!/usr/bin/env bash
# The Windows saver end to end under Wine on the X display of the test run: `/s` covers the
# screen with the lake over the user's pictures (read from the real registry), changes them,
# ends with status 0 on a key and on a move of six pixels but not of five, a second `/s`
# ends at once while the first runs, and its bird calls are heard (through ALSA's file device,
# Wine's only sound device here).
#
#   WineSaverE2ETest.sh SCR [SCREENSHOT]
#
# Needs wine, xdotool, xsetroot, ImageMagick's import and convert, and DISPLAY.
set -euo pipefail

scr="$(realpath "$1")"
screenshot="${2:-}"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winepulse.drv,wineoss.drv=d"
# What the saver plays goes to a file: 16-bit stereo at 44100 Hz, raw. ALSA's file device is
# not paced like a sound card (it takes what it is given at once), so the file tells what
# was played, not when.
export ALSA_CONFIG_PATH="$work/alsa.conf"
cat >"$ALSA_CONFIG_PATH" <<EOF
pcm.!default { type plug; slave { pcm "mixfile"; format S16_LE; channels 2; rate 44100 } }
pcm.mixfile { type file; slave.pcm { type null }; file "$work/mix.raw"; format "raw" }
EOF
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
# The colour of one screen pixel as "R G B" (0..255).
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR == 2 { printf "%d %d %d\n", $3, $4, $5 }'
}
near() {  # "R G B" "R G B": each channel within 40
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " ");
    for (i = 1; i <= 3; i++) if (x[i] - y[i] > 40 || y[i] - x[i] > 40) exit 1 }'
}
magenta="255 0 255"
orange="224 128 32"
teal="32 160 160"
wait_until() {  # seconds, command...
  local limit=$(($(date +%s) + $1)); shift
  until "$@"; do [ "$(date +%s)" -lt "$limit" ] || return 1; sleep 0.25; done
}
covered() {
  local top bottom
  top="$(pixel $((width / 2)) $((height / 10)))" bottom="$(pixel $((width / 2)) $((height * 9 / 10)))"
  [ -n "$top" ] && [ -n "$bottom" ] && ! near "$top" "$magenta" && ! near "$bottom" "$magenta" &&
    [ "$bottom" != "0 0 0" ]
}
top_is() { near "$(pixel $((width / 2)) $((height / 10)))" "$1"; }

start_saver() {  # sets saver
  wine "$scr" /s >"$work/saver.log" 2>&1 &
  saver=$!
  pids+=("$saver")
}
# Waits for the saver's end and sets status to its exit status, or to "running". Not in a
# subshell: only this shell can reap the saver.
end_status() {
  local limit=$(($(date +%s) + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$limit" ]; then status=running; return; fi
    sleep 0.1
  done
  wait "$1" && status=0 || status=$?
}
start_and_wait() {
  xsetroot -solid magenta
  start_saver
  wait_until 30 covered || { fail "$1: the saver does not cover the screen"; return 1; }
  sleep 1  # let the activation settle before the input starts
}

wineboot -i >/dev/null 2>&1
wineserver -w
convert -size "${width}x${height}" "xc:rgb(${orange// /,})" -quality 95 "$work/orange.jpg"
convert -size "${width}x${height}" "xc:rgb(${teal// /,})" "$work/teal.png"
key='HKCU\software\corvanta\Lumenmere'
wine reg add "$key" /v BackPic /t REG_SZ /d "$(winepath -w "$work/orange.jpg");$(winepath -w "$work/teal.png")" /f >/dev/null
wine reg add "$key" /v BackType /t REG_DWORD /d 3 /f >/dev/null
wine reg add "$key" /v BackInterval /t REG_DWORD /d 5 /f >/dev/null

# The lake over the user's pictures, which change.
if start_and_wait "pictures"; then
  if [ -n "$screenshot" ]; then import -window root "$screenshot"; fi
  wait_until 10 top_is "$orange" || fail "the first picture (orange) is not shown at the top"
  wait_until 20 top_is "$teal" || fail "the second picture (teal) never came"
  xdotool key space
  end_status "$saver" 10; [ "$status" = 0 ] || fail "the saver did not end with 0 on a key"
  # A bird call is loud; the silence between calls and the rounding of the mix are not.
  peak="$(od -An -v -t d2 -w2 "$work/mix.raw" 2>/dev/null |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > p) p = v } END { print p + 0 }')"
  [ "$peak" -gt 4000 ] || fail "no bird call was heard (loudest sample $peak)"
fi

# Five pixels are not a move; six are.
xdotool mousemove 200 200
if start_and_wait "mouse"; then
  xdotool mousemove_relative -- 5 5
  end_status "$saver" 2; [ "$status" = running ] || fail "the saver ended after a move of five pixels"
  xdotool mousemove_relative -- 1 0
  end_status "$saver" 10; [ "$status" = 0 ] || fail "the saver did not end with 0 after six pixels"
fi

# A second saver ends at once; the first goes on.
if start_and_wait "second"; then
  first=$saver
  start_saver
  end_status "$saver" 15; [ "$status" = 0 ] || fail "a second saver did not end at once with 0"
  kill -0 "$first" 2>/dev/null || fail "the first saver ended with the second"
  xdotool key Escape
  end_status "$first" 10; [ "$status" = 0 ] || fail "the first saver did not end with 0 on Escape"
fi

if [ "$failures" -ne 0 ]; then
  echo "saver output:" >&2
  cat "$work/saver.log" >&2
fi
[ "$failures" -eq 0 ] && echo "the Windows saver under Wine: picture, changes, input, second start and bird calls as expected"
exit "$failures"
