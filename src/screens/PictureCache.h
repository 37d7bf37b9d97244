#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

namespace bl {

// Stimulus pictures decoded ahead, off the interface thread: the trial says which pictures
// may come next (the wheel's neighbours, a replay's next rows) and decode threads of their
// own read and decode them, so that showing one only swaps it in. The decode threads run at
// the interface thread's priority: on an idle machine they take cores it does not use; on a
// busy one they get their fair share, where at idle priority (and measured, even niced by 2)
// they fell behind a flood of notches and the interface thread decoded the pictures itself.
// A picture asked for while its decode is under way is taken from that decode (waited for),
// never decoded a second time on the interface thread. What a subject sees stays as without
// it: a picture is checked at show time with one stat() of its size and modification
// time (a file changed on disk since it was decoded is read again), and a missing or
// unreadable one is the same error, raised when it is first shown.
//
// Memory is bounded: the decoded pictures kept come to at most kBudgetBytes (the least
// recently used go first; those the last Prefetch asked for count as just used), at most
// kDecoders decodes run at once, and a newer Prefetch replaces the requests still waiting, so
// that a flood of wheel steps never queues decodes of pictures long passed.
class PictureCache : public QObject {
  public:
    // About 27 of the stimulus set's 604 x 455 pictures (1.1 MB each decoded): the 16 the
    // wheel can reach in eight notches either way, and the last ones shown.
    static constexpr qint64 kBudgetBytes = 30LL * 1024 * 1024;
    // Decodes at once. More would not help: even at idle priority each decode shares the
    // memory and caches a repaint and the display server use (measured: with eight, the
    // paint of a wheel step took 0.2-0.3 ms longer, and replayed rows kept time no better).
    static constexpr int kDecoders = 2;

    PictureCache();
    ~PictureCache() override;

    // Pictures that may be shown soon, the likeliest first; those not decoded yet are decoded
    // in the background, in this order. Replaces the requests of the last call not begun.
    void Prefetch(const QStringList& paths);
    // The picture of `path` as the file is now: from the cache when it matches, from its
    // decode when one is under way (waiting for it), else read here.
    QPixmap Take(const QString& path);

    int hits() const { return hits_; }
    // Pictures taken from a decode that was still under way when they were asked for.
    int takenFromDecodes() const { return takenFromDecodes_; }
    // Pictures read on the interface thread: neither cached nor being decoded.
    int readAtShowTime() const { return readAtShowTime_; }
    qint64 bytesHeld() const { return bytes_; }
    int decodesRunning() const { return static_cast<int>(running_.size()); }
    // The scheduling policy the last decode ran under (SCHED_OTHER on Linux; -1 elsewhere).
    int decodePolicy() const { return decodePolicy_->load(); }

    // What the show-time check compares: a regular file's size and modification time.
    struct FileStamp {
        bool regularFile = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const QString& path);  // one stat()

  private:
    // A decoded picture as the display takes it: converted once, when its decode is back, so
    // that showing it only shares it.
    struct Entry {
        QPixmap picture;
        qint64 bytes = 0;
        FileStamp stamp;
    };
    // One picture's decode, shared by its decode thread and the interface thread, which may
    // wait for it.
    struct Decode {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        QImage image;
        FileStamp stamp;
    };
    void StartDecodes();
    // The decode's result into the cache, once, on the interface thread.
    void Decoded(const QString& path, const std::shared_ptr<Decode>& decode);
    void Store(const QString& path, Entry entry);
    void Drop(const QString& path);
    void Touch(const QString& path);  // now the most recently used

    QHash<QString, Entry> entries_;
    std::list<QString> order_;  // least recently used first
    qint64 bytes_ = 0;
    QStringList waiting_;  // asked for, not begun
    QHash<QString, std::shared_ptr<Decode>> running_;
    std::shared_ptr<bool> alive_;  // the decodes' results go nowhere once the cache is gone
    std::shared_ptr<std::atomic<int>> decodePolicy_;
    int hits_ = 0;
    int takenFromDecodes_ = 0;
    int readAtShowTime_ = 0;
    QThreadPool decoders_;  // last: destroyed first, it waits for the decodes under way
};

}  // namespace bl
