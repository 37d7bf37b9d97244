// boundary-lab-make-stimuli: writes the stimulus pictures, one JPEG per multiple of 0.05 from
// -8 to 8, named by the same value-text rule and regional settings as the program uses.

#include "StimulusArt.h"

#include "core/common/NumberText.h"
#include "core/trial/FilePaths.h"
#include "kernel/trial/Stepping.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
// The Windows runtime names its terminal test _isatty and defines no STDERR_FILENO, so both are
// mapped here and WritePictures can use the POSIX names on either platform.
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace {

// Prints in the local 8-bit encoding and hands back 2, so a caller can end with `return Fail(...)`
// and main passes the number on as the exit status.
int Fail(const QString& message) {
    std::fprintf(stderr, "boundary-lab-make-stimuli: %s\n", message.toLocal8Bit().constData());
    return 2;
}

// The program's icon into `file` (--icon), `sizeText` pixels square (--size; 256 without).
int DrawIcon(const std::optional<QString>& sizeText, const QString& file) {
    // Only the part before the first x counts: 64x32 gives a square of 64. Text that is no number
    // becomes 0 in toInt and is turned away by the range test.
    const int side = sizeText ? sizeText->section(QLatin1Char('x'), 0, 0).toInt() : 256;
    if (side < 16 || side > 1024) {
        return Fail(QStringLiteral("--size for --icon: give NxN, 16 to 1024 pixels."));
    }
    // The icon stands on a transparent background: a PNG of `side` pixels, or, for a
    // name ending in .svg, the same egg as a scalable SVG.
    if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QFile svg(file);
        // QFile buffers what is written, so a full disk may show only at the flush; without
        // testing it a cut-off file could still end in status 0.
        if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            svg.write(bl::EggSvg(4.0, side)) < 0 || !svg.flush()) {
            return Fail(QStringLiteral("cannot write %1.").arg(file));
        }
        return 0;
    }
    const QImage icon = bl::DrawEgg(4.0, QSize(side, side), true);
    // The format is given outright, so a name with another suffix, or none, still gets a PNG,
    // which can hold the transparent background.
    if (!icon.save(file, "PNG")) {
        return Fail(QStringLiteral("cannot write %1.").arg(file));
    }
    return 0;
}

// The 321 pictures of the scale into folder/images, `size` each at JPEG `quality`, named as
// `format` writes their values.
int WritePictures(const QString& folder, QSize size, int quality, const bl::NumberFormat& format) {
    // The trial windows name the picture of a reset value with the fixed text "0.00", whatever
    // the regional settings, so that name is always written too.
    const int total = 321;
    // A counter redrawn in place is for a person at a terminal; a build log gets one line.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // Each picture depends on its value alone: the pictures are drawn and written in parallel.
    std::atomic<int> next{0};
    // `done` counts values and `written` counts files. They differ when the value 0 is written
    // under two names: 321 values, 322 files.
    std::atomic<int> done{0};
    std::atomic<int> written{0};
    // Guards the failure text and also the progress output, so that two workers do not mix their
    // lines.
    std::mutex failureLock;
    QString failure;
    const auto work = [&] {
        // The atomic next++ hands each index to one worker alone, so the work is shared out
        // without a lock. A worker leaves when the index it draws is 321 or more.
        for (int i = next++; i < total; i = next++) {
            // Computed from the index, not summed step by step, so rounding errors do not pile up:
            // 0 gives -8, 160 gives 0, 320 gives 8.
            const double value = -8.0 + 0.05 * i;
            QStringList names{QString::fromStdString(bl::ValueText(value, format))};
            // Index 160 is the value 0. Where its formatted name differs from the fixed one, as
            // with a decimal comma, the same picture is written under both names; where they
            // agree, one write is enough.
            if (i == 160 && names.first() != QLatin1String(bl::kResetPictureText)) {
                names << QLatin1String(bl::kResetPictureText);
            }
            const QImage egg = bl::DrawEgg(value, size);
            for (const QString& name : names) {
                const QString path = bl::StimulusPicturePath(folder, name);
                QImageWriter writer(path, "jpeg");
                writer.setQuality(quality);
                if (!writer.write(egg)) {
                    const std::lock_guard<std::mutex> guard(failureLock);
                    // Only the first failure is kept, since several workers can fail at nearly the
                    // same time.
                    if (failure.isEmpty()) {
                        failure =
                            QStringLiteral("cannot write %1: %2.").arg(path, writer.errorString());
                    }
                    // Every later next++ now returns at least 321, so the other workers finish the
                    // picture in hand and leave. Files already written stay where they are.
                    next = total;  // the others stop too
                    return;
                }
                ++written;
            }
            const int count = ++done;
            if (terminal) {
                const std::lock_guard<std::mutex> guard(failureLock);
                std::fprintf(stderr, "\rboundary-lab-make-stimuli: %d/%d pictures", count, total);
                std::fflush(stderr);
            }
        }
    };
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0 when the number is unknown. The clamp makes that one
    // worker and stops at 16: 0 gives 1, 8 gives 8, 64 gives 16.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back(work);
    }
    // The workers hold references to this function's locals, so they must end before it returns.
    // After the joins, `failure` and `written` can be read without the lock.
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (!failure.isEmpty()) {
        // The progress line was redrawn with a carriage return and has no newline yet; this one
        // puts the error on a line of its own.
        if (terminal) {
            std::fprintf(stderr, "\n");
        }
        return Fail(failure);
    }
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "boundary-lab-make-stimuli: wrote %d files to %s/images\n", written.load(),
                 folder.toLocal8Bit().constData());
    return 0;
}

}  // namespace

// Checks the arguments in turn and makes the folder only once all of them have passed. --icon
// branches off before the check for DIR, so it needs no folder.
int main(int argc, char* argv[]) {
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must come before the QGuiApplication is built, because that is when Qt picks its
        // platform plugin. A value set by the caller is left alone.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("boundary-lab-make-stimuli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the 321 stimulus pictures DIR/images/w_-8.00.jpg ... "
                       "w_8.00.jpg, named with the regional number settings."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("DIR"),
                                 QStringLiteral("Folder that stands for the program's folder."));
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Picture size (default 604x455)."),
                                        QStringLiteral("WxH"), QStringLiteral("604x455"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
                                           QStringLiteral("JPEG quality 1-100 (default 90)."),
                                           QStringLiteral("Q"), QStringLiteral("90"));
    const QCommandLineOption localeOption(
        QStringLiteral("locale"),
        QStringLiteral("Regional settings whose decimal separator names the files, for "
                       "example de_DE (default: this session's)."),
        QStringLiteral("NAME"));
    const QCommandLineOption iconOption(
        QStringLiteral("icon"),
        QStringLiteral("Instead of the pictures, draw the program's icon (an egg, --size "
                       "square, on a transparent background) into FILE: a PNG, or an SVG for a "
                       "name ending in .svg."),
        QStringLiteral("FILE"));
    parser.addOptions({sizeOption, qualityOption, localeOption, iconOption});
    // Unlike process(), parse() only reports errors, which lets them end through Fail; in return,
    // help and version have to be handled by hand below.
    if (!parser.parse(app.arguments())) {
        return Fail(parser.errorText() + QStringLiteral(" (see boundary-lab-make-stimuli --help)"));
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // showHelp and showVersion end the process themselves, so nothing after them runs.
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    if (parser.isSet(iconOption)) {
        // For an absent --size, value() would return the pictures' default of 604x455, so isSet
        // decides and nullopt lets DrawIcon use its own 256.
        return DrawIcon(
            parser.isSet(sizeOption) ? std::optional(parser.value(sizeOption)) : std::nullopt,
            parser.value(iconOption));
    }

    if (parser.positionalArguments().size() != 1) {
        return Fail(QStringLiteral("give exactly one folder DIR; see --help."));
    }
    // At most five digits a side keep toInt from overflowing. 604x455 passes, 604X455 and 604x do
    // not match, and 8x8 falls to the minimum of 16.
    const QRegularExpression sizePattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const auto sizeMatch = sizePattern.match(parser.value(sizeOption));
    if (!sizeMatch.hasMatch() || sizeMatch.captured(1).toInt() < 16 ||
        sizeMatch.captured(2).toInt() < 16) {
        return Fail(QStringLiteral("--size %1: give WIDTHxHEIGHT, each at least 16 pixels.")
                        .arg(parser.value(sizeOption)));
    }
    const QSize size(sizeMatch.captured(1).toInt(), sizeMatch.captured(2).toInt());
    bool qualityOk = false;
    const int quality = parser.value(qualityOption).toInt(&qualityOk);
    if (!qualityOk || quality < 1 || quality > 100) {
        return Fail(QStringLiteral("--quality %1: give a whole number from 1 to 100.")
                        .arg(parser.value(qualityOption)));
    }
    const QLocale locale =
        parser.isSet(localeOption) ? QLocale(parser.value(localeOption)) : QLocale::system();
    const bl::NumberFormat format = bl::NumberFormatOf(locale);

    const QString folder = QDir(parser.positionalArguments().first()).absolutePath();
    // mkpath also succeeds when the folder is already there, so a second run writes over the
    // pictures of the first.
    if (!QDir().mkpath(folder + QStringLiteral("/images"))) {
        return Fail(QStringLiteral("cannot create the folder %1/images.").arg(folder));
    }

    return WritePictures(folder, size, quality, format);
}
