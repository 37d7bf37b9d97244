// The study report's figure of where the active participants placed their queries: the
// information each query carried, by query, against the ideal learner's.

#include "screens/ReportFiguresStudyParts.h"

#include <QLegend>

#include <algorithm>
#include <cmath>

namespace bl::figures {

const QueryCurve* QueryCurveOf(const StudyAnalysis& analysis, double epsilon) {
    for (const QueryCurve& curve : analysis.queries.curves) {
        if (SameLevel(curve.epsilon, epsilon)) {
            return &curve;
        }
    }
    return nullptr;
}

// The mean information of the active participants' queries at each query number (their first
// trials), the mean of the best query available to them then, and the grid bisection
// learner's on the same settings.
Figure QueryInformationFigure(const StudyFigureData& data, const QueryCurve& curve) {
    auto chart = NewChart(
        LevelTitle(data, QStringLiteral("Information each query carried (bits), active condition"),
                   curve.epsilon));
    RightLegend(*chart);
    const std::size_t active = IndexOf(StudyCondition::Active);
    const QColor colour = kConditionColours[active];
    const int most = curve.query.empty() ? 1 : curve.query.back();
    auto* line = Line(QString(), colour, Qt::SolidLine, 2.5);
    auto* points =
        Markers(QStringLiteral("active, mean over the %1' queries").arg(ParticipantsWord(data)),
                kConditionShapes[active], colour, false);
    // The best available as a wide pale band under the participants' line: seen around it
    // where they asked the best query, apart from it where they did not.
    QColor pale = colour;
    pale.setAlpha(70);
    auto* best =
        Line(QStringLiteral("best query available to them, mean"), pale, Qt::SolidLine, 9.0);
    const int runs = curve.idealRuns;
    auto* ideal = Line(QStringLiteral("ideal learner (grid bisection), mean of %1 runs").arg(runs),
                       kBlack, Qt::DotLine, 3.0);
    for (std::size_t k = 0; k < curve.query.size(); ++k) {
        const double x = curve.query[k];
        if (std::isfinite(curve.bits[k])) {
            line->append(x, curve.bits[k]);
            points->append(x, curve.bits[k]);
            best->append(x, curve.bestBits[k]);
        }
        if (std::isfinite(curve.idealBits[k])) {
            // A little to the right: where it equals the participants', both stay in sight.
            ideal->append(x + ConditionOffset(2, most), curve.idealBits[k]);
        }
    }
    const std::vector<QAbstractSeries*> series = {best, line, points, ideal};
    QValueAxis* xAxis =
        Axis(*chart, Qt::AlignBottom, QStringLiteral("query (answers seen before it, plus 1)"), 0.0,
             most + 1);
    xAxis->setRange(0.0, most + 1.0);  // to the last query, not a rounded range
    xAxis->setTickType(QValueAxis::TicksDynamic);
    xAxis->setTickAnchor(0.0);
    xAxis->setTickInterval(most <= 25 ? 5 : most <= 60 ? 10 : 20);
    xAxis->setLabelFormat(QStringLiteral("%d"));
    QValueAxis* yAxis = Axis(*chart, Qt::AlignLeft,
                             QStringLiteral("expected information of its answer (bits)"), 0.0, 1.0);
    yAxis->setRange(0.0, 1.0);
    Widen(*yAxis, 0.03, 0.03);
    AttachAll(*chart, series, xAxis, yAxis, {line});
    return {FigureName(data, QStringLiteral("query-information"), curve.epsilon), std::move(chart)};
}

}  // namespace bl::figures
