/*
 * Builds the paths of a study folder as plain text; nothing here looks at the disk or makes a
 * folder. A participant's paths grow in steps: Participant gives the folder, Session adds the
 * session's part, and Script, Log and SessionRecord append a file name to that. The free functions
 * wrap a folder given as a path and ask the class, so both ways give equal paths.
 */
#include "core/study/StudyFolder.h"

#include <QDir>

namespace bl {

QString StudyFolder::Join(const char* name) const {
    return root_ + QLatin1Char('/') + QLatin1String(name);
}

QString StudyFolder::Recruitment() const {
    return QDir::cleanPath(Join(kRecruitment));
}

QString StudyFolder::Data() const {
    return QDir::cleanPath(Join(kData));
}

QString StudyFolder::ImportLock() const {
    return Data() + QLatin1Char('/') + QLatin1String(kImportLock);
}

QString StudyFolder::Participant(const QString& id) const {
    return QDir::cleanPath(Join(kData) + QLatin1Char('/') + id);
}

QString StudyFolder::Session(const QString& id, int session) const {
    const QString folder = Participant(id);
    // Session 1 has no folder of its own: for P001 it is data/P001, while session 2 is
    // data/P001/session-2.
    return session <= 1 ? folder
                        : folder + QLatin1Char('/') + QLatin1String(kSessionPrefix) +
                              QString::number(session);
}

QString StudyFolder::Script(const QString& id, int session) const {
    return Session(id, session) + QLatin1Char('/') + id + QStringLiteral(".txt");
}

QString StudyFolder::Log(const QString& id, int trial, int session) const {
    return Session(id, session) + QStringLiteral("/%1-trial%2.txt").arg(id, QString::number(trial));
}

QString StudyFolder::SessionRecord(const QString& id, int session) const {
    return Session(id, session) + QLatin1Char('/') + QLatin1String(kSessionRecord);
}

QString ParticipantFolder(const QString& studyFolder, const QString& id) {
    return StudyFolder(studyFolder).Participant(id);
}

QString SessionFolder(const QString& studyFolder, const QString& id, int session) {
    return StudyFolder(studyFolder).Session(id, session);
}

QString ParticipantScriptPath(const QString& studyFolder, const QString& id, int session) {
    return StudyFolder(studyFolder).Script(id, session);
}

QString ParticipantLogPath(const QString& studyFolder, const QString& id, int trial, int session) {
    return StudyFolder(studyFolder).Log(id, trial, session);
}

}  // namespace bl
