/*
 * Reads an experiment script from front to back: one line with the number of trials, then nine
 * lines for each trial. ReadTrialCount has to come first and ReadBlock once per trial after it,
 * since both take whatever lines come next. ReadLine does the splitting and counts the lines, and
 * that count supplies the line numbers in the error messages. A script that cannot be opened or
 * ends too early throws a RuntimeError.
 */
#include "experiment/ScriptReader.h"

#include "logs/LogWriter.h"
#include "trial/NumberText.h"
#include "trial/RuntimeError.h"

#include <QDir>
#include <QFileInfo>

namespace bl {

void OpenForReading(QFile& file, const QString& path, const QString& what) {
    if (path.isEmpty()) {
        throw RuntimeError(ErrorKind::FileNotFound,
                           QStringLiteral("no %1 was given (the path is empty).").arg(what));
    }
    file.setFileName(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        // Tells a missing folder from a missing file: for a/b.txt the error is PathNotFound
        // without the folder a, and FileNotFound when only b.txt is missing.
        if (!info.absoluteDir().exists()) {
            throw RuntimeError(ErrorKind::PathNotFound,
                               QStringLiteral("%1 %2: the folder %3 does not exist.")
                                   .arg(what, path, QDir::toNativeSeparators(info.absolutePath())));
        }
        throw RuntimeError(ErrorKind::FileNotFound,
                           QStringLiteral("%1 %2 does not exist.").arg(what, path));
    }
    // The folder test comes first, so open is not tried on a folder and the message gives its own
    // reason in place of errorString.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        throw RuntimeError(
            ErrorKind::PathFileAccessError,
            QStringLiteral("%1 %2 cannot be opened for reading: %3.")
                .arg(what, path,
                     info.isDir() ? QStringLiteral("it is a folder") : file.errorString()));
    }
}

ScriptReader::ScriptReader(const QString& path) : path_(path) {
    // Opening comes before protecting: if it throws, the destructor does not run, and a protection
    // already made would not be released.
    OpenForReading(file_, path, QStringLiteral("experiment script"));
    LogWriter::ProtectInput(path, QStringLiteral("the experiment script of this run"));
}

ScriptReader::~ScriptReader() {
    LogWriter::ReleaseInput(path_);
}

QByteArray ScriptReader::ReadLine(const QString& purpose) {
    QByteArray line;
    char c = 0;
    bool gotAny = false;
    // A line ends at LF, CR or CR LF, and the ending is not returned: "a\r\nb\rc" reads as a, b
    // and c, the last without any ending.
    while (file_.getChar(&c)) {
        gotAny = true;
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            char next = 0;
            // Peeking leaves the character after a lone CR in place, as it belongs to the next
            // line.
            if (file_.peek(&next, 1) == 1 && next == '\n') {
                file_.getChar(&next);
            }
            break;
        }
        line.append(c);
    }
    // An empty line is not the end: after "5\n" the second call throws, while after "5\n\n" it
    // returns an empty line.
    if (!gotAny) {
        atEnd_ = true;
        throw RuntimeError(
            ErrorKind::InputPastEndOfFile,
            linesRead_ == 0
                ? QStringLiteral("experiment script %1 is empty, but %2.").arg(path_, purpose)
                : QStringLiteral("experiment script %1 ends at line %2, but %3.")
                      .arg(path_)
                      .arg(linesRead_)
                      .arg(purpose));
    }
    ++linesRead_;
    return line;
}

int16_t ScriptReader::ReadTrialCount() {
    const QByteArray line = ReadLine(QStringLiteral("line 1 must hold the number of trials"));
    return FloorToInt16(
        LeadingNumber(line),
        QStringLiteral("experiment script %1, line 1 (the number of trials): \"%2\"")
            .arg(path_, QString::fromLocal8Bit(line)));
}

TrialParameters ScriptReader::ReadBlock(int trialNumber) {
    const int first = linesRead_ + 1;
    const QString purpose =
        QStringLiteral("trial %1 needs lines %2 to %3").arg(trialNumber).arg(first).arg(first + 8);
    QByteArray lines[9];
    // All nine lines are taken before the kind of trial is looked at, so a passive block also
    // leaves the reader at the start of the next one.
    for (auto& line : lines) {
        line = ReadLine(purpose);
    }
    // The record is kept from block to block. A passive block sets only the condition and the two
    // file names, so the numbers stay those of the last active block.
    TrialParameters& p = record_;
    p.condition = lines[1];
    p.logFile = lines[2];
    if (!p.IsActive()) {
        // A passive trial reads its limits from its replay script; lines 5 to 9 are not
        // converted, so they may hold anything.
        p.replayFile = lines[3];
        return p;
    }
    auto where = [&](int index, const char* field) {
        return QStringLiteral("experiment script %1, line %2 (%3 of trial %4): \"%5\"")
            .arg(path_)
            .arg(first + index)
            .arg(QLatin1String(field))
            .arg(trialNumber)
            .arg(QString::fromLocal8Bit(lines[index]));
    };
    p.x = ToSingle(LeadingNumber(lines[4]), where(4, "x"));
    p.epsilon = ToSingle(LeadingNumber(lines[5]), where(5, "epsilon"));
    p.Nq = FloorToInt16(LeadingNumber(lines[6]), where(6, "Nq"));
    // Tested after the conversion, so the message can show both the text of the line and the
    // number it became.
    if (p.Nq < 1) {
        // Its queries would never run out, so the trial could never reach a boundary.
        throw RuntimeError(ErrorKind::InvalidArgument,
                           QStringLiteral("%1 gives %2 queries per block; an active trial needs "
                                          "at least 1, or it never reaches its boundary phase.")
                               .arg(where(6, "Nq"))
                               .arg(p.Nq));
    }
    p.Nmaxblock = FloorToInt16(LeadingNumber(lines[7]), where(7, "Nmaxblock"));
    p.delta = ToSingle(LeadingNumber(lines[8]), where(8, "delta"));
    return p;
}

}  // namespace bl
