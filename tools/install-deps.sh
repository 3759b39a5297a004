#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced by run.sh and test.sh.
LUMENMERE_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libopenal-dev libopenal1 libgtest-dev libgmock-dev
  libbenchmark-dev xvfb xdotool x11-utils imagemagick sox fonts-dejavu-core libxcb1-dev libxcb-shm0-dev fluxbox
  xscreensaver lintian"

# The Windows build (tools/build-windows.sh): the MinGW-w64 compilers, Wine (32-bit, from the
# i386 architecture) to run the tests and the build-time generators, what
# tools/windows-deps.sh needs to fetch and unpack Debian's sources, ImageMagick to draw
# the programs' icon, NSIS for the installer, and xdotool for the end-to-end tests.
LUMENMERE_WINDOWS_PACKAGES="g++-mingw-w64-i686 wine wine32:i386 dpkg-dev cmake ninja-build
  make xvfb imagemagick nsis xdotool x11-utils x11-xserver-utils"

lumenmere_install_deps() {
  lumenmere_install_packages $LUMENMERE_PACKAGES
}

lumenmere_install_windows_deps() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The i386 architecture is missing. Run as root: dpkg --add-architecture i386" >&2
      return 1
    fi
    dpkg --add-architecture i386
  fi
  lumenmere_install_packages $LUMENMERE_WINDOWS_PACKAGES
}

lumenmere_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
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
