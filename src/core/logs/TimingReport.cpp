#include "core/logs/TimingReport.h"

#include "core/common/Csv.h"

#include <QFile>
#include <QFileInfo>

namespace bl {

namespace {

QString Ms(double value) {
    return QString::number(value, 'f', 3);
}

}  // namespace

QString TimingRow::Summary() const {
    return QStringLiteral(
               "timing of %1: %2 ticks in %3 ms, longest gap between ticks %4 ms, %5 "
               "wheel events, %6 pictures shown (median %7 ms, max %8 ms)")
        .arg(logFile, QString::number(ticks), QString::number(elapsedMs), Ms(longestTickGapMs),
             QString::number(wheelEvents), QString::number(picturesShown), Ms(medianShowMs),
             Ms(maxShowMs));
}

QString AppendTimingRow(const QString& folder, const TimingRow& row) {
    QFile file(folder + QStringLiteral("/timing.csv"));
    const bool fresh =
        !QFileInfo::exists(file.fileName()) || QFileInfo(file.fileName()).size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file.errorString();
    }
    QByteArray text;
    if (fresh) {
        text +=
            "date_time,log_file,condition,ticks,elapsed_ms,longest_tick_gap_ms,wheel_events,"
            "pictures_shown,median_show_ms,max_show_ms\r\n";
    }
    text += CsvField(row.dateTime) + ',' + CsvField(row.logFile) + ',' + CsvField(row.condition) +
            ',' + QByteArray::number(static_cast<qlonglong>(row.ticks)) + ',' +
            QByteArray::number(static_cast<qlonglong>(row.elapsedMs)) + ',' +
            Ms(row.longestTickGapMs).toLatin1() + ',' + QByteArray::number(row.wheelEvents) + ',' +
            QByteArray::number(row.picturesShown) + ',' + Ms(row.medianShowMs).toLatin1() + ',' +
            Ms(row.maxShowMs).toLatin1() + "\r\n";
    if (file.write(text) != text.size()) {
        return file.errorString();
    }
    return {};
}

}  // namespace bl
