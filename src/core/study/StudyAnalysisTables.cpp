// The study analysis as tables: comparison.csv, tests.csv, curves.csv, contrasts.csv,
// participant_fits.csv, power.csv, and the R script that reads them.

#include "core/study/StudyAnalysis.h"

#include "core/study/AnalysisSupport.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "kernel/learners/IdealLearner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include <QDir>
#include <QStringList>

namespace bl {

using namespace analysis;

// One row per entry of `finals`, in the order given, which from FinalErrors is by level and then
// by condition. The header, the cells and the "comparison.csv" entry of the script's report_types
// describe the same ten columns, so a column added, dropped or renamed here has to change in all
// three.
QByteArray ComparisonCsv(const std::vector<ConditionFinals>& finals) {
    CsvRows table{CsvColumns({"epsilon", "condition", "participants", "exact_hits", "exact_share",
                              "exact_ci_low", "exact_ci_high", "median_final_error",
                              "median_ci_low", "median_ci_high"},
                             {}),
                  {}};
    for (const ConditionFinals& f : finals) {
        // Counted from the errors themselves, so the count and the divisor of the share are the
        // same number. FinalErrors leaves out conditions without participants, which keeps it at 1
        // or more; an entry with no errors would make the share 0/0, not a number. With 3 exact
        // hits among 8 participants the share is 0.375.
        const int n = static_cast<int>(f.errors.size());
        // Cells go by position under the header: the two Ends each fill a low and a high column,
        // which is how eight items make ten cells. The median and its interval are already in
        // scale units, while `errors` holds hundredths and serves here for its size alone.
        table.rows.push_back(Cells() << Level(f.epsilon) << StudyConditionName(f.condition)
                                     << QByteArray::number(n) << QByteArray::number(f.exactHits)
                                     << Number(static_cast<double>(f.exactHits) / n, 3)
                                     << Cells::Ends{f.exactShare, 3} << Number(f.median.median, 3)
                                     << Cells::Ends{f.median.interval, 3});
    }
    return CsvText(table);
}

// How tests.csv's advantage_found is decided, in its own column.
constexpr char kFoundRule[] =
    "two-sided p_holm below alpha and z above 0 (the other's errors the larger)";

// Writes what CompareConditions decided and works nothing out again: p_holm, alpha and
// advantage_found come from the same Comparison, so a row can be checked against the rule it
// carries in found_rule. Rounding a cell therefore cannot change a finding.
QByteArray TestsCsv(const std::vector<Comparison>& comparisons) {
    CsvRows table{CsvColumns({"epsilon", "comparison", "test", "active_participants",
                              "other_participants", "pairs", "statistic", "z", "p_value", "p_holm",
                              "difference", "difference_ci_low", "difference_ci_high", "alpha",
                              "advantage_found", "found_rule"},
                             {}),
                  {}};
    // p values get four significant digits rather than a fixed number of decimals, because the
    // small ones are those that matter: 0.0000123 is written 1.23e-05, where three decimals would
    // show 0.000. A p that is not a number becomes an empty cell, which the script reads as
    // missing (na = "") instead of as text in a column of doubles.
    const auto p = [](double value) {
        return std::isnan(value) ? QByteArray() : QByteArray::number(value, 'g', 4);
    };
    for (const Comparison& c : comparisons) {
        // The yoked comparison is the paired one, so this one flag picks both the name of the test
        // and whether `pairs` is written. Against random the cell stays empty rather than 0, since
        // there are no pairs to count in a test of independent groups.
        const bool paired = c.other == StudyCondition::Yoked;
        // In the second cell + binds tighter than <<, so the joined name, such as active_vs_yoked,
        // goes in as one cell. Ends fills both interval columns. Alpha keeps up to six significant
        // digits, so a level such as 0.001 given on the command line appears as it was set.
        table.rows.push_back(
            Cells() << Level(c.epsilon) << QByteArray("active_vs_") + StudyConditionName(c.other)
                    << (paired ? "wilcoxon_signed_rank" : "mann_whitney_u")
                    << QByteArray::number(c.active) << QByteArray::number(c.others)
                    << (paired ? QByteArray::number(c.pairs) : QByteArray())
                    << Number(c.test.statistic, 1) << Number(c.test.z, 3) << p(c.test.p)
                    << p(c.holmP) << Number(c.difference, 3) << Cells::Ends{c.interval, 3}
                    << QByteArray::number(c.alpha, 'g', 6) << Bool(c.found) << kFoundRule);
    }
    return CsvText(table);
}

// One row per model of a curve, so a condition at a level takes several rows, and the ideal
// learner's fits follow in the same table. The learner column tells the two apart; the script
// relies on it to keep the participants' rows alone. The bootstrap draws of a fit are not written.
QByteArray CurvesCsv(const std::vector<CurveFit>& fits) {
    CsvRows table{
        CsvColumns({"epsilon",     "condition",      "learner",      "model",        "window_first",
                    "window_last", "participants",   "points",       "exact_points", "parameter",
                    "ci_low",      "ci_high",        "intercept",    "sigma",        "aic",
                    "delta_aic",   "akaike_weight",  "loo_log_loss", "preferred",    "preference",
                    "theory",      "theory_horizon", "unfitted"},
                   {}),
        {}};
    for (const CurveFit& f : fits) {
        // Order matters over these 23 columns, most of them numbers, where two swapped cells would
        // still read as valid. Preferred is taken from the fit and not from the rounded cells: a
        // rival model 1.96 above the lowest aic prints a delta_aic of 2.0, yet the lowest is not
        // preferred. The script takes a level's window from the first of its rows, so the rows of
        // one level must agree on window_first and window_last.
        table.rows.push_back(
            Cells() << Level(f.epsilon) << StudyConditionName(f.condition)
                    << (f.ideal ? "ideal" : "participants") << CurveModelName(f.model)
                    << QByteArray::number(f.firstAnswers) << QByteArray::number(f.lastAnswers)
                    << QByteArray::number(f.participants) << QByteArray::number(f.points)
                    << QByteArray::number(f.exact) << Number(f.parameter, 4)
                    << Cells::Ends{f.interval, 4} << Number(f.intercept, 4) << Number(f.sigma, 4)
                    << Number(f.aic, 1) << Number(f.deltaAic, 1) << Number(f.akaikeWeight, 3)
                    << Number(f.looLogLoss, 4) << Bool(f.preferred) << f.preference
                    << Number(f.theory, 4) << f.theoryHorizon << f.unfitted);
    }
    return CsvText(table);
}

// The script finds its counterpart of a row by the text of the contrast and term cells,
// "yoked_vs_active" or "random_vs_active" with "rate" or "log_error_at_end". Changing either
// spelling here without the script would leave its report columns empty, with no error raised.
QByteArray ContrastsCsv(const std::vector<Contrast>& contrasts) {
    CsvRows table{CsvColumns({"epsilon", "contrast", "model", "term", "at_answers", "estimate",
                              "ci_low", "ci_high", "unfitted"},
                             {}),
                  {}};
    for (const Contrast& k : contrasts) {
        // The model is a constant because the contrasts are drawn from the exponential fits alone.
        // Where there is no estimate the row is still written, and its last cell says why.
        table.rows.push_back(
            Cells() << Level(k.epsilon) << StudyConditionName(k.other) + QByteArray("_vs_active")
                    << "exponential" << k.term << QByteArray::number(k.atAnswers)
                    << Number(k.estimate, 4) << Cells::Ends{k.interval, 4} << k.unfitted);
    }
    return CsvText(table);
}

// Each participant has one row with both models side by side: rate_per_answer from the
// exponential, exponent from the power law. The two are fitted separately, so one may be missing
// while the other has a value. The script's fits do not use this table; it is listed there so that
// --types can read it.
QByteArray ParticipantFitsCsv(const std::vector<ParticipantFit>& fits) {
    CsvRows table{CsvColumns({"participant", "study_condition", "session", "epsilon", "simulated",
                              "points", "rate_per_answer", "exponent"},
                             {"participant"}),
                  {}};
    for (const ParticipantFit& f : fits) {
        table.rows.push_back(Cells() << f.participant << StudyConditionName(f.condition)
                                     << QByteArray::number(f.session) << Level(f.epsilon)
                                     << Bool(f.simulated) << QByteArray::number(f.points)
                                     << Number(f.rate, 4) << Number(f.exponent, 4));
    }
    return CsvText(table);
}

// This table stands apart from the report: StudyAnalysisTables does not include it and the
// script's report_types has no entry for it. Each row is one level and one size of group, and
// repeats the yoked_lapse it was simulated with, so that rows from tables with different effects
// can be put together and still be told apart.
QByteArray PowerCsv(const std::vector<PowerRow>& rows) {
    CsvRows table{CsvColumns({"epsilon", "yoked_lapse", "participants_per_condition", "repeats",
                              "yoked_repeats", "yoked_found", "yoked_share", "yoked_ci_low",
                              "yoked_ci_high", "random_repeats", "random_found", "random_share",
                              "random_ci_low", "random_ci_high", "median_random_advantage"},
                             {}),
                  {}};
    // Fills five columns, repeats to ci_high, and is called once for yoked and once for random, so
    // the two halves of the header must keep the same shape. The share is left empty when no
    // repeat had enough participants: 0 of 0 says nothing about power, while 0 of 200 is a real
    // share of 0. With 164 found in 200 the share is 0.82.
    const auto share = [](Cells& cells, const PowerShare& s) -> Cells& {
        return cells << QByteArray::number(s.compared) << QByteArray::number(s.found)
                     << (s.compared > 0 ? Number(static_cast<double>(s.found) / s.compared, 3)
                                        : QByteArray())
                     << Cells::Ends{s.interval, 3};
    };
    for (const PowerRow& r : rows) {
        // A named row rather than a chain on a temporary, because `share` takes its cells by
        // non-const reference and appends to them.
        Cells cells;
        cells << Level(r.epsilon) << Level(r.yokedLapse) << QByteArray::number(r.perCondition)
              << QByteArray::number(r.repeats);
        // Yoked before random, as in the header. Both groups have the same five columns, so
        // swapping the calls would give a well-formed table with the two comparisons exchanged.
        share(cells, r.yoked);
        share(cells, r.random);
        cells << Number(r.medianRandomAdvantage, 3);
        table.rows.push_back(std::move(cells));
    }
    return CsvText(table);
}

namespace {

// What the script is and how its fits treat the grid.
QByteArray AnalysisScriptHeading() {
    // The raw string ends at the first parenthesis followed by R and a double quote, so the R text
    // must not contain that sequence; this holds for the other pieces too. The half step of 0.025
    // described here is also set as `half` in the types piece, and the full step of 0.05 is
    // written out in the mixed models, so a change of grid touches all of them. Only readr is
    // loaded at this point.
    return QByteArrayLiteral(
        R"R(# The study question of a Boundary Lab study report in R: the report's curves and condition
# contrasts worked out again, and one mixed model across the conditions of each level.
#
# Run it in the report folder:  Rscript analysis.R
# (R with readr, survival, ordinal and lme4; on Debian: apt install r-cran-readr
# r-cran-survival r-cran-ordinal r-cran-lme4)
# Rscript analysis.R --types reads every table of the folder and says how R holds each column.
#
# Every fit takes the estimates of each level's window (curves.csv: window_first to
# window_last, fixed by the design) and takes the scale's grid into the model: an error e
# stands for e - 0.025 to e + 0.025, an error of 0 for anything below 0.025 (censored).
# 1. survreg_curve: each condition's curve alone, log error normal about a line in answers
#    (exponential) or log answers (power_law), interval-censored: the report's own fit
#    (curves.csv, the same likelihood), its parameter and intercept beside the report's.
# 2. survreg_joint: one model of the level, condition x answers, each condition its own
#    spread (strata): the condition contrasts of contrasts.csv (the other's rate less
#    active's, and its log median error at the window's end less active's).
# 3. clmm: the mixed model of the study's question, one across the conditions of the level:
#    the error in grid steps as ordered categories (0, 1, 2-3, 4-7, ... steps: an ordinal
#    model reads the exact estimates as the lowest category, as they are), probit link,
#        category ~ condition * answers + (1 + answers | participant)
#    The terms condition<C> (shift at 0 answers) and condition<C>:answers (the change of
#    slope) are against active, in units of the latent spread: a positive slope term is a
#    curve that falls more slowly than active's (a rate contrast below 0 in contrasts.csv).
# 4. glmer: the share of exact estimates, logistic,
#        exact ~ condition * answers + (1 + answers | participant)
#    (a positive term: more often exact than active).
# A random intercept alone stands in where the data cannot carry the slope's variance (the
# note says so). Everything is printed and written to mixed_models.csv, each estimate beside
# the report's where the two estimate the same thing (report, report_ci_low, report_ci_high).

suppressPackageStartupMessages(library(readr))

)R");
}

// The report's tables read with the types of its README.txt.
QByteArray AnalysisScriptTables() {
    // Columns not named in a cols() list are guessed by readr, and a guessed column with nothing
    // but empty cells comes out logical. A column renamed in one of the tables must therefore be
    // renamed here as well. With na = "" only an empty cell is missing, so a participant called NA
    // stays text. A cell that does not fit its type stops the script after printing where it is,
    // before any fit could run on a gap.
    return QByteArrayLiteral(
        R"R(# Every table of the report with the column types its README.txt gives: int and int? as
# integer, real and real? as double, bool as logical, text as character (a seed, a whole number
# up to 2^53, as double, which holds it exactly). So a column left empty (an interval below 5
# participants) is read as the numbers it would hold, never as true or false.
report_types <- list(
  "trials.csv" = cols(participant = "c", study_condition = "c", session = "i",
                  experimenter = "c", partner = "c", seed = "d", web = "l", trial = "i",
                  condition = "c", log_file = "c", replay_file = "c", x = "d", epsilon = "d",
                  nq = "i", nmaxblock = "i", delta = "d", estimates = "i", final_estimate = "d",
                  final_error = "d", abs_final_error = "d", queries = "i", wheel_steps = "i",
                  duration_ms = "i", ended = "c", simulated = "l", trial_label = "c",
                  script = "c", script_trial = "i", run_started = "c", program_version = "c",
                  wheel_events = "i", page_blurs = "i", page_away_ms = "i",
                  page_fullscreen_exits = "i", yoked_delay_s = "d"),
  "estimates.csv" = cols(participant = "c", study_condition = "c", session = "i",
                  simulated = "l", trial = "i", block = "i", estimate = "d", error = "d",
                  abs_error = "d", queries_so_far = "i", ms = "i"),
  "events.csv" = cols(participant = "c", study_condition = "c", session = "i", simulated = "l",
                  trial = "i", file = "c", line = "i", event = "c", value = "d", label = "c",
                  tick = "i", ms = "i", timed = "l", recorded_ms = "i", source = "c"),
  "answers.csv" = cols(participant = "c", study_condition = "c", session = "i", simulated = "l",
                  trial = "i", answers = "i", abs_error = "d"),
  "comparison.csv" = cols(epsilon = "d", condition = "c", participants = "i", exact_hits = "i",
                  exact_share = "d", exact_ci_low = "d", exact_ci_high = "d",
                  median_final_error = "d", median_ci_low = "d", median_ci_high = "d"),
  "tests.csv" = cols(epsilon = "d", comparison = "c", test = "c", active_participants = "i",
                  other_participants = "i", pairs = "i", statistic = "d", z = "d",
                  p_value = "d", p_holm = "d", difference = "d", difference_ci_low = "d",
                  difference_ci_high = "d", alpha = "d", advantage_found = "l",
                  found_rule = "c"),
  "curves.csv" = cols(epsilon = "d", condition = "c", learner = "c", model = "c",
                  window_first = "i", window_last = "i", participants = "i", points = "i",
                  exact_points = "i", parameter = "d", ci_low = "d", ci_high = "d",
                  intercept = "d", sigma = "d", aic = "d", delta_aic = "d",
                  akaike_weight = "d", loo_log_loss = "d", preferred = "l", preference = "c",
                  theory = "d", theory_horizon = "c", unfitted = "c"),
  "contrasts.csv" = cols(epsilon = "d", contrast = "c", model = "c", term = "c",
                  at_answers = "i", estimate = "d", ci_low = "d", ci_high = "d",
                  unfitted = "c"),
  "curve_points.csv" = cols(participant = "c", study_condition = "c", session = "i",
                  epsilon = "d", simulated = "l", trial = "i", answers = "i", abs_error = "d"),
  "participant_fits.csv" = cols(participant = "c", study_condition = "c", session = "i",
                  epsilon = "d", simulated = "l", points = "i", rate_per_answer = "d",
                  exponent = "d"),
  "queries.csv" = cols(participant = "c", study_condition = "c", session = "i", epsilon = "d",
                  simulated = "l", trial = "i", query = "i", value = "d", bisection_value = "d",
                  steps_from_bisection = "i", information_bits = "d", best_bits = "d",
                  information_share = "d")
)

read_report_table <- function(name) {
  table <- read_csv(name, na = "", col_types = report_types[[name]], show_col_types = FALSE,
                    progress = FALSE)
  if (nrow(problems(table)) > 0) {
    print(problems(table))
    stop(name, ": cells that are not of their column's type (above)")
  }
  table
}

)R");
}

// Rscript analysis.R --types: how R holds each column, then out.
QByteArray AnalysisScriptTypes() {
    // The --types branch quits before survival, ordinal and lme4 are loaded, so it runs with readr
    // alone, and it passes over tables the folder does not have. The rest prepares the fits.
    // Points at 0 answers are dropped because the power law takes log(answers). The ideal
    // learner's curves are dropped because curve_rows expects exactly one row per condition and
    // model: with both learners in, it would find two and skip the curve.
    return QByteArrayLiteral(
        R"R(# Rscript analysis.R --types: each table of this folder read as above, and what R holds each
# column as ("untyped" for a column the list above does not name).
if ("--types" %in% commandArgs(trailingOnly = TRUE)) {
  for (name in names(report_types)) {
    if (!file.exists(name)) {
      next
    }
    table <- read_report_table(name)
    header <- names(read_csv(name, n_max = 0, col_types = cols(.default = "c"),
                             show_col_types = FALSE))
    for (column in header) {
      typed <- column %in% names(report_types[[name]]$cols)
      cat(name, column, if (typed) class(table[[column]])[1] else "untyped", "\n")
    }
  }
  quit(status = 0)
}

suppressPackageStartupMessages({
  library(survival)
  library(ordinal)
  library(lme4)
})

points <- read_report_table("curve_points.csv")
points <- points[points$answers > 0, ]
pooled <- read_report_table("curves.csv")
pooled <- pooled[pooled$learner == "participants", ]
reported <- read_report_table("contrasts.csv")
half <- 0.025
others <- c("yoked", "random")

)R");
}

// The curves and the joint model of each level, beside the report's.
QByteArray AnalysisScriptCurves() {
    // survreg fits log error as intercept plus slope times x, so a falling curve has a negative
    // slope and the report's parameter is its negation. The prior plateau is not fitted again. In
    // the joint model each condition has its own intercept and slope, looked up by coefficient
    // name. With slopes of -0.10 for active and -0.04 for random the rate contrast is -0.06; with
    // equal intercepts and a last count of 30, log_error_at_end is 1.8, an error about six times
    // active's. `numbers` gives NULL unless exactly one report row matches, which leaves the
    // report columns missing.
    return QByteArrayLiteral(
        R"R(predictor <- function(answers, model) {
  if (model == "exponential") answers else log(answers)
}

row_of <- function(level, fit, condition, model, term, estimate, se = NA, report = NULL,
                   note = "") {
  data.frame(epsilon = level, fit = fit, condition = condition, model = model, term = term,
             estimate = round(estimate, 5), std_error = round(se, 5),
             report = if (is.null(report)) NA else report[1],
             report_ci_low = if (length(report) < 3) NA else report[2],
             report_ci_high = if (length(report) < 3) NA else report[3], note = note)
}

numbers <- function(d, columns) {
  if (nrow(d) != 1) return(NULL)
  as.numeric(unlist(d[1, columns]))
}

curve_rows <- function(level, d, p) {
  rows <- list()
  for (condition in levels(d$condition)) {
    for (model in c("exponential", "power_law")) {
      dc <- d[d$condition == condition, ]
      dc$x <- predictor(dc$answers, model)
      fit <- tryCatch(survreg(Surv(low, high, type = "interval2") ~ x, data = dc,
                              dist = "lognormal"), error = function(e) NULL)
      r <- p[p$condition == condition & p$model == model, ]
      if (is.null(fit) || nrow(r) != 1 || is.na(r$parameter)) next
      rows[[length(rows) + 1]] <- row_of(level, "survreg_curve", condition, model, "parameter",
                                         -coef(fit)[["x"]], sqrt(vcov(fit)["x", "x"]),
                                         numbers(r, c("parameter", "ci_low", "ci_high")))
      rows[[length(rows) + 1]] <- row_of(level, "survreg_curve", condition, model, "intercept",
                                         coef(fit)[["(Intercept)"]], NA,
                                         numbers(r, "intercept"))
    }
  }
  rows
}

joint_rows <- function(level, d, last) {
  fit <- tryCatch(survreg(Surv(low, high, type = "interval2") ~ 0 + condition +
                            condition:answers + strata(condition), data = d,
                          dist = "lognormal"), error = function(e) NULL)
  if (is.null(fit)) return(list())
  b <- coef(fit)
  rows <- list()
  for (other in intersect(others, levels(d$condition))) {
    k <- reported[abs(as.numeric(reported$epsilon) - level) < 1e-9 &
                  reported$contrast == paste0(other, "_vs_active"), ]
    slope <- function(c) b[[paste0("condition", c, ":answers")]]
    at_end <- function(c) b[[paste0("condition", c)]] + slope(c) * last
    terms <- list(rate = -(slope(other) - slope("active")),
                  log_error_at_end = at_end(other) - at_end("active"))
    for (term in names(terms)) {
      rows[[length(rows) + 1]] <- row_of(level, "survreg_joint", other, "exponential", term,
                                         terms[[term]], NA,
                                         numbers(k[k$term == term, ],
                                                 c("estimate", "ci_low", "ci_high")))
    }
  }
  rows
}

)R");
}

// The mixed models across the conditions of a level.
QByteArray AnalysisScriptMixedModels() {
    // Categories double in width: an error of 0.35 is 7 steps, log2 of 7 is 2.8, so it falls in
    // category 3, with 4 to 7 steps. pmax keeps log2 away from 0, as ifelse works out that branch
    // for the exact errors too. The singularity check applies to glmer fits; clmm falls back to
    // the intercept alone when its fit fails. Thresholds and the plain answers term are skipped,
    // since their names do not start with a condition. The closing `rows` is the list the loop
    // over levels appends to.
    return QByteArrayLiteral(
        R"R(# A mixed model with a random slope, or an intercept alone where that fails or is singular.
mixed <- function(with_slope, intercept_only) {
  quiet <- function(f) tryCatch(suppressWarnings(f()), error = function(e) NULL)
  fit <- quiet(with_slope)
  note <- "random intercept and slope"
  singular <- !is.null(fit) && inherits(fit, "merMod") && isSingular(fit)
  if (is.null(fit) || singular) {
    fit <- quiet(intercept_only)
    note <- "random intercept alone"
  }
  list(fit = fit, note = note)
}

mixed_rows <- function(level, d) {
  rows <- list()
  d$category <- ordered(ifelse(d$abs_error < half, 0,
                               1 + floor(log2(pmax(round(d$abs_error / 0.05), 1)))))
  d$exact <- as.integer(d$abs_error < half)
  models <- list(
    clmm = mixed(function() clmm(category ~ condition * answers + (1 + answers | participant),
                                 data = d, link = "probit"),
                 function() clmm(category ~ condition * answers + (1 | participant),
                                 data = d, link = "probit")),
    glmer = mixed(function() glmer(exact ~ condition * answers + (1 + answers | participant),
                                   data = d, family = binomial),
                  function() glmer(exact ~ condition * answers + (1 | participant),
                                   data = d, family = binomial)))
  for (name in names(models)) {
    m <- models[[name]]
    if (is.null(m$fit)) {
      rows[[length(rows) + 1]] <- row_of(level, name, "", "", "", NA, NA, NULL, "not fitted")
      next
    }
    s <- summary(m$fit)$coefficients
    for (term in rownames(s)) {
      other <- sub("^condition([a-z]+).*$", "\\1", term)
      if (!(other %in% others) || !startsWith(term, "condition")) next
      rows[[length(rows) + 1]] <- row_of(level, name, other,
                                         if (name == "clmm") "ordinal_probit" else
                                           "logistic_exact",
                                         sub("^condition[a-z]+", "condition", term),
                                         s[term, "Estimate"], s[term, "Std. Error"], NULL,
                                         m$note)
    }
  }
  rows
}

rows <- list()
)R");
}

// Each level in turn: its curves, joint model and mixed models, written beside the report's.
QByteArray AnalysisScriptLevels() {
    // An error of 0.15 becomes the interval 0.125 to 0.175, and an exact one gets a missing low
    // and a high of 0.025, which interval2 reads as left-censored. Active comes first among the
    // factor levels, making it the reference the mixed models' condition terms are measured
    // against. A level without active, or with one condition alone, gets its curves but no joint
    // or mixed model. When nothing was fitted the script says so and ends without writing
    // mixed_models.csv.
    return QByteArrayLiteral(
        R"R(for (level in sort(unique(points$epsilon))) {
  p <- pooled[abs(as.numeric(pooled$epsilon) - level) < 1e-9, ]
  if (nrow(p) == 0) next
  first <- as.integer(p$window_first[1])
  last <- as.integer(p$window_last[1])
  d <- points[abs(points$epsilon - level) < 1e-9 & points$answers >= first &
              points$answers <= last, ]
  d$low <- ifelse(d$abs_error < half, NA, d$abs_error - half)
  d$high <- d$abs_error + half
  d$condition <- factor(d$study_condition,
                        levels = intersect(c("active", "yoked", "random"), d$study_condition))
  d$participant <- factor(d$participant)
  rows <- c(rows, curve_rows(level, d, p))
  if ("active" %in% levels(d$condition) && nlevels(d$condition) > 1) {
    rows <- c(rows, joint_rows(level, d, last), mixed_rows(level, d))
  }
}

if (length(rows) == 0) {
  cat("No curve of the report could be fitted: nothing to work out again.\n")
  quit(status = 0)
}
table <- do.call(rbind, rows)
write_csv(table, "mixed_models.csv", na = "")
cat("The report's curves and contrasts by survreg (estimate beside report), and the mixed",
    "models\nacross the conditions of each level (clmm: ordinal error; glmer: exact hits),",
    "each term\nagainst active.\n\n")
print(table, row.names = FALSE)
)R");
}

}  // namespace

QByteArray AnalysisScript() {
    // R runs the script from top to bottom, so the order is fixed: the reader must be defined
    // before the --types branch uses it, the points and the helper functions before the loop over
    // levels calls on them. Each piece ends with a line break, which keeps the last line of one
    // from running into the first of the next.
    return AnalysisScriptHeading() + AnalysisScriptTables() + AnalysisScriptTypes() +
           AnalysisScriptCurves() + AnalysisScriptMixedModels() + AnalysisScriptLevels();
}

// The curve points and the queries table come ready-made in the analysis; the other tables are
// built here from its fields. The CSV names are also the keys of the script's report_types and the
// names it opens, so renaming a file here means renaming it there.
std::vector<std::pair<QString, QByteArray>> StudyAnalysisTables(const StudyAnalysis& analysis) {
    return {{QStringLiteral("comparison.csv"), ComparisonCsv(analysis.finals)},
            {QStringLiteral("tests.csv"), TestsCsv(analysis.comparisons)},
            {QStringLiteral("curves.csv"), CurvesCsv(analysis.fits)},
            {QStringLiteral("contrasts.csv"), ContrastsCsv(analysis.contrasts)},
            {QStringLiteral("curve_points.csv"), analysis.curvePointsCsv},
            {QStringLiteral("participant_fits.csv"), ParticipantFitsCsv(analysis.participantFits)},
            {QStringLiteral("queries.csv"), analysis.queries.csv},
            {QStringLiteral("analysis.R"), AnalysisScript()},
            {QStringLiteral("README.txt"), StudyTablesDictionary()}};
}

// Builds every table in memory, the run tables first and then the analysis tables. `base` goes to
// the trials and events alone, the two run tables with columns that name files (log_file and
// replay_file, and file).
std::vector<std::pair<QString, QByteArray>> StudyReportTables(const std::vector<StudyTrials>& study,
                                                              const StudyAnalysis& analysis,
                                                              const QString& base) {
    std::vector<std::pair<QString, QByteArray>> tables = {
        {QStringLiteral("trials.csv"), StudyTrialsCsv(study, base)},
        {QStringLiteral("estimates.csv"), StudyEstimatesCsv(study)},
        {QStringLiteral("events.csv"), StudyEventsCsv(study, base)},
        {QStringLiteral("answers.csv"), StudyAnswersCsv(study)}};
    // The loop keeps the returned vector alive until it ends, and the reference is not const so
    // that each table can be moved out; through a const reference std::move would quietly copy.
    for (auto& table : StudyAnalysisTables(analysis)) {
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace bl
