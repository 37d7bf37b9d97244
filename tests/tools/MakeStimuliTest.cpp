/*
 * Checks the stimulus pictures in two ways. Some tests run the generator as a separate program
 * into a temporary folder and look at its exit code, the file names and the pixels of the files.
 * The others call the drawing functions directly and measure the egg, the icon and the SVG. Small
 * picture sizes keep the generator runs short, while the shape test draws at a larger size so that
 * small differences in length show.
 */
#include "StimulusArt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Writes a set with the generator; returns its exit code.
int MakeStimuli(const QString& dir, const QStringList& extra) {
    // The options come first and the target folder last. The result is -1 when the tool cannot be
    // started or has not finished within 120 seconds, which no test here expects.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the leak check of an AddressSanitizer build from changing the exit code that the tests
    // compare.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(BL_MAKE_STIMULI), extra + QStringList{dir});
    if (!tool.waitForFinished(120000)) {
        return -1;
    }
    return tool.exitCode();
}

// Mean of 255 minus the grey value, so 0 is pure white and 255 pure black. The image must have at
// least one pixel.
double MeanDarkness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += 255 - qGray(image.pixel(x, y));
        }
    }
    return sum / (image.width() * image.height());
}

// Height over width of the egg: the rows and columns whose pixels differ from the corner's.
double Elongation(const QImage& image) {
    // The top left pixel stands for the whole background, so the egg must not reach that corner
    // and the background must be of one colour.
    const QRgb background = image.pixel(0, 0);
    // Each bound starts at the opposite end, so the first differing pixel sets all four.
    int top = image.height(), bottom = 0, left = image.width(), right = 0;
    // At a height of 455 this scans rows 0 to 408.
    for (int y = 0; y < image.height() * 9 / 10; ++y) {  // the shadow lies below
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // The width is at least 1 to avoid a division by zero. An image of one colour gives a negative
    // result, minus its height, which fails the check that the value rises above 0.
    return static_cast<double>(bottom - top) / std::max(1, right - left);
}

// Hashes names as well as contents, so a renamed file changes the result. The fixed name order
// makes two folders comparable. A file that cannot be opened is left out, and an empty folder
// gives the hash of no data.
QByteArray HashOfFolder(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(name.toUtf8());
            hash.addData(file.readAll());
        }
    }
    return hash.result();
}

}  // namespace

class MakeStimuliTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void writes321ReadablePicturesNamedLikeTheProgramAsks() {
        QTemporaryDir dir;
        QCOMPARE(MakeStimuli(dir.path(), {QStringLiteral("--size"), QStringLiteral("60x45"),
                                          QStringLiteral("--locale"), QStringLiteral("en_US")}),
                 0);
        const QDir images(dir.filePath(QStringLiteral("images")));
        const QStringList names = images.entryList({QStringLiteral("*.jpg")}, QDir::Files);
        // From -8.00 to 8.00 in steps of 0.05: 16 / 0.05 = 320 steps, so 321 values.
        QCOMPARE(names.size(), 321);
        for (const char* name : {"w_-8.00.jpg", "w_-0.05.jpg", "w_0.00.jpg", "w_0.05.jpg",
                                 "w_7.95.jpg", "w_8.00.jpg"}) {
            QVERIFY2(names.contains(QLatin1String(name)), name);
        }
        // Rounding a tiny negative value could print a minus sign before zero, a name that must
        // not appear.
        QVERIFY(!names.contains(QStringLiteral("w_-0.00.jpg")));
        QImageReader reader(images.filePath(QStringLiteral("w_1.25.jpg")));
        QCOMPARE(reader.size(), QSize(60, 45));
        QVERIFY(!reader.read().isNull());

        // Coarse statistics are monotone along the scale: darker with every half unit.
        double previous = -1;
        // Counting in whole numbers gives exact halves: -16 becomes "-8.00", 1 becomes "0.50" and
        // 16 becomes "8.00".
        for (int i = -16; i <= 16; ++i) {
            const QString text = QString::asprintf("%.2f", i * 0.5);
            const QImage image(
                images.filePath(QStringLiteral("w_") + text + QStringLiteral(".jpg")));
            QVERIFY2(!image.isNull(), qPrintable(text));
            const double darkness = MeanDarkness(image);
            QVERIFY2(darkness > previous, qPrintable(text));
            previous = darkness;
        }

        // The same command writes the same files.
        QTemporaryDir again;
        QCOMPARE(MakeStimuli(again.path(), {QStringLiteral("--size"), QStringLiteral("60x45"),
                                            QStringLiteral("--locale"), QStringLiteral("en_US")}),
                 0);
        // Equal hashes mean the same names and the same bytes, so the generator may not depend on
        // the time or on unseeded random numbers.
        QCOMPARE(HashOfFolder(again.filePath(QStringLiteral("images"))),
                 HashOfFolder(images.path()));
    }

    void commaSettingsNameTheFilesWithAComma() {
        QTemporaryDir dir;
        QCOMPARE(MakeStimuli(dir.path(), {QStringLiteral("--size"), QStringLiteral("32x24"),
                                          QStringLiteral("--locale"), QStringLiteral("de_DE")}),
                 0);
        const QStringList names =
            QDir(dir.filePath(QStringLiteral("images"))).entryList({QStringLiteral("*.jpg")});
        // 321 comma names, and the fixed "0.00" that a reset value shows.
        QCOMPARE(names.size(), 322);
        QVERIFY(names.contains(QStringLiteral("w_0,05.jpg")));
        QVERIFY(names.contains(QStringLiteral("w_-8,00.jpg")));
        QVERIFY(names.contains(QStringLiteral("w_0,00.jpg")));
        QVERIFY(names.contains(QStringLiteral("w_0.00.jpg")));
    }

    void badOptionsAreRefused() {
        QTemporaryDir dir;
        // Exit code 2 marks a refused option: a size that is not two numbers, or a quality of 0.
        QCOMPARE(MakeStimuli(dir.path(), {QStringLiteral("--size"), QStringLiteral("big")}), 2);
        QCOMPARE(MakeStimuli(dir.path(), {QStringLiteral("--quality"), QStringLiteral("0")}), 2);
        // The options are checked before anything is written, so not even the folder is made.
        QVERIFY(!QDir(dir.filePath(QStringLiteral("images"))).exists());
    }

    // The icon: the egg alone on a transparent background, as a PNG of each size and as an
    // SVG drawn from the same shapes.
    void theIconStandsOnATransparentBackground() {
        const QImage icon = bl::DrawEgg(4.0, QSize(48, 48), true);
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(47, 0)), 0);
        // A point near the middle, inside the egg, has to be fully opaque.
        QCOMPARE(qAlpha(icon.pixel(24, 22)), 255);
        // Without the third argument the same corner has the plain background colour instead.
        QCOMPARE(bl::DrawEgg(4.0, QSize(48, 48)).pixel(0, 0), qRgb(206, 212, 218));

        QXmlStreamReader svg(bl::EggSvg(4.0, 256));
        int ellipses = 0;
        QString viewBox;
        while (!svg.atEnd()) {
            if (svg.readNext() == QXmlStreamReader::StartElement) {
                // The comparison adds 1 for an ellipse and 0 for any other element.
                ellipses += svg.name() == u"ellipse";
                if (svg.name() == u"svg") {
                    viewBox = svg.attributes().value(QStringLiteral("viewBox")).toString();
                }
            }
        }
        // A parse error also ends the loop, so without this check a broken file would only show up
        // as a wrong count.
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
        QCOMPARE(viewBox, QStringLiteral("0 0 256 256"));
        // The shadow and every speckle.
        QCOMPARE(ellipses,
                 static_cast<int>(bl::DrawingOf(4.0, QSizeF(256, 256)).speckles.size()) + 1);
    }

    void theEggLengthensAlongTheScale() {
        double previous = 0;
        // Steps of 2 are exact in floating point, so the loop takes nine values and includes 8
        // itself.
        for (double value = -8; value <= 8; value += 2) {
            const double elongation = Elongation(bl::DrawEgg(value, QSize(604, 455)));
            QVERIFY2(elongation > previous, qPrintable(QString::number(value)));
            previous = elongation;
        }
        // Holds the value for 8, the longest egg: its height must be more than 1.4 times its
        // width.
        QVERIFY(previous > 1.4);
    }
};

QTEST_MAIN(MakeStimuliTest)
#include "MakeStimuliTest.moc"
