#pragma once

#include <QString>

namespace bl {

// The layout of a study folder DIR, in one place: what `study init` makes, where a run, an
// import and a simulation write and where a report reads.
//   DIR/participants.csv, study.json, README.txt   the design, its settings, their guide
//   DIR/recruitment.csv, web.json                  the web's recruitment ids and its settings
//   DIR/data/                                      the participants' files (below), and the
//                                                  import's lock, data/.import-lock
//   DIR/simulated/, DIR/report/                    `study simulate`'s runs, `study report`'s
//   DIR/left/ID-N/                                 a web session left unfinished, set aside
//                                                  so that its row runs again (WebSession.h)
// A participant's files: DIR/data/ID/, which is also the experiment folder of their run. It
// holds their experiment script ID.txt, a log a trial (ID-trial1.txt, ...), the replay scripts
// their passive trials watch, the run record ID.run.json and session.json. A participant's
// sessions live side by side: session 1 in DIR/data/ID/, session N in DIR/data/ID/session-N/.
// A path is DIR as it was given joined with the names; those of data/ (which other paths are
// compared with) are cleaned, as is the recruitment table's.
class StudyFolder {
  public:
    // The names in the folder, for messages and for lists of a folder's entries.
    static constexpr const char* kDesign = "participants.csv";
    static constexpr const char* kSettings = "study.json";
    static constexpr const char* kReadme = "README.txt";
    static constexpr const char* kRecruitment = "recruitment.csv";
    static constexpr const char* kWebSettings = "web.json";
    static constexpr const char* kData = "data";
    static constexpr const char* kSimulated = "simulated";
    static constexpr const char* kReport = "report";
    static constexpr const char* kImportLock = ".import-lock";
    static constexpr const char* kSessionRecord = "session.json";
    static constexpr const char* kSessionPrefix = "session-";

    explicit StudyFolder(QString root) : root_(std::move(root)) {}

    const QString& Root() const { return root_; }
    // DIR/NAME, as DIR was given.
    QString Join(const char* name) const;

    QString Design() const { return Join(kDesign); }
    QString Settings() const { return Join(kSettings); }
    QString Readme() const { return Join(kReadme); }
    QString WebSettings() const { return Join(kWebSettings); }
    QString Simulated() const { return Join(kSimulated); }
    QString Report() const { return Join(kReport); }
    QString Recruitment() const;  // cleaned
    QString Data() const;         // cleaned
    QString ImportLock() const;   // in Data()

    QString Participant(const QString& id) const;                  // Data()/ID
    QString Session(const QString& id, int session) const;         // ... or .../session-N
    QString Script(const QString& id, int session) const;          // .../ID.txt
    QString Log(const QString& id, int trial, int session) const;  // .../ID-trialT.txt
    QString SessionRecord(const QString& id, int session) const;   // .../session.json

  private:
    QString root_;
};

// The same paths, for a study folder given as a path.
QString ParticipantFolder(const QString& studyFolder, const QString& id);
QString SessionFolder(const QString& studyFolder, const QString& id, int session);
QString ParticipantScriptPath(const QString& studyFolder, const QString& id, int session = 1);
QString ParticipantLogPath(const QString& studyFolder, const QString& id, int trial,
                           int session = 1);

}  // namespace bl
