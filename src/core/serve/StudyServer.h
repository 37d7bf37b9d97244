#pragma once

#include "core/serve/HttpService.h"
#include "core/serve/ServedSession.h"
#include "core/study/StudyDesign.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace bl {

struct StudyServerOptions {
    QString studyFolder;
    QString completionUrl;  // {recruitment_id} in it: the worker's id there
    std::chrono::seconds abandonAfter{30 * 60};
    // Requests a session token may make, a second on average and at once.
    double requestsPerSecond = 50.0;
    double requestBurst = 200.0;
    // Participants who may join a second without an id of a panel, and at once.
    double joinsPerSecond = 50.0;
    double joinBurst = 500.0;
    // Participants who came without an id of a panel running at once: past it a join without
    // an id is refused, so that they cannot take every row.
    int maxWithoutId = 100;
    long long maxRecordBytes = 32LL << 20;  // of one trial's input record
};

// The study server's routes: the study's site, and its participants, one session token each.
// A worker's first request (POST /api/join, with their panel's id or none) claims the next row
// of the table that may run now, as study run claims it; every later request carries the
// token; the page's inputs come in numbered batches that drive the trial on the server, whose
// log and input record go to the participant's folder as they come (docs/study-server.md).
// The hex SHA-256 of a text (a session token as the server keeps it).
std::string Sha256OfText(const std::string& text);

class StudyServer {
  public:
    StudyServer(StudyServerOptions options, std::vector<StudyParticipant> table);
    ~StudyServer();

    // The site's files (what study export-web writes into `site`), held in memory: plans and
    // replays are left out, for they name participants and hold x, and study.json is served
    // without its participants, saying "served": true.
    QString LoadSite(const QString& site);
    // The sessions under way when the server last stopped, rebuilt from the study folder;
    // a line for each one that could not be.
    QStringList Restore();
    // Ends the sessions whose page has been silent for the abandon time, each kept aside and
    // its row offered again; how many, and a line on each to `said`.
    int LeaveSilentSessions(QStringList* said = nullptr);

    HttpResponse Handle(const HttpRequest& request);
    // Where Handle answers each request (HttpLanes): joins on a pool of their own (each claim
    // is synced to the disk, one at a time), trials begun and input batches on a pool of
    // `diskThreads` (their records are synced to the disk before the answer), the rest (the
    // site, the session, the plan, an answer again) on the io threads.
    static HttpLanes Lanes(int diskThreads);

    // Figures for the benchmark.
    long long batchesAcknowledged() const { return batches_.load(); }

  private:
    struct Rate {
        double allowance = 0.0;
        std::chrono::steady_clock::time_point last;
    };

    HttpResponse Join(const HttpRequest& request);
    HttpResponse WithSession(const HttpRequest& request);
    HttpResponse Static(const HttpRequest& request) const;
    QString LoadServedSiteRecord(const QString& path);
    HttpResponse SessionRoute(ServedSession& session, const HttpRequest& request);
    HttpResponse SessionAnswer(ServedSession& session) const;
    HttpResponse TrialAnswer(ServedSession& session, int number) const;
    static QJsonObject TrialFields(const ServedTrial& trial, int number);
    HttpResponse SessionFields(const ServedSession& session, QJsonObject answer) const;
    HttpResponse BeginTrial(ServedSession& session, const HttpRequest& request);
    HttpResponse TakeInputs(ServedSession& session, const HttpRequest& request);
    std::shared_ptr<ServedSession> Allocate(const QString& worker, QString* problem);
    int RunningWithoutId();
    std::shared_ptr<ServedSession> Start(const StudyParticipant& p, const QString& worker,
                                         QString* problem);
    QString NewToken(const std::shared_ptr<ServedSession>& session, QString* problem);
    bool Allow(Rate& rate, double perSecond, double burst);
    QString CompletionUrl(const ServedSession& session) const;

    StudyServerOptions options_;
    std::vector<StudyParticipant> table_;
    std::map<std::string, std::string> site_;  // name in the site -> bytes
    std::mutex allocating_;                    // one claim at a time
    mutable std::shared_mutex sessionsLock_;
    std::unordered_map<std::string, std::shared_ptr<ServedSession>> byToken_;  // token SHA-256
    std::unordered_map<std::string, std::shared_ptr<ServedSession>> byWorker_;
    std::mutex joinsLock_;
    Rate joins_;
    std::atomic<long long> batches_{0};
};

}  // namespace bl
