/*
 * Ties a study folder to its runs in a browser: it keeps the study's web id and token secret in
 * one settings file, and reads back what the browser runs recorded. WebStudyId creates that file
 * and PlanToken adds the secret to it, so the id has to exist before a token can be made. On the
 * reading side, the input record beside each trial log shows whether the wheel was used, and a
 * session's interactions are summed into counts and time away.
 */
#include "core/study/StudyWeb.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/ScriptReader.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyRun.h"
#include "kernel/browser/InputRecord.h"
#include "kernel/browser/WheelNotches.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>

namespace bl {

namespace {

// The plan tokens' key: random bytes made at the first export, never on the site.
constexpr qsizetype kPlanSecretBytes = 32;

}  // namespace

// The ending is matched in any case, so "P001-trial1.TXT" gives "P001-trial1.inputs.txt"; a path
// without it gets the suffix added to its full name.
QString InputRecordPath(const QString& logPath) {
    QString path = logPath;
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        path.chop(4);
    }
    return path + QStringLiteral(".inputs.txt");
}

// None and 0 mean different things: none is a record that is absent or could not be read, 0 is one
// read to its end without a wheel input.
std::optional<int> WheelInputsOfRecord(const QString& path) {
    if (!PathExists(path)) {
        return std::nullopt;
    }
    try {
        const QByteArray record =
            ReadWholeFileWithin(path, QStringLiteral("input record"), qint64(256) << 20);
        int wheel = 0;
        // The reader gets a view of the bytes in `record`, not a QByteArray of its own, so
        // `record` is kept alive for the whole loop.
        InputRecordReader reader(
            std::string_view(record.constData(), static_cast<std::size_t>(record.size())));
        while (const std::optional<PageInput> input = reader.Next()) {
            // The condition covers both tests, so a wheel input that came to 0 notches adds
            // nothing.
            wheel += input->kind == PageInputKind::Wheel && input->notches != 0 ? 1 : 0;
        }
        return wheel;
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

QStringList WebTrialsWithoutWheel(const QString& studyFolder) {
    QStringList warnings;
    for (const QString& id : RecordedParticipants(studyFolder)) {
        for (const int session : RecordedSessions(studyFolder, id)) {
            const ParticipantRun run = ReadParticipantRun(studyFolder, id, false, session);
            if (!run.session.web.ran) {
                continue;
            }
            for (int t = 1; t <= run.session.row.trials; ++t) {
                const QString log = ParticipantLogPath(studyFolder, id, t, session);
                // An empty optional is not equal to 0, so a trial whose record is absent or
                // unreadable gives no warning.
                if (WheelInputsOfRecord(InputRecordPath(log)) == 0) {
                    warnings << QStringLiteral(
                                    "%1: warning: %2's trial %3 ran in a browser without a "
                                    "single wheel input (a participant without a mouse "
                                    "wheel?): wheel_events is 0 in the report's trials.csv.")
                                    .arg(InStudy(studyFolder, log), id, QString::number(t));
                }
            }
        }
    }
    return warnings;
}

// Backslashes are turned first so that a path written on Windows is cut the same everywhere:
// "replays\a.txt" gives "a.txt".
QString ReplayFileName(const QByteArray& scriptName) {
    QByteArray name = scriptName;
    name.replace('\\', '/');
    return QFileInfo(QString::fromUtf8(name)).fileName();
}

std::vector<QList<QByteArray>> PlanBlocks(const QByteArray& script) {
    const QList<QByteArray> lines = SplitLines(script);
    std::vector<QList<QByteArray>> blocks;
    for (qsizetype first = 1; first + kBlockLines <= lines.size(); first += kBlockLines) {
        blocks.push_back(lines.mid(first, kBlockLines));
    }
    return blocks;
}

// `make` matters only while the settings file is absent. A file that is there but unreadable or
// without an id is reported and left as it is, never replaced by one with a new id.
QString WebStudyId(const QString& studyFolder, bool make, QString* problem) {
    const QString path = QDir(studyFolder).filePath(QLatin1String(StudyFolder::kWebSettings));
    if (PathExists(path)) {
        try {
            // Text that is not JSON raises nothing here: it parses to an empty object and ends as
            // the "holds no study_id" problem.
            const QJsonObject json =
                QJsonDocument::fromJson(
                    ReadWholeFileWithin(path, QStringLiteral("web record"), 1 << 20))
                    .object();
            const QString id = json.value(QStringLiteral("study_id")).toString();
            if (!id.isEmpty()) {
                return id;
            }
            *problem = QStringLiteral("%1: error: it holds no study_id.").arg(path);
        } catch (const RuntimeError& error) {
            *problem = QStringLiteral("%1: error: %2").arg(path, DetailOf(error));
        }
        return {};
    }
    if (!make) {
        *problem = QStringLiteral(
                       "%1 is not there: the study has not been exported to the web "
                       "(boundary-lab study export-web).")
                       .arg(path);
        return {};
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject json{{QStringLiteral("study_id"), id},
                           {QStringLiteral("made"), RunRecord::Now()}};
    // The id is returned only once it is on disk, so that later calls find the same one.
    if (const QString why = WriteWholeFile(path, QJsonDocument(json).toJson()); !why.isEmpty()) {
        *problem = QStringLiteral("%1: error: %2").arg(path, why);
        return {};
    }
    return id;
}

// The token is an HMAC-SHA256 in hex, 64 digits, keyed with the study's secret. Nothing random
// goes into it beyond that secret, so the same export and participant give the same token again;
// replacing the secret would change every token.
QString PlanToken(const QString& studyFolder, const QString& exportId, const QString& participant,
                  bool make, QString* problem) {
    const QString path = QDir(studyFolder).filePath(QLatin1String(StudyFolder::kWebSettings));
    QJsonObject json;
    try {
        json = QJsonDocument::fromJson(
                   ReadWholeFileWithin(path, QStringLiteral("web record"), 1 << 20))
                   .object();
    } catch (const RuntimeError& error) {
        *problem = QStringLiteral("%1: error: %2").arg(path, DetailOf(error));
        return {};
    }
    QByteArray secret =
        QByteArray::fromHex(json.value(QStringLiteral("plan_secret")).toString().toLatin1());
    // A secret that is absent decodes to no bytes and is treated like one that is too short: 32
    // bytes need 64 hex digits.
    if (secret.size() < kPlanSecretBytes) {
        if (!make) {
            *problem = QStringLiteral(
                           "%1 holds no plan secret: the site was exported by an older "
                           "program; export the study again and run it there.")
                           .arg(path);
            return {};
        }
        secret.resize(kPlanSecretBytes);
        QRandomGenerator::system()->generate(secret.begin(), secret.end());
        // Set in the object just read, so that study_id and the other fields are written back
        // along with it.
        json[QStringLiteral("plan_secret")] = QString::fromLatin1(secret.toHex());
        // Saved before any token is made from it; a token from an unsaved secret could not be
        // computed again.
        if (const QString why = WriteWholeFile(path, QJsonDocument(json).toJson());
            !why.isEmpty()) {
            *problem = QStringLiteral("%1: error: %2").arg(path, why);
            return {};
        }
    }
    // The line break keeps the two parts apart: without it "a1" with "2" and "a" with "12" would
    // give the same message.
    const QByteArray message = exportId.toUtf8() + '\n' + participant.toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256).toHex());
}

// The limits are filled in from the WheelNotches constants, so the text follows them when they
// change; the worked examples inside it (240, 120, 80 pixels) are fixed text and have to be
// changed by hand.
QString WebWheelRule() {
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    return QStringLiteral(
               "in the browser every notch of the wheel counts, one event or many: a run of "
               "events (one unit, one direction, each within %1 ms of the one before) is summed, "
               "and each whole notch in the sum is a notch. A run whose events are all whole "
               "multiples of one step of at least %2 pixels, %3 line or %4 page is a mouse "
               "wheel's: its notch is that step, or the notch learnt before where the step is a "
               "multiple of it, and the step is learnt once two events agree on it (an event of "
               "240 pixels where a notch is 120 is two notches; 100 or 120 pixels, Firefox's 3 "
               "lines, 80 pixels at a zoom of 150 %). A touchpad's or a high-resolution wheel's "
               "events share no such step and are summed by the notch learnt, or by %5 pixels, "
               "%6 lines or %7 page before one is, so the same distance gives the same notches "
               "at any speed; what is left of a notch is dropped when the run ends. Up raises "
               "the value.")
        .arg(number(WheelNotches::kPauseMs), number(WheelNotches::kSmallestNotchPixels),
             number(WheelNotches::kSmallestNotchLines), number(WheelNotches::kSmallestNotchPages),
             number(WheelNotches::kUsualNotchPixels), number(WheelNotches::kUsualNotchLines),
             number(WheelNotches::kUsualNotchPages));
}

// None means the session did not run in a browser or its interactions were not kept, so a summary
// of zeros means that nothing was counted.
std::optional<PageInteractionSummary> InteractionSummaryOf(const StudySession::Web& web) {
    if (!web.ran || !web.interactionsKept) {
        return std::nullopt;
    }
    const auto counted = [](const StudySession::Web::Interaction& i) {
        return i.trialType == u"boundary-trial" || i.trialType == u"wheel-practice";
    };
    PageInteractionSummary summary;
    std::optional<qint64> leftAt;
    for (const StudySession::Web::Interaction& i : web.interactions) {
        // A blur at 1000 ms and a focus at 4500 ms add 3500 ms away. A blur with no focus after it
        // is counted but adds no time, and a second blur before the focus restarts the measure.
        if (i.event == u"blur" && counted(i)) {
            ++summary.blurs;
            // The focus that ends this may come in a trial of another type, which is why only blur
            // and fullscreenexit are held to the counted types.
            leftAt = i.timeMs;
        } else if (i.event == u"focus" && leftAt) {
            // A focus stamped earlier than its blur adds 0 instead of taking time away.
            summary.awayMs += std::max<qint64>(0, i.timeMs - *leftAt);
            leftAt.reset();
        } else if (i.event == u"fullscreenexit" && counted(i)) {
            ++summary.fullscreenExits;
        }
    }
    return summary;
}

}  // namespace bl
