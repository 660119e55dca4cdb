#!/usr/bin/env bash
# Makes sure that the tools and libraries the build, the tests and the sample diskette images
# need are there. What is found (commands on PATH, pkg-config modules, headers the compiler
# sees) is not asked for; what is missing is installed with apt-get (the Debian packages
# below), or, on a machine without apt-get, named so that it can be installed by hand: the
# build then goes on and fails only where a missing piece is really needed.
# CXX names the compiler to check for (g++ when unset or empty).
set -euo pipefail

compiler=${CXX:-g++}
case "$(basename "$compiler")" in
  clang*) compiler_package=clang ;;
  *) compiler_package=g++ ;;
esac

has_commands() {
  local name
  for name in "$@"; do command -v "$name" >/dev/null 2>&1 || return 1; done
}
has_modules() { command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$@"; }
# True when the pkg-config module MODULE exists or the compiler finds HEADER.
has_library() {
  has_modules "$1" && return 0
  has_commands "$compiler" || return 1
  printf '#include <%s>\n' "$2" | "$compiler" -x c++ -E - >/dev/null 2>&1
}
has_font() {
  { has_commands fc-list && fc-list 'DejaVu Sans Mono' | grep -q .; } ||
    find /usr/share/fonts /usr/local/share/fonts -name 'DejaVuSansMono.ttf' 2>/dev/null | grep -q .
}

# Each need: the Debian package, what it gives, and the check that finds it already there.
missing_packages=()
missing_what=()
need() {
  local package=$1 what=$2
  shift 2
  if ! "$@"; then
    missing_packages+=("$package")
    missing_what+=("$(printf '%-40s (Debian package %s)' "$what" "$package")")
  fi
}
need cmake "CMake 3.20 or later" has_commands cmake
need ninja-build "Ninja" has_commands ninja
need "$compiler_package" "a C++20 compiler, $compiler" has_commands "$compiler"
need pkg-config "pkg-config" has_commands pkg-config
need libgtest-dev "GoogleTest" has_library gtest gtest/gtest.h
need libgmock-dev "GoogleMock" has_library gmock gmock/gmock.h
need libncurses-dev "ncursesw headers" has_modules ncursesw
need libfreetype-dev "FreeType headers" has_modules freetype2
need libfontconfig-dev "fontconfig headers" has_modules fontconfig
need fonts-dejavu-core "the DejaVu Sans Mono font" has_font
need tmux "tmux" has_commands tmux
need poppler-utils "pdftotext, pdftoppm, pdfinfo" has_commands pdftotext pdftoppm pdfinfo
need qpdf "qpdf (checks the structure of the PDF printouts)" has_commands qpdf
need dosfstools "mkfs.fat" has_commands mkfs.fat
need mtools "mtools (mcopy, mmd, mdir)" has_commands mcopy mmd mdir
need clang-format "clang-format" has_commands clang-format
need zsh "zsh (its completion script is tested)" has_commands zsh
need fish "fish (its completion script is tested)" has_commands fish
need libsqlite3-dev "SQLite 3 headers" has_library sqlite3 sqlite3.h
need sqlite3 "the sqlite3 shell" has_commands sqlite3
need libssl-dev "OpenSSL (libcrypto) headers" has_library libcrypto openssl/sha.h
need zlib1g-dev "zlib headers" has_library zlib zlib.h
need libexpat1-dev "expat headers (DAT files)" has_library expat expat.h
need libdsk4-dev "libdsk headers (sector images)" has_library libdsk libdsk.h
need libdsk-utils "dsktrans" has_commands dsktrans
need libarchive-dev "libarchive headers" has_library libarchive archive.h
need zip "zip" has_commands zip
need p7zip-full "7z" has_commands 7z
need arj "arj (ARJ archives of the tests)" has_commands arj
need arc "arc (ARC archives of the tests)" has_commands arc
need gcab "gcab (CAB archives of the tests)" has_commands gcab
need genisoimage "genisoimage (ISO 9660 images of the tests)" has_commands genisoimage
need fdisk "sfdisk" has_commands sfdisk
need qemu-utils "qemu-img (virtual hard disks)" has_commands qemu-img
need chromium "Chromium (the HTML catalogue is tested in it)" has_commands chromium

[ ${#missing_packages[@]} -eq 0 ] && exit 0

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if ! command -v apt-get >/dev/null 2>&1 || { [ -n "$sudo_cmd" ] && ! command -v sudo >/dev/null 2>&1; }; then
  echo "install-deps: cannot install packages here (no apt-get, or not root and no sudo);" >&2
  echo "please install these before building:" >&2
  printf '  %s\n' "${missing_what[@]}" >&2
  exit 0
fi

echo "installing: ${missing_packages[*]}"
$sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing_packages[@]}"
