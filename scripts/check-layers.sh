#!/usr/bin/env bash
# Checks that every include of src/ and app/ is one that src/layers.txt allows (the one table
# of the layers, which the build reads too), that no file of the kernel includes a Qt header at
# all and that no file of the core includes one outside Qt Core. Since a folder may include only
# the folders below it, and each of them is checked itself, no kernel file reaches Qt and no
# core file Qt Widgets or Qt Gui through the project's own headers either.
# Usage: scripts/check-layers.sh QT_INCLUDE_DIR   (the folder that holds QtCore, QtGui, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
qt=${1:?usage: check-layers.sh QT_INCLUDE_DIR}

# The project folders a folder may include from, besides its own: its line of the table, or
# anything for a folder the table does not list (app/).
declare -A table
while IFS= read -r line; do
    [[ $line =~ ^([a-z/]+):(.*)$ ]] || continue
    table[src/${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done <src/layers.txt
allowed() {
    if [[ -v table[$1] ]]; then
        echo "${table[$1]}"
    else
        echo "*"
    fi
}

failures=0
while IFS= read -r file; do
    folder=$(dirname "$file")
    own=${folder#src/}
    permitted=$(allowed "$folder")
    while IFS= read -r include; do
        target=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$include")
        [[ $target == */* ]] || continue  # a file of tests/ or tools/ beside it
        target_folder=$(dirname "$target")
        [[ $target_folder == "$own" || $permitted == "*" ]] && continue
        if [[ " $permitted " != *" $target_folder "* ]]; then
            echo "$file: includes $target, which is above or beside its layer" >&2
            failures=$((failures + 1))
        fi
    done < <(grep -E '^#include "' "$file" || true)
    if [[ $folder == src/kernel/* ]]; then
        while IFS= read -r include; do
            echo "$file: $include; the kernel includes no Qt header" >&2
            failures=$((failures + 1))
        done < <(grep -E '^#include <(Q|q[a-z]*\.h>|Qt)' "$file" || true)
    fi
    if [[ $folder == src/core/* ]]; then
        while IFS= read -r include; do
            header=$(sed -E 's/^#include <([^>]+)>.*/\1/' <<<"$include")
            for module in "$qt"/Qt*; do
                name=$(basename "$module")
                [[ $name == QtCore ]] && continue
                if [[ -f $module/$header || $header == "$name/"* ]]; then
                    echo "$file: includes <$header> of $name; the core uses Qt Core only" >&2
                    failures=$((failures + 1))
                fi
            done
        done < <(grep -E '^#include <Q' "$file" || true)
    fi
done < <(find src app -name '*.cpp' -o -name '*.h' | sort)

if ((failures > 0)); then
    echo "check-layers: $failures include(s) against the layers" >&2
    exit 1
fi
echo "check-layers: every include runs down the layers; the kernel includes no Qt, the core Qt Core only"
