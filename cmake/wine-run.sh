#!/bin/sh
# Runs a Windows program under Wine, quietly and in a prefix of its own: 32-bit, outside
# the user's ~/.wine, made on first use (that first start takes a while). The prefix is
# LUMENMERE_WINEPREFIX when set, else one in the user's cache shared by all build trees.
set -e
: "${LUMENMERE_WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/lumenmere/wine-prefix}"
export WINEPREFIX="$LUMENMERE_WINEPREFIX" WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko install prompts, no menu entries in the user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$WINEPREFIX/.lumenmere-ready" ]; then
  mkdir -p "$WINEPREFIX"
  # Tests run in parallel: one of them makes the prefix, the others wait for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.lumenmere-ready" ]; then
      wineboot --init >/dev/null 2>&1
      # A crashing test fails with its status instead of opening the crash dialog.
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.lumenmere-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
