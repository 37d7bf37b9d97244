/*
 * Keeps the account of one run in memory and writes it as JSON, and reads such a file back.
 * TrialStarted appends a trial, and TrialLogOpened and TrialEnded then change the last one, so
 * they must be called in that order; RunEnded closes a trial still open. These calls change only
 * memory: the file follows when Write is called. Paths are held absolute, written relative to the
 * record's folder by Json and made absolute again by ReadRunRecordFiles. A file that cannot be
 * hashed does not stop the run: its hash stays empty and is written as null.
 */
#include "core/experiment/RunRecord.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "kernel/trial/Boundary.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <cstdio>

namespace bl {

namespace {

// An empty path stays empty, so that "there is none" survives through Relative to a null or a
// left-out key in the record.
QString Absolute(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Script texts (a label, a condition) as text: the local encoding, as the logs keep them.
QString Text(const QByteArray& bytes) {
    return QString::fromLocal8Bit(bytes);
}

// Null marks what is not there or not known yet: a running trial's "ended" is null, not "".
QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

}  // namespace

// The script is hashed here, so the record tells its bytes as they were when the run began,
// whatever is done to the file later.
RunRecord::RunRecord(const QString& script, const QString& experimentFolder,
                     const QString& logFolder)
    : path_(PathFor(script, logFolder)),
      script_(Absolute(script)),
      scriptSha256_(Sha256Of(script)),
      experimentFolder_(Absolute(experimentFolder)),
      logFolder_(Absolute(logFolder)),
      host_(QSysInfo::machineHostName()),
      started_(Now()) {}

// Only the last extension goes: "s01.b.txt" gives "s01.b.run.json". A name that is all extension,
// such as ".txt", has an empty base name and is used whole: ".txt.run.json".
QString RunRecord::PathFor(const QString& script, const QString& logFolder) {
    QString name = QFileInfo(script).completeBaseName();
    if (name.isEmpty()) {
        name = QFileInfo(script).fileName();
    }
    return QDir::cleanPath(logFolder + QLatin1Char('/') + name + QStringLiteral(".run.json"));
}

void RunRecord::TrialStarted(int number, const TrialParameters& parameters, const QString& log,
                             const QString& replay) {
    Trial trial;
    trial.number = number;
    trial.label = parameters.label;
    trial.condition = parameters.condition;
    trial.log = Absolute(log);
    // Only a passive trial reads a replay script. It is hashed at the start, while the log's hash
    // has to wait for TrialEnded; an active trial leaves both replay fields empty, and Json then
    // omits their keys.
    if (!parameters.IsActive()) {
        trial.replay = Absolute(replay);
        trial.replaySha256 = Sha256Of(replay);
    }
    trial.started = Now();
    // Holds until TrialEnded replaces it, so a record written meanwhile shows the trial as
    // running.
    trial.end = QStringLiteral("running");
    trials_.push_back(std::move(trial));
}

void RunRecord::TrialLogOpened(const QString& keptEarlierLog) {
    // Without a trial there is nothing to attach the name to, and back() on an empty vector would
    // be undefined.
    if (!trials_.empty()) {
        trials_.back().keptEarlierLog = Absolute(keptEarlierLog);
    }
}

void RunRecord::TrialEnded(const QString& end, const QString& endKey) {
    if (trials_.empty()) {
        return;
    }
    Trial& trial = trials_.back();
    trial.ended = Now();
    trial.end = end;
    trial.endKey = endKey;
    // Read from the disk at this moment, so the log must be complete by now: a line written later
    // would make the file differ from its recorded hash.
    trial.logSha256 = Sha256Of(trial.log);
}

// These texts are stored in the record as its status, so changing one changes what new records say
// against old ones. The switch has no default, which lets a compiler warn when a new RunEnd lacks
// its text; the last return serves only a value outside the enum.
QString RunEndText(RunEnd end) {
    switch (end) {
        case RunEnd::Running:
            return QStringLiteral("running");
        case RunEnd::Complete:
            return QStringLiteral("complete");
        case RunEnd::ByExperimenter:
            return QStringLiteral("ended by the experimenter");
        case RunEnd::BySignal:
            return QStringLiteral("ended by a signal");
        case RunEnd::ByRunTimeError:
            return QStringLiteral("ended by a run-time error");
        case RunEnd::ByMessage:
            return QStringLiteral("ended");
    }
    return {};
}

void RunRecord::RunEnded(RunEnd end, const QString& message, int exitStatus, const QString& at) {
    const QString status = RunEndText(end);
    // An empty `ended` marks a trial still running. It takes the run's own status as its end; a
    // trial that has ended already keeps what it has.
    if (!trials_.empty() && trials_.back().ended.isEmpty()) {
        // A trial whose log has no "end" line, in the report's word for it.
        TrialEnded(status, QLatin1String(TrialEndKey(TrialEnd::ClosedEarly)));
    }
    ended_ = at.isEmpty() ? Now() : at;
    status_ = status;
    message_ = message;
    // Setting this also makes ended() true, with status 0 as well: the optional keeps "exited with
    // 0" apart from "not ended".
    exitStatus_ = exitStatus;
}

// Replaces what the constructor took from this machine: its host name, the present time and the
// hash of the script on its disk. Call it before Write, or the record names the wrong host and
// start.
void RunRecord::SetRanElsewhere(const QString& host, const QString& started,
                                const QString& scriptSha256) {
    host_ = host;
    started_ = started;
    scriptSha256_ = scriptSha256;
}

QString RunRecord::Relative(const QString& path) const {
    if (path.isEmpty()) {
        return {};
    }
    // With the record at /lab/logs/s01.run.json, /lab/replays/r.txt becomes "../replays/r.txt",
    // and the log folder itself becomes ".".
    return QDir(QFileInfo(path_).absolutePath()).relativeFilePath(path);
}

QJsonObject RunRecord::Screen::PlaceJson() const {
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("x"), geometry.x()},
        {QStringLiteral("y"), geometry.y()},
        {QStringLiteral("width"), geometry.width()},
        {QStringLiteral("height"), geometry.height()},
    };
}

QByteArray RunRecord::Json() const {
    QJsonArray screens;
    for (const Screen& screen : screens_) {
        QJsonObject object = screen.PlaceJson();
        object.insert(QStringLiteral("trials"), screen.trials);
        object.insert(QStringLiteral("experimenter"), screen.experimenter);
        screens.append(object);
    }
    QJsonArray trials;
    for (const Trial& trial : trials_) {
        // Texts that may still be missing go through TextOrNull, so each trial has these keys from
        // its start on; the replay and inputs keys below appear only where the trial has such a
        // file.
        QJsonObject object{
            {QStringLiteral("number"), trial.number},
            {QStringLiteral("label"), Text(trial.label)},
            {QStringLiteral("condition"), Text(trial.condition)},
            {QStringLiteral("log"), Relative(trial.log)},
            {QStringLiteral("log_sha256"), TextOrNull(trial.logSha256)},
            {QStringLiteral("kept_earlier_log"), TextOrNull(Relative(trial.keptEarlierLog))},
            {QStringLiteral("started"), trial.started},
            {QStringLiteral("ended"), TextOrNull(trial.ended)},
            {QStringLiteral("end"), trial.end},
            {QStringLiteral("end_key"), TextOrNull(trial.endKey)},
        };
        if (!trial.replay.isEmpty()) {
            object.insert(QStringLiteral("replay"), Relative(trial.replay));
            object.insert(QStringLiteral("replay_sha256"), TextOrNull(trial.replaySha256));
        }
        if (!trial.inputs.isEmpty()) {
            object.insert(QStringLiteral("inputs"), Relative(trial.inputs));
            object.insert(QStringLiteral("inputs_sha256"), TextOrNull(trial.inputsSha256));
        }
        trials.append(object);
    }
    QJsonObject record{
        {QStringLiteral("record"), QStringLiteral("boundary-lab run record")},
        {QStringLiteral("record_version"), kVersion},
        {QStringLiteral("program"), QStringLiteral("boundary-lab")},
        {QStringLiteral("version"), QCoreApplication::applicationVersion()},
        {QStringLiteral("simulated"), simulation_.has_value()},
        {QStringLiteral("host"), host_},
        {QStringLiteral("started"), started_},
        {QStringLiteral("ended"), TextOrNull(ended_)},
        {QStringLiteral("status"), status_},
        {QStringLiteral("message"), TextOrNull(message_)},
        {QStringLiteral("exit_status"),
         exitStatus_ ? QJsonValue(*exitStatus_) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("script"),
         QJsonObject{{QStringLiteral("path"), Relative(script_)},
                     {QStringLiteral("sha256"), TextOrNull(scriptSha256_)}}},
        {QStringLiteral("experiment_folder"), Relative(experimentFolder_)},
        {QStringLiteral("log_folder"), Relative(logFolder_)},
        {QStringLiteral("screens"), screens},
        {QStringLiteral("trial_count"), trialCount_},
        {QStringLiteral("trials"), trials},
    };
    if (simulation_) {
        // As text: a seed may exceed what a JSON number holds exactly.
        record.insert(QStringLiteral("simulation"),
                      QJsonObject{{QStringLiteral("seed"), QString::number(simulation_->seed)},
                                  {QStringLiteral("learner"), simulation_->learner}});
    }
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

QString RunRecord::Write() {
    // Only the first Write looks for an earlier record. Later ones find this run's own file there,
    // and without the flag each of them would put it aside and leave a numbered copy for every
    // change.
    if (!keptEarlier_) {
        keptEarlier_ = true;
        // Only a regular file is put aside; anything else of that name is left for WriteWholeFile
        // to deal with.
        if (const QFileInfo earlier(path_); earlier.exists() && earlier.isFile()) {
            QString problem;
            const QString aside = KeepAside(path_, &problem);
            // A set `problem` ends the call before anything is written, so the earlier record is
            // not overwritten by it.
            if (!problem.isEmpty()) {
                return QStringLiteral("an earlier run record is there and %1").arg(problem);
            }
            if (!aside.isEmpty()) {
                // The byte arrays behind constData() are temporaries that live until the end of
                // this statement, so the conversions have to stay inside the call.
                std::fprintf(stderr, "Boundary Lab: kept the earlier run record %s as %s\n",
                             Printable(QFileInfo(path_).fileName()).toLocal8Bit().constData(),
                             Printable(QFileInfo(aside).fileName()).toLocal8Bit().constData());
                std::fflush(stderr);
            }
        }
    }
    return WriteWholeFile(path_, Json());
}

// Feeds the file to the hash as a device, so that a long log need not be in memory whole. A path
// that is empty, cannot be opened or fails while being read gives an empty text; no RuntimeError
// leaves here.
QString RunRecord::Sha256Of(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    try {
        QFile file;
        OpenForReading(file, path, QStringLiteral("file"));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file)) {
            return {};
        }
        return QString::fromLatin1(hash.result().toHex());
    } catch (const RuntimeError&) {
        return {};
    }
}

QString RunRecord::Sha256OfBytes(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hashing the snapshot's bytes keeps the hash true to what was read there, even if the file on the
// disk has changed since. Without snapshots it hashes the disk's file.
QString RunRecord::Sha256Of(const QString& path, FileSnapshots* snapshots) {
    if (snapshots == nullptr) {
        return Sha256Of(path);
    }
    if (path.isEmpty()) {
        return {};
    }
    try {
        return Sha256OfBytes(snapshots->Read(path, QStringLiteral("file")));
    } catch (const RuntimeError&) {
        return {};
    }
}

namespace {

// Qt writes no offset for a time that is merely local, so the time is first given its offset as a
// fixed one. In a zone one hour ahead, 09:26:53.589Z comes out as 10:26:53.589+01:00. The offset
// is that of the moment itself, so a summer date keeps summer time.
QString InLocalForm(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace

QString RunRecord::Now() {
    return InLocalForm(QDateTime::currentDateTime());
}

QString RunRecord::LocalTimeOf(const QString& iso) {
    const QDateTime time = QDateTime::fromString(iso.trimmed(), Qt::ISODateWithMs);
    // Qt reads a text without "Z" or an offset as local time, which is how a time lacking its zone
    // is recognised and refused.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime) {
        return {};
    }
    return InLocalForm(time);
}

RunRecordFiles ReadRunRecordFiles(const QString& recordPath) {
    RunRecordFiles files;
    files.path = recordPath;
    QByteArray text;
    try {
        // Reads at most 16 << 20 = 16,777,216 bytes (16 MiB); a failure to read ends up in
        // `problem`, not as an exception.
        text = ReadWholeFileWithin(recordPath, QStringLiteral("run record"), 16 << 20);
    } catch (const RuntimeError& error) {
        files.problem = DetailOf(error);
        return files;
    }
    QJsonParseError parseError{};
    // Text that is no JSON, or JSON that is no object, gives an empty object here, so the check of
    // "record" below also refuses a file holding just an array.
    const QJsonObject record = QJsonDocument::fromJson(text, &parseError).object();
    if (parseError.error != QJsonParseError::NoError ||
        record.value(QStringLiteral("record")).toString() !=
            QLatin1String("boundary-lab run record")) {
        files.problem = QStringLiteral("%1 is not a run record of Boundary Lab.").arg(recordPath);
        return files;
    }
    const QString folder = QDir::cleanPath(QFileInfo(recordPath).absolutePath());
    // A missing or null value reads as 0, false or an empty text here and below, which undoes
    // TextOrNull and lets records without the newer keys be read.
    files.recordVersion = record.value(QStringLiteral("record_version")).toInt();
    // Version 1 named files absolutely; they are found again relative to the log folder the
    // record named, which is the record's own folder, wherever it lies now.
    const QString namedFolder = record.value(QStringLiteral("log_folder")).toString();
    const auto here = [&](const QString& named) -> QString {
        if (named.isEmpty()) {
            return {};
        }
        QString relative = named;
        // The form of each name decides, not the version. If a record from /lab/logs now lies in
        // /copy/logs, "/lab/replays/r.txt" turns into "../replays/r.txt" and then
        // /copy/replays/r.txt. Where no log folder was named, only the file name is kept and
        // looked for beside the record. Nothing here checks that the file exists.
        if (QDir::isAbsolutePath(named)) {
            relative = namedFolder.isEmpty() ? QFileInfo(named).fileName()
                                             : QDir(namedFolder).relativeFilePath(named);
        }
        return QDir::cleanPath(folder + QLatin1Char('/') + relative);
    };
    files.simulated = record.value(QStringLiteral("simulated")).toBool();
    files.started = record.value(QStringLiteral("started")).toString();
    files.ended = record.value(QStringLiteral("ended")).toString();
    files.programVersion = record.value(QStringLiteral("version")).toString();
    files.status = record.value(QStringLiteral("status")).toString();
    files.host = record.value(QStringLiteral("host")).toString();
    const QJsonObject script = record.value(QStringLiteral("script")).toObject();
    files.script = here(script.value(QStringLiteral("path")).toString());
    files.scriptSha256 = script.value(QStringLiteral("sha256")).toString();
    // Trials keep the record's order. A trial's condition, times, end key and earlier log are not
    // carried over; what is kept names its files, their hashes and how it ended.
    for (const QJsonValue& value : record.value(QStringLiteral("trials")).toArray()) {
        const QJsonObject trial = value.toObject();
        RunRecordFiles::Trial t;
        t.number = trial.value(QStringLiteral("number")).toInt();
        t.label = trial.value(QStringLiteral("label")).toString();
        t.log = here(trial.value(QStringLiteral("log")).toString());
        t.logSha256 = trial.value(QStringLiteral("log_sha256")).toString();
        t.replay = here(trial.value(QStringLiteral("replay")).toString());
        t.replaySha256 = trial.value(QStringLiteral("replay_sha256")).toString();
        t.inputs = here(trial.value(QStringLiteral("inputs")).toString());
        t.inputsSha256 = trial.value(QStringLiteral("inputs_sha256")).toString();
        t.end = trial.value(QStringLiteral("end")).toString();
        files.trials.push_back(std::move(t));
    }
    return files;
}

}  // namespace bl
