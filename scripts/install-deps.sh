#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample diskette images need,
# when any is missing.
set -euo pipefail
needed=(cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev tmux
        pkg-config libcairo2-dev fonts-dejavu-core poppler-utils
        dosfstools mtools clang-format
        libdsk4-dev libdsk-utils libarchive-dev libssl-dev zlib1g-dev
        zip p7zip-full fdisk qemu-utils)
missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
