// The study analysis as tables: comparison.csv, tests.csv, curves.csv, participant_fits.csv,
// power.csv, and the R script that reads them.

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

QByteArray ComparisonCsv(const std::vector<ConditionFinals>& finals) {
    CsvRows table{CsvColumns({"epsilon", "condition", "participants", "exact_hits", "exact_share",
                              "exact_ci_low", "exact_ci_high", "median_final_error",
                              "median_ci_low", "median_ci_high"},
                             {}),
                  {}};
    for (const ConditionFinals& f : finals) {
        const int n = static_cast<int>(f.errors.size());
        table.rows.push_back(Cells() << Level(f.epsilon) << StudyConditionName(f.condition)
                                     << QByteArray::number(n) << QByteArray::number(f.exactHits)
                                     << Number(static_cast<double>(f.exactHits) / n, 3)
                                     << Cells::Ends{f.exactShare, 3} << Number(f.median.median, 3)
                                     << Cells::Ends{f.median.interval, 3});
    }
    return CsvText(table);
}

QByteArray TestsCsv(const std::vector<Comparison>& comparisons) {
    CsvRows table{
        CsvColumns({"epsilon", "comparison", "test", "active_participants", "other_participants",
                    "pairs", "statistic", "z", "p_value", "difference", "difference_ci_low",
                    "difference_ci_high", "advantage_found"},
                   {}),
        {}};
    for (const Comparison& c : comparisons) {
        const bool paired = c.other == StudyCondition::Yoked;
        table.rows.push_back(
            Cells() << Level(c.epsilon) << QByteArray("active_vs_") + StudyConditionName(c.other)
                    << (paired ? "wilcoxon_signed_rank" : "mann_whitney_u")
                    << QByteArray::number(c.active) << QByteArray::number(c.others)
                    << (paired ? QByteArray::number(c.pairs) : QByteArray())
                    << Number(c.test.statistic, 1) << Number(c.test.z, 3)
                    << (std::isnan(c.test.p) ? QByteArray() : QByteArray::number(c.test.p, 'g', 4))
                    << Number(c.difference, 3) << Cells::Ends{c.interval, 3} << Bool(c.found));
    }
    return CsvText(table);
}

QByteArray CurvesCsv(const std::vector<CurveFit>& fits) {
    CsvRows table{CsvColumns({"epsilon", "condition", "learner", "model", "participants", "points",
                              "parameter", "ci_low", "ci_high", "intercept", "aic", "loo_mse",
                              "preferred", "theory"},
                             {}),
                  {}};
    for (const CurveFit& f : fits) {
        table.rows.push_back(Cells()
                             << Level(f.epsilon) << StudyConditionName(f.condition)
                             << (f.ideal ? "ideal" : "participants") << CurveModelName(f.model)
                             << QByteArray::number(f.participants) << QByteArray::number(f.points)
                             << Number(f.parameter, 4) << Cells::Ends{f.interval, 4}
                             << Number(f.intercept, 4) << Number(f.aic, 1) << Number(f.looMse, 4)
                             << Bool(f.preferred) << Number(f.theory, 4));
    }
    return CsvText(table);
}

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

QByteArray PowerCsv(const std::vector<PowerRow>& rows) {
    CsvRows table{CsvColumns({"epsilon", "yoked_lapse", "participants_per_condition", "repeats",
                              "yoked_repeats", "yoked_found", "yoked_share", "yoked_ci_low",
                              "yoked_ci_high", "random_repeats", "random_found", "random_share",
                              "random_ci_low", "random_ci_high", "median_random_advantage"},
                             {}),
                  {}};
    const auto share = [](Cells& cells, const PowerShare& s) -> Cells& {
        return cells << QByteArray::number(s.compared) << QByteArray::number(s.found)
                     << (s.compared > 0 ? Number(static_cast<double>(s.found) / s.compared, 3)
                                        : QByteArray())
                     << Cells::Ends{s.interval, 3};
    };
    for (const PowerRow& r : rows) {
        Cells cells;
        cells << Level(r.epsilon) << Level(r.yokedLapse) << QByteArray::number(r.perCondition)
              << QByteArray::number(r.repeats);
        share(cells, r.yoked);
        share(cells, r.random);
        cells << Number(r.medianRandomAdvantage, 3);
        table.rows.push_back(std::move(cells));
    }
    return CsvText(table);
}

QByteArray AnalysisScript() {
    return QByteArrayLiteral(
        R"R(# The learning curves of a Boundary Lab study report, worked out again and with participant
# random effects.
#
# Run it in the report folder:  Rscript analysis.R
# (R with the packages readr and lme4; on Debian: apt install r-cran-readr r-cran-lme4)
# Rscript analysis.R --types reads every table of the folder and says how R holds each column.
#
# From every estimate (curve_points.csv), for each epsilon level and condition:
# 1. the report's own fit again (curves.csv, learner "participants"): the median error at each
#    count of answers, the counts where it is above one step (0.05), log(median) fitted by
#    least squares on answers (exponential) or on log(answers) (power law);
# 2. a mixed model of every estimate at those counts (an error of exactly 0, which a log cannot
#    take and which at those counts is the rarer case, counted at half a step, 0.025), by
#    maximum likelihood with lme4, a random intercept and slope for each participant (a
#    random intercept alone where the data cannot carry the slope's variance and the fit is
#    singular):
#      exponential  log(abs_error) ~ answers      + (1 + answers | participant)
#      power_law    log(abs_error) ~ log(answers) + (1 + log(answers) | participant)
# Each slope is given negated, as curves.csv gives it: the rate per answer, or the exponent.
# The table is printed and written to mixed_models.csv, beside the report's pooled fit and its
# bootstrap interval. The mixed model weighs each estimate's log error, the report's fit each
# count's median: the two agree in direction and size, not to the digit.

suppressPackageStartupMessages(library(readr))

# Every table of the report with the column types its README.txt gives: int and int? as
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
                  wheel_events = "i"),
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
                  p_value = "d", difference = "d", difference_ci_low = "d",
                  difference_ci_high = "d", advantage_found = "l"),
  "curves.csv" = cols(epsilon = "d", condition = "c", learner = "c", model = "c",
                  participants = "i", points = "i", parameter = "d", ci_low = "d",
                  ci_high = "d", intercept = "d", aic = "d", loo_mse = "d", preferred = "l",
                  theory = "d"),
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

# Rscript analysis.R --types: each table of this folder read as above, and what R holds each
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

suppressPackageStartupMessages(library(lme4))

points <- read_report_table("curve_points.csv")
points <- points[points$answers > 0, ]
pooled <- read_report_table("curves.csv")
pooled <- pooled[pooled$learner == "participants", ]
step <- 0.05 + 1e-9

predictor <- function(answers, model) {
  if (model == "exponential") answers else log(answers)
}

fit_mixed <- function(d, model) {
  d$log_error <- log(d$abs_error)
  d$x <- predictor(d$answers, model)
  control <- lmerControl(check.conv.singular = "ignore")
  effects <- "intercept and slope"
  fit <- tryCatch(lmer(log_error ~ x + (1 + x | participant), data = d, REML = FALSE,
                       control = control), error = function(e) NULL)
  if (is.null(fit) || isSingular(fit)) {
    effects <- "intercept"
    fit <- tryCatch(lmer(log_error ~ x + (1 | participant), data = d, REML = FALSE,
                         control = control), error = function(e) NULL)
  }
  if (is.null(fit)) {
    return(NULL)
  }
  coefficients <- summary(fit)$coefficients
  list(parameter = -coefficients["x", "Estimate"], se = coefficients["x", "Std. Error"],
       effects = effects)
}

rows <- list()
for (level in sort(unique(points$epsilon))) {
  for (condition in c("active", "yoked", "random")) {
    d <- points[abs(points$epsilon - level) < 1e-9 & points$study_condition == condition, ]
    if (nrow(d) == 0) {
      next
    }
    medians <- aggregate(abs_error ~ answers, data = d, FUN = median)
    medians <- medians[medians$abs_error > step, ]
    if (nrow(medians) < 2) {
      next
    }
    above <- d[d$answers %in% medians$answers, ]
    above$abs_error <- pmax(above$abs_error, 0.025)
    for (model in c("exponential", "power_law")) {
      curve <- -unname(coef(lm(log(medians$abs_error) ~
                               predictor(medians$answers, model)))[2])
      mixed <- NULL
      if (nrow(above) >= 3 && length(unique(above$answers)) >= 2 &&
          length(unique(above$participant)) >= 2) {
        mixed <- fit_mixed(above, model)
      }
      p <- pooled[abs(as.numeric(pooled$epsilon) - level) < 1e-9 &
                  pooled$condition == condition & pooled$model == model, ]
      rows[[length(rows) + 1]] <- data.frame(
        epsilon = level, condition = condition, model = model,
        participants = length(unique(d$participant)), counts = nrow(medians),
        estimates = nrow(above),
        random_effects = if (is.null(mixed)) NA else mixed$effects,
        mixed_parameter = if (is.null(mixed)) NA else round(mixed$parameter, 4),
        mixed_se = if (is.null(mixed)) NA else round(mixed$se, 4),
        curve_parameter = round(curve, 4),
        pooled_parameter = if (nrow(p) == 1) as.numeric(p$parameter) else NA,
        pooled_ci_low = if (nrow(p) == 1) as.numeric(p$ci_low) else NA,
        pooled_ci_high = if (nrow(p) == 1) as.numeric(p$ci_high) else NA)
    }
  }
}

if (length(rows) == 0) {
  cat("No condition has a median error above one step at two counts of answers: nothing",
      "to fit.\n")
  quit(status = 0)
}
table <- do.call(rbind, rows)
write_csv(table, "mixed_models.csv", na = "")
cat("Learning curves: the report's fit worked out again (curve_parameter, against",
    "pooled_parameter)\nand with participant random effects (lme4, maximum likelihood;",
    "mixed_parameter and its\nstandard error). parameter: the rate per answer (exponential)",
    "or the exponent (power_law).\n\n")
print(table, row.names = FALSE)
)R");
}

std::vector<std::pair<QString, QByteArray>> StudyAnalysisTables(const StudyAnalysis& analysis) {
    return {{QStringLiteral("comparison.csv"), ComparisonCsv(analysis.finals)},
            {QStringLiteral("tests.csv"), TestsCsv(analysis.comparisons)},
            {QStringLiteral("curves.csv"), CurvesCsv(analysis.fits)},
            {QStringLiteral("curve_points.csv"), analysis.curvePointsCsv},
            {QStringLiteral("participant_fits.csv"), ParticipantFitsCsv(analysis.participantFits)},
            {QStringLiteral("queries.csv"), analysis.queries.csv},
            {QStringLiteral("analysis.R"), AnalysisScript()},
            {QStringLiteral("README.txt"), StudyTablesDictionary()}};
}

std::vector<std::pair<QString, QByteArray>> StudyReportTables(const std::vector<StudyTrials>& study,
                                                              const StudyAnalysis& analysis,
                                                              const QString& base) {
    std::vector<std::pair<QString, QByteArray>> tables = {
        {QStringLiteral("trials.csv"), StudyTrialsCsv(study, base)},
        {QStringLiteral("estimates.csv"), StudyEstimatesCsv(study)},
        {QStringLiteral("events.csv"), StudyEventsCsv(study, base)},
        {QStringLiteral("answers.csv"), StudyAnswersCsv(study)}};
    for (auto& table : StudyAnalysisTables(analysis)) {
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace bl
