/*
 * Turns trial records into three CSV tables and their data dictionary, and works out the error
 * curves of an ideal learner to set beside the subjects' own. Each table has a function for its
 * columns, one for its rows and one for the whole text; the streaming path uses the first two on
 * one trial at a time. There, ReadRunIntoTables opens the tables, lets ReadRun hand over each
 * trial for its rows, commits, and writes the README last. References come from the records
 * instead: active settings are simulated, while passive trials have their shown answers fed to a
 * belief.
 */
#include "core/report/Tables.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/NumberText.h"
#include "core/common/RuntimeError.h"
#include "core/common/Statistics.h"
#include "core/pilot/Simulation.h"
#include "kernel/learners/Posterior.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace bl {

namespace {

// Adding 0.0 turns a negative zero into a plain one, so that a difference of nothing prints
// without a minus sign.
QString Decimal(double value, int decimals) {
    return QString::number(value + 0.0, 'f', decimals);  // C locale: always "."
}

// estimate - x, to two decimals: both two-decimal values of the scale, so the difference is
// taken in whole hundredths (an x read back as 0.30000001 never makes an estimate of 0.30
// "-0.00" off). A value with more decimals is taken as it is.
QString Error(double estimate, double x, bool absolute) {
    // With an estimate of 0.30 and an x of 0.30000001 both round to 30 hundredths, and the
    // difference is exactly 0. An x of 1.255 is 125.5 hundredths, half a step off the grid, so the
    // plain subtraction is used.
    const double e = std::round(estimate * 100.0);
    const double b = std::round(x * 100.0);
    // The tolerance is in hundredths, so it forgives 0.000001 on the scale: enough for a
    // two-decimal value up to 8 that has passed through a float.
    const bool onGrid = std::fabs(estimate * 100.0 - e) < 1e-4 && std::fabs(x * 100.0 - b) < 1e-4;
    const double difference = onGrid ? (e - b) / 100.0 : estimate - x;
    return Decimal(absolute ? std::fabs(difference) : difference, 2);
}

QString General(double value) {
    return QString::number(value + 0.0, 'g', 7);
}

// A missing value becomes an empty cell, which keeps it apart from a real 0.
template <typename T>
QString Optional(const std::optional<T>& value) {
    return value ? QString::number(*value) : QString();
}

}  // namespace

namespace {

// A file as the tables name it: relative to `base` (the folder of the report's first input),
// its odd bytes as \\xNN.
QString Named(const QString& path, const QString& base) {
    // A trial with no replay or script keeps an empty cell; the path is not resolved against the
    // base at all.
    if (path.isEmpty()) {
        return {};
    }
    return Printable(base.isEmpty() ? path : QDir(base).relativeFilePath(path));
}

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// The first list fixes the order of the cells in WriteTrials, so a column added here needs its
// cell at the same place there. The second list holds the columns that the dictionary types as
// text.
std::vector<CsvColumn> TrialsColumns() {
    return CsvColumns(
        {"trial",          "condition",   "log_file",        "replay_file", "x",
         "epsilon",        "nq",          "nmaxblock",       "delta",       "estimates",
         "final_estimate", "final_error", "abs_final_error", "queries",     "wheel_steps",
         "duration_ms",    "ended",       "simulated",       "trial_label", "script",
         "script_trial",   "run_started", "program_version"},
        {"condition", "log_file", "replay_file", "ended", "trial_label", "script", "run_started",
         "program_version"});
}

void WriteTrials(CsvWriter& csv, const std::vector<TrialRecord>& trials, const QString& base,
                 const std::function<QStringList(std::size_t)>& more) {
    for (std::size_t index = 0; index < trials.size(); ++index) {
        const TrialRecord& t = trials[index];
        // Guards back(), which must not be called on an empty vector. The 0.0 that stands in for
        // the final estimate is never written, since the three cells made from it are then left
        // empty.
        const bool any = !t.estimates.empty();
        const double final = any ? t.estimates.back().estimate : 0.0;
        QStringList cells{QString::number(t.trial),
                          t.condition,
                          Named(t.logFile, base),
                          Named(t.replayFile, base),
                          General(t.x),
                          General(t.epsilon),
                          QString::number(t.nq),
                          General(t.nmaxblock),
                          General(t.delta),
                          QString::number(t.estimates.size()),
                          any ? Decimal(final, 2) : QString(),
                          any ? Error(final, t.x, false) : QString(),
                          any ? Error(final, t.x, true) : QString(),
                          QString::number(t.answers),
                          QString::number(t.wheelSteps),
                          QString::number(t.durationMs),
                          t.ended,
                          Bool(t.simulated),
                          t.label,
                          Named(t.script, base),
                          t.scriptTrial > 0 ? QString::number(t.scriptTrial) : QString(),
                          t.runStarted,
                          t.programVersion};
        // An empty std::function tests false here, and calling one would throw. The cells it gives
        // go after the trial's own, so the writer's columns must carry theirs in that same place.
        if (more) {
            cells << more(index);
        }
        csv.Row(cells);
    }
}

// Builds the whole table in memory. With no trials the text is the header row alone, which
// RunTablesWriter::Commit relies on.
QByteArray TrialsCsv(const std::vector<TrialRecord>& trials, const QString& base) {
    CsvWriter csv(TrialsColumns());
    WriteTrials(csv, trials, base);
    return csv.text();
}

// No column here is text, so the second list is empty. The order must match the cells in
// WriteEstimates.
std::vector<CsvColumn> EstimatesColumns() {
    return CsvColumns({"trial", "block", "estimate", "error", "abs_error", "queries_so_far", "ms"},
                      {});
}

// Each error is taken against the x of the estimate's own trial. A trial without estimates adds no
// row.
void WriteEstimates(CsvWriter& csv, const std::vector<TrialRecord>& trials) {
    for (const TrialRecord& t : trials) {
        for (const EstimateRecord& e : t.estimates) {
            csv.Row({QString::number(t.trial), QString::number(e.block), Decimal(e.estimate, 2),
                     Error(e.estimate, t.x, false), Error(e.estimate, t.x, true),
                     QString::number(e.answersSoFar), Optional(e.ms)});
        }
    }
}

QByteArray EstimatesCsv(const std::vector<TrialRecord>& trials) {
    CsvWriter csv(EstimatesColumns());
    WriteEstimates(csv, trials);
    return csv.text();
}

// As with the trials, the order is that of the cells in WriteEvents and the second list names the
// text columns.
std::vector<CsvColumn> EventsColumns() {
    return CsvColumns({"trial", "file", "line", "event", "value", "label", "tick", "ms", "timed",
                       "recorded_ms", "source"},
                      {"file", "event", "label", "source"});
}

void WriteEvents(CsvWriter& csv, const std::vector<TrialRecord>& trials, const QString& base) {
    // A trial's events come from its log and its replay: each file is named once.
    QHash<QString, QString> names;
    // Works out a file's relative name at its first event and looks it up for the rest, since a
    // trial may have many events but few files. The reference returned points into the hash and
    // may not outlive the next insert; the row copies it at once.
    const auto named = [&](const QString& file) -> const QString& {
        auto it = names.find(file);
        if (it == names.end()) {
            it = names.insert(file, Named(file, base));
        }
        return *it;
    };
    for (const TrialRecord& t : trials) {
        for (const LogEvent& e : t.events) {
            csv.Row(
                {QString::number(t.trial), named(e.file), QString::number(e.line), e.event,
                 e.value ? Decimal(*e.value, 2) : QString(),
                 e.green ? (*e.green ? QStringLiteral("green") : QStringLiteral("red")) : QString(),
                 Optional(e.tick), Optional(e.ms), Bool(e.timed), Optional(e.recordedMs),
                 e.source});
        }
    }
}

QByteArray EventsCsv(const std::vector<TrialRecord>& trials, const QString& base) {
    CsvWriter csv(EventsColumns());
    WriteEvents(csv, trials, base);
    return csv.text();
}

// This text is kept by hand: nothing in it is derived from the column functions, so a column
// added, renamed or given another type there must be changed here too.
QByteArray TablesDictionary() {
    return QByteArrayLiteral(
        "The tables of a Boundary Lab report\n"
        "===================================\n"
        "\n"
        "UTF-8 without a byte-order mark, a header row, \".\" as the decimal point, RFC 4180\n"
        "quoting. Types: int (a whole number, never missing), int? (a whole number or an empty\n"
        "cell), real (a decimal number; real? may be empty), bool (true or false), text.\n"
        "Files are named relative to the folder of the report's first input. Times are\n"
        "milliseconds on the trial's own clock, from the trial's start (a passive trial's from\n"
        "its Start button).\n"
        "\n"
        "pandas: pd.read_csv(\"events.csv\", dtype={\"tick\": \"Int64\", \"recorded_ms\": "
        "\"Int64\"})\n"
        "        (trials.csv: dtype={\"script_trial\": \"Int64\"}); the other columns need no "
        "option.\n"
        "R:      readr::read_csv(\"events.csv\") reads text as character, bool as logical and\n"
        "        numbers as double; for whole numbers as integers give, for example,\n"
        "        col_types = readr::cols(trial = \"i\", line = \"i\", tick = \"i\", ms = \"i\",\n"
        "        recorded_ms = \"i\", .default = readr::col_guess()).\n"
        "\n"
        "trials.csv: one row per trial\n"
        "  trial            int   the trial's number in this report, from 1\n"
        "  condition        text  Active or Passive\n"
        "  log_file         text  the trial's log\n"
        "  replay_file      text  a passive trial's replay script (empty for an active one)\n"
        "  x                real  the true boundary, on the stimulus scale (-8 to 8)\n"
        "  epsilon          real  the chance that an answer is wrong\n"
        "  nq               int   answers per block\n"
        "  nmaxblock        int   the most blocks\n"
        "  delta            real  the stop rule's spread, on the stimulus scale\n"
        "  estimates        int   submitted estimates\n"
        "  final_estimate   real? the last estimate\n"
        "  final_error      real? final_estimate - x\n"
        "  abs_final_error  real? |final_estimate - x|\n"
        "  queries          int   answers seen (a passive trial's: the replayed answers)\n"
        "  wheel_steps      int   the subject's wheel steps\n"
        "  duration_ms      int   ms, the last time the log gives\n"
        "  ended            text  stop_rule, nmaxblock, replay_ran_out or closed_early\n"
        "  simulated        bool  a simulation's run record names this log, as it is\n"
        "  trial_label      text  line 1 of the trial's block in the script\n"
        "  script           text  the experiment script (from the run record when only logs\n"
        "                         were given; empty when neither tells)\n"
        "  script_trial     int?  the trial's number in its script\n"
        "  run_started      text  when the run began, ISO 8601 with the zone (run record)\n"
        "  program_version  text  the program that ran it (run record)\n"
        "\n"
        "estimates.csv: one row per submitted estimate\n"
        "  trial            int   as in trials.csv\n"
        "  block            int   from 1\n"
        "  estimate         real  on the stimulus scale\n"
        "  error            real  estimate - x\n"
        "  abs_error        real  |estimate - x|\n"
        "  queries_so_far   int   answers seen before it\n"
        "  ms               int   when the estimate was set, ms on the trial's clock\n"
        "\n"
        "events.csv: one row per action of the subject and per replayed row a passive subject\n"
        "was shown, in the order they happened\n"
        "  trial            int   as in trials.csv\n"
        "  file             text  the log, or the replay script for a replayed row\n"
        "  line             int   the line in that file\n"
        "  event            text  scroll, query, boundary, submit, continue or end\n"
        "  value            real? the stimulus value\n"
        "  label            text  green or red (queries)\n"
        "  tick             int?  the trial's tick count (a replayed row fires at its recorded\n"
        "                         tick count); empty for lines that carry none\n"
        "  ms               int   ms on the trial's clock: for a replayed row, when the passive\n"
        "                         trial showed it (worked out from the log's Continue and\n"
        "                         boundary times as the trial paces its replay; after a Submit,\n"
        "                         which has no time of its own, from the subject's action\n"
        "                         before it)\n"
        "  timed            bool  false for a line without a time of its own (submit, end),\n"
        "                         whose ms is that of the event before it\n"
        "  recorded_ms      int?  a replayed row: its time in the recording\n"
        "  source           text  subject, or replay for what a passive subject was shown\n");
}

namespace {

// Gives "trial 4" for one number and "trials 1, 3" for more.
QString Trials(const std::vector<int>& numbers) {
    QStringList words;
    for (const int n : numbers) {
        words << QString::number(n);
    }
    return QStringLiteral("%1 %2").arg(
        numbers.size() == 1 ? QStringLiteral("trial") : QStringLiteral("trials"),
        words.join(QStringLiteral(", ")));
}

// Built from the reference's label and its list of trials, so both must be filled in before the
// call.
QString PassiveDescription(const Reference& reference, double epsilon) {
    return QStringLiteral(
               "%1: the belief (epsilon %2) updated from the answers shown, its "
               "median where the subject estimated; for %3")
        .arg(reference.label, General(epsilon), Trials(reference.trials));
}

// The ideal learner of each setting of the active trials, simulated: a reference a setting,
// in the order the settings first appear.
void AddActiveReferences(const std::vector<TrialRecord>& trials, int runs, uint64_t firstSeed,
                         std::vector<Reference>& references) {
    // Trials belong to one setting when x, epsilon and nq agree; Nmaxblock and delta do not part
    // them. `blocks` starts at 1, so a setting whose trials gave no estimate is still simulated
    // for one block.
    struct Setting {
        double x, epsilon;
        int nq;
        std::vector<int> trials;
        std::size_t blocks = 1;
    };
    std::vector<Setting> settings;
    for (const TrialRecord& t : trials) {
        if (!t.active()) {
            continue;
        }
        // Raised to 1 before the comparison, so the grouping, the label and the simulation all use
        // the same number.
        const int nq = std::max(t.nq, 1);
        auto found = std::find_if(settings.begin(), settings.end(), [&](const Setting& s) {
            return s.x == t.x && s.epsilon == t.epsilon && s.nq == nq;
        });
        if (found == settings.end()) {
            settings.push_back({t.x, t.epsilon, nq, {}, 1});
            // The insertion may have moved the vector's storage, so the iterator is taken afresh.
            found = settings.end() - 1;
        }
        found->trials.push_back(t.trial);
        // The curve must reach as far as the longest of the setting's trials.
        found->blocks = std::max(found->blocks, t.estimates.size());
    }
    for (const Setting& s : settings) {
        const int blocks = static_cast<int>(s.blocks);
        const int share = static_cast<int>(settings.size());
        // The work is split evenly between settings. With 4 settings of nq 3 and 10 blocks and
        // 1000 runs asked, the answers would allow 1000000 / (12 * 10) = 8333 runs each, but the
        // limit on runs gives 2000 / 4 = 500, so each gets 500. Past 2000 settings that last
        // division gives 0, and the max keeps one run for each as far as the answers allow.
        const int bounded = std::min({BoundedReferenceRuns(runs, s.nq, blocks),
                                      BoundedReferenceRuns(runs, s.nq * share, blocks),
                                      std::max(1, kMaxReferenceRuns / share)});
        Reference reference;
        reference.trials = s.trials;
        reference.runs = bounded;
        reference.runsAsked = runs;
        reference.label = QStringLiteral("ideal learner, x %1, epsilon %2, Nq %3")
                              .arg(General(s.x), General(s.epsilon), QString::number(s.nq));
        reference.description =
            QStringLiteral("%1: the bisection learner, median of %2 simulated runs; for %3")
                .arg(reference.label, QString::number(bounded), Trials(s.trials));
        // When not even one run fits, the reference is still listed, with its label and trials but
        // an empty curve.
        if (bounded > 0) {
            // Every setting begins at the same seed, so which seeds it uses does not depend on its
            // place among the others.
            reference.errorByBlock =
                ReferenceCurve(s.x, s.epsilon, s.nq, blocks, bounded, firstSeed);
        }
        references.push_back(std::move(reference));
    }
}

// The belief from the answers each passive trial was shown, estimated where the subject
// estimated. Trials shown the same answers with the same x share one reference.
void AddPassiveReferences(const std::vector<TrialRecord>& trials,
                          std::vector<Reference>& references) {
    // Pairs the answers shown with the place of their reference in `references`. An index is kept
    // because that vector grows, which would leave a pointer dangling.
    std::vector<std::pair<std::vector<std::pair<double, bool>>, std::size_t>> seen;
    for (const TrialRecord& t : trials) {
        if (t.active()) {
            continue;
        }
        std::vector<std::pair<double, bool>> answers = t.answersShown;
        // The events are preferred where the trial has them; answersShown stands in for a trial
        // without any.
        if (t.events.size() > 0) {
            answers.clear();
            for (const LogEvent& e : t.events) {
                // Takes only replayed answers, not the subject's own actions, and only those that
                // have both a stimulus value and a colour.
                if (e.source == u"replay" && e.event == u"query" && e.value && e.green) {
                    answers.emplace_back(*e.value, *e.green);
                }
            }
        }
        // Without answers there is nothing to learn from, and without estimates no block to
        // compare, so such a trial gets no reference.
        if (answers.empty() || t.estimates.empty()) {
            continue;
        }
        const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& entry) {
            return entry.first == answers &&
                   references[entry.second].errorByBlock.size() == t.estimates.size();
        });
        if (same != seen.end()) {
            Reference& shared = references[same->second];
            shared.trials.push_back(t.trial);
            // The description names the trials, so it is made again now that the list has grown.
            // The label keeps the number of the first trial.
            shared.description = PassiveDescription(shared, t.epsilon);
            continue;
        }
        Posterior belief(static_cast<float>(t.epsilon));
        std::size_t used = 0;
        Reference reference;
        reference.trials = {t.trial};
        for (const EstimateRecord& e : t.estimates) {
            // `used` carries on from one estimate to the next, so each answer enters the belief
            // once. With estimates after 3 and 6 answers, the first takes answers 0 to 2 and the
            // second 3 to 5. The check on the size stops the loop when a trial counts more answers
            // than were found.
            for (; used < answers.size() && static_cast<int>(used) < e.answersSoFar; ++used) {
                belief.Update(Posterior::IndexOf(answers[used].first), answers[used].second);
            }
            // Read only after the updates, so the median rests on the same number of answers as
            // the subject had seen. Each estimate adds one entry, which keeps the curve in step
            // with the blocks.
            reference.errorByBlock.push_back(std::fabs(belief.Median() - t.x));
        }
        reference.label = QStringLiteral("ideal learner on the answers of trial %1")
                              .arg(QString::number(t.trial));
        reference.description = PassiveDescription(reference, t.epsilon);
        // Must come before the push_back below: the size at this moment is the index the new
        // reference will get.
        seen.emplace_back(answers, references.size());
        references.push_back(std::move(reference));
    }
}

}  // namespace

// Active references come first, then the passive ones. `runs` and `firstSeed` bear on the active
// ones alone, as the passive ones involve no chance.
std::vector<Reference> ReferencesFor(const std::vector<TrialRecord>& trials, int runs,
                                     uint64_t firstSeed) {
    std::vector<Reference> references;
    AddActiveReferences(trials, runs, firstSeed, references);
    AddPassiveReferences(trials, references);
    return references;
}

// The order of `names` sets the index that Write takes for each table.
StreamedTables::StreamedTables(const QString& folder, const QStringList& names,
                               const ProtectedInputs* inputs) {
    for (const QString& name : names) {
        Table table;
        table.path = QDir(folder).filePath(name);
        table.file = std::make_unique<WholeFileWriter>(table.path, inputs);
        tables_.push_back(std::move(table));
    }
}

StreamedTables::~StreamedTables() = default;

namespace {

QString CannotWrite(const QString& path, const QString& problem) {
    return QStringLiteral("%1: error: cannot be written: %2.").arg(path, problem);
}

}  // namespace

// Stops at the first table that fails and leaves those after it unopened.
QString StreamedTables::Open() {
    for (Table& t : tables_) {
        if (const QString problem = t.file->Open(); !problem.isEmpty()) {
            return CannotWrite(t.path, problem);
        }
    }
    return {};
}

// An index beyond the tables throws std::out_of_range from at(), rather than coming back as an
// error text.
QString StreamedTables::Write(std::size_t table, const QByteArray& bytes) {
    Table& t = tables_.at(table);
    if (const QString problem = t.file->Write(bytes); !problem.isEmpty()) {
        return CannotWrite(t.path, problem);
    }
    return {};
}

// The tables go into place one after another in the order of their names. A failure ends the loop,
// with those before it already in place.
QString StreamedTables::Commit() {
    for (Table& t : tables_) {
        if (const QString problem = t.file->Commit(); !problem.isEmpty()) {
            return CannotWrite(t.path, problem);
        }
    }
    return {};
}

QStringList StreamedTables::paths() const {
    QStringList out;
    for (const Table& t : tables_) {
        out << t.path;
    }
    return out;
}

// This order is the index of each table, and the arrays in Add and Commit must follow it, or rows
// would land in the wrong file.
RunTablesWriter::RunTablesWriter(const QString& folder, const QString& base,
                                 const ProtectedInputs* inputs)
    : tables_(folder,
              {QStringLiteral("trials.csv"), QStringLiteral("estimates.csv"),
               QStringLiteral("events.csv")},
              inputs),
      base_(base) {}

// Puts the one trial through the same row functions as the whole tables, which is what keeps the
// two outputs alike. `first_` tells each CsvWriter whether to write its header, so only the first
// trial brings one.
QString RunTablesWriter::Add(const TrialRecord& trial) {
    const std::vector<TrialRecord> one = {trial};
    CsvWriter trials(TrialsColumns(), first_);
    WriteTrials(trials, one, base_);
    CsvWriter estimates(EstimatesColumns(), first_);
    WriteEstimates(estimates, one);
    CsvWriter events(EventsColumns(), first_);
    WriteEvents(events, one, base_);
    const QByteArray rows[] = {trials.text(), estimates.text(), events.text()};
    // Cleared once all three texts are made, so that they agree on the header, and before writing,
    // so that Commit does not add the headers again.
    first_ = false;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (QString problem = tables_.Write(i, rows[i]); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

QString RunTablesWriter::Commit() {
    // Add is what normally writes the headers; without this step a run of no trials would leave
    // files without a header row.
    if (first_) {  // no trial: the headers alone
        const std::vector<TrialRecord> none;
        const QByteArray headers[] = {TrialsCsv(none, base_), EstimatesCsv(none),
                                      EventsCsv(none, base_)};
        for (std::size_t i = 0; i < std::size(headers); ++i) {
            if (QString problem = tables_.Write(i, headers[i]); !problem.isEmpty()) {
                return problem;
            }
        }
    }
    return tables_.Commit();
}

// A table that cannot be written does not end the reading: the first problem is kept, later rows
// are skipped, and it is reported once the trials are in. Callers must look at `problem` first,
// since `trials` may be filled even then.
RunTablesRead ReadRunIntoTables(const QStringList& inputs, const QString& home,
                                const QString& outFolder, const QString& base, bool keepEvents,
                                Findings& findings, ProtectedInputs& protect) {
    RunTablesRead read;
    RunTablesWriter tables(outFolder, base, &protect);
    // Opened before any trial is read, because the callback below writes rows as ReadRun goes.
    QString tableProblem = tables.Open();
    std::size_t count = 0;
    read.trials = ReadRun(
        inputs, home, findings,
        [&](TrialRecord& t) {
            // The rows must be written before the events are let go, as those of events.csv are
            // made from them.
            if (tableProblem.isEmpty()) {
                tableProblem = tables.Add(t);
            }
            // The number of trials is not known in advance, so with a limit of 50 the first 50
            // keep their events for now and the 51st is the first to lose them here.
            if (++count > kTrialPagesLimit && !keepEvents) {
                LetEventsGo(t);
            }
        },
        nullptr, &protect);
    // Leaving before Commit keeps any earlier tables as they were. This problem is reported even
    // if a table failed as well.
    if (read.trials.empty()) {
        read.problem = QStringLiteral("boundary-lab report: error: no trial log could be read.");
        return read;
    }
    if (!keepEvents && read.trials.size() > kTrialPagesLimit) {
        for (TrialRecord& t : read.trials) {
            LetEventsGo(t);  // the first ones, kept while it was not yet known
        }
    }
    // Commits only if every row was written, so a table cut short never replaces an earlier one.
    if (tableProblem.isEmpty()) {
        tableProblem = tables.Commit();
    }
    if (!tableProblem.isEmpty()) {
        read.problem = tableProblem;
        return read;
    }
    // Listed only after the commit. If the README then fails, the three tables stay in the list
    // beside the problem.
    read.written = tables.paths();
    const QString readme = QDir(outFolder).filePath(QStringLiteral("README.txt"));
    if (const QString problem = WriteWholeFile(readme, TablesDictionary(), &protect);
        !problem.isEmpty()) {
        read.problem = QStringLiteral("%1: error: cannot be written: %2.").arg(readme, problem);
        return read;
    }
    read.written << readme;
    return read;
}

// The product is taken in 64 bits, as a large nq times many blocks could overflow an int. With nq
// 3 and 500 blocks a run has 1500 answers, so 1000000 / 1500 lets 666 runs through, however many
// more are asked. A run of over a million answers gives 0.
int BoundedReferenceRuns(int runs, int nq, int blocks) {
    const int64_t perRun = static_cast<int64_t>(std::max(nq, 1)) * std::max(blocks, 1);
    return static_cast<int>(std::min<int64_t>(runs, kMaxReferenceAnswers / perRun));
}

// Takes its values by copy because they are handed on to be consumed; a caller done with its own
// can move them in.
double Median(std::vector<double> values) {
    return values.empty() ? 0.0 : stats::Median(std::move(values));
}

std::vector<double> ReferenceCurve(double x, double epsilon, int nq, int blocks, int runs,
                                   uint64_t firstSeed) {
    // One list per block, each gathering one error from every run. A negative number of blocks
    // gives no lists and so an empty curve.
    std::vector<std::vector<double>> errors(static_cast<std::size_t>(std::max(blocks, 0)));
    // Only Nmaxblock stops it, so every run has every block. The runs keep their logs in
    // memory: no script, log or sync touches the disk.
    TrialParameters trial;
    trial.condition = TrialKindText(TrialKind::Active);
    trial.logFile = "/reference-log.txt";
    trial.x = static_cast<float>(x);
    trial.epsilon = static_cast<float>(epsilon);
    // Clamped before the cast, because a number such as 40000 does not fit 16 bits and would turn
    // negative.
    trial.Nq = static_cast<int16_t>(std::clamp(nq, 1, 32767));
    trial.Nmaxblock = static_cast<int16_t>(std::clamp(blocks, 0, 32767));
    trial.delta = 0.0f;
    for (int r = 0; r < runs; ++r) {
        SimulationOptions options;
        options.format = NumberFormat::English();
        // Each run has its own seed: with firstSeed 1 and 3 runs they are 1, 2 and 3.
        options.seed = firstSeed + static_cast<uint64_t>(r);
        options.checkPictures = false;
        options.logsInMemory = true;
        try {
            const std::vector<SimulatedTrial> run = SimulateTrials({trial}, options);
            // One trial goes in, so the front is the whole result.
            const std::vector<double>& estimates = run.front().estimateValues;
            // Bounded by both sizes, so neither a run with fewer estimates nor one with more reads
            // or writes out of range.
            for (std::size_t block = 0; block < estimates.size() && block < errors.size();
                 ++block) {
                errors[block].push_back(std::fabs(estimates[block] - x));
            }
        } catch (const RuntimeError&) {
            // One failed run drops the whole curve, so that no median is shown over fewer runs
            // than the reference says.
            return {};
        }
    }
    std::vector<double> curve;
    for (std::vector<double>& block : errors) {
        // Ends the curve at the first block without errors, since the median of none would read as
        // a perfect 0. With no runs at all the curve is empty.
        if (block.empty()) {
            break;
        }
        // Errors of 0.2, 0.5 and 0.3 in three runs give 0.3 for the block, so a single stray run
        // hardly moves the curve.
        curve.push_back(Median(std::move(block)));
    }
    return curve;
}

}  // namespace bl
