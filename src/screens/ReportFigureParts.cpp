#include "screens/ReportFigureParts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QLegend>
#include <QLegendMarker>

#include <algorithm>
#include <cmath>

namespace bl::figures {

QFont Font(qreal points, bool bold) {
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QValueAxis* Axis(QChart& chart, Qt::Alignment where, const QString& title, double low,
                 double high) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setTitleFont(Font(13));
    axis->setLabelsFont(Font(12));
    if (high <= low) {
        high = low + 1.0;
    }
    axis->setRange(low, high);
    // Ticks at round values (0, 20, 40 s), not at fifths of the range, with as many decimals
    // as the step between them needs.
    axis->applyNiceNumbers();
    const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    chart.addAxis(axis, where);
    return axis;
}

void Widen(QValueAxis& axis, double below, double above) {
    const double low = axis.min();
    const double high = axis.max();
    const double step = (high - low) / std::max(1, axis.tickCount() - 1);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(low);
    axis.setTickInterval(step);
    axis.setRange(low - below * (high - low), high + above * (high - low));
}

// Blocks are whole numbers: a tick and a label at each.
QValueAxis* BlockAxis(QChart& chart, int blocks) {
    QValueAxis* axis = Axis(chart, Qt::AlignBottom, QStringLiteral("block"), 0.5, blocks + 0.5);
    axis->setRange(0.5, blocks + 0.5);  // half a block either side, not a rounded range
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(1.0);
    axis->setTickInterval(std::max(1, blocks / 20));
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

void HideFromLegend(QChart& chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart.legend()->markers(series)) {
        marker->setVisible(false);
    }
}

// Every series on both axes, and those `unlisted` left out of the legend.
void AttachAll(QChart& chart, const std::vector<QAbstractSeries*>& series, QAbstractAxis* x,
               QAbstractAxis* y, const std::vector<QAbstractSeries*>& unlisted) {
    for (QAbstractSeries* s : series) {
        chart.addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    for (QAbstractSeries* s : unlisted) {
        HideFromLegend(chart, s);
    }
}

std::unique_ptr<QChart> NewChart(const QString& title) {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setTitleFont(Font(15, true));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(Font(12));
    // Each legend entry shows its series' own marker: circle, square, star or line.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    return chart;
}

QScatterSeries* Markers(const QString& name, QScatterSeries::MarkerShape shape, QColor color,
                        bool hollow) {
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setMarkerShape(shape);
    series->setMarkerSize(11);
    // A hollow marker lets what lies under it show through (yoked over an equal active).
    series->setColor(hollow ? QColor(Qt::transparent) : color);
    series->setBorderColor(color);
    return series;
}

QLineSeries* Line(const QString& name, QColor color, Qt::PenStyle style, qreal width) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(color, width, style);
    series->setPen(pen);
    return series;
}

// Lays the chart out at the figure's size in a scene of its own (no window is shown) and
// paints it into `target` of `painter`: vector paths and text on a PDF page, pixels in a PNG.
void Paint(QChart* chart, QPainter& painter, const QRectF& target) {
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(kFigureSize)));
    chart->layout()->activate();
    QCoreApplication::processEvents();
    scene.render(&painter, target, chart->geometry());
    scene.removeItem(chart);  // the caller keeps the chart
}

// A landscape A4 page of a report, 12 mm margins, at 300 dpi.
void SetUpPages(QPdfWriter& pdf, const QString& title) {
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    pdf.setResolution(300);
    pdf.setTitle(title);
}

// The chart itself on the page, as paths and text: sharp at any zoom, its words searchable.
void PaintOnPage(QChart* chart, QPainter& page) {
    const QRect area = page.viewport();
    const QSizeF fitted = QSizeF(kFigureSize).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
    Paint(chart, page, QRectF(QPointF(area.topLeft()), fitted));
}

// Into `image`, made at the PNG's size when it is not yet.
void Render(QChart* chart, QImage& image) {
    if (image.size() != kFigureSize * kPngScale) {
        image = QImage(kFigureSize * kPngScale, QImage::Format_RGB32);
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(chart, painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
}

// zlib's fastest level: the figures are flat colours and lines, so the files come out only a
// little larger, and the encoding, most of a report's time, about a third as long.
QByteArray Encode(const QImage& image) {
    QByteArray png;
    QBuffer bytes(&png);
    bytes.open(QIODevice::WriteOnly);
    QImageWriter writer(&bytes, "png");
    // Qt's PNG writer takes the quality as zlib level (100 - quality) * 9 / 91: 80 is level 1
    // (90 would be level 0, no compression at all).
    writer.setQuality(80);
    writer.write(image);
    return png;
}

QByteArray Png(QChart* chart) {
    QImage image;
    Render(chart, image);
    return Encode(image);
}

}  // namespace bl::figures
