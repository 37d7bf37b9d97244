#pragma once

// A study on the web for tests: a study folder, the site export-web writes of it, and the page's
// data made as the page makes it, each planned trial played through the kernel's BrowserTrial
// (the one the page runs in WebAssembly), its rows as the plugin writes them.

#include "core/study/StudyWebExport.h"
#include "core/study/StudyWebImport.h"

#include "core/study/PageFields.h"
#include "core/study/StudyInit.h"
#include "kernel/browser/BrowserTrial.h"
#include "kernel/trial/TrialView.h"

#include "FileSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace bl::test {

inline void Put(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteFile(path, content);
}

// How the page plays a plan: as it is, or as a server that changed it would have it played.
struct PagePlay {
    std::string x;            // the plan's x edited on the server
    bool leaveEarly = false;  // the page closes the trial after its first wheel notch
    bool noWheel = false;     // a participant without a wheel: clicks alone
};

class WebStudyFixture : public ::testing::Test {
  protected:
    WebStudyFixture() { MakeStudy(QStringLiteral("1"), QStringLiteral("1")); }

    // The study made anew: `participants` of each condition, each of `trials` trials.
    void MakeStudy(const QString& participants, const QString& trials) {
        QDir(study()).removeRecursively();
        StudyInitArguments arguments;
        arguments.participants = participants;
        arguments.trials = trials;
        arguments.nq = QStringLiteral("2");
        arguments.nmaxblock = QStringLiteral("2");
        QString problem;
        made = MakeStudyFolder(study(), *ReadStudyInit(arguments, &problem));
        Put(dir.filePath(QStringLiteral("web/boundary-kernel.js")), "kernel");
        Put(dir.filePath(QStringLiteral("web/jspsych/jspsych.js")), "jspsych");
        Put(dir.filePath(QStringLiteral("web/index.html")), "page");
        for (const std::string& text : StimulusPictureTexts(NumberFormat::English())) {
            Put(dir.filePath(
                    QStringLiteral("pictures/images/w_%1.jpg").arg(QString::fromStdString(text))),
                "jpeg");
        }
    }
    QString study() const { return dir.filePath(QStringLiteral("study")); }
    QString site() const { return dir.filePath(QStringLiteral("site")); }
    WebExport Export() { return ExportTo(site()); }
    WebExport ExportTo(const QString& to) {
        return ExportWebStudy(study(), made.participants,
                              {to, dir.filePath(QStringLiteral("web")),
                               dir.filePath(QStringLiteral("pictures")), QString()});
    }
    QJsonObject Plan(const QString& id) {
        return QJsonDocument::fromJson(ReadFile(site() + QStringLiteral("/plans/%1.json").arg(id)))
            .object();
    }

    // The rows the page hands its host for participant `id`: each trial of their plan played
    // through BrowserTrial by a subject who wheels, asks, goes on and estimates.
    QJsonArray PageRows(const QString& id, const PagePlay& play = {}) {
        const QJsonObject plan = Plan(id);
        QJsonArray rows;
        for (const QJsonValue& value : plan.value(pagefield::kTrials).toArray()) {
            const QJsonObject t = value.toObject();
            PageBlock block;
            const auto text = [&](QLatin1String key) {
                return t.value(key).toString().toStdString();
            };
            block.label = text(pagefield::kLabel);
            block.condition = text(pagefield::kCondition);
            block.x = text(pagefield::kX);
            block.epsilon = text(pagefield::kEpsilon);
            block.Nq = text(pagefield::kNq);
            block.Nmaxblock = text(pagefield::kNmaxblock);
            block.delta = text(pagefield::kDelta);
            if (!play.x.empty()) {
                block.x = play.x;
            }
            if (t.value(pagefield::kReplaySha256).toString().size() > 0) {
                block.replay =
                    ReadFile(site() + QLatin1Char('/') + t.value(pagefield::kReplay).toString())
                        .toStdString();
            }
            MemoryPageTrial trial(SettingsOfBlock(block));
            double ms = 0.0;
            trial.Open(ms);
            for (int step = 0; step < 100000 && !trial.ended(); ++step) {
                ms += 7.0;
                trial.Advance(ms);
                for (Control c : {Control::Start, Control::Hatch, Control::Continue,
                                  Control::Submit, Control::SetBoundary}) {
                    if (trial.visible(c) && trial.enabled(c)) {
                        if ((c == Control::Hatch || c == Control::SetBoundary) && !play.noWheel) {
                            trial.Wheel(2, ms);
                        }
                        if (play.leaveEarly && trial.logLines() > 6) {
                            trial.Close(ms);
                            break;
                        }
                        trial.Click(c, ms);
                        break;
                    }
                }
            }
            QJsonArray estimates;
            for (float e : trial.estimates()) {
                estimates.append(QString::fromStdString(ValueText(e, NumberFormat::English())));
            }
            rows.append(QJsonObject{
                {pagefield::kTrialType, pagefield::kBoundaryTrial},
                {pagefield::kPlanTrial, t.value(pagefield::kTrial)},
                {pagefield::kReplaySha256, t.value(pagefield::kReplaySha256)},
                {pagefield::kLabel, t.value(pagefield::kLabel)},
                {pagefield::kCondition, t.value(pagefield::kCondition)},
                {pagefield::kLogName, t.value(pagefield::kLogName)},
                {pagefield::kLog, QString::fromStdString(trial.log())},
                {pagefield::kInputs, QString::fromStdString(trial.inputRecord())},
                {pagefield::kWheelEvents, play.noWheel ? 0 : 40},
                {pagefield::kWheelNotches, play.noWheel ? 0 : 40},
                {pagefield::kEstimates, estimates},
                // The plugin's word for a trial the page closed: closed_early.
                {pagefield::kTrialEnd, trial.trialEnd() == TrialEnd::Running
                                           ? QStringLiteral("closed_early")
                                           : QLatin1String(TrialEndKey(trial.trialEnd()))},
                {pagefield::kError, QString::fromStdString(trial.error())},
                {pagefield::kBrowser, QStringLiteral("HeadlessChrome/156")},
                {pagefield::kScreenWidth, 1280},
                {pagefield::kScreenHeight, 800},
                {pagefield::kFrameRate, 59.9},
                {pagefield::kParticipant, id},
                {pagefield::kStudyId, plan.value(pagefield::kStudyId)},
                {pagefield::kExportId, plan.value(pagefield::kExportId)},
                {pagefield::kPlanToken, plan.value(pagefield::kPlanToken)},
                {pagefield::kRecruitmentId, QStringLiteral("prolific-%1").arg(id)},
                {pagefield::kPageStarted, QStringLiteral("2026-03-14T09:26:53.589Z")},
                {pagefield::kStartedAt, QStringLiteral("2026-03-14T09:27:00.000Z")},
                {pagefield::kEndedAt, QStringLiteral("2026-03-14T09:28:00.000Z")}});
        }
        return rows;
    }
    QString DataFile(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        Put(path, content);
        return path;
    }
    QString JsonFile(const QString& name, const QJsonArray& rows) {
        return DataFile(name, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    // jsPsych's CSV form of the rows: every key a column, every cell quoted.
    QString CsvFile(const QString& name, const QJsonArray& rows) {
        QStringList header = rows[0].toObject().keys();
        QByteArray csv;
        const auto cell = [](QString text) {
            return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                   QLatin1Char('"');
        };
        QStringList quotedHeader;
        for (const QString& key : header) {
            quotedHeader << cell(key);
        }
        csv += quotedHeader.join(QLatin1Char(',')).toUtf8() + "\r\n";
        for (const QJsonValue& row : rows) {
            QStringList cells;
            for (const QString& key : header) {
                const QJsonValue v = row.toObject().value(key);
                cells << cell(v.isArray()
                                  ? QString::fromUtf8(
                                        QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                              : v.isDouble() ? QString::number(v.toDouble())
                                             : v.toString());
            }
            csv += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
        }
        return DataFile(name, csv);
    }
    QStringList DataFiles() {
        QStringList files;
        QDirIterator it(study() + QStringLiteral("/data"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        files.sort();
        return files;
    }

    // Every file and folder under `folder`, hidden ones too, relative to it: what an import
    // leaves behind, half-written or not.
    static QStringList Tree(const QString& folder) {
        QStringList entries;
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            entries << QDir(folder).relativeFilePath(it.next());
        }
        entries.sort();
        return entries;
    }
    // A copy of the folder `from` (every file, hidden ones too) as `to`; empty when made.
    static QString CopyStudy(const QString& from, const QString& to) {
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + u'/' + QDir(from).relativeFilePath(file);
            if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target)) {
                return target;
            }
        }
        return QDir().mkpath(to + QStringLiteral("/data")) ? QString() : to;
    }
    // The rows without `key` (data of an older page).
    static QJsonArray Without(QJsonArray rows, const char* key) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows[i].toObject();
            row.remove(QLatin1String(key));
            rows[i] = row;
        }
        return rows;
    }
    // The rows with `key` of row `i` set to `value`.
    static QJsonArray With(QJsonArray rows, qsizetype i, const char* key, const QJsonValue& value) {
        QJsonObject row = rows[i].toObject();
        row[QLatin1String(key)] = value;
        rows[i] = row;
        return rows;
    }

    QTemporaryDir dir;
    StudyFolderMade made;
};

}  // namespace bl::test
