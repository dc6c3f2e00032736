# Shared by scripts/test, scripts/run and scripts/bench.
PACKAGES=(build-essential cmake ninja-build pkg-config git
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          libicu-dev zlib1g-dev libminizip-dev libjpeg-dev libpcre2-dev
          dos2unix rhash openssl ccache strace
          qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core
          desktop-file-utils shared-mime-info xdg-utils
          exfatprogs exfat-fuse dosfstools fusefat ntfs-3g bindfs)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

configure_and_build() {
  local dir=$1 type=$2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  # CMAKE_BUILD_PARALLEL_LEVEL chooses fewer jobs on a small machine; all cores by default.
  cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${@:3}"
}
