#!/bin/bash
# The study report's analysis.R under Rscript, as a researcher runs it, on a simulated study of
# two noise levels: R's survreg must work the report's curve fits (curves.csv) and its
# condition contrasts (contrasts.csv) out again, the same likelihood maximised, to a
# thousandth; the mixed model across the conditions (clmm, the errors ordinal) must put each
# condition's slope on the side of active's that the report's rate contrast does wherever the
# report's interval excludes 0; and the exact-hit mixed model (glmer) must be fitted at each
# level. And on a study of one participant a condition, every table reads with README.txt's
# types. Skipped (exit 77) only where there is no R at all.
# Usage: check-analysis-r.sh BOUNDARY_LAB
set -euo pipefail
app=$1
if ! command -v Rscript >/dev/null; then
    echo "check-analysis-r: skipped: no Rscript (apt install r-base-core r-cran-readr r-cran-survival r-cran-ordinal r-cran-lme4)" >&2
    exit 77
fi
if ! Rscript -e 'library(readr); library(survival); library(ordinal); library(lme4)' >/dev/null 2>&1; then
    echo "check-analysis-r: R is here, but not readr, survival, ordinal and lme4 (apt install r-cran-readr r-cran-survival r-cran-ordinal r-cran-lme4)" >&2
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
grep -q "survreg_joint" said.txt
# epsilon,fit,condition,model,term,estimate,std_error,report,report_ci_low,report_ci_high,note
awk -F, '
function abs(v) { return v < 0 ? -v : v }
NR > 1 {
    key = $1 " " $3
    if ($2 == "survreg_curve" || $2 == "survreg_joint") {
        if ($8 == "" || $6 == "") { print "check-analysis-r: " $0 ": no estimate beside the report"; bad++; next }
        tolerance = 0.001 * (abs($8) > 1 ? abs($8) : 1)
        if (abs($6 - $8) > tolerance) {
            print "check-analysis-r: " $1 " " $2 " " $3 " " $4 " " $5 ": R " $6 ", the report " $8; bad++
        }
        if ($2 == "survreg_curve") curves++; else joint++
        if ($2 == "survreg_joint" && $5 == "rate" && ($9 > 0 || $10 < 0)) rate[key] = $8
    }
    if ($2 == "clmm" && $5 == "condition:answers") slope[key] = $6
    if ($2 == "glmer" && $6 != "") glmer[$1]++
    if ($1 != "") levels[$1] = 1
}
END {
    for (k in rate) {
        if (!(k in slope)) { print "check-analysis-r: no clmm slope for " k; bad++; continue }
        # A rate below active'\''s is a slower fall: a positive slope term of the ordinal error.
        if ((rate[k] < 0) != (slope[k] > 0)) {
            print "check-analysis-r: " k ": clmm slope " slope[k] " against the rate contrast " rate[k]; bad++
        }
        signs++
    }
    for (l in levels) if (glmer[l] < 2) { print "check-analysis-r: no glmer at " l; bad++ }
    if (curves < 16 || joint < 8 || signs < 1) {
        print "check-analysis-r: " curves " curve rows, " joint " contrast rows, " signs " slopes compared"; bad++
    }
    exit bad > 0
}' mixed_models.csv
echo "check-analysis-r: $(grep -c survreg mixed_models.csv) survreg rows agree with the report; clmm and glmer fitted"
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
    if (match($0, /^  [a-z_]+ +(int\??|real\??|bool|text\??)( |$)/)) {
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
    if (n < 11) { print "check-analysis-r: " n " tables read with their types, not 11"; bad++ }
    exit bad > 0
}' README.txt types.txt
grep -q "^comparison.csv median_ci_low numeric" types.txt
echo "check-analysis-r: $(wc -l < types.txt) columns of 11 tables read as README.txt types them"
