#!/bin/sh
# Installs the Debian packages that a make target needs: "run", "test", "bench",
# "format", "lint" or "package".
# As root it installs what is missing; otherwise it prints the one command to run.
set -e
base="cmake make g++ pkg-config libsdl2-dev libpng-dev googletest"
case "$1" in
  run)   want="$base" ;;
  test)  want="$base clang libclang-rt-14-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 nsis xvfb xauth x11-utils xdotool imagemagick icoutils libx11-dev libxdamage-dev git clang-format-14 python3 bubblewrap desktop-file-utils man-db dpkg-dev file lintian bash-completion zsh fish python3-pil python3-gi gir1.2-gnomedesktop-3.0" ;;
  bench) want="$base libbenchmark-dev xvfb xdotool f3d libx11-dev libxdamage-dev openbox" ;;
  format) want="git clang-format-14" ;;
  lint)  want="$base clang clang-tidy-14 libbenchmark-dev" ;;
  package) want="$base g++-mingw-w64-i686 g++-mingw-w64-x86-64 nsis dpkg-dev file" ;;
  *) echo "usage: deps.sh run|test|bench|format|lint|package" >&2; exit 2 ;;
esac

missing=""
for p in $want; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in *"install ok installed"*) ;; *) missing="$missing $p" ;; esac
done
[ -z "$missing" ] && exit 0

need_i386=""
case "$missing" in *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1 ;; esac

if [ "$(id -u)" != 0 ]; then
  if [ -n "$need_i386" ]; then
    echo "sudo sh -c 'dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends$missing'"
  else
    echo "sudo apt-get install -y --no-install-recommends$missing"
  fi
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
[ -n "$need_i386" ] && dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
