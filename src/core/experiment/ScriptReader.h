#pragma once

#include "core/experiment/TrialParameters.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace bl {

class ProtectedInputs;

// The layout of an experiment script, stated once for its reader, its writer and the check:
// line 1 the number of trials, then a block of kBlockLines lines a trial, these in this order.
namespace scriptblock {
enum Line : int {
    Label = 0,   // free text
    Condition,   // "Active", or any other text for a passive trial
    LogFile,     // the log's name, appended to the log folder
    ReplayFile,  // a passive trial's replay script; "-" in an active trial's block
    X,           // the numbers of an active trial (a passive one's are "-")
    Epsilon,
    Nq,
    Nmaxblock,
    Delta,
    kLines,
};
}  // namespace scriptblock
inline constexpr int kBlockLines = scriptblock::kLines;
// The line number (from 1) of the first line of trial `trial`'s block (from 1).
inline constexpr int BlockFirstLine(int trial) {
    return 2 + kBlockLines * (trial - 1);
}

// Reads an experiment script: the trial count on line 1, then one nine-line block per trial,
// each read only when the run reaches it. Lines end at CR LF, a lone LF or a lone CR.
class ScriptReader {
  public:
    // Opens the script; throws a file-not-found, path-not-found or access error. While the
    // reader lives the script is one of `inputs` (the run's; nullptr: none).
    explicit ScriptReader(const QString& path, ProtectedInputs* inputs = nullptr);
    ~ScriptReader();
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    int16_t ReadTrialCount();

    // Reads the block of trial `trialNumber` (counted from 1). Fields that the block's
    // condition does not use keep the values of the previous block.
    TrialParameters ReadBlock(int trialNumber);

    void Close() { file_.close(); }
    const QString& path() const { return path_; }

  private:
    // Reads the next line; `purpose` says what it is for, should the file end before it.
    QByteArray ReadLine(const QString& purpose);

    QString path_;
    ProtectedInputs* inputs_;
    QFile file_;
    int linesRead_ = 0;
    TrialParameters record_;
};

// Reads every block of the script at `path` in order, handing each with its trial number (from
// 1) to `visit`, until the last or until `visit` returns false. Throws as ScriptReader does;
// the blocks handed over before an error stay handed over.
void ForEachBlock(const QString& path,
                  const std::function<bool(int trial, const TrialParameters& block)>& visit);

// The inverse of ScriptReader: the text of an experiment script of these trials, CR LF line
// ends, the trial count on line 1 and nine lines a trial. An active trial's replay line and a
// passive trial's number lines, which the reader does not use, are written as "-"; numbers
// are written so that they read back as the same values.
QByteArray ScriptText(const std::vector<TrialParameters>& trials);
QByteArray BlockText(const TrialParameters& trial);

}  // namespace bl
