#include "core/common/RuntimeError.h"
#include "screens/PictureCache.h"

#include "FileSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace bl;

// Pictures decoded ahead must look to the subject exactly as pictures read at show time.
class PictureCacheTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void aPrefetchedPictureIsShownFromTheCache() {
        QTemporaryDir dir;
        const QString path = Write(dir, "a.jpg", 40);
        PictureCache cache;
        cache.Prefetch({path});
        QTRY_VERIFY_WITH_TIMEOUT(Cached(cache, path), 5000);
        QCOMPARE(cache.Take(path).size(), QSize(40, 30));
    }

    void aPictureChangedOnDiskIsShownAsItIsNow() {
        QTemporaryDir dir;
        const QString path = Write(dir, "a.jpg", 40);
        PictureCache cache;
        cache.Prefetch({path});
        QTRY_VERIFY_WITH_TIMEOUT(Cached(cache, path), 5000);
        QTest::qWait(1100);  // a later modification time even on coarse clocks
        Write(dir, "a.jpg", 57);
        QCOMPARE(cache.Take(path).size(), QSize(57, 30));
    }

    void aMissingPictureIsTheErrorItWasWhenItIsShown() {
        QTemporaryDir dir;
        const QString path = Write(dir, "a.jpg", 40);
        PictureCache cache;
        cache.Prefetch({path, dir.filePath(QStringLiteral("never.jpg"))});
        QTRY_VERIFY_WITH_TIMEOUT(Cached(cache, path), 5000);
        QFile::remove(path);
        try {
            cache.Take(path);
            QFAIL("a removed picture was shown");
        } catch (const RuntimeError& error) {
            QCOMPARE(error.code(), 53);
        }
        try {
            cache.Take(dir.filePath(QStringLiteral("never.jpg")));
            QFAIL("a missing picture was shown");
        } catch (const RuntimeError& error) {
            QCOMPARE(error.code(), 53);
        }
    }

  private:
    static QString Write(QTemporaryDir& dir, const char* name, int width) {
        QImage image(width, 30, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const QString path = dir.filePath(QLatin1String(name));
        image.save(path, "JPEG");
        return path;
    }
    // Whether Take would come from the cache: taking it once tells, and counts a hit.
    static bool Cached(PictureCache& cache, const QString& path) {
        const int before = cache.hits();
        cache.Take(path);
        return cache.hits() > before;
    }
};

QTEST_MAIN(PictureCacheTest)
#include "PictureCacheTest.moc"
