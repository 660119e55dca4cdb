#!/usr/bin/env bash
# Installs the tools that make and inspect FAT diskette images for the image tests
# (mkfs.fat from dosfstools; mcopy, mmd, mlabel, mattrib, mdel, mdir from mtools), when missing.
set -euo pipefail
needed=(dosfstools mtools)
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
