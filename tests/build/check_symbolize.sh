#!/usr/bin/env bash
# A real crash of a test build, resolved: the stripped probe crashes under Wine and reports the
# fault as module+offset with its build id, as a crash report does; symbolize.sh finds the function
# and the source line in the symbols the build kept for that build id.
#   check_symbolize.sh SYMBOLIZE PROBE SYMBOLS_DIR PROBE_SOURCE OBJDUMP
set -euo pipefail
symbolize=$1 probe=$2 symbols=$3 source=$4 objdump=$5
fail() {
  echo "FAIL: $*"
  exit 1
}

[[ $("$objdump" -h "$probe") != *.debug_* ]] || fail "$probe carries debug sections"
report=$(wine "$probe" 2>/dev/null | tr -d '\r' || true)
echo "$report"
crash=$(echo "$report" | grep '^crash 0xc0000005 at ') || fail "the probe did not report an access violation"
address=$(echo "$crash" | grep -oE 'crash_probe\.exe\+0x[0-9a-f]+') || fail "no module+offset in: $crash"
id=$(echo "$crash" | sed -n 's/.* build \([0-9a-f]*\)$/\1/p')
[ ${#id} = 32 ] || fail "no build id in: $crash"

want="crash_probe.cpp:$(grep -n '// the fault' "$source" | cut -d: -f1)"
got=$(bash "$symbolize" --symbols "$symbols" --build-id "$id" "$address") || fail "symbolize.sh failed: $got"
echo "$got"
[[ "$got" == "$address  probe::CrashProbeFault(int)  "*"$want"* ]] || fail "expected probe::CrashProbeFault(int) at $want"

# The whole report piped in reads the same.
piped=$(echo "$report" | bash "$symbolize" --symbols "$symbols" --build-id "$id") || fail "symbolize.sh on the report failed"
[ "$piped" = "$got" ] || fail "from the report: $piped"

# Without a build id the shipped probe's own build is taken; a module without symbols is named as
# such and does not stop the others (it once ended the script without a word).
mixed=$(bash "$symbolize" --symbols "$symbols" --dist "$(dirname "$probe")" nothere.dll+0x10 "$address") && fail "exit 0 with an unresolved address"
echo "$mixed"
[[ "$mixed" == *"nothere.dll+0x10  ?? (no symbols of nothere.dll"* ]] || fail "the module without symbols: $mixed"
[[ "$mixed" == *"$got"* ]] || fail "the probe's address after it: $mixed"

# Another build's id names no symbols here: nothing is guessed.
if other=$(bash "$symbolize" --symbols "$symbols" --build-id 00000000000000000000000000000000 "$address"); then
  fail "resolved with symbols of another build: $other"
fi
[[ "$other" == *"no symbols of crash_probe.exe"* ]] || fail "another build's id: $other"
echo "symbolize ok"
