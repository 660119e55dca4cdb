#!/usr/bin/env bash
# Makes a diskette image of every folder under samples/diskettes, labelled with the folder's
# name, into the folder given (the feed of `make run`): a 360 KB raw image for most; TAXES
# as an IMD image (libdsk-utils' dsktrans), RECIPES as a 1.44 MB image in a zip archive, and
# USBSTICK as a 34 MB FAT32 stick image (sparse), so that the feed shows those kinds too.
set -euo pipefail
out=${1:?usage: make-sample-images.sh OUTPUT_FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
mkdir -p "$out"
# Absolute, since the zip archive is made from within the scratch folder.
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Formats `image` with mkfs.fat options and fills it from folder `dir`.
fill() {
  local image=$1 dir=$2 name=$3 kb=$4
  shift 4
  rm -f "$image"
  mkfs.fat -C "$@" -n "$name" "$image" "$kb" >/dev/null
  mcopy -i "$image" -m "$dir"* ::
}

for dir in "$here"/samples/diskettes/*/; do
  name=$(basename "$dir")
  case "$name" in
    TAXES) image="$out/$name.imd" ;;
    RECIPES) image="$out/$name.zip" ;;
    *) image="$out/$name.img" ;;
  esac
  [ -f "$image" ] && [ "$image" -nt "$dir" ] && continue
  case "$name" in
    TAXES)
      fill "$scratch/$name.img" "$dir" "$name" 360
      rm -f "$image"
      dsktrans -itype raw -otype imd "$scratch/$name.img" "$image" </dev/null >/dev/null 2>&1
      ;;
    RECIPES)
      fill "$scratch/$name.IMA" "$dir" "$name" 1440
      rm -f "$image"
      (cd "$scratch" && zip -q -9 "$image" "$name.IMA")
      ;;
    USBSTICK) fill "$image" "$dir" "$name" 34000 -F 32 -s 1 ;;
    *) fill "$image" "$dir" "$name" 360 ;;
  esac
done
