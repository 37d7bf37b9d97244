#pragma once

#include "core/common/Findings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace bl {

// The three conditions of a study of this paradigm.
enum class StudyCondition {
    Active,  // the participant chooses the queries
    Yoked,   // a passive participant watches the recording of one earlier active participant
    Random,  // a passive participant sees answers at values drawn uniformly from the scale
};
const char* StudyConditionName(StudyCondition condition);  // "active", "yoked", "random"
// The condition of that name (as StudyConditionName gives it, in any case), or none.
std::optional<StudyCondition> StudyConditionNamed(const QString& name);

// One row of a study's participants.csv: who the participant is, their condition, the active
// participant a yoked one watches, and the settings of their trials.
struct StudyParticipant {
    QString id;  // also the name of the participant's data folder
    StudyCondition condition = StudyCondition::Active;
    QString partner;  // yoked: the active participant whose recording they watch
    int trials = 1;
    double x = 0.0;  // the true boundary (a yoked participant's comes from the recording)
    double epsilon = 0.1;
    int nq = 3;
    int nmaxblock = 10;
    double delta = 0.0;
    uint64_t seed = 1;  // the oracle's and the random replay's draws
    int line = 0;       // in participants.csv, when read from it
};

// What `study init` designs.
struct StudyDesignOptions {
    int perCondition = 10;
    std::vector<StudyCondition> conditions = {StudyCondition::Active, StudyCondition::Yoked,
                                              StudyCondition::Random};
    double xMin = -3.0;  // each participant's x is drawn uniformly from [xMin, xMax], on the
    double xMax = 3.0;   // scale's 0.05 steps
    std::vector<double> epsilons = {0.1};  // levels, one a round of the conditions in turn
    int nq = 3;
    int nmaxblock = 10;
    double delta = 0.0;
    int trials = 1;
    uint64_t seed = 1;
};

// Why these options design no study (naming the option), or empty.
QString StudyDesignProblem(const StudyDesignOptions& options);

// The participants of a study: `perCondition` of each condition, interleaved so that each
// yoked participant comes after the active participant they watch (P001 active, P002 yoked to
// P001, P003 random, P004 active, ...), each with x drawn from the range, the epsilon level of
// their round (levels in turn, a round of the conditions each) and a seed of their own. The same
// options give the same table.
std::vector<StudyParticipant> DesignStudy(const StudyDesignOptions& options);

// The table of repeat `repeat` (from 1) of a simulated study: the same participants with seeds
// of the repeat's own (repeat 1 keeps the table's), so that each repeat draws anew.
std::vector<StudyParticipant> Reseeded(std::vector<StudyParticipant> participants, int repeat);

// participants.csv: its header, then a row for each participant.
QByteArray ParticipantsCsv(const std::vector<StudyParticipant>& participants);
inline constexpr const char* kParticipantsHeader =
    "participant,condition,partner,trials,x,epsilon,nq,nmaxblock,delta,seed";

// README.txt of a new study folder: how to edit and check the table, every column, what
// decides once a participant has run, and how each replay is made again.
QByteArray StudyFolderReadme();

// The study's own settings beside its table: DIR/study.json, written by study init. A study
// without the file has the defaults.
struct StudySettings {
    QString subjectScreen = QStringLiteral("not-primary");  // index, name or not-primary
    int sessions = 1;  // sessions each participant runs, from 1
};
inline constexpr int kMaxSessions = 99;
QByteArray StudySettingsJson(const StudySettings& settings);
StudySettings ReadStudySettings(const QString& studyFolder);

// The bounds of a participants table: its size in bytes, an id's length (it names a folder
// on every file system labs share: letters, digits, "-" and "_"), the trials of a participant
// and the seeds (below 2^53, which a spreadsheet keeps exactly).
inline constexpr qint64 kMaxParticipantsBytes = qint64(64) << 20;
inline constexpr int kMaxParticipantIdBytes = 64;
inline constexpr int kMaxTrials = 100;
inline constexpr uint64_t kSeedLimit = uint64_t{1} << 53;
// The most answers a participant's trial may be planned for (nq times nmaxblock): a random
// participant's replay holds them all (kMaxReplayAnswers), as does a yoked participant's
// replay of the partner's trial.
inline constexpr int kMaxStudyAnswers = 800;

// Why `id` cannot be a participant's id (naming it and the rule), or empty.
QString ParticipantIdProblem(const QString& id);

// Reads participants.csv (as a spreadsheet saves it: quoted fields, CR LF or LF, a UTF-8 mark)
// and reports every problem compiler-style into `findings`, with its line: a wrong header, a
// row of too few or too many fields, an id that is empty, repeated or not fit for a folder
// name, an unknown condition, a yoked participant without an active partner listed before
// them, a partner given to a participant who is not yoked, a number out of its range or
// written with a decimal comma. Rows with errors are left out of the result.
std::vector<StudyParticipant> ReadParticipants(const QString& path, Findings& findings);

}  // namespace bl
