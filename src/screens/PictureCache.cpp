#include "screens/PictureCache.h"

#include "screens/StimulusPicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>

namespace bl {

PictureCache::PictureCache() : alive_(std::make_shared<bool>(true)) {}

PictureCache::~PictureCache() {
    *alive_ = false;
}

void PictureCache::Prefetch(const QStringList& paths) {
    for (const QString& path : paths) {
        if (entries_.contains(path) || pending_.contains(path)) {
            continue;
        }
        pending_.insert(path);
        PictureCache* self = this;  // used only on the interface thread, while alive
        std::shared_ptr<bool> alive = alive_;
        QThreadPool::globalInstance()->start([self, alive, path] {
            const QFileInfo info(path);
            Entry entry;
            entry.size = info.size();
            entry.modified = info.lastModified();
            if (info.isFile()) {
                QImageReader reader(path);
                entry.image = reader.read();
            }
            // Back on the interface thread; a failed read is simply not cached, so that
            // showing the picture reports it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, alive, path, entry = std::move(entry)]() mutable {
                    if (!*alive) {
                        return;
                    }
                    self->pending_.remove(path);
                    if (!entry.image.isNull()) {
                        self->Store(path, std::move(entry));
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

void PictureCache::Store(const QString& path, Entry entry) {
    entries_.insert(path, std::move(entry));
    order_.remove(path);
    order_.push_back(path);
    while (static_cast<int>(order_.size()) > kCapacity) {
        entries_.remove(order_.front());
        order_.pop_front();
    }
}

QPixmap PictureCache::Take(const QString& path) {
    const auto it = entries_.constFind(path);
    if (it != entries_.constEnd()) {
        const QFileInfo info(path);
        if (info.isFile() && info.size() == it->size && info.lastModified() == it->modified) {
            ++hits_;
            order_.remove(path);
            order_.push_back(path);
            return QPixmap::fromImage(it->image);
        }
        entries_.remove(path);
        order_.remove(path);
    }
    return LoadStimulusPicture(path);  // throws the picture's error, as without the cache
}

}  // namespace bl
