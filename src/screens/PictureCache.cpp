#include "screens/PictureCache.h"

#include "screens/StimulusPicture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#endif

namespace bl {

namespace {

// The calling decode thread at the normal scheduling policy, as the interface thread: the
// policy it runs under.
int RunAtNormalPriority() {
#ifdef Q_OS_LINUX
    thread_local const bool done = [] {
        sched_param none{};
        return ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &none) == 0;
    }();
    (void)done;
    return ::sched_getscheduler(0);
#else
    return -1;
#endif
}

}  // namespace

PictureCache::FileStamp PictureCache::StampOf(const QString& path) {
    FileStamp stamp;
#ifdef Q_OS_LINUX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return stamp;
    }
    stamp.regularFile = S_ISREG(info.st_mode);
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 +
                       static_cast<qint64>(info.st_mtim.tv_nsec);
#else
    const QFileInfo info(path);
    stamp.regularFile = info.isFile();
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
#endif
    return stamp;
}

PictureCache::PictureCache()
    : alive_(std::make_shared<bool>(true)), decodePolicy_(std::make_shared<std::atomic<int>>(-1)) {
    decoders_.setMaxThreadCount(kDecoders);
}

PictureCache::~PictureCache() {
    *alive_ = false;
    decoders_.clear();  // the decodes not begun are dropped; the destructor waits for the rest
}

void PictureCache::Prefetch(const QStringList& paths) {
    // The pictures asked for that are decoded already become the most recently used, the
    // likeliest last, so that the budget is made by dropping pictures nobody asks for now.
    // Without this a wheel turned back over pictures seen long ago found them oldest: each
    // one decoded again pushed out the next one wanted, and showing it decoded it on the
    // interface thread.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        if (entries_.contains(*it)) {
            Touch(*it);
        }
    }
    waiting_.clear();
    for (const QString& path : paths) {
        if (!entries_.contains(path) && !running_.contains(path) && !waiting_.contains(path)) {
            waiting_.push_back(path);
        }
    }
    StartDecodes();
}

void PictureCache::Touch(const QString& path) {
    order_.remove(path);
    order_.push_back(path);
}

void PictureCache::StartDecodes() {
    while (running_.size() < kDecoders && !waiting_.isEmpty()) {
        const QString path = waiting_.takeFirst();
        auto decode = std::make_shared<Decode>();
        running_.insert(path, decode);
        PictureCache* self = this;  // used only on the interface thread, while alive
        std::shared_ptr<bool> alive = alive_;
        std::shared_ptr<std::atomic<int>> policy = decodePolicy_;
        decoders_.start([self, alive, policy, path, decode] {
            policy->store(RunAtNormalPriority());
            const FileStamp stamp = StampOf(path);
            QImage image;
            if (stamp.regularFile) {
                QImageReader reader(path);
                image = reader.read();
            }
            {
                const std::lock_guard<std::mutex> hold(decode->lock);
                decode->image = std::move(image);
                decode->stamp = stamp;
                decode->done = true;
            }
            decode->finished.notify_all();
            // Back on the interface thread, unless the picture was taken from it there first;
            // a failed read is simply not cached, so that showing the picture reports it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, alive, path, decode] {
                    if (*alive) {
                        self->Decoded(path, decode);
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

void PictureCache::Decoded(const QString& path, const std::shared_ptr<Decode>& decode) {
    const auto it = running_.find(path);
    if (it == running_.end() || it.value() != decode) {
        return;  // taken already
    }
    running_.erase(it);
    if (!decode->image.isNull()) {
        QPixmap picture = QPixmap::fromImage(decode->image);
        decode->image = QImage();
        const qint64 bytes =
            static_cast<qint64>(picture.width()) * picture.height() * picture.depth() / 8;
        Store(path, Entry{std::move(picture), bytes, decode->stamp});
    }
    StartDecodes();
}

void PictureCache::Store(const QString& path, Entry entry) {
    Drop(path);
    bytes_ += entry.bytes;
    entries_.insert(path, std::move(entry));
    order_.push_back(path);
    while (bytes_ > kBudgetBytes && order_.size() > 1) {
        Drop(order_.front());
    }
}

void PictureCache::Drop(const QString& path) {
    const auto it = entries_.find(path);
    if (it != entries_.end()) {
        bytes_ -= it->bytes;
        entries_.erase(it);
        order_.remove(path);
    }
}

QPixmap PictureCache::Take(const QString& path) {
    bool fromDecode = false;
    if (const auto running = running_.constFind(path); running != running_.constEnd()) {
        // Decoding it here again would take longer than the rest of the decode under way.
        const std::shared_ptr<Decode> decode = running.value();
        {
            std::unique_lock<std::mutex> hold(decode->lock);
            decode->finished.wait(hold, [&] { return decode->done; });
        }
        Decoded(path, decode);
        fromDecode = true;
    }
    const auto it = entries_.constFind(path);
    if (it != entries_.constEnd()) {
        const FileStamp now = StampOf(path);
        if (now.regularFile && now == it->stamp) {
            if (fromDecode) {
                ++takenFromDecodes_;
            } else {
                ++hits_;
            }
            Touch(path);
            return it->picture;
        }
        Drop(path);
    }
    ++readAtShowTime_;
    return LoadStimulusPicture(path);  // throws the picture's error, as without the cache
}

}  // namespace bl
