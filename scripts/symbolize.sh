#!/usr/bin/env bash
# Turns addresses from a crash report or a log into function, file and line:
#   scripts/symbolize.sh [--symbols DIR] [--build-id ID]... [--dist DIR] [ADDRESS...]
# An address is MODULE+0xOFFSET (MODULE+OFFSET reads the same: the offset is hex), the offset from
# where the module was loaded, e.g. player.exe+0x1a2b3. Without ADDRESS arguments every such address
# in standard input is resolved, so a whole report or log can be piped in.
# The symbols of a module are DIR/MODULE-<build id>.debug (DIR: build/symbols of this checkout, as
# the build writes them). With --build-id (a crash report names each module's build id) only the
# files of those ids serve; without, the one of MODULE's build in dist/ (the current build), else
# the only one there is, else an unstripped MODULE in DIR.
# Prints one line per address: the address, the function and file:line (a second line for each
# function inlined there). Exit codes: 0 all resolved, 1 some address was not, 2 bad usage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
symbols=$root/build/symbols
dist=$root/dist
ids=()
usage() {
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --symbols) [ $# -ge 2 ] || usage; symbols=$2; shift 2 ;;
    --build-id) [ $# -ge 2 ] || usage; ids+=("$(echo "$2" | tr 'A-F' 'a-f')"); shift 2 ;;
    --dist) [ $# -ge 2 ] || usage; dist=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "symbolize.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done

tool() {  # the mingw binutils' tool, else the host's
  if command -v "i686-w64-mingw32-$1" >/dev/null; then echo "i686-w64-mingw32-$1"; else echo "$1"; fi
}
addr2line=$(tool addr2line)
objdump=$(tool objdump)

address_pattern='[A-Za-z0-9_.~$-]+\.([Ee][Xx][Ee]|[Dd][Ll][Ll])\+(0[xX])?[0-9A-Fa-f]+'
if [ $# -gt 0 ]; then
  addresses=$(printf '%s\n' "$@" | grep -oE "$address_pattern" || true)
  [ -n "$addresses" ] || { echo "symbolize.sh: no MODULE+OFFSET in the arguments" >&2; exit 2; }
else
  addresses=$(grep -oE "$address_pattern" || true)
  [ -n "$addresses" ] || { echo "symbolize.sh: no MODULE+OFFSET on standard input" >&2; exit 1; }
fi

build_id_of() {  # FILE: the linker's build id, as the binutils print it
  "$objdump" -p "$1" 2>/dev/null | awk 'match($0, /RSDS signature [0-9a-f]+/) && !id { id = substr($0, RSTART + 15, RLENGTH - 15) } END { print id }' || true
}

declare -A found
symbols_of() {  # MODULE: the file holding its symbols, or nothing
  local module=$1 id f candidates
  for id in "${ids[@]+"${ids[@]}"}"; do
    [ -f "$symbols/$module-$id.debug" ] && { echo "$symbols/$module-$id.debug"; return; }
  done
  # Build ids given: only their symbols serve (another build's would name the wrong lines).
  if [ ${#ids[@]} -gt 0 ]; then return 0; fi
  if [ -f "$dist/$module" ]; then
    id=$(build_id_of "$dist/$module")
    [ -n "$id" ] && [ -f "$symbols/$module-$id.debug" ] && { echo "$symbols/$module-$id.debug"; return; }
  fi
  candidates=()
  for f in "$symbols/$module"-*.debug; do
    [ -f "$f" ] && candidates+=("$f")
  done
  if [ ${#candidates[@]} -eq 1 ]; then
    echo "${candidates[0]}"
    return
  fi
  if [ ${#candidates[@]} -gt 1 ]; then
    echo "symbolize.sh: $module: ${#candidates[@]} builds' symbols in $symbols; name one with --build-id" >&2
    return
  fi
  if [ -f "$symbols/$module" ]; then echo "$symbols/$module"; fi
  return 0
}

# One name as the source has it. The i386 tools hand C++ names over with a varying number of
# leading underscores; the host's demangler takes the plain "_Z" form (the mingw one wants "__Z").
demangle() {
  local name=$1 plain out=""
  plain=$(echo "$name" | sed -E 's/^_*//')
  case "$plain" in
    Z[A-Z0-9]*)
      if command -v c++filt >/dev/null; then
        out=$(c++filt "_$plain" 2>/dev/null || true)
      elif command -v i686-w64-mingw32-c++filt >/dev/null; then
        out=$(i686-w64-mingw32-c++filt "__$plain" 2>/dev/null || true)
      fi
      case "$out" in "" | _Z* | __Z*) ;; *) echo "$out"; return ;; esac
      ;;
  esac
  echo "$name"
}

status=0
while IFS= read -r address; do
  module=${address%%+*}
  offset=${address#*+}
  offset=${offset#0x}
  offset=${offset#0X}
  if [ -z "${found[$module]+x}" ]; then
    found[$module]=$(symbols_of "$module")
  fi
  file=${found[$module]}
  if [ -z "$file" ]; then
    echo "$address  ?? (no symbols of $module in $symbols)"
    status=1
    continue
  fi
  # Read to the end: a reader that stops early would break the pipe under pipefail.
  base=$("$objdump" -p "$file" 2>/dev/null | awk '$1 == "ImageBase" && !b { b = $2 } END { print b }' || true)
  if [ -z "$base" ]; then
    echo "$address  ?? ($file is not a Windows image)"
    status=1
    continue
  fi
  vma=$(printf '0x%x' $((16#$base + 16#$offset)))
  first=1
  while IFS= read -r function && IFS= read -r where; do
    where=${where#"$root"/}
    if [ "$function" = "??" ] && [ "${where%%:*}" = "??" ]; then
      echo "$address  ?? (not in the code of $(basename "$file"))"
      status=1
      break
    fi
    if [ $first = 1 ]; then
      echo "$address  $(demangle "$function")  $where"
      first=0
    else
      echo "    inlined into $(demangle "$function")  $where"
    fi
  done < <("$addr2line" -f -i -e "$file" "$vma")
done <<<"$addresses"
exit $status
