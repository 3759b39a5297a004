#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: a silent install puts the
# saver into the system folder, the uninstaller beside its Add/Remove Programs entry and makes
# the saver the current one; the installed saver runs; the silent uninstall takes all of it
# back (the saver chosen before is current again) and leaves every other file and registry
# value as it found them.
#
#   WindowsInstallerTest.sh SETUP_EXE SCR
#
# Needs wine and an X display (DISPLAY) for the saver's window.
set -euo pipefail

setup="$(realpath "$1")"
scr="$(realpath "$2")"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_value() {  # key, value name, expected data
  local got
  got="$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v v="$2" '$1 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print }')"
  [ "$got" = "$3" ] || fail "$1 $2 is '$got', expected '$3'"
}

# Files and the registry parts an installer may touch, in a form that compares as text. The
# machine's hardware keys are left out: Wine rewrites them at every start.
snapshot() {
  wineserver -w
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune \
    -o -printf '%p %s\n' | sort) >"$work/$1.files"
  wine regedit /E "$(winepath -w "$work/$1.hklm")" 'HKEY_LOCAL_MACHINE\Software'
  wine regedit /E "$(winepath -w "$work/$1.hkcu")" 'HKEY_CURRENT_USER'
  wineserver -w
  for part in hklm hkcu; do iconv -f UTF-16 -t UTF-8 "$work/$1.$part" >"$work/$1.$part.txt"; done
}

wineboot -i >/dev/null 2>&1
wineserver -w
system="$(winepath -u 'C:\windows\system32')"
installed_scr='C:\windows\system32\lumenmere.scr'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumenmere'
desktop_key='HKCU\Control Panel\Desktop'

# Another saver is the current one before.
wine reg add "$desktop_key" /v SCRNSAVE.EXE /d 'C:\windows\system32\other.scr' /f >/dev/null
snapshot before

wine "$setup" /S
wineserver -w
cmp -s "$scr" "$system/lumenmere.scr" || fail "the system folder has no copy of the saver"
[ -f "$(winepath -u 'C:\Program Files\Lumenmere\Uninstall.exe')" ] || fail "no uninstaller"
expect_value "$desktop_key" SCRNSAVE.EXE "$installed_scr"
expect_value "$uninstall_key" DisplayName "Lumenmere screen saver 2.02"
expect_value "$uninstall_key" DisplayVersion "2.02"
expect_value "$uninstall_key" UninstallString '"C:\Program Files\Lumenmere\Uninstall.exe"'

# The installed saver runs: full screen until a key ends it with status 0.
if command -v xdotool >/dev/null && [ -n "${DISPLAY:-}" ]; then
  wine "$installed_scr" /s &
  saver=$!
  sleep 8
  if kill -0 "$saver" 2>/dev/null; then
    xdotool key space
    for _ in $(seq 100); do kill -0 "$saver" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$saver" 2>/dev/null; then
      fail "the installed saver did not end on a key"
      kill "$saver" 2>/dev/null || true
    else
      wait "$saver" && status=0 || status=$?
      [ "$status" -eq 0 ] || fail "the installed saver ended with status $status"
    fi
  else
    wait "$saver" && status=0 || status=$?
    fail "the installed saver ended by itself (status $status)"
  fi
else
  fail "no X display or no xdotool: the installed saver was not run"
fi

# A user setting written by the saver or its dialog stays (it is the user's, not the installer's).
wine reg add 'HKCU\software\corvanta\Lumenmere' /v BackInterval /t REG_DWORD /d 7 /f >/dev/null
wine 'C:\Program Files\Lumenmere\Uninstall.exe' /S
wineserver -w
snapshot after

[ ! -e "$system/lumenmere.scr" ] || fail "the saver is still in the system folder"
expect_value "$desktop_key" SCRNSAVE.EXE 'C:\windows\system32\other.scr'
expect_value 'HKCU\software\corvanta\Lumenmere' BackInterval 0x7
diff "$work/before.files" "$work/after.files" >&2 || fail "files differ from before the install"
# Wine itself notes the sound devices it found the first time a program (here the saver)
# looks for one; those keys are Wine's, not the installer's.
without_sections() { awk -v pattern="$2" '/^\[/ { skip = tolower($0) ~ pattern } !skip' "$1"; }
without_sections "$work/before.hklm.txt" mmdevices >"$work/before.hklm.rest"
without_sections "$work/after.hklm.txt" mmdevices >"$work/after.hklm.rest"
diff "$work/before.hklm.rest" "$work/after.hklm.rest" >&2 || fail "HKEY_LOCAL_MACHINE\\Software differs from before"
# The user's settings key is the only difference in the user's registry.
without_sections "$work/before.hkcu.txt" corvanta >"$work/before.hkcu.rest"
without_sections "$work/after.hkcu.txt" corvanta >"$work/after.hkcu.rest"
diff "$work/before.hkcu.rest" "$work/after.hkcu.rest" >&2 || fail "HKEY_CURRENT_USER differs from before"

[ "$failures" -eq 0 ] && echo "installer: install, run and uninstall as expected"
exit "$failures"
