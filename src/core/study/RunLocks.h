#pragma once

#include <QString>

#include <optional>

namespace bl {

// The run lock of a participant: DIR/data/ID/.run-lock, taken by the program that runs them
// before any of their files is moved aside and held until the run ends (the system lets it go
// when the program dies, kill -9 too). It is a lock of the file system on an open file (which
// NFS hands on to the server), so two lab PCs on one shared study folder see each other's; the
// file says who holds it.
class ParticipantRunLock {
  public:
    ParticipantRunLock() = default;
    ~ParticipantRunLock();
    ParticipantRunLock(const ParticipantRunLock&) = delete;
    ParticipantRunLock& operator=(const ParticipantRunLock&) = delete;

    // Empty when taken, else why not: "P001 is running now (on HOST, since TIME)".
    QString Take(const QString& studyFolder, const QString& id);
    void Release();

  private:
    int fd_ = -1;
    QString path_;
};

// Who holds the run lock of `id` now ("on HOST, since TIME"), or nothing when nobody does.
std::optional<QString> RunningNow(const QString& studyFolder, const QString& id);

// The import lock of a study: DIR/data/.import-lock, a lock of the same kind, held by study
// import while it writes and by study check while it clears what a stopped import left. While
// it is held nobody else imports into the study, so a folder an import builds that is found then
// was left by one that stopped.
class StudyImportLock {
  public:
    StudyImportLock() = default;
    ~StudyImportLock();
    StudyImportLock(const StudyImportLock&) = delete;
    StudyImportLock& operator=(const StudyImportLock&) = delete;

    // Empty when taken (DIR/data made where missing), else why not: "another import of this
    // study runs now (on HOST, since TIME)".
    QString Take(const QString& studyFolder);
    void Release();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    QString path_;
};

}  // namespace bl
