/*
 * Supplies the shared pieces the study report's charts are built from: spreading conditions along
 * an axis, wording titles and legends, choosing which fitted curve to draw and evaluating it. The
 * functions keep no state and work from the analysis passed in. Levels are floating-point
 * epsilons, so lookups match them rounded to a millionth instead of with ==. Titles and legend
 * words both follow the count of simulated participants, so they agree with each other.
 */
#include "screens/ReportFiguresStudyParts.h"

#include <QAreaSeries>
#include <QLegend>
#include <QLegendMarker>

#include <algorithm>
#include <cmath>

namespace bl::figures {

// The enum's numeric value is the index, so reordering StudyCondition changes what an index picks
// from kConditionColours and kConditionShapes, which hold three entries each.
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
        // A category runs from the previous end to the value given here: the first spans 0.5 to
        // 1.5, so its centred label falls on 1.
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
    // A line series joins its points in order, so the stem and the two caps have to be separate
    // series.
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

double OnLogScale(double error) {
    // Negative values and NaN fail the comparison as well and land on the same line as 0.
    return error > 0.0 ? error : kExactLine;
}

QString LevelText(double epsilon) {
    return QString::number(epsilon, 'g', 6);
}

// "(simulated participants)", "(3 of 30 participants simulated)", or nothing: every title says
// whether what it shows is simulated.
QString SimulatedNote(const StudyFigureData& data) {
    // Tested first, so a study with 0 participants gets no note. The other two notes bring their
    // own leading space, which lets LevelTitle append the result directly.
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
    // With levels 0.05 and 0.1, the name "errors" becomes "errors-epsilon-0.05" and
    // "errors-epsilon-0.1"; with one level it stays "errors".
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
            // The pointer leads into the caller's vector, so it is good only while that vector
            // lives and is not resized.
            return &f;
        }
    }
    return nullptr;
}

const CurveFit* PreferredOf(const std::vector<CurveFit>& fits, StudyCondition condition,
                            double epsilon) {
    const CurveFit* best = nullptr;
    for (const CurveModel model : ModelsOf(condition)) {
        const CurveFit* f = FitOf(fits, condition, epsilon, false, model);
        if (f == nullptr || !f->Fitted()) {
            continue;
        }
        // A preferred fit wins at once, whatever weights the other models have.
        if (f->preferred) {
            return f;
        }
        // The strict comparison keeps the earlier model on a tie: with weights 0.4, 0.4 and 0.2
        // the first one stands.
        if (best == nullptr || f->akaikeWeight > best->akaikeWeight) {
            best = f;
        }
    }
    return best;
}

double CurveAt(const CurveFit& fit, double answers, double parameter) {
    // Only the parameter is swapped; the intercept stays the fit's own.
    return curves::ModelError(fit.model, fit.intercept, parameter, answers);
}

QString ParticipantsWord(const StudyFigureData& data) {
    if (data.simulated == 0) {
        return QStringLiteral("participants");
    }
    if (data.simulated == data.analysis->participants) {
        return QStringLiteral("simulated participants");
    }
    return QStringLiteral("participants, some simulated");
}

QString Participants(const StudyFigureData& data, int n) {
    QString who = ParticipantsWord(data);
    if (n == 1) {
        who.replace(QStringLiteral("participants"), QStringLiteral("participant"));
    }
    return QStringLiteral("%1 %2").arg(QString::number(n), who);
}

int MostAnswers(const StudyAnalysis& analysis, double epsilon) {
    // Starting at 1 gives callers a positive axis length even when no curve matches the level.
    int most = 1;
    for (const ErrorCurve& curve : analysis.curves) {
        if (SameLevel(curve.epsilon, epsilon) && !curve.answers.empty()) {
            // The last entry counts as the largest, which relies on answers being in ascending
            // order.
            most = std::max(most, curve.answers.back());
        }
    }
    return most;
}

double ConditionOffset(std::size_t c, int most) {
    // The index becomes a double before the subtraction, as an unsigned 0 - 1 would wrap. With
    // most = 320 the step is 2, giving -2, 0 and 2; with most = 16, 16 / 160 = 0.1 is raised to
    // 0.12.
    return (static_cast<double>(c) - 1.0) * std::max(0.12, most / 160.0);
}

bool SameIdealAsActive(const StudyAnalysis& analysis, const ErrorCurve& curve) {
    if (curve.condition != StudyCondition::Yoked) {
        return false;
    }
    for (const ErrorCurve& other : analysis.ideal.curves) {
        if (other.condition == StudyCondition::Active && SameLevel(other.epsilon, curve.epsilon)) {
            // Equal answer counts are established first, so index i below means the same count in
            // both curves.
            if (other.answers != curve.answers) {
                return false;
            }
            for (std::size_t i = 0; i < curve.answers.size(); ++i) {
                if (other.error[i].median != curve.error[i].median ||
                    other.exactShare[i] != curve.exactShare[i]) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

void RightLegend(QChart& chart) {
    chart.legend()->setAlignment(Qt::AlignRight);
    chart.legend()->setFont(Font(11));
}

// A band's legend entry is a swatch of its colour.
void SwatchesForBands(QChart& chart, const std::vector<QAbstractSeries*>& series) {
    // Call this after the series are on the chart, because the legend has no markers for them
    // before that.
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
    // 0.1 + 0.2 and 0.3 differ as doubles, but both round to 300000 here and so match.
    return std::lround(a * 1e6) == std::lround(b * 1e6);
}

}  // namespace bl::figures
