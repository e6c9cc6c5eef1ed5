#!/usr/bin/env bash
# A crash report resolves: the stripped child crashes under Wine in a known function, its handler
# writes the report, and symbolize.sh turns the report's "in" address into that function and its
# source line, with the symbols the build kept for the build id the report names.
#   check_report_symbolizes.sh SYMBOLIZE CHILD SYMBOLS_DIR CHILD_SOURCE
set -euo pipefail
symbolize=$1 child=$2 symbols=$3 source=$4
fail() {
  echo "FAIL: $*"
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wine "$child" fault "Z:$(echo "$work" | tr / '\\')" >/dev/null 2>&1 || true
report=$(cat "$work"/crashes/crash-*.txt 2>/dev/null | tr -d '\r') || fail "no report in $work/crashes"
echo "$report"
address=$(echo "$report" | sed -n 's/^in: \(crash_child\.exe+0x[0-9a-f]*\)$/\1/p')
[ -n "$address" ] || fail "no crash_child.exe address on the in: line"
id=$(echo "$report" | sed -n 's/^module: crash_child\.exe build \([0-9a-f]*\) at .*/\1/p')
[ ${#id} = 32 ] || fail "no build id on the module line"

want="crash_child.cpp:$(grep -n '// the fault' "$source" | cut -d: -f1)"
got=$(bash "$symbolize" --symbols "$symbols" --build-id "$id" "$address") || fail "symbolize.sh failed: $got"
echo "$got"
[[ "$got" == "$address  crashchild::WriteNowhere(int)  "*"$want"* ]] || fail "expected crashchild::WriteNowhere(int) at $want"

# The whole report piped in: its first address is the same line.
piped=$(echo "$report" | bash "$symbolize" --symbols "$symbols" --build-id "$id" 2>/dev/null | head -1 || true)
[ "$piped" = "$got" ] || fail "from the report: $piped"
echo "report symbolizes"
