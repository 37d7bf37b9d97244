#pragma once

#include "core/study/StudyDesign.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bl {

// What `study init` is given, each option as its command line wrote it.
struct StudyInitArguments {
    QString participants = QStringLiteral("10");
    QString conditions = QStringLiteral("active,yoked,random");
    QString xMin = QStringLiteral("-3");
    QString xMax = QStringLiteral("3");
    QStringList epsilons = {QStringLiteral("0.1")};  // one a level
    QString nq = QStringLiteral("3");
    QString nmaxblock = QStringLiteral("10");
    QString delta = QStringLiteral("0");
    QString trials = QStringLiteral("1");
    QString seed = QStringLiteral("1");
    QString subjectScreen = QStringLiteral("not-primary");
    QString sessions = QStringLiteral("1");
};

// A study's design and settings, read from those arguments.
struct StudyInitPlan {
    StudyDesignOptions design;
    StudySettings settings;
};

// The plan, or the first problem with the arguments in the words the command prints after
// "boundary-lab study init: " (the first option that is not a number of its kind, a condition
// that is none, an epsilon level written with a comma, a design that is none).
std::optional<StudyInitPlan> ReadStudyInit(const StudyInitArguments& arguments, QString* problem);

// What making a study folder wrote.
struct StudyFolderMade {
    QString table;  // FOLDER/participants.csv
    std::vector<StudyParticipant> participants;
    QString problem;  // "FOLDER: error: ..." or "PATH: error: cannot be written: ..."; empty
};

// Makes the new study `folder` (which must not exist or be empty) with participants.csv of
// the plan's design, README.txt and study.json.
StudyFolderMade MakeStudyFolder(const QString& folder, const StudyInitPlan& plan);

}  // namespace bl
