#!/bin/bash
# The study report's analysis.R under Rscript, as a researcher runs it: on a simulated study of
# two noise levels it must work the report's curve fits out again to the digit, and its mixed
# models' fixed effects must agree with them in sign and size (within a factor of 2: the mixed
# model weighs each estimate, the report each count's median).
# And on a study of one participant a condition, every table reads with README.txt's types.
# Usage: check-analysis-r.sh BOUNDARY_LAB
set -euo pipefail
app=$1
if ! command -v Rscript >/dev/null || ! Rscript -e 'library(lme4); library(readr)' >/dev/null 2>&1; then
    echo "check-analysis-r: Rscript with lme4 and readr is needed (apt install r-base-core r-cran-readr r-cran-lme4)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"$app" study init "$work/s" --participants 16 --epsilon 0.05 --epsilon 0.2 --nq 1 \
    --nmaxblock 20 >/dev/null
"$app" study simulate "$work/s" >/dev/null 2>&1
simulated=$(ls -d "$work/s/simulated/"*)
"$app" study report "$simulated" >/dev/null 2>&1
cd "$simulated/report"
Rscript analysis.R > said.txt 2>&1 || { cat said.txt >&2; exit 1; }
grep -q "mixed_parameter" said.txt
# epsilon,condition,model,participants,counts,estimates,random_effects,mixed_parameter,
# mixed_se,curve_parameter,pooled_parameter,pooled_ci_low,pooled_ci_high
awk -F, 'NR > 1 {
    rows++
    if ($11 == "" || ($10 - $11) > 0.0001 || ($11 - $10) > 0.0001) {
        print "check-analysis-r: " $1 " " $2 " " $3 ": R fits " $10 ", the report " $11; bad++
    }
    if ($8 != "" && $11 > 0 && ($8 < $11 / 2 || $8 > $11 * 2)) {
        print "check-analysis-r: " $1 " " $2 " " $3 ": mixed model " $8 " against the report " $11; bad++
    }
    if ($8 != "") mixed++
} END {
    if (rows < 8 || mixed < 8) { print "check-analysis-r: " rows " rows, " mixed " mixed fits"; bad++ }
    exit bad > 0
}' mixed_models.csv
echo "check-analysis-r: $(($(wc -l < mixed_models.csv) - 1)) fits agree"

# Every table read with the types of README.txt, on a study too small for any interval (one
# participant a condition): its empty interval columns must still be numbers, never logical.
"$app" study init "$work/few" --participants 1 --nq 1 --nmaxblock 6 >/dev/null
"$app" study simulate "$work/few" >/dev/null 2>&1
few=$(ls -d "$work/few/simulated/"*)
"$app" study report "$few" >/dev/null 2>&1
cd "$few/report"
Rscript analysis.R --types > types.txt 2>&1 || { cat types.txt >&2; exit 1; }
# README.txt's type of each column (its first definition): "  name  type  ...".
awk 'FNR == NR {
    if (match($0, /^  [a-z_]+ +(int\??|real\??|bool|text)( |$)/)) {
        split(substr($0, 3), f, / +/)
        if (!(f[1] in declared)) declared[f[1]] = f[2]
    }
    next
}
{
    tables[$1] = 1
    type = declared[$2]
    want = type ~ /^int/ ? "integer" : type ~ /^real/ ? "numeric" : type == "bool" ? "logical" : "character"
    if ($2 == "seed") want = "numeric"  # up to 2^53: a double holds it, an R integer does not
    if (type == "" || $3 != want) {
        print "check-analysis-r: " $1 " " $2 ": R reads " $3 ", README.txt says " (type == "" ? "nothing" : type); bad++
    }
    rows++
} END {
    n = 0; for (t in tables) n++
    if (n < 10) { print "check-analysis-r: " n " tables read with their types, not 10"; bad++ }
    exit bad > 0
}' README.txt types.txt
grep -q "^comparison.csv median_ci_low numeric" types.txt
echo "check-analysis-r: $(wc -l < types.txt) columns of 10 tables read as README.txt types them"
