#!/usr/bin/env bash
# Copies the checked folders to a scratch folder, adds one include that breaks the order at a time,
# and expects the layer check to fail naming that file; the untouched copy passes.
set -euo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for folder in src plugin tools res; do cp -r "$source_root/$folder" "$scratch/$folder"; done
bash "$source_root/scripts/check_layers.sh" "$scratch" >/dev/null || { echo "the check failed an untouched copy"; exit 1; }

expect_caught() {  # file include
  local file=$1 include=$2 out
  cp "$scratch/$file" "$scratch/$file.orig"
  echo "#include \"$include\"" >> "$scratch/$file"
  if out=$(bash "$source_root/scripts/check_layers.sh" "$scratch" 2>&1); then
    echo "the check passed $file including $include"
    exit 1
  fi
  echo "$out" | grep -q "$file" || { echo "the check did not name $file: $out"; exit 1; }
  mv "$scratch/$file.orig" "$scratch/$file"
}

expect_caught src/content/paths.cpp "app/player_core.h"          # upwards
expect_caught src/content/paths.cpp "../../res/resource_ids.h"   # resource ids outside app
expect_caught src/content/paths.cpp "../app/startup.h"           # upwards by a relative path
expect_caught plugin/movie_core.cpp "content/package.h"          # the runtime on the host
expect_caught plugin/movie_core.cpp "../src/app/startup.h"
expect_caught tools/paktool/paktool.cpp "../gamecheck/report.h"  # one tool on another
echo "ok"
