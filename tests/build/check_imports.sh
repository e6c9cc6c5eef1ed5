#!/usr/bin/env bash
# Fails when a product imports a DLL that is not part of Windows: what we ship must run from a bare
# folder, with the C++ runtime and threads linked in.
#   check_imports.sh OBJDUMP FILE...
set -euo pipefail
objdump=$1
shift
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|msvcrt|windowscodecs|shlwapi|comctl32|winmm|version|uuid|ws2_32)\.dll$'
status=0
for f in "$@"; do
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$f imports $dll, which is not a Windows system DLL"
      status=1
    fi
  done < <("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
[ $status = 0 ] && echo "imports ok: $*"
exit $status
