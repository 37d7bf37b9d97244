#include "screens/ReportFigures.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace bl {

namespace {

constexpr QSize kFigureSize(1200, 800);

struct Figure {
    QString name;
    std::unique_ptr<QChart> chart;
};

QValueAxis* Axis(QChart& chart, Qt::Alignment where, const QString& title, double low,
                 double high) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    if (high <= low) {
        high = low + 1.0;
    }
    axis->setRange(low, high);
    chart.addAxis(axis, where);
    return axis;
}

// Blocks are whole numbers: a tick and a label at each.
QValueAxis* BlockAxis(QChart& chart, int blocks) {
    QValueAxis* axis = Axis(chart, Qt::AlignBottom, QStringLiteral("block"), 0.5, blocks + 0.5);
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

std::unique_ptr<QChart> NewChart(const QString& title) {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QScatterSeries* Markers(const QString& name, QScatterSeries::MarkerShape shape, QColor color,
                        bool hollow) {
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setMarkerShape(shape);
    series->setMarkerSize(11);
    series->setColor(hollow ? QColor(Qt::white) : color);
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

Figure QueriesFigure(const TrialRecord& t) {
    auto chart = NewChart(QStringLiteral("Trial %1 (%2): answers over time")
                              .arg(QString::number(t.trial), t.condition));
    auto* green = Markers(QStringLiteral("answer green (at or below)"),
                          QScatterSeries::MarkerShapeCircle, QColor(0, 110, 0), false);
    auto* red = Markers(QStringLiteral("answer red (above)"), QScatterSeries::MarkerShapeRectangle,
                        QColor(180, 0, 0), true);
    auto* estimates = Markers(QStringLiteral("estimate"), QScatterSeries::MarkerShapeStar,
                              QColor(20, 20, 20), false);
    double end = 1.0;
    for (const LogEvent& e : t.events) {
        if (e.event == u"query" && e.value && e.ms) {
            (e.green.value_or(true) ? green : red)
                ->append(static_cast<double>(*e.ms) / 1000.0, *e.value);
            end = std::max(end, static_cast<double>(*e.ms) / 1000.0);
        }
    }
    for (const EstimateRecord& e : t.estimates) {
        const double at = e.ms ? static_cast<double>(*e.ms) / 1000.0 : end;
        estimates->append(at, e.estimate);
        end = std::max(end, at);
    }
    end = std::max(end, static_cast<double>(t.durationMs) / 1000.0) * 1.02;
    auto* truth = Line(QStringLiteral("true boundary x"), QColor(60, 60, 60), Qt::DashLine, 2);
    truth->append(0.0, t.x);
    truth->append(end, t.x);
    QValueAxis* xAxis = Axis(*chart, Qt::AlignBottom, QStringLiteral("time (s)"), 0.0, end);
    QValueAxis* yAxis = Axis(*chart, Qt::AlignLeft, QStringLiteral("stimulus value"), -8.0, 8.0);
    for (QAbstractSeries* series :
         std::initializer_list<QAbstractSeries*>{truth, green, red, estimates}) {
        Attach(*chart, series, xAxis, yAxis);
    }
    return {QStringLiteral("trial%1-answers").arg(t.trial), std::move(chart)};
}

Figure EstimatesFigure(const TrialRecord& t) {
    auto chart = NewChart(QStringLiteral("Trial %1 (%2): estimate by block")
                              .arg(QString::number(t.trial), t.condition));
    const int blocks = std::max(1, static_cast<int>(t.estimates.size()));
    auto* estimates = Line(QStringLiteral("estimate"), QColor(20, 20, 20), Qt::SolidLine, 2.5);
    estimates->setPointsVisible(true);
    for (const EstimateRecord& e : t.estimates) {
        estimates->append(e.block, e.estimate);
    }
    // The band owns its edges: an area series does not take them over.
    auto* band = new QAreaSeries;
    auto* upper = new QLineSeries(band);
    auto* lower = new QLineSeries(band);
    upper->append(0.5, t.x + t.delta);
    upper->append(blocks + 0.5, t.x + t.delta);
    lower->append(0.5, t.x - t.delta);
    lower->append(blocks + 0.5, t.x - t.delta);
    band->setUpperSeries(upper);
    band->setLowerSeries(lower);
    band->setName(QStringLiteral("x \u00b1 delta"));
    band->setColor(QColor(200, 200, 200));
    band->setBorderColor(QColor(160, 160, 160));
    auto* truth = Line(QStringLiteral("true boundary x"), QColor(60, 60, 60), Qt::DashLine, 2);
    truth->append(0.5, t.x);
    truth->append(blocks + 0.5, t.x);
    double low = t.x - std::max(t.delta, 0.5);
    double high = t.x + std::max(t.delta, 0.5);
    for (const EstimateRecord& e : t.estimates) {
        low = std::min(low, e.estimate);
        high = std::max(high, e.estimate);
    }
    QValueAxis* xAxis = BlockAxis(*chart, blocks);
    QValueAxis* yAxis =
        Axis(*chart, Qt::AlignLeft, QStringLiteral("estimate"), low - 0.25, high + 0.25);
    for (QAbstractSeries* series :
         std::initializer_list<QAbstractSeries*>{band, truth, estimates}) {
        Attach(*chart, series, xAxis, yAxis);
    }
    return {QStringLiteral("trial%1-estimates").arg(t.trial), std::move(chart)};
}

Figure ErrorsFigure(const std::vector<TrialRecord>& trials, const std::vector<double>& reference,
                    const QString& referenceLabel) {
    auto chart = NewChart(QStringLiteral("Absolute error by block"));
    int blocks = static_cast<int>(reference.size());
    double high = 0.5;
    std::vector<QAbstractSeries*> series;
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
    int activeIndex = 0;
    int passiveIndex = 0;
    for (const TrialRecord& t : trials) {
        const bool active = t.active();
        const int index = active ? activeIndex++ : passiveIndex++;
        auto* line =
            Line(QStringLiteral("trial %1 (%2)").arg(QString::number(t.trial), t.condition),
                 active ? QColor(30, 30, 30) : QColor(110, 110, 110), styles[index % 4],
                 active ? 2.5 : 2.0);
        line->setPointsVisible(true);
        for (const EstimateRecord& e : t.estimates) {
            const double error = std::fabs(e.estimate - t.x);
            line->append(e.block, error);
            high = std::max(high, error);
        }
        blocks = std::max(blocks, static_cast<int>(t.estimates.size()));
        series.push_back(line);
    }
    if (!reference.empty()) {
        auto* ideal = Line(referenceLabel, QColor(0, 0, 0), Qt::DotLine, 4);
        for (std::size_t b = 0; b < reference.size(); ++b) {
            ideal->append(static_cast<double>(b + 1), reference[b]);
            high = std::max(high, reference[b]);
        }
        series.push_back(ideal);
    }
    blocks = std::max(blocks, 1);
    QValueAxis* xAxis = BlockAxis(*chart, blocks);
    QValueAxis* yAxis = Axis(*chart, Qt::AlignLeft, QStringLiteral("absolute error |estimate - x|"),
                             0.0, high * 1.1);
    for (QAbstractSeries* s : series) {
        Attach(*chart, s, xAxis, yAxis);
    }
    return {QStringLiteral("run-errors"), std::move(chart)};
}

QImage Render(QChart* chart) {
    // A scene of its own lays the chart out at the figure's size, with no window shown.
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(kFigureSize)));
    chart->layout()->activate();
    QCoreApplication::processEvents();
    QImage image(kFigureSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(kFigureSize)), chart->geometry());
    painter.end();
    scene.removeItem(chart);  // the caller keeps the chart
    return image;
}

}  // namespace

ReportFigures DrawReportFigures(const std::vector<TrialRecord>& trials,
                                const std::vector<double>& reference,
                                const QString& referenceLabel) {
    std::vector<Figure> figures;
    for (const TrialRecord& t : trials) {
        figures.push_back(QueriesFigure(t));
        figures.push_back(EstimatesFigure(t));
    }
    figures.push_back(ErrorsFigure(trials, reference, referenceLabel));

    ReportFigures out;
    QBuffer pdfBytes(&out.pdf);
    pdfBytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&pdfBytes);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(150);
        pdf.setTitle(QStringLiteral("Boundary Lab report"));
        QPainter page(&pdf);
        for (std::size_t i = 0; i < figures.size(); ++i) {
            const QImage image = Render(figures[i].chart.get());
            QByteArray png;
            QBuffer pngBytes(&png);
            pngBytes.open(QIODevice::WriteOnly);
            image.save(&pngBytes, "PNG");
            out.pngs.emplace_back(figures[i].name + QStringLiteral(".png"), std::move(png));
            if (i > 0) {
                pdf.newPage();
            }
            const QRect area = page.viewport();
            const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
            page.drawImage(QRect(area.topLeft(), fitted), image);
        }
        page.end();
    }
    return out;
}

bool IsReportFigureName(const QString& fileName) {
    static const QRegularExpression figure(
        QStringLiteral("^(trial\\d+-(answers|estimates)|run-errors)\\.png$"));
    return figure.match(fileName).hasMatch();
}

}  // namespace bl
