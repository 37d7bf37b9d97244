#pragma once

#include "core/pilot/Findings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bl {

// The replay script of an active trial log: the log less its first line, every decimal comma
// written as a point (a replay script is read item by item, and a comma ends an item), so
// that it replays under any regional settings. Throws a run-time error naming the log and the
// line for a file that is not an active log (first line "start", then the five header lines).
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
    QStringList replayScripts;  // written beside the active logs
    int trials = 0;
    Findings findings;  // what was skipped or refused
};

// The next subject's experiment script: one passive trial for each active trial of `script`
// whose log exists in `home`, replaying that log (its replay script written beside it).
YokeResult YokeExperiment(const QString& script, const QString& home, const QString& pattern);

}  // namespace bl
