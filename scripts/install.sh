#!/usr/bin/env bash
# Installs a built program under a prefix: the binary stripped of its symbols and debug
# information, the manual page, and the completion scripts the program writes for bash, zsh
# and fish, each where that shell looks for them.
# Usage: scripts/install.sh BINARY PREFIX
set -euo pipefail
binary=$1
prefix=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
install -d "$prefix/bin" "$prefix/share/man/man1" \
  "$prefix/share/bash-completion/completions" "$prefix/share/zsh/site-functions" \
  "$prefix/share/fish/vendor_completions.d"
install -m 755 -s "$binary" "$prefix/bin/dizoruz"
install -m 644 "$source_dir/docs/dizoruz.1" "$prefix/share/man/man1/dizoruz.1"
"$binary" completion bash >"$prefix/share/bash-completion/completions/dizoruz"
"$binary" completion zsh >"$prefix/share/zsh/site-functions/_dizoruz"
"$binary" completion fish >"$prefix/share/fish/vendor_completions.d/dizoruz.fish"
chmod 644 "$prefix/share/bash-completion/completions/dizoruz" \
  "$prefix/share/zsh/site-functions/_dizoruz" "$prefix/share/fish/vendor_completions.d/dizoruz.fish"
