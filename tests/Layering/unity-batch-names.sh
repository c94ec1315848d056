#!/usr/bin/env bash
# Usage: unity-batch-names.sh <library> <object files of a file-by-file build...>
# The shipped build compiles <library>'s files in batches, one translation
# unit per batch (cmake/UnityBuild.cmake). There, two files that each define a
# file-local function (in an anonymous namespace) of the same name either stop
# compiling or, with other parameter types, quietly become overloads, and a
# call may reach the other file's helper. This names every such function that
# two or more of the library's objects define; it passes when there is none.
set -euo pipefail
library=$1
shift
objects=()
for object in "$@"; do
    # (a precompiled header is listed among the objects too)
    if [[ $object == *.o ]]; then objects+=("$object"); fi
done
# One nm over every object, each line "object:address type name"; only local
# functions in an anonymous namespace ("_GLOBAL__N_1" in their mangled name)
# are demangled, the rest is dropped first.
found=$(nm --defined-only -A "${objects[@]}" | awk '$2 == "t" && index($3, "_GLOBAL__N_1") { print $1 "\t" $3 }' |
    sed 's/:[0-9a-f]*\t/\t/' | c++filt | awk -F'\t' '{
        source = $1; sub(/.*\/CMakeFiles\/[^\/]*\.dir\/(\.\/)?/, "", source); sub(/\.o$/, "", source)
        name = $2
        # Only a function of the file itself: its name begins with the
        # namespaces of the file and their anonymous one (not a library
        # template that merely takes one of its types).
        if (!match(name, /^([A-Za-z_0-9]+::)*\(anonymous namespace\)::[A-Za-z_0-9:~]+/)) next
        name = substr(name, 1, RLENGTH)
        if (name ~ /lambda|_GLOBAL__|__cxx_global_var_init/) next
        gsub(/\(anonymous namespace\)/, "{anonymous}", name)
        print name "\t" source
    }' | sort -u | awk -F'\t' '
    $1 != name { if (count > 1) print name files; name = $1; files = ""; count = 0 }
    { files = files "\n    " $2; count++ }
    END { if (count > 1) print name files }')
if [ -n "$found" ]; then
    echo "$library: these file-local functions are defined in more than one of its files."
    echo "In a batched build they would meet in one translation unit: give each a name of"
    echo "its own, or share one definition through a header."
    echo "$found"
    exit 1
fi
echo "$library: every file-local function name belongs to one file (${#objects[@]} objects read)"
