#include "core/experiment/ScriptReader.h"

#include "core/common/FileAccess.h"
#include "core/common/NumberText.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "kernel/active/ActiveTrial.h"

#include <charconv>

namespace bl {

ScriptReader::ScriptReader(const QString& path, ProtectedInputs* inputs)
    : path_(path), inputs_(inputs) {
    OpenForReading(file_, path, QStringLiteral("experiment script"));
    char start[3] = {};
    const qint64 got = file_.peek(start, sizeof start);
    file_.skip(TextStart(QByteArrayView(start, got), path, QStringLiteral("experiment script")));
    // Protection comes last: if opening or TextStart throws, the destructor does not run, and
    // nothing would release the script.
    if (inputs_ != nullptr) {
        inputs_->Protect(path, QStringLiteral("the experiment script of this run"));
    }
}

// Close leaves the protection in place; it ends here, so the inputs object must outlive the
// reader.
ScriptReader::~ScriptReader() {
    if (inputs_ != nullptr) {
        inputs_->Release(path_);
    }
}

// Returns the line without its ending. A blank line comes back empty; only a call that gets no
// byte at all throws, so a last line without an ending still counts.
QByteArray ScriptReader::ReadLine(const QString& purpose) {
    QByteArray line;
    char c = 0;
    bool gotAny = false;
    while (file_.getChar(&c)) {
        gotAny = true;
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            char next = 0;
            // CR LF must go as one ending; a leftover LF would read as a blank line and shift
            // every later field by one.
            if (file_.peek(&next, 1) == 1 && next == '\n') {
                file_.getChar(&next);
            }
            break;
        }
        // Tested before the append, so a line of exactly the limit passes and one more byte
        // throws.
        if (line.size() == kMaxScriptLineBytes) {
            throw RuntimeErrorOf(
                ErrorKind::OutOfStringSpace,
                QStringLiteral("experiment script %1, line %2 is longer than 1 MiB "
                               "(it starts \"%3\"); this is not an experiment "
                               "script.")
                    .arg(path_, QString::number(linesRead_ + 1), Excerpt(line)));
        }
        line.append(c);
    }
    if (!gotAny) {
        throw RuntimeErrorOf(
            ErrorKind::InputPastEndOfFile,
            linesRead_ == 0
                ? QStringLiteral("experiment script %1 is empty, but %2.").arg(path_, purpose)
                : QStringLiteral("experiment script %1 ends at line %2, but %3.")
                      .arg(path_, QString::number(linesRead_), purpose));
    }
    ++linesRead_;
    return line;
}

// Must be the first read, as it takes whichever line comes next. A count of zero or less makes
// both RunExperiment and ForEachBlock read no block.
int16_t ScriptReader::ReadTrialCount() {
    const QByteArray line = ReadLine(QStringLiteral("line 1 must hold the number of trials"));
    return FloorToInt16(
        LeadingNumber(line),
        QStringLiteral("experiment script %1, line 1 (the number of trials): \"%2\"")
            .arg(path_, Excerpt(line)));
}

TrialParameters ScriptReader::ReadBlock(int trialNumber) {
    const int first = linesRead_ + 1;
    const QString purpose = QStringLiteral("trial %1 needs lines %2 to %3")
                                .arg(QString::number(trialNumber), QString::number(first),
                                     QString::number(first + kBlockLines - 1));
    QByteArray lines[kBlockLines];
    // All nine lines are taken before any is checked, so a passive block also leaves the reader at
    // the next one.
    for (auto& line : lines) {
        line = ReadLine(purpose);
    }
    auto where = [&](int index, const char* field) {
        return QStringLiteral("experiment script %1, line %2 (%3 of trial %4): \"%5\"")
            .arg(path_, QString::number(first + index), QLatin1String(field),
                 QString::number(trialNumber), Excerpt(lines[index]));
    };
    auto checkName = [&](int index, const char* field) {
        if (const QString problem = FileNameProblem(lines[index]); !problem.isEmpty()) {
            throw RuntimeErrorOf(
                ErrorKind::BadFileName,
                QStringLiteral("experiment script %1, line %2 (%3 of trial %4): "
                               "%5. Write the name in plain text.")
                    .arg(path_, QString::number(first + index), QLatin1String(field),
                         QString::number(trialNumber), problem));
        }
    };

    TrialParameters& p = record_;
    using namespace scriptblock;
    p.label = lines[Label];
    p.condition = lines[Condition];
    checkName(LogFile, "the log file");
    p.logFile = lines[LogFile];
    if (!p.IsActive()) {
        // A passive trial reads its limits from its replay script; lines 5 to 9 are not
        // converted, so they may hold anything.
        checkName(ReplayFile, "the replay script");
        p.replayFile = lines[ReplayFile];
        return p;
    }
    const auto view = [&lines](int index) {
        return std::string_view(lines[index].constData(),
                                static_cast<std::size_t>(lines[index].size()));
    };
    const ActiveTrialSettings settings = ReadActiveTrialSettings(
        {view(X), view(Epsilon), view(Nq), view(Nmaxblock), view(Delta)},
        [&where](int index, const char* field) { return where(X + index, field).toStdString(); });
    p.x = settings.x;
    p.epsilon = settings.epsilon;
    p.Nq = settings.Nq;
    p.Nmaxblock = settings.Nmaxblock;
    p.delta = settings.delta;
    return p;
}

// The block is a temporary, valid only during the visit. Stopping early leaves later blocks
// unread, so their errors do not surface.
void ForEachBlock(const QString& path,
                  const std::function<bool(int trial, const TrialParameters& block)>& visit) {
    ScriptReader reader(path);
    const int16_t count = reader.ReadTrialCount();
    for (int trial = 1; trial <= count; ++trial) {
        if (!visit(trial, reader.ReadBlock(trial))) {
            return;
        }
    }
}

QByteArray BlockText(const TrialParameters& trial) {
    const auto line = [](const QByteArray& text) { return text + "\r\n"; };
    // The shortest text that reads back as the same single ("0.1", not "0.100000001").
    const auto number = [](float value) {
        char text[32];
        // to_chars writes no terminating zero, so the length comes from its end pointer.
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return QByteArray(text, end - text) + "\r\n";
    };
    using namespace scriptblock;
    QByteArray lines[kBlockLines];
    lines[Label] = line(trial.label);
    lines[Condition] = line(trial.condition);
    lines[LogFile] = line(trial.logFile);
    const bool active = trial.IsActive();
    lines[ReplayFile] = active ? line("-") : line(trial.replayFile);
    lines[X] = active ? number(trial.x) : line("-");
    lines[Epsilon] = active ? number(trial.epsilon) : line("-");
    lines[Nq] = active ? line(QByteArray::number(trial.Nq)) : line("-");
    lines[Nmaxblock] = active ? line(QByteArray::number(trial.Nmaxblock)) : line("-");
    lines[Delta] = active ? number(trial.delta) : line("-");
    QByteArray text;
    for (const QByteArray& each : lines) {
        text += each;
    }
    return text;
}

// No trials gives just "0" and a line end, which RunExperiment reports as a script without trials.
QByteArray ScriptText(const std::vector<TrialParameters>& trials) {
    QByteArray text = QByteArray::number(static_cast<qulonglong>(trials.size())) + "\r\n";
    for (const TrialParameters& trial : trials) {
        text += BlockText(trial);
    }
    return text;
}

}  // namespace bl
