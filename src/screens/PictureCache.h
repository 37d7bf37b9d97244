#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>

namespace bl {

// Stimulus pictures decoded ahead, off the interface thread: the trial says which pictures
// may come next (the wheel's neighbours, a replay's next rows) and a worker reads and decodes
// them, so that showing one only swaps it in. What a subject sees stays as without it: a
// picture is checked at show time (a file changed on disk since it was decoded is read
// again), and a missing or unreadable one is the same error, raised when it is first shown.
class PictureCache : public QObject {
  public:
    // At most this many decoded pictures are kept (about 1.1 MB each at 604 x 455).
    static constexpr int kCapacity = 40;

    PictureCache();
    ~PictureCache() override;

    // Pictures that may be shown soon; those not decoded yet are decoded in the background.
    void Prefetch(const QStringList& paths);
    // The picture of `path` as the file is now: from the cache when it matches, else read here.
    QPixmap Take(const QString& path);

    int hits() const { return hits_; }

  private:
    struct Entry {
        QImage image;
        qint64 size = 0;
        QDateTime modified;
    };
    void Store(const QString& path, Entry entry);

    QHash<QString, Entry> entries_;
    std::list<QString> order_;  // least recently used first
    QSet<QString> pending_;
    std::shared_ptr<bool> alive_;  // the workers' results go nowhere once the cache is gone
    int hits_ = 0;
};

}  // namespace bl
