#pragma once

#include "core/logs/FileLogSink.h"
#include "kernel/browser/BrowserTrial.h"

#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bl {

// The files of a trial the server hosts, side by side in the participant's session folder:
// its log (ID-trial1.txt), its input record (ID-trial1.inputs.txt) and the batches it has
// acknowledged (ID-trial1.batches.txt: "BATCH BYTES" a line, BYTES the length of the record
// once the batch was in it).
struct ServedTrialFiles {
    QString log;
    QString record;
    QString batches;
};

// The record, appended to as it grows: each piece handed to the system whole as it comes, so
// that a kill of the server loses nothing already written, and put on the disk at Close.
class RecordFile {
  public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // A new file: a non-empty earlier one is kept aside as NAME.1 (.2, ...). Empty when open.
    QString Create(const QString& path);
    // The file as it is, cut to `bytes` (what lies past them was never acknowledged).
    QString Continue(const QString& path, long long bytes);
    QString Append(std::string_view bytes);
    void Close();
    long long size() const { return size_; }
    // Where Create kept the earlier file, empty when there was none.
    const QString& keptAs() const { return keptAs_; }

  private:
    int fd_ = -1;
    QString keptAs_;
    QString path_;
    long long size_ = 0;
};

// One trial the server hosts for a page: the kernel's BrowserTrial fed the inputs the page
// sends, input by input as a record is played (PlayInputRecord), with the oracle's draws the
// server's own; what the trial adds to its log and to its input record goes to their files
// line by line through the desktop's log writer as each input is taken, so that the log on the
// disk is always what playing the record on the disk gives. The page's inputs come in numbered
// batches; a batch is acknowledged once its lines are written.
class ServedTrial {
  public:
    ServedTrial(BrowserTrialSettings settings, ServedTrialFiles files);
    ~ServedTrial();
    ServedTrial(const ServedTrial&) = delete;
    ServedTrial& operator=(const ServedTrial&) = delete;

    // Starts the trial anew: earlier files of its names are kept aside (as a rerun keeps
    // them). Empty when begun, else why not, naming the file.
    QString Begin();
    // The trial as its files leave it after the server stopped: the acknowledged part of its
    // record played again with the record's draws, its log written again from it (an earlier
    // log that the new one holds whole is removed, any other kept aside). Empty when rebuilt.
    QString Rebuild();

    enum class Taken { Applied, AlreadyAcknowledged };
    struct BatchResult {
        Taken taken = Taken::Applied;
        QString problem;   // why the batch is refused ("line 3: ..."); nothing was taken
        int status = 200;  // the HTTP status of a refusal
    };
    // Takes batch `batch` of the page's input lines (the record's lines without draws). The
    // batch after the last acknowledged one is applied; one acknowledged already changes
    // nothing; any other, and a batch with a line that is no input, is refused.
    BatchResult TakeBatch(long long batch, std::string_view lines);

    long long acknowledged() const { return acknowledged_; }
    bool ended() const { return trial_->ended(); }
    // The oracle's answer on show: "green", "red", or "" when none shows.
    std::string answer() const;
    int queries() const { return queries_; }
    const MemoryPageTrial& trial() const { return *trial_; }
    const ServedTrialFiles& files() const { return files_; }
    // Closes the log and the record (each put on the disk).
    void Close();

    // Why `lines` holds no input of a page's batch, or nothing; the inputs read go to `out`.
    static QString ReadBatch(std::string_view lines, std::vector<PageInput>* out);

  private:
    void Apply(const PageInput& input);
    QString WriteGrowth();
    float Draw();

    BrowserTrialSettings settings_;
    ServedTrialFiles files_;
    std::unique_ptr<MemoryPageTrial> trial_;
    OracleDraws own_;
    std::deque<float> replayed_;  // the record's draws, while it is played again
    FileLogSink log_;
    bool logOpen_ = false;  // the log file is made at its first line
    QString logAside_;      // where Begin kept an earlier log
    RecordFile record_;
    RecordFile batches_;
    std::size_t logWritten_ = 0;     // bytes of the trial's log on the disk
    std::size_t recordWritten_ = 0;  // bytes of its record on the disk
    long long acknowledged_ = 0;
    int queries_ = 0;
    bool open_ = false;
};

}  // namespace bl
