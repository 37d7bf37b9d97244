#pragma once

// What every report figure is drawn with: the palette, fonts, axes, series and the painting of
// a chart into a PNG or onto a PDF page.

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QChart>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QScatterSeries>
#include <QString>
#include <QValueAxis>

#include <memory>
#include <vector>

namespace bl::figures {

inline constexpr QSize kFigureSize(1200, 800);
// PNGs are drawn at twice the figure's size, for screens of high density.
inline constexpr int kPngScale = 2;

// Okabe and Ito's palette, told apart with any colour vision and in grey print.
inline const QColor kBlack(0, 0, 0);
inline const QColor kOrange(230, 159, 0);
inline const QColor kSkyBlue(86, 180, 233);
inline const QColor kGreen(0, 158, 115);
inline const QColor kBlue(0, 114, 178);
inline const QColor kVermillion(213, 94, 0);
inline const QColor kPurple(204, 121, 167);
inline const QColor kGrey(110, 110, 110);
inline const QColor kSeriesColours[] = {kBlue,   kVermillion, kGreen, kPurple,
                                        kOrange, kSkyBlue,    kBlack};

QFont Font(qreal points, bool bold = false);

struct Figure {
    QString name;
    std::unique_ptr<QChart> chart;
};

// A value axis from `low` to `high` with ticks at round values.
QValueAxis* Axis(QChart& chart, Qt::Alignment where, const QString& title, double low, double high);
// The axis' range widened by `below` and `above` of its length, its ticks kept at the same
// round values: room for markers on its ends to be drawn whole.
void Widen(QValueAxis& axis, double below, double above);
// Blocks are whole numbers: a tick and a label at each.
QValueAxis* BlockAxis(QChart& chart, int blocks);
void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y);
void HideFromLegend(QChart& chart, QAbstractSeries* series);
// Every series on both axes, and those `unlisted` left out of the legend.
void AttachAll(QChart& chart, const std::vector<QAbstractSeries*>& series, QAbstractAxis* x,
               QAbstractAxis* y, const std::vector<QAbstractSeries*>& unlisted);
std::unique_ptr<QChart> NewChart(const QString& title);
QScatterSeries* Markers(const QString& name, QScatterSeries::MarkerShape shape, QColor color,
                        bool hollow);
QLineSeries* Line(const QString& name, QColor color, Qt::PenStyle style, qreal width);

// Lays the chart out at the figure's size in a scene of its own (no window is shown) and
// paints it into `target` of `painter`: vector paths and text on a PDF page, pixels in a PNG.
void Paint(QChart* chart, QPainter& painter, const QRectF& target);
// A landscape A4 page of a report, 12 mm margins, at 300 dpi.
void SetUpPages(QPdfWriter& pdf, const QString& title);
// The chart itself on the page, as paths and text: sharp at any zoom, its words searchable.
void PaintOnPage(QChart* chart, QPainter& page);
// Into `image`, made at the PNG's size when it is not yet.
void Render(QChart* chart, QImage& image);
QByteArray Encode(const QImage& image);
QByteArray Png(QChart* chart);

// A cover page's text, line after line down `area` from its top, each wrapped to its width and
// followed by a gap of 1/`gap` of its font's height: line(text, points, bold).
inline auto CoverLines(QPainter& page, const QRect& area, int gap) {
    return [&page, area, gap, y = area.top()](const QString& text, qreal points,
                                              bool bold = false) mutable {
        page.setFont(Font(points, bold));
        const QRect box(area.left(), y, area.width(), area.bottom() - y);
        const QRect used = page.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft, text);
        page.drawText(box, Qt::TextWordWrap | Qt::AlignLeft, text);
        y = used.bottom() + page.fontMetrics().height() / gap;
    };
}

}  // namespace bl::figures
