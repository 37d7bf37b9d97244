// The figures of a run (boundary-lab report): each trial's answers and estimates, and the
// run's errors by block beside the ideal learner.

#include "screens/ReportFigures.h"

#include "screens/ReportFigureParts.h"

#include <QAreaSeries>
#include <QFileInfo>
#include <QLegend>
#include <QLegendMarker>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <utility>

namespace bl {

namespace {

using namespace figures;

// Up to this many trials the run's error figure draws each with a marker and a legend entry
// of its own; beyond, each is a pale line and their median stands out.
constexpr std::size_t kTrialsDrawnEach = 12;
// ... and of many trials, at most this many pale lines a condition (a chart series each).
constexpr std::size_t kPaleLinesDrawn = 200;

// The run's error figures' axes: blocks along x, the absolute error from 0 up to `high`.
std::pair<QValueAxis*, QValueAxis*> ErrorByBlockAxes(QChart& chart, int blocks, double high) {
    QValueAxis* x = BlockAxis(chart, blocks);
    QValueAxis* y = Axis(chart, Qt::AlignLeft, QStringLiteral("absolute error |estimate - x|"), 0.0,
                         high * 1.1);
    return {x, y};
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

// The ideal learners of many trials, as one median curve each kind: of the active settings,
// and of the answers the passive trials showed.
void AddIdealMedians(const std::vector<Reference>& references,
                     std::vector<QAbstractSeries*>& series, int& blocks, double& high) {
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
    AddIdealMedians(references, series, blocks, high);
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

bool IsReportFigureName(const QString& fileName) {
    static const QRegularExpression figure(
        QStringLiteral("^(trial\\d+-(answers|estimates)|run-errors)\\.png$"));
    return figure.match(fileName).hasMatch();
}

}  // namespace bl
