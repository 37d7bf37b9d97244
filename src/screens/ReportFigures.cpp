#include "screens/ReportFigures.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QThread>
#include <QThreadPool>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <utility>

namespace bl {

namespace {

constexpr QSize kFigureSize(1200, 800);
// PNGs are drawn at twice the figure's size, for screens of high density.
constexpr int kPngScale = 2;
// Up to this many trials the run's error figure draws each with a marker and a legend entry
// of its own; beyond, each is a pale line and their median stands out.
constexpr std::size_t kTrialsDrawnEach = 12;
// ... and of many trials, at most this many pale lines a condition (a chart series each).
constexpr std::size_t kPaleLinesDrawn = 200;

// Okabe and Ito's palette, told apart with any colour vision and in grey print.
const QColor kBlack(0, 0, 0);
const QColor kOrange(230, 159, 0);
const QColor kSkyBlue(86, 180, 233);
const QColor kGreen(0, 158, 115);
const QColor kBlue(0, 114, 178);
const QColor kVermillion(213, 94, 0);
const QColor kPurple(204, 121, 167);
const QColor kGrey(110, 110, 110);
const QColor kSeriesColours[] = {kBlue, kVermillion, kGreen, kPurple, kOrange, kSkyBlue, kBlack};

QFont Font(qreal points, bool bold = false) {
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

struct Figure {
    QString name;
    std::unique_ptr<QChart> chart;
};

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

// The run's error figures' axes: blocks along x, the absolute error from 0 up to `high`.
std::pair<QValueAxis*, QValueAxis*> ErrorByBlockAxes(QChart& chart, int blocks, double high) {
    QValueAxis* x = BlockAxis(chart, blocks);
    QValueAxis* y = Axis(chart, Qt::AlignLeft, QStringLiteral("absolute error |estimate - x|"), 0.0,
                         high * 1.1);
    return {x, y};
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

// "Trial 2, "Demo trial 2: ..." (demo-passive.txt), Passive": what a reader needs to find the
// trial again.
QString TrialTitle(const TrialRecord& t, const QString& what) {
    const QString label =
        t.label.isEmpty() ? QString() : QStringLiteral(", \u201c%1\u201d").arg(t.label);
    // Two lines (the title is rich text, so what comes from files is escaped): what the
    // figure shows, then which trial's log it is.
    return QStringLiteral("Trial %1 (%2): %3<br>%4%5")
        .arg(QString::number(t.trial), t.condition.toHtmlEscaped(), what,
             QFileInfo(t.logFile).fileName().toHtmlEscaped(), label.toHtmlEscaped());
}

Figure QueriesFigure(const TrialRecord& t) {
    auto chart = NewChart(TrialTitle(t, QStringLiteral("answers over time")));
    auto* green = Markers(QStringLiteral("answer green (at or below)"),
                          QScatterSeries::MarkerShapeCircle, kGreen, false);
    auto* red = Markers(QStringLiteral("answer red (above)"), QScatterSeries::MarkerShapeRectangle,
                        kVermillion, true);
    auto* estimates =
        Markers(QStringLiteral("estimate"), QScatterSeries::MarkerShapeStar, kBlue, false);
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
    auto* truth = Line(QStringLiteral("true boundary x"), kBlack, Qt::DashLine, 2);
    truth->append(0.0, t.x);
    truth->append(end, t.x);
    QValueAxis* xAxis = Axis(*chart, Qt::AlignBottom, QStringLiteral("time (s)"), 0.0, end);
    // The whole stimulus scale, a tick every 2.
    QValueAxis* yAxis = Axis(*chart, Qt::AlignLeft, QStringLiteral("stimulus value"), -8.0, 8.0);
    yAxis->setRange(-8.0, 8.0);
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0.0);
    yAxis->setTickInterval(2.0);
    yAxis->setLabelFormat(QStringLiteral("%.0f"));
    for (QAbstractSeries* series :
         std::initializer_list<QAbstractSeries*>{truth, green, red, estimates}) {
        Attach(*chart, series, xAxis, yAxis);
    }
    return {QStringLiteral("trial%1-answers").arg(t.trial), std::move(chart)};
}

Figure EstimatesFigure(const TrialRecord& t) {
    auto chart = NewChart(TrialTitle(t, QStringLiteral("estimate by block")));
    const int blocks = std::max(1, static_cast<int>(t.estimates.size()));
    auto* estimates = Line(QStringLiteral("estimate"), kBlue, Qt::SolidLine, 2.5);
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
    band->setColor(QColor(86, 180, 233, 90));
    band->setBorderColor(kSkyBlue);
    auto* truth = Line(QStringLiteral("true boundary x"), kBlack, Qt::DashLine, 2);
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

// The median of the values at each index, over every curve that reaches it.
std::vector<double> MedianByIndex(const std::vector<std::vector<double>>& curves) {
    std::vector<double> medians;
    for (std::size_t i = 0;; ++i) {
        std::vector<double> at;
        for (const std::vector<double>& c : curves) {
            if (i < c.size()) {
                at.push_back(c[i]);
            }
        }
        if (at.empty()) {
            return medians;
        }
        medians.push_back(Median(std::move(at)));
    }
}

// Many trials: each a thin pale line without markers or legend entry, and the median of each
// condition by block on top; the ideal learners likewise as one median curve each kind.
// Legible at a thousand trials, and drawn as fast as at a dozen.
Figure ManyErrorsFigure(const std::vector<TrialRecord>& trials,
                        const std::vector<Reference>& references) {
    auto chart = NewChart(
        QStringLiteral("Absolute error by block, %1 trials").arg(QString::number(trials.size())));
    chart->legend()->setAlignment(Qt::AlignRight);
    int blocks = 1;
    double high = 0.5;
    std::vector<QAbstractSeries*> series;
    std::vector<QAbstractSeries*> unlisted;
    std::map<QString, std::vector<std::vector<double>>> byCondition;
    for (const TrialRecord& t : trials) {
        std::vector<double> errors;
        for (const EstimateRecord& e : t.estimates) {
            errors.push_back(std::fabs(e.estimate - t.x));
            high = std::max(high, errors.back());
        }
        blocks = std::max(blocks, static_cast<int>(errors.size()));
        byCondition[t.condition].push_back(std::move(errors));
    }
    std::size_t index = 0;
    for (const auto& [condition, curves] : byCondition) {
        const QColor colour = kSeriesColours[index % std::size(kSeriesColours)];
        QColor pale = colour;
        pale.setAlpha(45);
        bool first = true;
        // Each of the first kPaleLinesDrawn trials; the median is over all of them.
        const std::size_t drawn = std::min(curves.size(), kPaleLinesDrawn);
        for (std::size_t c = 0; c < drawn; ++c) {
            const std::vector<double>& errors = curves[c];
            auto* line = Line(
                drawn < curves.size()
                    ? QStringLiteral("%1 trials, the first %2 of %3")
                          .arg(condition, QString::number(drawn), QString::number(curves.size()))
                    : QStringLiteral("%1 trials, each (%2)")
                          .arg(condition, QString::number(curves.size())),
                pale, Qt::SolidLine, 1.0);
            for (std::size_t b = 0; b < errors.size(); ++b) {
                line->append(static_cast<double>(b + 1), errors[b]);
            }
            series.push_back(line);
            if (!first) {
                unlisted.push_back(line);
            }
            first = false;
        }
        const QString name = QStringLiteral("%1 trials, median").arg(condition);
        auto* median = Line(name, colour, index % 2 == 0 ? Qt::SolidLine : Qt::DashLine, 3.0);
        auto* points = Markers(name,
                               index % 2 == 0 ? QScatterSeries::MarkerShapeCircle
                                              : QScatterSeries::MarkerShapeRectangle,
                               colour, index % 2 == 1);
        const std::vector<double> medians = MedianByIndex(curves);
        for (std::size_t b = 0; b < medians.size(); ++b) {
            median->append(static_cast<double>(b + 1), medians[b]);
            points->append(static_cast<double>(b + 1), medians[b]);
        }
        series.push_back(median);
        series.push_back(points);
        unlisted.push_back(median);
        ++index;
    }
    // The references of active settings, and those worked out from the answers shown.
    std::vector<std::vector<double>> simulated;
    std::vector<std::vector<double>> shown;
    for (const Reference& r : references) {
        if (!r.errorByBlock.empty()) {
            (r.runs > 0 ? simulated : shown).push_back(r.errorByBlock);
        }
    }
    int referenceIndex = 0;
    for (const auto& [curves, what] :
         {std::pair{&simulated, QStringLiteral("on each active setting")},
          std::pair{&shown, QStringLiteral("on the answers each passive trial showed")}}) {
        if (curves->empty()) {
            continue;
        }
        auto* ideal =
            Line(QStringLiteral("ideal learner %1, median of %2").arg(what).arg(curves->size()),
                 referenceIndex == 0 ? kBlack : kGrey, Qt::DotLine, 3.5);
        const std::vector<double> medians = MedianByIndex(*curves);
        for (std::size_t b = 0; b < medians.size(); ++b) {
            ideal->append(static_cast<double>(b + 1), medians[b]);
            high = std::max(high, medians[b]);
        }
        blocks = std::max(blocks, static_cast<int>(medians.size()));
        series.push_back(ideal);
        ++referenceIndex;
    }
    const auto [xAxis, yAxis] = ErrorByBlockAxes(*chart, blocks, high);
    AttachAll(*chart, series, xAxis, yAxis, unlisted);
    return {QStringLiteral("run-errors"), std::move(chart)};
}

Figure ErrorsFigure(const std::vector<TrialRecord>& trials,
                    const std::vector<Reference>& references) {
    if (trials.size() > kTrialsDrawnEach) {
        return ManyErrorsFigure(trials, references);
    }
    auto chart = NewChart(QStringLiteral("Absolute error by block"));
    chart->legend()->setAlignment(Qt::AlignRight);  // room for the references' settings
    int blocks = 1;
    double high = 0.5;
    std::vector<QAbstractSeries*> series;
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DashDotLine};
    const QScatterSeries::MarkerShape shapes[] = {
        QScatterSeries::MarkerShapeCircle,   QScatterSeries::MarkerShapeRectangle,
        QScatterSeries::MarkerShapeTriangle, QScatterSeries::MarkerShapeStar,
        QScatterSeries::MarkerShapePentagon, QScatterSeries::MarkerShapeRotatedRectangle};
    std::size_t index = 0;
    for (const TrialRecord& t : trials) {
        const QColor colour = kSeriesColours[index % std::size(kSeriesColours)];
        const QString name =
            QStringLiteral("trial %1 (%2)").arg(QString::number(t.trial), t.condition);
        // A line for the trend, and markers of a shape of the trial's own, so that the lines
        // are told apart where they cross and in grey print; the legend shows the markers.
        auto* line = Line(name, colour, styles[index % std::size(styles)], 2.0);
        auto* points = Markers(name, shapes[index % std::size(shapes)], colour, index % 2 == 1);
        for (const EstimateRecord& e : t.estimates) {
            const double error = std::fabs(e.estimate - t.x);
            line->append(e.block, error);
            points->append(e.block, error);
            high = std::max(high, error);
        }
        blocks = std::max(blocks, static_cast<int>(t.estimates.size()));
        series.push_back(line);
        series.push_back(points);
        ++index;
    }
    int referenceIndex = 0;
    for (const Reference& reference : references) {
        if (reference.errorByBlock.empty()) {
            continue;
        }
        // References are black or grey and dotted or dash-dot-dotted, in turn: never a trial's
        // colour or line style.
        auto* ideal = Line(reference.label, referenceIndex % 2 == 0 ? kBlack : kGrey,
                           referenceIndex / 2 % 2 == 0 ? Qt::DotLine : Qt::DashDotDotLine, 3.5);
        for (std::size_t b = 0; b < reference.errorByBlock.size(); ++b) {
            ideal->append(static_cast<double>(b + 1), reference.errorByBlock[b]);
            high = std::max(high, reference.errorByBlock[b]);
        }
        blocks = std::max(blocks, static_cast<int>(reference.errorByBlock.size()));
        series.push_back(ideal);
        ++referenceIndex;
    }
    const auto [xAxis, yAxis] = ErrorByBlockAxes(*chart, blocks, high);
    AttachAll(*chart, series, xAxis, yAxis, {});
    // One legend entry a trial: its markers stand for its line too.
    for (QAbstractSeries* s : series) {
        if (auto* line = qobject_cast<QLineSeries*>(s);
            line != nullptr && s->type() == QAbstractSeries::SeriesTypeLine &&
            !line->name().startsWith(QStringLiteral("ideal learner"))) {
            for (QLegendMarker* marker : chart->legend()->markers(s)) {
                marker->setVisible(false);
            }
        }
    }
    return {QStringLiteral("run-errors"), std::move(chart)};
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

// A cover page's text, line after line down `area` from its top, each wrapped to its width and
// followed by a gap of 1/`gap` of its font's height: line(text, points, bold).
auto CoverLines(QPainter& page, const QRect& area, int gap) {
    return [&page, area, gap, y = area.top()](const QString& text, qreal points,
                                              bool bold = false) mutable {
        page.setFont(Font(points, bold));
        const QRect box(area.left(), y, area.width(), area.bottom() - y);
        const QRect used = page.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft, text);
        page.drawText(box, Qt::TextWordWrap | Qt::AlignLeft, text);
        y = used.bottom() + page.fontMetrics().height() / gap;
    };
}

// The report's first page: what it was made from, when and by which program.
void CoverPage(QPainter& page, const QRect& area, const ReportCover& cover) {
    page.save();
    page.setPen(Qt::black);
    auto line = CoverLines(page, area, 3);
    line(QStringLiteral("Boundary Lab report"), 24, true);
    line(QStringLiteral("Made %1 by boundary-lab %2.").arg(cover.made, cover.version), 12);
    const auto list = [&](const QString& heading, const QStringList& items) {
        if (items.isEmpty()) {
            return;
        }
        line(heading, 13, true);
        // A page holds a few dozen lines: a long list shows its first items and its count
        // (the tables name every file).
        constexpr qsizetype kShown = 6;
        for (qsizetype i = 0; i < items.size() && i < kShown; ++i) {
            line(QStringLiteral("    %1").arg(items[i]), 10);
        }
        if (items.size() > kShown) {
            line(QStringLiteral("    ... and %1 more, %2 in all (trials.csv names each)")
                     .arg(QString::number(items.size() - kShown), QString::number(items.size())),
                 10);
        }
    };
    list(QStringLiteral("Experiment scripts"), cover.scripts);
    list(QStringLiteral("Trial logs"), cover.logs);
    list(QStringLiteral("Replay scripts"), cover.replays);
    list(QStringLiteral("Run records"), cover.runRecords);
    list(QStringLiteral("Ideal learner"), cover.references);
    page.restore();
}

}  // namespace

bool DrawReportFigures(const std::vector<TrialRecord>& trials,
                       const std::vector<Reference>& references, const ReportCover& cover,
                       const ReportFigureOutput& out) {
    QPdfWriter pdf(out.pdf);
    SetUpPages(pdf, QStringLiteral("Boundary Lab report"));
    pdf.setCreator(QStringLiteral("boundary-lab %1").arg(cover.version));
    QPainter page(&pdf);
    page.setRenderHint(QPainter::Antialiasing);
    CoverPage(page, page.viewport(), cover);
    // One figure at a time: built, painted on its page, rendered into one of a few picture
    // buffers, then let go while its PNG is encoded on a worker; the PNGs are handed over in
    // order. So the memory a report takes does not grow with its number of trials.
    const int workers = std::clamp(QThread::idealThreadCount(), 1, kMaxPngEncodes);
    QThreadPool encoders;  // threads of its own, a few
    encoders.setMaxThreadCount(workers);
    std::vector<QImage> buffers(static_cast<std::size_t>(workers));
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        free.push_back(i);
    }
    struct Encoding {
        QString name;
        std::future<QByteArray> png;
        std::size_t buffer;
    };
    std::deque<Encoding> encoding;
    bool ok = true;
    const auto handOver = [&](std::size_t keep) {
        while (encoding.size() > keep) {
            Encoding next = std::move(encoding.front());
            encoding.pop_front();
            const QByteArray bytes = next.png.get();
            free.push_back(next.buffer);
            ok = ok && out.png(next.name, bytes);
        }
    };
    const auto draw = [&](Figure figure, bool withPng) {
        pdf.newPage();
        PaintOnPage(figure.chart.get(), page);
        ++*out.pages;
        if (withPng && ok) {
            if (free.empty()) {
                handOver(encoding.size() - 1);  // the oldest encode gives back its buffer
            }
            const std::size_t slot = free.back();
            free.pop_back();
            QImage* image = &buffers[slot];
            Render(figure.chart.get(), *image);
            figure.chart.reset();
            auto encode = std::make_shared<std::packaged_task<QByteArray()>>(
                [image] { return Encode(*image); });
            encoding.push_back({figure.name + QStringLiteral(".png"), encode->get_future(), slot});
            encoders.start([encode] { (*encode)(); });
        }
    };
    for (const TrialRecord& t : trials) {
        if (!out.trialPages) {
            break;
        }
        draw(QueriesFigure(t), out.trialPngs);
        draw(EstimatesFigure(t), out.trialPngs);
    }
    draw(ErrorsFigure(trials, references), true);
    handOver(0);
    page.end();
    return ok;
}

namespace {

const QColor kConditionColours[] = {kBlue, kVermillion, kGreen};
const QScatterSeries::MarkerShape kConditionShapes[] = {QScatterSeries::MarkerShapeCircle,
                                                        QScatterSeries::MarkerShapeRectangle,
                                                        QScatterSeries::MarkerShapeTriangle};

std::size_t IndexOf(StudyCondition condition) {
    return static_cast<std::size_t>(condition);
}

QString NameOf(StudyCondition condition) {
    return QLatin1String(StudyConditionName(condition));
}

// The conditions side by side along x, at 1, 2, 3, named below.
QCategoryAxis* ConditionAxis(QChart& chart, const std::vector<StudyCondition>& conditions) {
    auto* axis = new QCategoryAxis;
    axis->setTitleText(QStringLiteral("condition"));
    axis->setTitleFont(Font(13));
    axis->setLabelsFont(Font(13));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    axis->setStartValue(0.5);
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        axis->append(NameOf(conditions[i]), static_cast<double>(i) + 1.5);
    }
    axis->setRange(0.5, static_cast<double>(conditions.size()) + 0.5);
    axis->setGridLineVisible(false);
    chart.addAxis(axis, Qt::AlignBottom);
    return axis;
}

// A vertical interval from `low` to `high` at `x`, with caps, in the condition's colour.
std::vector<QLineSeries*> Whisker(double x, double low, double high, QColor colour) {
    std::vector<QLineSeries*> lines;
    const auto segment = [&](double x1, double y1, double x2, double y2) {
        auto* line = Line(QStringLiteral("95 % interval"), colour, Qt::SolidLine, 2.5);
        line->append(x1, y1);
        line->append(x2, y2);
        lines.push_back(line);
    };
    segment(x, low, x, high);
    segment(x - 0.06, low, x + 0.06, low);
    segment(x - 0.06, high, x + 0.06, high);
    return lines;
}

// Zeros have no place on a log scale: an error of exactly 0 is drawn on this line below every
// error the scale can give (its least is 0.01), marked and named in the legend.
constexpr double kExactLine = 0.004;

double OnLogScale(double error) {
    return error > 0.0 ? error : kExactLine;
}

QString LevelText(double epsilon) {
    return QString::number(epsilon, 'g', 6);
}

// "(simulated participants)", "(3 of 30 participants simulated)", or nothing: every title says
// whether what it shows is simulated.
QString SimulatedNote(const StudyFigureData& data) {
    if (data.simulated == 0) {
        return {};
    }
    if (data.simulated == data.analysis->participants) {
        return QStringLiteral(" (simulated participants)");
    }
    return QStringLiteral(" (%1 of %2 participants simulated)")
        .arg(QString::number(data.simulated), QString::number(data.analysis->participants));
}

QString LevelTitle(const StudyFigureData& data, const QString& what, double epsilon) {
    return QStringLiteral("%1, epsilon %2%3").arg(what, LevelText(epsilon), SimulatedNote(data));
}

// A figure's file name: one a level when the study has several.
QString FigureName(const StudyFigureData& data, const QString& name, double epsilon) {
    return data.analysis->levels.size() > 1
               ? QStringLiteral("%1-epsilon-%2").arg(name, LevelText(epsilon))
               : name;
}

Qt::PenStyle ConditionLine(std::size_t c) {
    return c == 0 ? Qt::SolidLine : c == 1 ? Qt::DashLine : Qt::DashDotLine;
}

const CurveFit* FitOf(const std::vector<CurveFit>& fits, StudyCondition condition, double epsilon,
                      bool ideal, CurveModel model) {
    for (const CurveFit& f : fits) {
        if (f.condition == condition && f.ideal == ideal && f.model == model &&
            std::lround(f.epsilon * 1e6) == std::lround(epsilon * 1e6)) {
            return &f;
        }
    }
    return nullptr;
}

const CurveFit* PreferredOf(const std::vector<CurveFit>& fits, StudyCondition condition,
                            double epsilon) {
    for (const CurveModel model : {CurveModel::Exponential, CurveModel::PowerLaw}) {
        if (const CurveFit* f = FitOf(fits, condition, epsilon, false, model);
            f != nullptr && f->preferred) {
            return f;
        }
    }
    return nullptr;
}

double CurveAt(const CurveFit& fit, double answers, double parameter) {
    const double x = fit.model == CurveModel::Exponential ? answers : std::log(answers);
    return std::exp(fit.intercept - parameter * x);
}

// A band's legend entry is a swatch of its colour.
void SwatchesForBands(QChart& chart, const std::vector<QAbstractSeries*>& series) {
    for (QAbstractSeries* s : series) {
        if (auto* area = qobject_cast<QAreaSeries*>(s)) {
            for (QLegendMarker* marker : chart.legend()->markers(area)) {
                QColor swatch = area->color();
                swatch.setAlpha(110);  // paler on the chart, where bands overlap
                marker->setShape(QLegend::MarkerShapeRectangle);
                marker->setBrush(swatch);
                marker->setPen(QPen(area->pen().color()));
            }
        }
    }
}

bool SameLevel(double a, double b) {
    return std::lround(a * 1e6) == std::lround(b * 1e6);
}

// The median error by answers at one level, each condition's band its bootstrap interval
// (pale, outlined in the condition's line style, so that none hides another), beside the
// ideal learner, the preferred model's fitted curve over the answers it was fitted to, and
// what theory says.
Figure StudyErrorsFigure(const StudyFigureData& data, double epsilon) {
    const StudyAnalysis& analysis = *data.analysis;
    auto chart =
        NewChart(LevelTitle(data, QStringLiteral("Absolute error by answers seen"), epsilon));
    chart->legend()->setAlignment(Qt::AlignRight);
    int most = 1;
    double high = 1.0;
    std::vector<QAbstractSeries*> bands;
    std::vector<QAbstractSeries*> series;
    std::vector<QAbstractSeries*> unlisted;
    bool anyExact = false;
    for (const ErrorCurve& curve : analysis.curves) {
        if (!SameLevel(curve.epsilon, epsilon)) {
            continue;
        }
        const std::size_t c = IndexOf(curve.condition);
        const QString name = NameOf(curve.condition);
        auto* area = new QAreaSeries;
        auto* upper = new QLineSeries(area);
        auto* lower = new QLineSeries(area);
        auto* median = Line(QStringLiteral("%1, median").arg(name), kConditionColours[c],
                            ConditionLine(c), 2.5);
        auto* points = Markers(QStringLiteral("%1, median over participants").arg(name),
                               kConditionShapes[c], kConditionColours[c], c == 1);
        bool banded = false;
        for (std::size_t i = 0; i < curve.answers.size(); ++i) {
            const double x = curve.answers[i];
            const MedianInterval& m = curve.error[i];
            if (m.interval.known) {
                upper->append(x, OnLogScale(m.interval.high));
                lower->append(x, OnLogScale(m.interval.low));
                banded = true;
                high = std::max(high, m.interval.high);
            }
            median->append(x, OnLogScale(m.median));
            points->append(x, OnLogScale(m.median));
            anyExact = anyExact || m.median == 0.0 || (m.interval.known && m.interval.low == 0.0);
            most = std::max(most, curve.answers[i]);
            high = std::max(high, m.median);
        }
        if (banded) {
            QColor band = kConditionColours[c];
            band.setAlpha(35);
            area->setUpperSeries(upper);
            area->setLowerSeries(lower);
            area->setName(QStringLiteral("%1, 95 % bootstrap interval of the median").arg(name));
            area->setColor(band);
            area->setPen(QPen(kConditionColours[c], 1.0, ConditionLine(c)));
            bands.push_back(area);
        } else {
            delete area;
            points->setName(
                QStringLiteral("%1, median (too few participants for an interval)").arg(name));
        }
        series.insert(series.end(), {median, points});
        unlisted.push_back(median);  // the markers stand for their line in the legend
        // The preferred model over the answers it was fitted to, and theory's curve through
        // the same intercept.
        if (const CurveFit* fit = PreferredOf(analysis.fits, curve.condition, epsilon)) {
            const bool exponential = fit->model == CurveModel::Exponential;
            auto* fitted = Line(
                QStringLiteral("%1, fitted %2 (%3 %4)")
                    .arg(name,
                         exponential ? QStringLiteral("exponential") : QStringLiteral("power law"),
                         exponential ? QStringLiteral("rate") : QStringLiteral("exponent"),
                         QString::number(fit->parameter, 'f', 3)),
                kConditionColours[c], Qt::DotLine, 1.5);
            const CurveFit* theoryFit = nullptr;
            for (const CurveModel model : {CurveModel::Exponential, CurveModel::PowerLaw}) {
                const CurveFit* f = FitOf(analysis.fits, curve.condition, epsilon, false, model);
                if (f != nullptr && std::isfinite(f->theory)) {
                    theoryFit = f;
                }
            }
            QLineSeries* theory = nullptr;
            if (theoryFit != nullptr) {
                theory = Line(QStringLiteral("%1, theory (%2 %3)")
                                  .arg(name,
                                       theoryFit->model == CurveModel::Exponential
                                           ? QStringLiteral("rate")
                                           : QStringLiteral("exponent"),
                                       QString::number(theoryFit->theory, 'f', 3)),
                              kGrey, ConditionLine(c), 1.0);
            }
            // Over the answers the curve was fitted to, not beyond.
            for (int n = std::max(1, fit->firstAnswers); n <= fit->lastAnswers; ++n) {
                const double y = CurveAt(*fit, n, fit->parameter);
                if (y >= 0.01 && y <= 16.0) {
                    fitted->append(n, y);
                }
                if (theory != nullptr) {
                    const double t = CurveAt(*theoryFit, n, theoryFit->theory);
                    if (t >= 0.01 && t <= 16.0) {
                        theory->append(n, t);
                    }
                }
            }
            series.push_back(fitted);
            if (theory != nullptr) {
                series.push_back(theory);
            }
        }
    }
    // The ideal learners in black and grey, never a condition's colour or line style.
    for (const ErrorCurve& curve : analysis.ideal.curves) {
        if (!SameLevel(curve.epsilon, epsilon)) {
            continue;
        }
        const std::size_t c = IndexOf(curve.condition);
        auto* line = Line(QStringLiteral("ideal learner for %1, median of %2 runs")
                              .arg(NameOf(curve.condition), QString::number(curve.error.front().n)),
                          c == 1 ? kGrey : kBlack, c == 2 ? Qt::DashDotDotLine : Qt::DotLine, 3.0);
        for (std::size_t i = 0; i < curve.answers.size(); ++i) {
            if (curve.answers[i] > most) {
                break;
            }
            line->append(curve.answers[i], OnLogScale(curve.error[i].median));
            anyExact = anyExact || curve.error[i].median == 0.0;
        }
        series.push_back(line);
    }
    QValueAxis* xAxis = Axis(*chart, Qt::AlignBottom, QStringLiteral("answers seen"), 0.0, most);
    auto* yAxis = new QLogValueAxis;
    yAxis->setTitleText(QStringLiteral("absolute error |estimate - x| (log scale)"));
    yAxis->setTitleFont(Font(13));
    yAxis->setLabelsFont(Font(12));
    yAxis->setBase(10.0);
    yAxis->setRange(kExactLine * 0.8, std::pow(10.0, std::ceil(std::log10(high))));
    yAxis->setLabelFormat(QStringLiteral("%g"));
    yAxis->setMinorTickCount(8);
    chart->addAxis(yAxis, Qt::AlignLeft);
    if (anyExact) {
        auto* exact = Line(QStringLiteral("0 (exact): a median of 0 is drawn on this line"), kGrey,
                           Qt::DashLine, 1.0);
        exact->append(0.0, kExactLine);
        exact->append(most, kExactLine);
        series.push_back(exact);
    }
    std::vector<QAbstractSeries*> all = bands;
    all.insert(all.end(), series.begin(), series.end());
    AttachAll(*chart, all, xAxis, yAxis, unlisted);
    SwatchesForBands(*chart, bands);
    return {FigureName(data, QStringLiteral("error-by-answers"), epsilon), std::move(chart)};
}

// The share of estimates exactly on x, by answers seen, per condition at one level.
Figure ExactHitsFigure(const StudyFigureData& data, double epsilon) {
    auto chart = NewChart(
        LevelTitle(data, QStringLiteral("Share of estimates exactly on the boundary"), epsilon));
    chart->legend()->setAlignment(Qt::AlignRight);
    std::vector<QAbstractSeries*> series;
    std::vector<QAbstractSeries*> unlisted;
    int most = 1;
    const auto add = [&](const ErrorCurve& curve, bool ideal) {
        const std::size_t c = IndexOf(curve.condition);
        auto* line =
            ideal ? Line(QStringLiteral("ideal learner for %1").arg(NameOf(curve.condition)),
                         c == 1 ? kGrey : kBlack, c == 2 ? Qt::DashDotDotLine : Qt::DotLine, 3.0)
                  : Line(NameOf(curve.condition), kConditionColours[c], ConditionLine(c), 2.5);
        QScatterSeries* points = nullptr;
        if (!ideal) {
            points = Markers(
                QStringLiteral("%1, share of its participants").arg(NameOf(curve.condition)),
                kConditionShapes[c], kConditionColours[c], c == 1);
        }
        for (std::size_t i = 0; i < curve.answers.size(); ++i) {
            if (ideal && curve.answers[i] > most) {
                break;
            }
            line->append(curve.answers[i], curve.exactShare[i]);
            if (points != nullptr) {
                points->append(curve.answers[i], curve.exactShare[i]);
                most = std::max(most, curve.answers[i]);
            }
        }
        series.push_back(line);
        if (points != nullptr) {
            series.push_back(points);
            unlisted.push_back(line);
        }
    };
    for (const ErrorCurve& curve : data.analysis->curves) {
        if (SameLevel(curve.epsilon, epsilon)) {
            add(curve, false);
        }
    }
    for (const ErrorCurve& curve : data.analysis->ideal.curves) {
        if (SameLevel(curve.epsilon, epsilon)) {
            add(curve, true);
        }
    }
    QValueAxis* xAxis = Axis(*chart, Qt::AlignBottom, QStringLiteral("answers seen"), 0.0, most);
    QValueAxis* yAxis =
        Axis(*chart, Qt::AlignLeft, QStringLiteral("share of estimates with error 0"), 0.0, 1.0);
    yAxis->setRange(0.0, 1.0);
    AttachAll(*chart, series, xAxis, yAxis, unlisted);
    return {FigureName(data, QStringLiteral("exact-hits"), epsilon), std::move(chart)};
}

// Each condition's fitted parameter of one model at one level with its interval, the ideal
// learner's beside it and theory's, the preferred model named.
Figure ParametersFigure(const StudyFigureData& data, double epsilon, CurveModel model) {
    const bool exponential = model == CurveModel::Exponential;
    auto chart = NewChart(LevelTitle(
        data,
        exponential ? QStringLiteral("Exponential fit: rate per answer, 95 % bootstrap interval")
                    : QStringLiteral("Power-law fit: exponent, 95 % bootstrap interval"),
        epsilon));
    chart->legend()->setAlignment(Qt::AlignRight);
    std::vector<StudyCondition> conditions;
    std::vector<QAbstractSeries*> series;
    std::vector<QAbstractSeries*> unlisted;
    auto* idealPoints = Markers(QStringLiteral("ideal learner (200 runs at least)"),
                                QScatterSeries::MarkerShapeRotatedRectangle, kBlack, true);
    idealPoints->setMarkerSize(14);
    auto* theoryPoints =
        Markers(QStringLiteral("theory"), QScatterSeries::MarkerShapeStar, kGrey, false);
    theoryPoints->setMarkerSize(16);
    double high = 0.05;
    double low = 0.0;
    for (const CurveFit& f : data.analysis->fits) {
        if (f.ideal || f.model != model || !SameLevel(f.epsilon, epsilon) || !f.Fitted()) {
            continue;
        }
        conditions.push_back(f.condition);
        const double x = static_cast<double>(conditions.size());
        const std::size_t c = IndexOf(f.condition);
        // Whether this model is the one the criterion prefers; with 2 counts it cannot say.
        const QString verdict = !std::isfinite(f.aic) ? QStringLiteral("too few counts for AIC")
                                : f.preferred         ? QStringLiteral("preferred (AIC)")
                                                      : QStringLiteral("not preferred (AIC)");
        auto* point =
            Markers(QStringLiteral("%1, n %2: %3")
                        .arg(NameOf(f.condition), QString::number(f.participants), verdict),
                    kConditionShapes[c], kConditionColours[c], c == 1);
        point->setMarkerSize(14);
        point->append(x, f.parameter);
        high = std::max(high, f.parameter);
        low = std::min(low, f.parameter);
        if (f.interval.known) {
            for (QLineSeries* line :
                 Whisker(x, f.interval.low, f.interval.high, kConditionColours[c])) {
                series.push_back(line);
                unlisted.push_back(line);
            }
            high = std::max(high, f.interval.high);
            low = std::min(low, f.interval.low);
        }
        series.push_back(point);
        if (const CurveFit* ideal = FitOf(data.analysis->fits, f.condition, epsilon, true, model);
            ideal != nullptr && ideal->Fitted()) {
            idealPoints->append(x + 0.2, ideal->parameter);
            if (ideal->interval.known) {
                for (QLineSeries* line :
                     Whisker(x + 0.2, ideal->interval.low, ideal->interval.high, kBlack)) {
                    series.push_back(line);
                    unlisted.push_back(line);
                }
                high = std::max(high, ideal->interval.high);
                low = std::min(low, ideal->interval.low);
            }
        }
        if (std::isfinite(f.theory)) {
            theoryPoints->append(x + 0.35, f.theory);
            high = std::max(high, f.theory);
        }
    }
    series.push_back(idealPoints);
    series.push_back(theoryPoints);
    QCategoryAxis* xAxis = ConditionAxis(*chart, conditions);
    QValueAxis* yAxis = Axis(
        *chart, Qt::AlignLeft,
        exponential ? QStringLiteral("rate r per answer: error falls as exp(-r \u00b7 answers)")
                    : QStringLiteral("exponent b: error falls as answers^-b"),
        low < 0 ? low * 1.15 : 0.0, high * 1.15);
    AttachAll(*chart, series, xAxis, yAxis, unlisted);
    return {FigureName(
                data,
                exponential ? QStringLiteral("learning-rates") : QStringLiteral("power-exponents"),
                epsilon),
            std::move(chart)};
}

Figure FinalErrorsFigure(const StudyFigureData& data, double epsilon) {
    auto chart = NewChart(
        LevelTitle(data, QStringLiteral("Final error per participant, by condition"), epsilon));
    chart->legend()->setAlignment(Qt::AlignRight);
    std::vector<StudyCondition> conditions;
    std::vector<QAbstractSeries*> series;  // the participants first, in the legend too
    std::vector<QAbstractSeries*> summaries;
    std::vector<QAbstractSeries*> unlisted;
    double high = 0.5;
    bool listed = false;
    for (const ConditionFinals& f : data.analysis->finals) {
        if (!SameLevel(f.epsilon, epsilon)) {
            continue;
        }
        conditions.push_back(f.condition);
        const double x = static_cast<double>(conditions.size());
        const std::size_t c = IndexOf(f.condition);
        auto* points = Markers(QStringLiteral("%1, a participant (%2 of %3 exactly on x)")
                                   .arg(NameOf(f.condition), QString::number(f.exactHits),
                                        QString::number(f.errors.size())),
                               kConditionShapes[c], kConditionColours[c], c == 1);
        // Side by side across the condition's width, in the table's order, so that equal
        // errors stay apart.
        const std::size_t n = f.errors.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double across =
                n > 1 ? (static_cast<double>(i) / static_cast<double>(n - 1) - 0.5) * 0.5 : 0.0;
            points->append(x - 0.1 + across, f.errors[i] / 100.0);
            high = std::max(high, f.errors[i] / 100.0);
        }
        series.push_back(points);
        auto* median = Line(f.median.interval.known
                                ? QStringLiteral("median")
                                : QStringLiteral("median (too few participants for an interval)"),
                            kBlack, Qt::SolidLine, 4.0);
        median->append(x + 0.2, f.median.median);
        median->append(x + 0.4, f.median.median);
        summaries.push_back(median);
        if (!f.median.interval.known) {
            continue;  // no interval to draw; the legend says why
        }
        // The legend names the median and the interval once, at the first stem drawn.
        if (listed) {
            unlisted.push_back(median);
        }
        const std::vector<QLineSeries*> whisker =
            Whisker(x + 0.3, f.median.interval.low, f.median.interval.high, kBlack);
        whisker.front()->setName(QStringLiteral("95 % bootstrap interval of the median"));
        for (std::size_t i = 0; i < whisker.size(); ++i) {
            summaries.push_back(whisker[i]);
            if (listed || i > 0) {
                unlisted.push_back(whisker[i]);
            }
        }
        listed = true;
    }
    series.insert(series.end(), summaries.begin(), summaries.end());
    QCategoryAxis* xAxis = ConditionAxis(*chart, conditions);
    QValueAxis* yAxis =
        Axis(*chart, Qt::AlignLeft, QStringLiteral("final absolute error |estimate - x|"), 0.0,
             high * 1.1);
    AttachAll(*chart, series, xAxis, yAxis, unlisted);
    return {FigureName(data, QStringLiteral("final-errors"), epsilon), std::move(chart)};
}

// The study report's first page: what the study is, who took part, and what each figure shows.
void StudyCoverPage(QPainter& page, const QRect& area, const StudyFigureData& data,
                    const std::vector<Figure>& figures) {
    page.save();
    page.setPen(Qt::black);
    auto line = CoverLines(page, area, 4);
    const StudyAnalysis& analysis = *data.analysis;
    line(QStringLiteral("Boundary Lab study report%1").arg(SimulatedNote(data)), 22, true);
    line(QStringLiteral("%1. Made %2 by boundary-lab %3.").arg(data.study, data.made, data.version),
         11);
    line(data.simulated == 0
             ? QStringLiteral("Every participant was run by a person; none was simulated.")
         : data.simulated == analysis.participants
             ? QStringLiteral("Every participant was simulated (study simulate, learner: "
                              "%1): these are not data of people.")
                   .arg(data.learners)
             : QStringLiteral("%1 of the %2 participants were simulated (learner: %3); "
                              "the tables' column simulated tells which.")
                   .arg(QString::number(data.simulated), QString::number(analysis.participants),
                        data.learners),
         11, data.simulated > 0);
    line(QStringLiteral("Design"), 13, true);
    line(data.design, 10);
    line(QStringLiteral("Participants compared (first session, by epsilon level)"), 13, true);
    for (const double epsilon : analysis.levels) {
        QStringList counts;
        for (const ConditionFinals& f : analysis.finals) {
            if (SameLevel(f.epsilon, epsilon)) {
                counts << QStringLiteral("%1 %2 (%3 exactly on x)")
                              .arg(QString::number(f.errors.size()), NameOf(f.condition),
                                   QString::number(f.exactHits));
            }
        }
        line(QStringLiteral("    epsilon %1: %2").arg(LevelText(epsilon), counts.join(u", ")), 10);
    }
    for (const QString& warning : analysis.warnings) {
        line(QStringLiteral("    Note: %1").arg(warning), 10);
    }
    line(QStringLiteral("The figures"), 13, true);
    QStringList names;
    for (const Figure& f : figures) {
        names << f.name;
    }
    line(QStringLiteral(
             "Pages 2 to %2: %1. error-by-answers: each condition's median absolute error by "
             "answers seen (log "
             "scale), its band the 95 % bootstrap interval of the median, beside the ideal "
             "learner, the preferred model's fitted curve and theory's; a median of 0 is drawn "
             "on the marked line \"0 (exact)\". exact-hits: the share of estimates exactly on "
             "x. learning-rates and power-exponents: each model's fitted parameter with its 95 "
             "% bootstrap interval over participants, the ideal learner's and theory's. "
             "final-errors: every participant's final error, the median and its interval. "
             "Intervals are left out below 5 participants. The tables (comparison.csv, "
             "tests.csv, curves.csv, README.txt) hold every number.")
             .arg(names.join(u", "), QString::number(figures.size() + 1)),
         10);
    page.restore();
}

}  // namespace

ReportFigures DrawStudyFigures(const StudyFigureData& data) {
    std::vector<Figure> figures;
    for (const double epsilon : data.analysis->levels) {
        figures.push_back(StudyErrorsFigure(data, epsilon));
        figures.push_back(ExactHitsFigure(data, epsilon));
        figures.push_back(ParametersFigure(data, epsilon, CurveModel::Exponential));
        figures.push_back(ParametersFigure(data, epsilon, CurveModel::PowerLaw));
        figures.push_back(FinalErrorsFigure(data, epsilon));
    }
    ReportFigures out;
    QBuffer pdfBytes(&out.pdf);
    pdfBytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&pdfBytes);
        SetUpPages(pdf, QStringLiteral("Boundary Lab study report%1").arg(SimulatedNote(data)));
        QPainter page(&pdf);
        page.setRenderHint(QPainter::Antialiasing);
        StudyCoverPage(page, page.viewport(), data, figures);
        for (Figure& figure : figures) {
            out.pngs.emplace_back(figure.name + QStringLiteral(".png"), Png(figure.chart.get()));
            pdf.newPage();
            PaintOnPage(figure.chart.get(), page);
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
