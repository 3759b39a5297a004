#!/usr/bin/env bash
# What the running saver costs, side by side with xscreensaver's `ripples`: each program draws
# into the root window of a private Xvfb for a fixed time, in turn, and the client's and the X
# server's processor time (utime + stime from /proc) and the client's peak resident memory
# (VmHWM) are printed, with the saver's ratios to the peer. A benchmark: it asserts nothing.
#
#   bench/peer.sh [--seconds S] [--repeat R] [--sizes "WxH ..."] [--display N]
#                 [--saver PATH] [--photos] [-- SAVER OPTIONS...]
#
#   --seconds S   how long each program runs (default 15)
#   --repeat R    saver/peer pairs per size (default 1); the spread of the ratios is printed
#   --sizes       screen sizes (default "1920x1080 3840x2160")
#   --display N   the first X display number to try (default 50); a taken one is skipped
#   --saver PATH  the saver to measure (default build/host/lumenmere beside this script)
#   --photos      also run the saver alone with two 6000x4000 photos rotating every 5 s, at
#                 the first size: a JPEG and a PNG, then a BMP and an interlaced PNG (made
#                 with ImageMagick)
#   after --      options for the saver (e.g. --no-bird-sound)
#
# The saver runs on its default settings (a private, empty settings folder). Processor time
# includes start-up. Other work on the machine shows up in the figures: run it when the machine
# is quiet, and repeat.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=15
repeat=1
sizes="1920x1080 3840x2160"
display=50
saver="$here/build/host/lumenmere"
photos=0
saver_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    --saver) saver="$2"; shift 2 ;;
    --photos) photos=1; shift ;;
    --) shift; saver_args=("$@"); break ;;
    *) sed -n '7,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

peer=/usr/libexec/xscreensaver/ripples
if [ ! -x "$peer" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$peer is missing: apt-get install -y xscreensaver-data (as root)" >&2
    exit 1
  fi
  apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xscreensaver-data >&2
fi
if [ ! -x "$saver" ]; then
  echo "$saver is missing: build it first (cmake --build build --target lumenmere)" >&2
  exit 1
fi
for tool in Xvfb xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (packages xvfb, x11-utils)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ticks_per_second="$(getconf CLK_TCK)"

# utime + stime of one process, in clock ticks, with its reaped children's.
ticks_of() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# The processor ticks of a session: its leader (with reaped children) and every live member.
session_ticks() {
  local leader="$1" total member
  total="$(ticks_of "$leader")"
  for member in $(ps -o pid= --sid "$leader" 2>/dev/null); do
    [ "$member" = "$leader" ] && continue
    total=$((total + $(ticks_of "$member")))
  done
  echo "$total"
}

peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

start_xvfb() {
  local size="$1" n="$display"
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb :$n did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# Runs one program for $seconds on the current display; sets client, server (seconds) and rss
# (MiB) of that run.
measure() {
  local server_before server_after pid client_ticks
  server_before="$(ticks_of "$xvfb_pid")"
  setsid "$@" >"$work/run.log" 2>&1 &
  pid=$!
  sleep "$seconds"
  client_ticks="$(session_ticks "$pid")"
  rss="$(awk -v k="$(peak_kib "$pid")" 'BEGIN { printf "%.1f", k / 1024 }')"
  server_after="$(ticks_of "$xvfb_pid")"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if grep -q . "$work/run.log"; then sed 's/^/  | /' "$work/run.log" >&2; fi
  client="$(awk -v t="$client_ticks" -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", t / hz }')"
  server="$(awk -v t="$((server_after - server_before))" -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", t / hz }')"
}

# One result line: size, program, client s, server s, cores (client + server per second), rss.
report() {
  awk -v size="$1" -v name="$2" -v c="$3" -v s="$4" -v r="$5" -v secs="$seconds" 'BEGIN {
    printf "%-10s %-10s %9.2f %9.2f %7.3f + %.3f = %.3f %10.1f\n", size, name, c, s, c / secs,
           s / secs, (c + s) / secs, r }'
}

# "lowest .. highest" (with the median from three on) of one column of the ratio lines, or the one value.
spread() {
  printf '%s' "$2" | awk -v col="$1" '{ print $col }' | sort -n | awk '
    { v[NR] = $1 }
    END {
      if (NR == 1) print v[1]
      else if (NR == 2) printf "%s .. %s\n", v[1], v[2]
      else printf "%s .. %s (median %s)\n", v[1], v[NR], v[int((NR + 1) / 2)]
    }'
}

settings_home="$work/config"
mkdir -p "$settings_home"
run_saver() { XDG_CONFIG_HOME="$settings_home" HOME="$work" measure "$saver" --root "${saver_args[@]}"; }

echo "each program $seconds s on its own Xvfb; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-10s %-10s %9s %9s %25s %10s\n" size program "client s" "X s" "cores: client + X" "peak MiB"
summary=()
for size in $sizes; do
  start_xvfb "$size"
  ratios=""
  for _ in $(seq "$repeat"); do
    run_saver
    saver_c="$client" saver_s="$server" saver_r="$rss"
    report "$size" lumenmere "$client" "$server" "$rss"
    measure "$peer" -root
    report "$size" ripples "$client" "$server" "$rss"
    ratios+="$(awk -v a="$saver_c" -v b="$saver_s" -v c="$client" -v d="$server" -v r1="$saver_r" -v r2="$rss" \
      'BEGIN { printf "%.2f %.2f\n", ((c + d) > 0 ? (a + b) / (c + d) : 0), (r2 > 0 ? r1 / r2 : 0) }')"$'\n'
  done
  summary+=("$size: lumenmere / ripples processor time (client + X) $(spread 1 "$ratios"), peak RSS $(spread 2 "$ratios")")
  stop_xvfb
done

if [ "$photos" -eq 1 ]; then
  command -v convert >/dev/null || { echo "--photos needs ImageMagick's convert" >&2; exit 1; }
  size="${sizes%% *}"
  convert -size 6000x4000 gradient:'#4a7fb5-#1d3b1f' -quality 92 "$work/lake-a.jpg"
  convert -size 6000x4000 gradient:'#d9a066-#203050' "$work/lake-b.png"
  convert -size 6000x4000 gradient:'#3d6b4f-#c8b8e0' -type TrueColor BMP3:"$work/lake-c.bmp"
  convert -size 6000x4000 gradient:'#e0c080-#304060' -interlace PNG "$work/lake-d.png"
  mkdir -p "$settings_home/lumenmere"
  start_xvfb "$size"
  for pair in "lake-a.jpg lake-b.png JPEG, PNG" "lake-c.bmp lake-d.png BMP, interlaced PNG"; do
    read -r first second kinds <<<"$pair"
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\software\corvanta\Lumenmere]' \
      "\"BackPic\"=\"$work/$first;$work/$second\"" '"BackType"=dword:00000003' \
      '"BackInterval"=dword:00000005' >"$settings_home/lumenmere/user.reg"
    run_saver
    report "$size" "photos" "$client" "$server" "$rss"
    summary+=("$size with two 6000x4000 photos ($kinds) changing every 5 s: peak RSS $rss MiB")
  done
  stop_xvfb
fi

printf '%s\n' "${summary[@]}"
