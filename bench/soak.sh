#!/usr/bin/env bash
# A long run of the real saver on the user's own pictures: the saver runs full screen (/s) on a
# private Xvfb for a fixed time, changing among 50 pictures every few seconds, some of them
# broken (truncated, mislabelled, empty, missing, a folder), with the bird calls played into a
# wave file that is thrown away. Every sample prints the resident memory, its peak so far, the
# open file descriptors, the threads and the processor time used; at the end the figures of the
# first and the last minutes are set side by side. A benchmark: it asserts nothing, but a leak
# shows as a peak that keeps climbing or descriptors and threads that grow.
#
#   bench/soak.sh [--minutes M] [--every S] [--interval I] [--size WxH] [--display N]
#                 [--saver PATH] [--random]
#
#   --minutes M   how long the saver runs (default 30)
#   --every S     seconds between samples (default 30)
#   --interval I  BackInterval, seconds between pictures (default 3)
#   --size WxH    the screen (default 1920x1080)
#   --display N   the first X display number to try (default 60); a taken one is skipped
#   --saver PATH  the saver to run (default build/host/lumenmere beside this script)
#   --random      pictures in random order (RandomPlay 1) instead of list order
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
minutes=30
every=30
interval=3
size=1920x1080
display=60
saver="$here/build/host/lumenmere"
random_play=0
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --every) every="$2"; shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    --saver) saver="$2"; shift 2 ;;
    --random) random_play=1; shift ;;
    *) sed -n '9,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

if [ ! -x "$saver" ]; then
  echo "$saver is missing: build it first (cmake --build build --target lumenmere)" >&2
  exit 1
fi
for tool in Xvfb xdpyinfo convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (packages xvfb, x11-utils, imagemagick)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
saver_pid=""
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null && wait "$saver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The pictures: five kinds of good files at sizes from below to far above the screen, and broken
# ones between them, so that the loader meets a failure every few changes.
pictures="$work/pictures"
mkdir -p "$pictures"
list=()
sizes=(800x600 1920x1080 2600x1700 4000x3000 1280x960)
colours=('#4a7fb5-#1d3b1f' '#d9a066-#203050' '#88aacc-#334411' '#f0e0b0-#502030' '#204060-#a0c0e0')
for i in $(seq 0 39); do
  s="${sizes[$((i % 5))]}" c="${colours[$(((i / 5) % 5))]}"
  case $((i % 5)) in
    0) f="$pictures/p$i.jpg"; convert -size "$s" gradient:"$c" -swirl $((i * 9)) -quality 90 "$f" ;;
    1) f="$pictures/p$i.png"; convert -size "$s" gradient:"$c" -swirl $((i * 9)) "$f" ;;
    2) f="$pictures/p$i.png"; convert -size "$s" gradient:"$c" -interlace PNG "$f" ;;
    3) f="$pictures/p$i.bmp"; convert -size "$s" gradient:"$c" -type TrueColor "BMP3:$f" ;;
    4) f="$pictures/p$i.jpg"; convert -size "$s" gradient:"$c" -interlace JPEG -quality 85 "$f" ;;
  esac
  list+=("$f")
done
head -c 20000 "$pictures/p0.jpg" >"$pictures/cut.jpg"
head -c 3000 "$pictures/p1.png" >"$pictures/cut.png"
head -c 5000 "$pictures/p3.bmp" >"$pictures/cut.bmp"
head -c 65536 /dev/urandom >"$pictures/noise.jpg"
head -c 65536 /dev/urandom >"$pictures/noise.png"
cp "$pictures/p1.png" "$pictures/really-a-png.jpg"
: >"$pictures/empty.jpg"
echo "not a picture" >"$pictures/text.bmp"
mkdir "$pictures/folder.png"
broken=(cut.jpg cut.png cut.bmp noise.jpg noise.png really-a-png.jpg empty.jpg text.bmp folder.png missing.jpg)
# One broken file after every fourth good one.
ordered=()
for i in $(seq 0 39); do
  ordered+=("${list[$i]}")
  if [ $((i % 4)) -eq 3 ]; then ordered+=("$pictures/${broken[$((i / 4))]}"); fi
done
pic_list="$(IFS=';'; echo "${ordered[*]}")"

config="$work/config"
mkdir -p "$config/lumenmere"
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\software\corvanta\Lumenmere]' \
  "\"BackPic\"=\"${pic_list//\\/\\\\}\"" '"BackType"=dword:00000003' \
  "\"BackInterval\"=dword:$(printf %08x "$interval")" \
  "\"RandomPlay\"=dword:$(printf %08x "$random_play")" >"$config/lumenmere/user.reg"
printf '[general]\ndrivers=wave\n[wave]\nfile=/dev/null\n' >"$work/alsoft.conf"

n="$display"
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

XDG_CONFIG_HOME="$config" HOME="$work" ALSOFT_CONF="$work/alsoft.conf" \
  "$saver" /s >"$work/saver.log" 2>&1 &
saver_pid=$!

ticks_per_second="$(getconf CLK_TCK)"
status_kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
sample() {
  local t="$1" cpu
  cpu="$(awk -v hz="$ticks_per_second" '{ sub(/^.*\) /, ""); printf "%.1f", ($12 + $13) / hz }' "/proc/$saver_pid/stat")"
  printf '%7s %9.1f %9.1f %5s %8s %9s\n' "$t" "$(status_kib "$saver_pid" VmRSS | awk '{ print $1 / 1024 }')" \
    "$(status_kib "$saver_pid" VmHWM | awk '{ print $1 / 1024 }')" \
    "$(find "/proc/$saver_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)" \
    "$(find "/proc/$saver_pid/task" -mindepth 1 -maxdepth 1 | wc -l)" "$cpu"
}

echo "lumenmere /s at $size for $minutes min, ${#ordered[@]} pictures (${#broken[@]} broken), a new one every $interval s;"
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%7s %9s %9s %5s %8s %9s\n' "time s" "RSS MiB" "peak MiB" fds threads "cpu s"
end=$((SECONDS + minutes * 60))
start=$SECONDS
rows=()
sleep 5  # past start-up
while [ $SECONDS -lt $end ]; do
  if ! kill -0 "$saver_pid" 2>/dev/null; then
    echo "the saver ended early:" >&2
    cat "$work/saver.log" >&2
    saver_pid=""
    exit 1
  fi
  row="$(sample $((SECONDS - start)))"
  rows+=("$row")
  echo "$row"
  sleep "$every"
done
kill -TERM "$saver_pid" 2>/dev/null || true
wait "$saver_pid" 2>/dev/null || true
saver_pid=""
if grep -q . "$work/saver.log"; then
  echo "the saver said (first lines):"
  sort "$work/saver.log" | uniq -c | sort -rn | head -n 12 | sed 's/^/  /'
fi
first="${rows[0]}" last="${rows[${#rows[@]} - 1]}"
half="${rows[$((${#rows[@]} / 2))]}"
awk -v a="$first" -v h="$half" -v b="$last" 'BEGIN {
  split(a, x); split(h, m); split(b, y)
  printf "first sample: RSS %.1f MiB, %d fds, %d threads\n", x[2], x[4], x[5]
  printf "half way:     peak %.1f MiB\n", m[3]
  printf "last sample:  RSS %.1f MiB, peak %.1f MiB, %d fds, %d threads, %.2f core on average\n",
         y[2], y[3], y[4], y[5], y[6] / (y[1] > 0 ? y[1] : 1)
}'
