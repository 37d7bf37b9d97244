#include "core/common/RuntimeError.h"
#include "screens/PictureCache.h"

#include "FileSupport.h"

#include <QImage>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif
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

    // A picture asked for while its decode is under way comes from that decode: the interface
    // thread waits for it instead of reading the file a second time, and it is the file as
    // it is.
    void aPictureBeingDecodedIsTakenFromItsDecode() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        QImage noise(3000, 2000, QImage::Format_RGB32);  // tens of ms to decode
        quint32 state = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                state = state * 1664525U + 1013904223U;
                row[x] = 0xFF000000U | (state >> 8);
            }
        }
        QVERIFY(noise.save(path, "JPEG", 95));
        PictureCache cache;
        cache.Prefetch({path});
        QCOMPARE(cache.decodesRunning(), 1);
        const QPixmap shown = cache.Take(path);
        QCOMPARE(shown.size(), QSize(3000, 2000));
        QCOMPARE(cache.takenFromDecodes(), 1);
        QCOMPARE(cache.readAtShowTime(), 0);
        QCOMPARE(cache.decodesRunning(), 0);
        // The decode's own report back, arriving later, adds nothing and takes nothing away.
        QTest::qWait(50);
        QVERIFY(Cached(cache, path));
        QCOMPARE(cache.readAtShowTime(), 0);
    }

    // Memory stays bounded: a flood of requests keeps at most the budget of decoded
    // pictures, and a newer request drops the older ones not begun.
    void theCacheKeepsToItsBudgetAndDropsStaleRequests() {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 60; ++i) {
            paths << Write(dir, QStringLiteral("p%1.jpg").arg(i).toLatin1().constData(), 604, 455);
        }
        PictureCache cache;
        for (int round = 0; round < 10; ++round) {
            cache.Prefetch(paths.mid(round * 6, 6));
            QTRY_COMPARE_WITH_TIMEOUT(cache.decodesRunning(), 0, 5000);
            QVERIFY(cache.bytesHeld() <= PictureCache::kBudgetBytes);
        }
        QVERIFY(cache.bytesHeld() > PictureCache::kBudgetBytes / 2);

        PictureCache fresh;
        fresh.Prefetch(paths.mid(0, 50));
        fresh.Prefetch({paths[59]});  // the wheel has moved on
        QTRY_COMPARE_WITH_TIMEOUT(fresh.decodesRunning(), 0, 5000);
        const qint64 one = QImage(604, 455, QImage::Format_RGB32).sizeInBytes();
        // The decodes already under way finish; the rest of the 50 are never decoded.
        QVERIFY(fresh.bytesHeld() <= (PictureCache::kDecoders + 1) * one);
        QVERIFY(Cached(fresh, paths[59]));
#ifdef Q_OS_LINUX
        // At the interface thread's priority: at idle priority a busy machine starved them.
        QCOMPARE(fresh.decodePolicy(), SCHED_OTHER);
#endif
    }

    // A wheel turned up across more pictures than the budget holds and back down again: the
    // pictures it comes back to were seen long ago, yet each is decoded ahead of the wheel and
    // taken from the cache, none read at show time.
    void picturesAheadOfTheWheelAreKeptOverOldOnes() {
        QTemporaryDir dir;
        const qint64 one = QImage(604, 455, QImage::Format_RGB32).sizeInBytes();
        const int count = static_cast<int>(PictureCache::kBudgetBytes / one) + 12;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << Write(dir, QStringLiteral("p%1.jpg").arg(i).toLatin1().constData(), 604, 455);
        }
        const auto neighbours = [&](int at) {
            QStringList wanted;
            for (const int direction : {1, -1}) {
                for (int step = 1; step <= 8; ++step) {
                    wanted << paths[std::clamp(at + direction * step, 0, count - 1)];
                }
            }
            return wanted;
        };
        PictureCache cache;
        cache.Take(paths[0]);
        cache.Prefetch(neighbours(0));
        int misses = 0;
        const auto show = [&](int at) {
            QTRY_COMPARE_WITH_TIMEOUT(cache.decodesRunning(), 0, 5000);
            const int before = cache.hits();
            cache.Take(paths[at]);
            misses += cache.hits() == before ? 1 : 0;
            cache.Prefetch(neighbours(at));
        };
        for (int at = 1; at < count; ++at) {
            show(at);
        }
        for (int at = count - 2; at >= 0; --at) {
            show(at);
        }
        QCOMPARE(misses, 0);
        QVERIFY(cache.bytesHeld() <= PictureCache::kBudgetBytes);
    }

  private:
    static QString Write(QTemporaryDir& dir, const char* name, int width, int height = 30) {
        QImage image(width, height, QImage::Format_RGB32);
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
