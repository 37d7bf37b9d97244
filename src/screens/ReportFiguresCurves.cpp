// The study report's learning-curve figures of a level: the median error by answers seen, and
// the share of estimates exactly on the boundary.

#include "screens/ReportFiguresStudyParts.h"

#include <QAreaSeries>
#include <QLegend>
#include <QLogValueAxis>

#include <algorithm>
#include <cmath>

namespace bl::figures {

namespace {

// The series of the error-by-answers figure as they are made, and the ranges they need.
struct ErrorsDrawing {
    const StudyFigureData* data = nullptr;
    QString who;        // ParticipantsWord
    int levelMost = 1;  // the most answers of the level: the conditions' offsets
    std::vector<QAbstractSeries*> bands;
    std::vector<QAbstractSeries*> series;
    std::vector<QAbstractSeries*> unlisted;
    int most = 1;
    double high = 1.0;
    bool anyExact = false;
};

// A condition's median by answers, its markers and its band (the bootstrap interval).
void AddConditionCurve(const ErrorCurve& curve, ErrorsDrawing& drawing) {
    const std::size_t c = IndexOf(curve.condition);
    const QString name = NameOf(curve.condition);
    auto* area = new QAreaSeries;
    auto* upper = new QLineSeries(area);
    auto* lower = new QLineSeries(area);
    auto* median =
        Line(QStringLiteral("%1, median").arg(name), kConditionColours[c], ConditionLine(c), 2.5);
    auto* points = Markers(QStringLiteral("%1, median over %2").arg(name, drawing.who),
                           kConditionShapes[c], kConditionColours[c], c == 1);
    bool banded = false;
    const double offset = ConditionOffset(c, drawing.levelMost);
    for (std::size_t i = 0; i < curve.answers.size(); ++i) {
        const double x = curve.answers[i] + offset;
        const MedianInterval& m = curve.error[i];
        if (m.interval.known) {
            upper->append(x, OnLogScale(m.interval.high));
            lower->append(x, OnLogScale(m.interval.low));
            banded = true;
            drawing.high = std::max(drawing.high, m.interval.high);
        }
        median->append(x, OnLogScale(m.median));
        points->append(x, OnLogScale(m.median));
        drawing.anyExact =
            drawing.anyExact || m.median == 0.0 || (m.interval.known && m.interval.low == 0.0);
        drawing.most = std::max(drawing.most, curve.answers[i]);
        drawing.high = std::max(drawing.high, m.median);
    }
    if (!banded && !curve.answers.empty()) {
        points->setName(QStringLiteral("%1, median of %2 (no band)")
                            .arg(name, Participants(*drawing.data, curve.error.front().n)));
    }
    if (banded) {
        QColor band = kConditionColours[c];
        band.setAlpha(35);
        area->setUpperSeries(upper);
        area->setLowerSeries(lower);
        area->setName(QStringLiteral("%1, 95 % bootstrap interval of the median").arg(name));
        area->setColor(band);
        area->setPen(QPen(kConditionColours[c], 1.0, ConditionLine(c)));
        drawing.bands.push_back(area);
    } else {
        delete area;
    }
    drawing.series.insert(drawing.series.end(), {median, points});
    drawing.unlisted.push_back(median);  // the markers stand for their line in the legend
}

// "active, fitted exponential (rate 0.210)"; a curve no model is preferred for says the model
// drawn is only the one of the highest Akaike weight: "random, likeliest prior plateau (b 3.20)".
QString FittedName(const QString& name, const CurveFit& fit) {
    const bool exponential = fit.model == CurveModel::Exponential;
    const bool plateau = fit.model == CurveModel::PriorPlateau;
    const QString model = exponential ? QStringLiteral("exponential")
                          : plateau   ? QStringLiteral("prior plateau")
                                      : QStringLiteral("power law");
    const QString parameter = exponential ? QStringLiteral("rate")
                              : plateau   ? QStringLiteral("b")
                                          : QStringLiteral("exponent");
    const int digits = plateau ? 2 : 3;
    if (fit.preferred) {
        return QStringLiteral("%1, fitted %2 (%3 %4)")
            .arg(name, model, parameter, QString::number(fit.parameter, 'f', digits));
    }
    return QStringLiteral("%1, likeliest %2 (%3 %4)")
        .arg(name, model, parameter, QString::number(fit.parameter, 'f', digits));
}

// The preferred model over the answers it was fitted to, and theory's curve through the same
// intercept.
void AddFittedCurve(const StudyAnalysis& analysis, const ErrorCurve& curve, double epsilon,
                    ErrorsDrawing& drawing) {
    const CurveFit* fit = PreferredOf(analysis.fits, curve.condition, epsilon);
    if (fit == nullptr) {
        return;
    }
    const std::size_t c = IndexOf(curve.condition);
    const QString name = NameOf(curve.condition);
    auto* fitted = Line(FittedName(name, *fit), kConditionColours[c], Qt::DotLine, 1.5);
    const CurveFit* theoryFit = nullptr;
    for (const CurveModel model : {CurveModel::Exponential, CurveModel::PowerLaw}) {
        const CurveFit* f = FitOf(analysis.fits, curve.condition, epsilon, false, model);
        if (f != nullptr && f->Fitted() && std::isfinite(f->theory)) {
            theoryFit = f;
        }
    }
    QLineSeries* theory = nullptr;
    if (theoryFit != nullptr) {
        theory =
            Line(QStringLiteral("%1, theory (%2 %3)")
                     .arg(name,
                          theoryFit->model == CurveModel::Exponential ? QStringLiteral("rate")
                                                                      : QStringLiteral("exponent"),
                          QString::number(theoryFit->theory, 'f', 3)),
                 kGrey, ConditionLine(c), 1.0);
    }
    // Over the answers the curve was fitted to, not beyond; apart as the condition's medians.
    const double offset = ConditionOffset(c, drawing.levelMost);
    for (int n = std::max(1, fit->firstAnswers); n <= fit->lastAnswers; ++n) {
        const double y = CurveAt(*fit, n, fit->parameter);
        if (y >= 0.01 && y <= 16.0) {
            fitted->append(n + offset, y);
        }
        if (theory != nullptr) {
            const double t = CurveAt(*theoryFit, n, theoryFit->theory);
            if (t >= 0.01 && t <= 16.0) {
                theory->append(n + offset, t);
            }
        }
    }
    drawing.series.push_back(fitted);
    if (theory != nullptr) {
        drawing.series.push_back(theory);
    }
}

// The ideal learners in black and grey, never a condition's colour or line style; yoked's,
// which is active's run for run, once for both.
void AddIdealCurves(const StudyAnalysis& analysis, double epsilon, ErrorsDrawing& drawing) {
    for (const ErrorCurve& curve : analysis.ideal.curves) {
        if (!SameLevel(curve.epsilon, epsilon) || SameIdealAsActive(analysis, curve)) {
            continue;
        }
        const std::size_t c = IndexOf(curve.condition);
        const bool shared = curve.condition == StudyCondition::Active &&
                            std::any_of(analysis.ideal.curves.begin(), analysis.ideal.curves.end(),
                                        [&](const ErrorCurve& other) {
                                            return SameIdealAsActive(analysis, other);
                                        });
        auto* line =
            Line(QStringLiteral("ideal learner for %1, median of %2 runs")
                     .arg(shared ? QStringLiteral("active and yoked") : NameOf(curve.condition),
                          QString::number(curve.error.front().n)),
                 c == 1 ? kGrey : kBlack, c == 2 ? Qt::DashDotDotLine : Qt::DotLine, 3.0);
        for (std::size_t i = 0; i < curve.answers.size(); ++i) {
            if (curve.answers[i] > drawing.most) {
                break;
            }
            line->append(curve.answers[i], OnLogScale(curve.error[i].median));
            drawing.anyExact = drawing.anyExact || curve.error[i].median == 0.0;
        }
        drawing.series.push_back(line);
    }
}

QLogValueAxis* LogErrorAxis(QChart& chart, double high) {
    auto* axis = new QLogValueAxis;
    axis->setTitleText(QStringLiteral("absolute error |estimate - x| (log scale)"));
    axis->setTitleFont(Font(13));
    axis->setLabelsFont(Font(12));
    axis->setBase(10.0);
    // Room below the line of zeros: its markers are drawn whole on it.
    axis->setRange(kExactLine * 0.55, std::pow(10.0, std::ceil(std::log10(high))));
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(8);
    chart.addAxis(axis, Qt::AlignLeft);
    return axis;
}

}  // namespace

// The median error by answers at one level, each condition's band its bootstrap interval
// (pale, outlined in the condition's line style, so that none hides another), beside the
// ideal learner, the preferred model's fitted curve over the answers it was fitted to, and
// what theory says.
Figure StudyErrorsFigure(const StudyFigureData& data, double epsilon) {
    const StudyAnalysis& analysis = *data.analysis;
    auto chart =
        NewChart(LevelTitle(data, QStringLiteral("Absolute error by answers seen"), epsilon));
    RightLegend(*chart);
    ErrorsDrawing drawing;
    drawing.data = &data;
    drawing.who = ParticipantsWord(data);
    drawing.levelMost = MostAnswers(analysis, epsilon);
    for (const ErrorCurve& curve : analysis.curves) {
        if (SameLevel(curve.epsilon, epsilon)) {
            AddConditionCurve(curve, drawing);
            AddFittedCurve(analysis, curve, epsilon, drawing);
        }
    }
    AddIdealCurves(analysis, epsilon, drawing);
    QValueAxis* xAxis =
        Axis(*chart, Qt::AlignBottom, QStringLiteral("answers seen"), 0.0, drawing.most);
    QLogValueAxis* yAxis = LogErrorAxis(*chart, drawing.high);
    if (drawing.anyExact) {
        auto* exact = Line(QStringLiteral("0 (exact): a median of 0 is drawn on this line"), kGrey,
                           Qt::DashLine, 1.0);
        exact->append(0.0, kExactLine);
        exact->append(drawing.most, kExactLine);
        drawing.series.push_back(exact);
    }
    std::vector<QAbstractSeries*> all = drawing.bands;
    all.insert(all.end(), drawing.series.begin(), drawing.series.end());
    AttachAll(*chart, all, xAxis, yAxis, drawing.unlisted);
    SwatchesForBands(*chart, drawing.bands);
    return {FigureName(data, QStringLiteral("error-by-answers"), epsilon), std::move(chart)};
}

// The share of estimates exactly on x, by answers seen, per condition at one level; the
// conditions a little apart along x, the ideal learner of active and yoked drawn once.
Figure ExactHitsFigure(const StudyFigureData& data, double epsilon) {
    const StudyAnalysis& analysis = *data.analysis;
    auto chart = NewChart(
        LevelTitle(data, QStringLiteral("Share of estimates exactly on the boundary"), epsilon));
    RightLegend(*chart);
    std::vector<QAbstractSeries*> series;
    std::vector<QAbstractSeries*> unlisted;
    const int most = MostAnswers(analysis, epsilon);
    const QString who = ParticipantsWord(data);
    const auto add = [&](const ErrorCurve& curve, bool ideal) {
        const std::size_t c = IndexOf(curve.condition);
        const bool shared = ideal && curve.condition == StudyCondition::Active &&
                            std::any_of(analysis.ideal.curves.begin(), analysis.ideal.curves.end(),
                                        [&](const ErrorCurve& other) {
                                            return SameIdealAsActive(analysis, other);
                                        });
        auto* line =
            ideal ? Line(QStringLiteral("ideal learner for %1")
                             .arg(shared ? QStringLiteral("active and yoked")
                                         : NameOf(curve.condition)),
                         c == 1 ? kGrey : kBlack, c == 2 ? Qt::DashDotDotLine : Qt::DotLine, 3.0)
                  : Line(NameOf(curve.condition), kConditionColours[c], ConditionLine(c), 2.5);
        QScatterSeries* points = nullptr;
        if (!ideal) {
            points =
                Markers(QStringLiteral("%1, share of its %2").arg(NameOf(curve.condition), who),
                        kConditionShapes[c], kConditionColours[c], c == 1);
        }
        const double offset = ideal ? 0.0 : ConditionOffset(c, most);
        for (std::size_t i = 0; i < curve.answers.size() && curve.answers[i] <= most; ++i) {
            line->append(curve.answers[i] + offset, curve.exactShare[i]);
            if (points != nullptr) {
                points->append(curve.answers[i] + offset, curve.exactShare[i]);
            }
        }
        series.push_back(line);
        if (points != nullptr) {
            series.push_back(points);
            unlisted.push_back(line);
        }
    };
    for (const ErrorCurve& curve : analysis.curves) {
        if (SameLevel(curve.epsilon, epsilon)) {
            add(curve, false);
        }
    }
    for (const ErrorCurve& curve : analysis.ideal.curves) {
        if (SameLevel(curve.epsilon, epsilon) && !SameIdealAsActive(analysis, curve)) {
            add(curve, true);
        }
    }
    QValueAxis* xAxis = Axis(*chart, Qt::AlignBottom, QStringLiteral("answers seen"), 0.0, most);
    QValueAxis* yAxis =
        Axis(*chart, Qt::AlignLeft, QStringLiteral("share of estimates with error 0"), 0.0, 1.0);
    // A little room beyond 0 and 1: markers there are drawn whole.
    yAxis->setRange(0.0, 1.0);
    Widen(*yAxis, 0.04, 0.04);
    AttachAll(*chart, series, xAxis, yAxis, unlisted);
    return {FigureName(data, QStringLiteral("exact-hits"), epsilon), std::move(chart)};
}

}  // namespace bl::figures
