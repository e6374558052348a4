# What the scripts share. Source it from bash.

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the Debian packages that are missing. Other systems only get the list.
need_packages() {
  if ! command -v apt-get >/dev/null; then
    echo "Not a Debian system. If the build fails, install the equivalents of: $*" >&2
    return
  fi
  local package missing=()
  for package in "$@"; do
    [[ $package == *:* ]] || ! dpkg-query -W "$package:$(dpkg --print-architecture)" &>/dev/null ||
      package+=":$(dpkg --print-architecture)"
    [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing ${missing[*]}" >&2
  [[ ${missing[*]} != *:armhf* ]] || as_root dpkg --add-architecture armhf
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Installs what a preset needs, and configures it. Further arguments go to CMake.
configure() {
  local preset=$1
  shift
  local libraries=(libbrotli-dev libhwy-dev liblcms2-dev libgtest-dev libgmock-dev libjpeg62-turbo-dev)
  local packages=(g++ cmake ninja-build pkg-config "${libraries[@]}")
  case $preset in
    release) packages+=(libpng-dev libwebp-dev) ;;
    armv7) packages+=(g++-arm-linux-gnueabihf qemu-user "${libraries[@]/%/:armhf}") ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
  esac
  need_packages "${packages[@]}"
  cmake -S "$root" --preset "$preset" --log-level=WARNING "$@" >/dev/null
}
