#pragma once

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/report/TrialRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bl {

// The tidy tables of a run, as CSV that R and pandas read with no options: UTF-8 without a
// byte-order mark, a header row, "." as the decimal point whatever the regional settings,
// RFC 4180 quoting, empty cells for what a line does not carry.
// Files are named relative to `base` (the folder of the report's first input; empty: as read).
// The run's tables: their columns, their rows written to a CsvWriter (which may put a
// participant's columns in front), and the whole table as CSV text.
std::vector<CsvColumn> TrialsColumns();
std::vector<CsvColumn> EstimatesColumns();
std::vector<CsvColumn> EventsColumns();
// `more` gives cells of a table's own after each trial's (by the trial's index in `trials`).
void WriteTrials(CsvWriter& csv, const std::vector<TrialRecord>& trials, const QString& base = {},
                 const std::function<QStringList(std::size_t)>& more = {});
void WriteEstimates(CsvWriter& csv, const std::vector<TrialRecord>& trials);
void WriteEvents(CsvWriter& csv, const std::vector<TrialRecord>& trials, const QString& base = {});
QByteArray TrialsCsv(const std::vector<TrialRecord>& trials, const QString& base = {});
QByteArray EstimatesCsv(const std::vector<TrialRecord>& trials);
QByteArray EventsCsv(const std::vector<TrialRecord>& trials, const QString& base = {});
// The data dictionary written beside the tables (README.txt): every column of each table,
// its unit and its type, and how pandas and R read them.
QByteArray TablesDictionary();

// Tables written as their rows come, each into its temporary file (WholeFileWriter), so that no
// table is held whole: Commit puts every one in place whole, and tables destroyed before it
// leave the earlier files as they were. Each call returns empty, or the error naming the file.
class StreamedTables {
  public:
    // `inputs`: what the command protects, which no table is written over (nullptr: none).
    StreamedTables(const QString& folder, const QStringList& names,
                   const ProtectedInputs* inputs = nullptr);
    ~StreamedTables();
    QString Open();
    QString Write(std::size_t table, const QByteArray& bytes);
    QString Commit();
    QStringList paths() const;

  private:
    struct Table {
        QString path;
        std::unique_ptr<WholeFileWriter> file;
    };
    std::vector<Table> tables_;
};

// trials.csv, estimates.csv and events.csv of a run, written trial by trial as the trials are
// read: the same bytes as TrialsCsv, EstimatesCsv and EventsCsv of them all.
class RunTablesWriter {
  public:
    RunTablesWriter(const QString& folder, const QString& base,
                    const ProtectedInputs* inputs = nullptr);
    QString Open() { return tables_.Open(); }
    QString Add(const TrialRecord& trial);
    QString Commit();
    QStringList paths() const { return tables_.paths(); }

  private:
    StreamedTables tables_;
    QString base_;
    bool first_ = true;
};

// The median of `values`: the middle one, or the mean of the middle two; 0 for none.
double Median(std::vector<double> values);

// The absolute error by block of an ideal learner: the median over `runs` simulated runs
// (seeds firstSeed to firstSeed + runs - 1) of the bisection learner on an active trial with
// these settings.
std::vector<double> ReferenceCurve(double x, double epsilon, int nq, int blocks, int runs,
                                   uint64_t firstSeed = 1);

// The reference curve's work is bounded: all its runs together simulate at most this many
// answers (about 7 s on this project's 2-core build machine, release build).
inline constexpr int64_t kMaxReferenceAnswers = 1'000'000;
// ... and at most this many runs (one a setting at the least): a run of a short trial costs
// about a millisecond whatever its answers, and a report of a thousand trials of a thousand
// settings would otherwise simulate for minutes.
inline constexpr int kMaxReferenceRuns = 2000;
// How many of `runs` runs of `blocks` blocks of `nq` answers fit the bound (0 when not one does).
// Past this many trials a report draws no page or PNG a trial unless asked to: it then keeps
// no trial's events in memory, and its time and size do not grow with two figures a trial.
inline constexpr std::size_t kTrialPagesLimit = 50;

// What reading a run into its tables did (report): the trials read, every table written
// (README.txt last), or why it stopped.
struct RunTablesRead {
    std::vector<TrialRecord> trials;
    QStringList written;
    QString problem;  // "no trial log could be read", or the file that could not be written
};
// Reads the trials of `inputs` (ReadRun) and writes the run's tables and their README into
// `outFolder` trial by trial as they are read. Past kTrialPagesLimit trials, unless
// `keepEvents`, each trial's events go once its rows are written (LetEventsGo), so that memory
// does not grow with the events of thousands of trials. What it reads joins `protect`, the
// command's protected inputs, which no table is written over.
RunTablesRead ReadRunIntoTables(const QStringList& inputs, const QString& home,
                                const QString& outFolder, const QString& base, bool keepEvents,
                                Findings& findings, ProtectedInputs& protect);

int BoundedReferenceRuns(int runs, int nq, int blocks);

// The ideal learner's absolute error by block, for the trials of one setting.
struct Reference {
    QString label;        // short, for a legend: "ideal learner, x 1.5, epsilon 0.1, Nq 3"
    QString description;  // the whole of it: how it was made and which trials it is for
    std::vector<double> errorByBlock;
    std::vector<int> trials;  // the trials it stands beside
    int runs = 0;             // the simulated runs behind it (0: worked out, not simulated)
    int runsAsked = 0;
};

// The references of a run, one per distinct setting: for active trials, the bisection learner
// on their own x, epsilon and Nq (ReferenceCurve, over as many blocks as the longest of them;
// `runs` runs, fewer where the bound asks); for a passive trial, the same learner's belief
// updated from the very answers that trial showed, its estimate (the belief's median) taken
// where the subject gave each of theirs, so that passive trials shown the same answers share
// one. The runs of all active settings together stay within kMaxReferenceAnswers and
// kMaxReferenceRuns.
// The simulated runs' seeds begin at `firstSeed`.
std::vector<Reference> ReferencesFor(const std::vector<TrialRecord>& trials, int runs,
                                     uint64_t firstSeed = 1);

}  // namespace bl
