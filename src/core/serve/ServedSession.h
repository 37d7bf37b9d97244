#pragma once

#include "core/experiment/RunRecord.h"
#include "core/serve/ServedTrial.h"
#include "core/study/RunLocks.h"
#include "core/study/StudySession.h"
#include "core/study/WebSession.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace bl {

// One web participant's session on the server: their run lock, their trials as the script of
// their session plans them, the trial under way (ServedTrial) and the records study run
// writes (the run record, session.json), kept up to date as trials begin and end. Calls come
// from many threads; each takes the session's lock.
class ServedSession {
  public:
    ServedSession(QString studyFolder, WebSessionState state, SessionReady ready,
                  std::unique_ptr<ParticipantRunLock> lock);
    ~ServedSession();

    std::mutex& lock() { return lock_; }
    const WebSessionState& state() const { return state_; }
    const SessionReady& ready() const { return ready_; }
    int trialCount() const { return static_cast<int>(blocks_.size()); }
    // The trial that runs now or runs next (from 1); trialCount() + 1 when all have ended.
    int currentTrial() const;
    bool running() const { return state_.status == u"running"; }
    ServedTrial* trial() { return trial_.get(); }
    std::chrono::steady_clock::time_point lastSeen() const { return seen_; }
    void Seen() { seen_ = std::chrono::steady_clock::now(); }

    // Reads the session's script and replays (as study run wrote them). Empty when read.
    QString Load();
    // The plan the page is given: every trial's settings but x. JSON.
    QByteArray PlanJson() const;
    // Trial `number`'s replay as the page gets it: without its x line; empty when it has none.
    QByteArray PageReplay(int number) const;

    // Begins trial `number` (the current one; begun already, it starts again, its files kept
    // aside). Empty when begun, else why not; `status` the HTTP status.
    QString BeginTrial(int number, int* status);
    // The trial under way rebuilt from its files (after the server stopped). Empty when done.
    QString Resume();
    // After a batch: the trial that ended is recorded, and the session when it was the last.
    QString AfterBatch();
    // The participant left (the server's --abandon-after): the session ends, incomplete, its
    // folder is kept aside (SetLeftWebSessionAside, `aside` where) and its run lock let go,
    // so that the row may be offered again. Nothing of it is written after.
    QString Leave(QString* aside);
    bool keptAside() const { return aside_; }
    // A new session token's SHA-256, written down at once; empty when written.
    QString SetTokenSha256(const QString& sha) {
        state_.tokenSha256 = sha;
        return WriteRecords();
    }
    // Counts a request against the session's rate; false when it is over.
    bool Allow(double perSecond, double burst);
    // Writes web-session.json, the run record and session.json as they stand now.
    QString WriteRecords();

  private:
    BrowserTrialSettings SettingsOf(int number) const;
    ServedTrialFiles FilesOf(int number) const;
    QString EndTrial();

    std::mutex lock_;
    QString studyFolder_;
    WebSessionState state_;
    SessionReady ready_;
    std::unique_ptr<ParticipantRunLock> runLock_;
    std::vector<PageBlock> blocks_;
    QByteArray script_;
    std::unique_ptr<ServedTrial> trial_;
    int trialNumber_ = 0;  // of trial_
    std::chrono::steady_clock::time_point seen_ = std::chrono::steady_clock::now();
    bool aside_ = false;       // the folder was set aside: it may be another session's now
    double allowance_ = -1.0;  // requests the rate allows now; below 0 before the first
    std::chrono::steady_clock::time_point allowanceAt_;
};

}  // namespace bl
