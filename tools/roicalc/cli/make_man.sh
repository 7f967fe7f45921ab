#!/bin/sh
# Writes roicalc's man page from its own --help, --version and each subcommand's --help.
#   make_man.sh ROICALC OUT
set -eu
tool=$1
out=$2
include=$(mktemp)
trap 'rm -f "$include"' EXIT
subcommands=$("$tool" --help | awk '/^Subcommands:/ { on = 1; next } on && NF == 0 { exit } on { print $1 }')
{
  echo "[SUBCOMMANDS]"
  for sub in $subcommands; do
    echo ".SS $sub"
    echo ".nf"
    "$tool" "$sub" --help | sed -e 's/\\/\\e/g' -e 's/^[.'\'']/\\\&&/'
    echo ".fi"
  done
} >"$include"
# The header takes --version's first line; the second (the library's build id) is no part of
# the page.
version=$("$tool" --version | head -n 1)
help2man --no-info --name "carry a region-of-interest rectangle through one image-pipeline step" \
  --version-string "$version" --include "$include" --output "$out" "$tool"
