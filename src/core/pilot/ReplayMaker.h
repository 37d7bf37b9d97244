#pragma once

#include "core/common/Findings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace bl {

// The replay script of an active trial log: the log less its first line, every decimal comma
// written as a point (a replay script is read item by item, and a comma ends an item), so
// that it replays under any regional settings. Throws a run-time error naming the log and the
// line for a file that is not an active log (first line "start", then the five header lines),
// for a passive log (its "continue" lines, its "scroll" lines without a tick count) and for an
// active log without a single answer.
// `hasEnd` tells whether the log ends with "end".
QByteArray ReplayScriptOf(const QByteArray& activeLog, const QString& logName, bool* hasEnd);

// The file a replay script goes to by default: beside the log, NAME-replay.txt.
QString DefaultReplayPath(const QString& activeLog);

// The log name of a yoked passive trial, from an active trial's: "\s01-active.txt" becomes
// "\s01-active-yoked.txt"; a pattern puts the active log's name without its extension where
// it says {name} ("\yoked\{name}.txt").
QByteArray YokedLogName(const QByteArray& activeLogName, const QString& pattern);

struct YokeResult {
    QByteArray script;          // the next subject's experiment script
    QStringList replayScripts;  // beside the active logs, each written or there already
    std::vector<std::pair<QString, QByteArray>> replaysToWrite;  // path, content
    QStringList foldersToMake;  // for yoked log names in folders that do not exist yet
    int trials = 0;
    Findings findings;  // what was skipped or refused
};

// The next subject's experiment script: one passive trial for each active trial of `script`
// whose log exists in `home`, replaying that log (its replay script to go beside it). Writes
// nothing; the script and every log it reads become protected inputs (ProtectedInputs.h).
YokeResult YokeExperiment(const QString& script, const QString& home, const QString& pattern);

// Writes the replay scripts and makes the log folders that `result` needs. Empty when it
// worked, else what failed and why.
QString WriteYokeFiles(const YokeResult& result);

}  // namespace bl
