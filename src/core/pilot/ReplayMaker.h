#pragma once

#include "core/common/Findings.h"
#include "core/common/ProtectedInputs.h"
#include "kernel/trial/Boundary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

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

// The most a random replay holds: as many blocks as a trial holds estimates (a Submit past
// the 1000th is a run-time error of the trial), and answers few enough for a replay script of
// at most 100000 rows: the simulated participant steps the wheel 0.05 at a time, about 110
// rows an answer between values drawn from the scale.
inline constexpr int kMaxReplayBlocks = EstimateTable::kSize;
inline constexpr int kMaxReplayAnswers = 800;

// The settings of a random replay (make-replay --random, the random study condition's
// replays): answers at uniformly drawn scale values, from the uniform-queries learner.
struct UniformQueryReplay {
    float x = 0.0f;
    float epsilon = 0.1f;
    int16_t nq = 1;
    int16_t blocks = 1;  // the replay's Nmaxblock: a boundary row after every nq answers
    float delta = 0.0f;  // the replay's delta (0: only Nmaxblock ends the passive trial)
    uint64_t seed = 1;
};

// Why these settings make no random replay (naming the setting), or empty.
QString UniformQueryReplayProblem(const UniformQueryReplay& settings);

// A replay script of `blocks` blocks of `nq` answers each at a scale value drawn uniformly
// from -8 to 8, labelled by the noisy oracle (flipped with `epsilon`) and paced like a
// participant: it is the log of an active trial run by the simulated participant that queries
// at random values (its wheel steps, think times and estimates drawn from `seed`, as the
// simulation draws them), made into a replay script. It runs as any passive trial's replay:
// the passive learner of learning theory. The same settings give the same bytes.
QByteArray UniformQueryReplayScript(const UniformQueryReplay& settings);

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
// nothing; the script and every log it reads join `protect`, the command's protected inputs
// (ProtectedInputs.h), when given.
YokeResult YokeExperiment(const QString& script, const QString& home, const QString& pattern,
                          ProtectedInputs* protect = nullptr);

// Writes the replay scripts and makes the log folders that `result` needs, never over one of
// `inputs` (nullptr: none). Empty when it worked, else what failed and why.
QString WriteYokeFiles(const YokeResult& result, const ProtectedInputs* inputs = nullptr);

}  // namespace bl
