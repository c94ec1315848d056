#!/usr/bin/env bash
# Checks what ships for the other platform: the programs' symbols hold none
# of the types of the engine's OtherPlatform/ folders (the readers only their
# tests link), and their loaded contents (the debug information left aside)
# none of its program names and places.
#   this-platform-binary.sh symbols|words <source folder> <program>...
# Each finding is named with the program and what was found; the check fails
# when there is any.
set -euo pipefail
check=$1
source=$2
shift 2
case "$check" in
symbols | words) ;;
*)
    echo "usage: this-platform-binary.sh symbols|words <source folder> <program>..." >&2
    exit 2
    ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

words=(xcode-select spctl launchctl TCC.db /usr/bin/defaults Info.plist Library/ com.apple.)

# The fenced types: every header of an OtherPlatform/ folder is named after
# the type (or the namespace of functions) it declares.
mapfile -t types < <(find "$source/DuruzivOza" -path '*/OtherPlatform/*.h' -printf '%f\n' | sed 's/\.h$//' | sort -u)
if [ "${#types[@]}" -eq 0 ]; then
    fail "no OtherPlatform/ header found under $source/DuruzivOza"
fi
type_pattern="duruzivoza::($(IFS='|'; echo "${types[*]}"))([^A-Za-z0-9_]|$)"

for program in "$@"; do
    name=$(basename "$program")
    if [ ! -f "$program" ]; then
        fail "$program was not built"
        continue
    fi
    if [ "$check" = symbols ]; then
        nm -C "$program" 2>/dev/null >"$work/$name.symbols" || true
        found=$(grep -E -- "$type_pattern" "$work/$name.symbols" | sed 's/^[0-9a-f ]*[A-Za-z] //' | sort -u |
            head -n 20 || true)
        if [ -n "$found" ]; then
            fail "$name holds symbols of the other platform's readers:"$'\n'"$(sed 's/^/    /' <<<"$found")"
        fi
        continue
    fi
    # What is loaded: the debug information (file and identifier names) is
    # no part of what runs.
    objcopy --strip-debug "$program" "$work/$name"
    strings -a "$work/$name" >"$work/$name.strings"
    for word in "${words[@]}"; do
        found=$(grep -F -- "$word" "$work/$name.strings" | sort -u | head -n 20 || true)
        if [ -n "$found" ]; then
            fail "$name holds \"$word\":"$'\n'"$(sed 's/^/    /' <<<"$found")"
        fi
    done
done

if [ "$failures" -gt 0 ]; then
    echo "$failures finding(s)" >&2
    exit 1
fi
echo "checked the $check of: ${*}"
