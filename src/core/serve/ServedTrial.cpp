/*
 * Runs one trial on the server: a batch of page inputs is parsed, applied input by input to a
 * trial in memory, and what its record and log have grown by is appended to their files. A line in
 * the batches file then acknowledges the batch by its number and the record's size. After a stop,
 * Rebuild trusts only those lines: it replays the acknowledged part of the record through the same
 * Apply and writes the files anew. Batches are taken only between a successful Begin or Rebuild
 * and Close.
 */
#include "core/serve/ServedTrial.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"
#include "kernel/trial/Oracle.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace bl {

namespace {

// More inputs than a page gathers in a batch it sends every few hundred milliseconds.
constexpr std::size_t kMaxBatchInputs = 4096;

// A view, not a copy: the array must outlive it. A temporary array is fine only within the same
// full expression.
std::string_view Bytes(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A missing file reads as empty and leaves `problem` alone, so a caller can share one `problem`
// between several reads and check it once at the end.
QByteArray ReadIfThere(const QString& path, QString* problem) {
    if (!QFileInfo::exists(path)) {
        return {};
    }
    try {
        return ReadRegularFile(path, QStringLiteral("trial file"), qint64(256) << 20);
    } catch (const RuntimeError& error) {
        *problem = DetailOf(error);
        return {};
    }
}

}  // namespace

RecordFile::~RecordFile() {
    Close();
}

QString RecordFile::Create(const QString& path) {
    Close();
    keptAs_.clear();
    // An empty regular file is simply reused. The link test is separate because size() follows a
    // link, and one to an empty or missing file would look like nothing worth keeping.
    if (QFileInfo(path).size() > 0 || QFileInfo(path).isSymLink()) {
        QString problem;
        keptAs_ = KeepAside(path, &problem);
        if (!problem.isEmpty()) {
            return QStringLiteral("%1: error: %2").arg(path, problem);
        }
    }
    // O_NOFOLLOW makes the open fail if the path is a link after all. O_APPEND puts each write at
    // the file's current end, so after Append cuts a piece off, the next one starts at the cut.
    fd_ = ::open(PathBytes(path).constData(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        return QStringLiteral("%1: error: %2.").arg(path, SystemErrorText(errno));
    }
    path_ = path;
    size_ = 0;
    return {};
}

// Opens without emptying the file and cuts it to `bytes`. ftruncate would fill a shorter file up
// with zero bytes, so `bytes` should not exceed what the file holds.
QString RecordFile::Continue(const QString& path, long long bytes) {
    Close();
    fd_ = ::open(PathBytes(path).constData(),
                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0 || ::ftruncate(fd_, bytes) != 0) {
        // Saved first, since the fsync and close inside Close may overwrite errno.
        const int error = errno;
        Close();
        return QStringLiteral("%1: error: %2.").arg(path, SystemErrorText(error));
    }
    path_ = path;
    size_ = bytes;
    return {};
}

// size_ counts whole pieces only. If it is 100 and a piece of 40 bytes fails after 15, the file is
// truncated to 100, not left at 115; a success makes it 140.
QString RecordFile::Append(std::string_view bytes) {
    if (fd_ < 0) {
        return QStringLiteral("%1: error: the file is not open.").arg(path_);
    }
    qsizetype written = 0;
    const QString problem = WriteAllBytes(
        fd_, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), &written);
    if (!problem.isEmpty()) {
        // Only whole pieces stay: what a full disk took of this one is cut off again.
        if (::ftruncate(fd_, size_) != 0) {
        }
        return QStringLiteral("%1: error: %2").arg(path_, problem);
    }
    size_ += static_cast<long long>(bytes.size());
    return {};
}

void RecordFile::Close() {
    if (fd_ >= 0) {
        ::fsync(fd_);
        ::close(fd_);
        // Makes a second Close do nothing and lets Append refuse instead of writing to a
        // descriptor the system may have given to another file.
        fd_ = -1;
    }
}

ServedTrial::ServedTrial(BrowserTrialSettings settings, ServedTrialFiles files)
    : settings_(std::move(settings)), files_(std::move(files)), own_(ClockReseededDraws()) {
    // The draws come through the callback instead. It captures `this`, so the object must stay at
    // its address as long as trial_ lives.
    settings_.draws.clear();
    trial_ = std::make_unique<MemoryPageTrial>(settings_, [this] { return Draw(); });
}

ServedTrial::~ServedTrial() {
    Close();
}

float ServedTrial::Draw() {
    // A record played again gives its own draws; afterwards the server's oracle draws.
    if (!replayed_.empty()) {
        const float draw = replayed_.front();
        replayed_.pop_front();
        return draw;
    }
    return own_();
}

// Earlier files of the same names are moved aside before new ones are made. If a step fails before
// open_ is set, TakeBatch takes no new batch.
QString ServedTrial::Begin() {
    try {
        // The log comes into being at its first line (WriteGrowth); an earlier log of the
        // name is kept aside now, not then.
        if (QFileInfo(files_.log).size() > 0) {
            QString problem;
            logAside_ = KeepAside(files_.log, &problem);
            if (!problem.isEmpty()) {
                return QStringLiteral("%1: error: %2").arg(files_.log, problem);
            }
        }
    } catch (const RuntimeError& error) {
        return DetailOf(error);
    }
    if (QString problem = record_.Create(files_.record); !problem.isEmpty()) {
        return problem;
    }
    if (QString problem = batches_.Create(files_.batches); !problem.isEmpty()) {
        return problem;
    }
    open_ = true;
    // Writes whatever the trial in memory holds by now: what it has from its construction, or,
    // when called from Rebuild, the whole replayed record and log.
    return WriteGrowth();
}

// Works in memory up to the call of Begin: the files are read, the acknowledged part is replayed
// and the result compared. A failure before Begin therefore leaves the files on disk as they were.
QString ServedTrial::Rebuild() {
    QString problem;
    const QByteArray batches = ReadIfThere(files_.batches, &problem);
    const QByteArray record = ReadIfThere(files_.record, &problem);
    if (!problem.isEmpty()) {
        return problem;
    }
    // The last batch acknowledged whole: its line ended and its record on the disk.
    long long batch = 0;
    // With no batch acknowledged, only the record's first line and its newline count, and inputs
    // after them are not replayed.
    long long bytes = static_cast<long long>(kInputRecordFirstLine.size()) + 1;
    std::size_t batchBytes = 0;
    for (const QByteArray& line : batches.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool numbers = fields.size() == 2;
        const long long k = numbers ? fields[0].toLongLong(&numbers) : 0;
        const long long b = numbers ? fields[1].toLongLong(&numbers) : 0;
        // Stops at the first line that is malformed, unterminated, out of sequence or ahead of the
        // record. In "1 120\n2 180" (11 bytes) the first line needs 6 bytes and counts; the second
        // would need 12, so its newline is missing and batch 1 with 120 bytes stands, given a
        // record that long.
        if (!numbers ||
            batchBytes + static_cast<std::size_t>(line.size()) + 1 >
                static_cast<std::size_t>(batches.size()) ||
            b > record.size() || k != batch + 1) {
            break;
        }
        batch = k;
        bytes = b;
        batchBytes += static_cast<std::size_t>(line.size()) + 1;
    }
    if (record.size() < bytes) {
        bytes = static_cast<long long>(kInputRecordFirstLine.size()) + 1;  // a trial just begun
    }
    // A record that is missing or shorter than its first line is replaced by that line, so that
    // the reader and the comparison below work on a trial without inputs.
    const std::string acknowledged = record.size() < bytes
                                         ? std::string(kInputRecordFirstLine) + "\n"
                                         : std::string(Bytes(record.left(bytes)));
    try {
        InputRecordReader reader(acknowledged);
        while (std::optional<PageInput> input = reader.Next()) {
            // Draw hands these out while this input is applied. They are cleared afterwards so
            // that none left over reaches the next input.
            replayed_.assign(input->draws.begin(), input->draws.end());
            Apply(*input);
            replayed_.clear();
        }
    } catch (const RuntimeError& error) {
        return QStringLiteral("%1: %2").arg(files_.record, QString::fromStdString(error.detail()));
    }
    // The replay has to produce the very text it was read from; otherwise new batches would
    // continue a different trial.
    if (FirstDifferentLine(trial_->inputRecord(), acknowledged) != 0) {
        return QStringLiteral("%1: the record is not what its trial records").arg(files_.record);
    }
    // Must be read before Begin, which moves this log aside and writes a new one under its name.
    const QByteArray earlierLog = ReadIfThere(files_.log, &problem);
    if (!problem.isEmpty()) {
        return problem;
    }
    if (QString why = Begin(); !why.isEmpty()) {
        return why;
    }
    if (QString why = batches_.Append(Bytes(batches.left(static_cast<qsizetype>(batchBytes))));
        !why.isEmpty()) {
        return why;
    }
    // A page that sends this batch again is told it is already acknowledged, and the next one
    // expected is batch + 1.
    acknowledged_ = batch;
    // The log written again from the record holds the earlier one whole: nothing is lost, and
    // the earlier copy goes. One with lines the record does not make stays aside.
    if (!logAside_.isEmpty() &&
        trial_->log().compare(0, static_cast<std::size_t>(earlierLog.size()), Bytes(earlierLog)) ==
            0 &&
        QFileInfo(logAside_).size() == earlierLog.size()) {
        // The comparison covers only the earlier log's length, so a replayed log that is longer
        // still matches. The size test checks that the copy to be deleted is as long as the text
        // compared.
        QFile::remove(logAside_);
    }
    // The earlier record and batches go where they hold nothing past what was acknowledged.
    if (!record_.keptAs().isEmpty() && record.size() == bytes) {
        // With 120 bytes acknowledged, an earlier record of 150 stays aside, since its last 30 are
        // not in the new one.
        QFile::remove(record_.keptAs());
    }
    if (!batches_.keptAs().isEmpty() && batches.size() == static_cast<qsizetype>(batchBytes)) {
        QFile::remove(batches_.keptAs());
    }
    return {};
}

// The reader expects a whole record, so its first line is put before the batch. Everything is
// parsed before TakeBatch applies anything: a bad line anywhere refuses the batch with the trial
// unchanged.
QString ServedTrial::ReadBatch(std::string_view lines, std::vector<PageInput>* out) {
    std::string text(kInputRecordFirstLine);
    text += '\n';
    text += lines;
    if (!lines.empty() && lines.back() != '\n') {
        text += '\n';
    }
    try {
        InputRecordReader reader(text);
        while (std::optional<PageInput> input = reader.Next()) {
            --input->line;  // the batch's own lines, from 1
            if (!input->draws.empty()) {
                return QStringLiteral(
                           "line %1: a draw of the oracle; the server draws them, the page "
                           "sends none")
                    .arg(input->line + 1);
            }
            // Checked before the input is added, so 4096 inputs pass and the next one refuses the
            // batch.
            if (out->size() >= kMaxBatchInputs) {
                return QStringLiteral("more than %1 inputs in one batch").arg(kMaxBatchInputs);
            }
            out->push_back(*input);
        }
    } catch (const RuntimeError& error) {
        // The reader numbers the lines of the text it was given, one more than the batch's.
        std::string detail = error.detail();
        constexpr std::string_view kLine = "input record, line ";
        if (detail.rfind(kLine, 0) == 0) {
            const std::size_t end = detail.find(':');
            const int number = std::atoi(detail.substr(kLine.size(), end).c_str()) - 1;
            detail = Cat("line ", number, detail.substr(end));
        }
        return QString::fromStdString(detail);
    }
    return {};
}

// An answer is counted when an input takes the page from none shown to one shown, so one that
// stays up over several inputs counts once. Rebuild comes through here too, which restores
// queries_.
void ServedTrial::Apply(const PageInput& input) {
    const bool shown = !answer().empty();
    switch (input.kind) {
        case PageInputKind::Open:
            trial_->Open(input.ms);
            break;
        case PageInputKind::Advance:
            trial_->Advance(input.ms);
            break;
        case PageInputKind::Wheel:
            trial_->Wheel(input.notches, input.ms);
            break;
        case PageInputKind::Click:
            trial_->Click(input.control, input.ms);
            break;
        case PageInputKind::Close:
            trial_->Close(input.ms);
            break;
    }
    if (!shown && !answer().empty()) {
        ++queries_;
    }
}

// With 5 acknowledged, batch 3 is reported as already taken, 6 is applied, and 0 or 7 is refused
// with 409. A refusal also carries Taken::Applied, so the problem text has to be looked at first.
ServedTrial::BatchResult ServedTrial::TakeBatch(long long batch, std::string_view lines) {
    BatchResult result;
    // Comes before the open_ test: a page that missed the reply to the final batch and sends it
    // again gets the acknowledgement, not "the trial has ended".
    if (batch >= 1 && batch <= acknowledged_) {
        result.taken = Taken::AlreadyAcknowledged;
        return result;
    }
    if (!open_) {
        return {Taken::Applied, QStringLiteral("the trial has ended"), 409};
    }
    if (batch != acknowledged_ + 1) {
        return {Taken::Applied,
                QStringLiteral("batch %1 comes out of order: the next is %2")
                    .arg(batch)
                    .arg(acknowledged_ + 1),
                409};
    }
    std::vector<PageInput> inputs;
    if (QString problem = ReadBatch(lines, &inputs); !problem.isEmpty()) {
        return {Taken::Applied, problem, 400};
    }
    for (const PageInput& input : inputs) {
        Apply(input);
        if (QString problem = WriteGrowth(); !problem.isEmpty()) {
            return {Taken::Applied, problem, 500};
        }
    }
    // Written after the record, so the size it names is already in the file: "6 1480" says batch 6
    // ends at byte 1480. If the server stops before this line, Rebuild leaves the batch's inputs
    // out and the page can send it again.
    const std::string line = Cat(batch, " ", record_.size(), "\n");
    if (QString problem = batches_.Append(line); !problem.isEmpty()) {
        return {Taken::Applied, problem, 500};
    }
    acknowledged_ = batch;
    if (trial_->ended()) {
        Close();
    }
    return result;
}

// The record goes before the log because Rebuild can make the log again from the record. Each
// position moves on only after its write succeeded.
QString ServedTrial::WriteGrowth() {
    const std::string& record = trial_->inputRecord();
    if (record.size() > recordWritten_) {
        if (QString problem = record_.Append(std::string_view(record).substr(recordWritten_));
            !problem.isEmpty()) {
            return problem;
        }
        recordWritten_ = record.size();
    }
    const std::string& log = trial_->log();
    try {
        while (logWritten_ < log.size()) {
            // Only finished lines are written, without their ending. For "ab\r\ncd" the line "ab"
            // goes out, logWritten_ becomes 4, and "cd" waits for its own ending.
            const std::size_t end = log.find("\r\n", logWritten_);
            if (end == std::string::npos) {
                break;
            }
            if (!logOpen_) {
                log_.Open(files_.log, false);
                logOpen_ = true;
            }
            log_.AppendLine(std::string_view(log).substr(logWritten_, end - logWritten_));
            logWritten_ = end + 2;
        }
    } catch (const RuntimeError& error) {
        return DetailOf(error);
    }
    return {};
}

std::string ServedTrial::answer() const {
    if (trial_->visible(Control::Green)) {
        return "green";
    }
    if (trial_->visible(Control::Red)) {
        return "red";
    }
    return {};
}

// Closes the files but keeps trial_, so the session can still read how the trial ended after
// TakeBatch has closed it.
void ServedTrial::Close() {
    if (!open_) {
        return;
    }
    open_ = false;
    log_.Close();
    record_.Close();
    batches_.Close();
}

}  // namespace bl
