#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced by run.sh and test.sh.
LUMENMERE_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libopenal-dev libopenal1 libgtest-dev libgmock-dev
  libbenchmark-dev xvfb xdotool x11-utils imagemagick sox fonts-dejavu-core libxcb1-dev libxcb-shm0-dev fluxbox
  xscreensaver lintian"

lumenmere_install_deps() {
  local missing=()
  local pkg
  for pkg in $LUMENMERE_PACKAGES; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
}
