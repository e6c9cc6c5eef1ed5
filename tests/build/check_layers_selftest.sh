#!/usr/bin/env bash
# Copies src/ to a scratch folder, adds one include that runs upwards, and expects the layer check
# to fail naming that file.
set -euo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$source_root/src" "$scratch/src"
echo '#include "app/player_core.h"' >> "$scratch/src/content/paths.cpp"
if out=$(bash "$source_root/scripts/check_layers.sh" "$scratch" 2>&1); then
  echo "the check passed a tree with content including app"
  exit 1
fi
echo "$out" | grep -q "src/content/paths.cpp" || { echo "the check did not name the file: $out"; exit 1; }
echo "ok"
