#!/usr/bin/env bash
# Makes a 360 KB diskette image of every folder under samples/diskettes, labelled with the
# folder's name, into the folder given (the feed of `make run`).
set -euo pipefail
out=${1:?usage: make-sample-images.sh OUTPUT_FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
for dir in "$here"/samples/diskettes/*/; do
  name=$(basename "$dir")
  image="$out/$name.img"
  [ -f "$image" ] && [ "$image" -nt "$dir" ] && continue
  rm -f "$image"
  mkfs.fat -C -n "$name" "$image" 360 >/dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -i "$image" -m "$dir"* ::
done
