#pragma once

// What the study report's figures share: the conditions' colours, shapes and lines, their axis,
// the log scale's line of zeros, the titles and names by level, and the fits they draw.

#include "screens/ReportFigureParts.h"
#include "screens/ReportFigures.h"

#include <QCategoryAxis>

namespace bl::figures {

inline const QColor kConditionColours[] = {kBlue, kVermillion, kGreen};
inline const QScatterSeries::MarkerShape kConditionShapes[] = {QScatterSeries::MarkerShapeCircle,
                                                               QScatterSeries::MarkerShapeRectangle,
                                                               QScatterSeries::MarkerShapeTriangle};

std::size_t IndexOf(StudyCondition condition);
QString NameOf(StudyCondition condition);
Qt::PenStyle ConditionLine(std::size_t c);

// The conditions side by side along x, at 1, 2, 3, named below.
QCategoryAxis* ConditionAxis(QChart& chart, const std::vector<StudyCondition>& conditions);
// A vertical interval from `low` to `high` at `x`, with caps, in the condition's colour.
std::vector<QLineSeries*> Whisker(double x, double low, double high, QColor colour);

// Zeros have no place on a log scale: an error of exactly 0 is drawn on this line below every
// error the scale can give (its least is 0.01), marked and named in the legend.
inline constexpr double kExactLine = 0.004;
double OnLogScale(double error);

QString LevelText(double epsilon);
// "(simulated participants)", "(3 of 30 participants simulated)", or nothing: every title says
// whether what it shows is simulated.
QString SimulatedNote(const StudyFigureData& data);
QString LevelTitle(const StudyFigureData& data, const QString& what, double epsilon);
// A figure's file name: one a level when the study has several.
QString FigureName(const StudyFigureData& data, const QString& name, double epsilon);
bool SameLevel(double a, double b);

const CurveFit* FitOf(const std::vector<CurveFit>& fits, StudyCondition condition, double epsilon,
                      bool ideal, CurveModel model);
// The participants' curve to draw: the preferred model's fit, or where no model is preferred
// (Akaike weights too close) the fitted model of the highest Akaike weight; null when no
// model of the curve was fitted.
const CurveFit* PreferredOf(const std::vector<CurveFit>& fits, StudyCondition condition,
                            double epsilon);
// The fit's median error at a count of answers with `parameter` in place of its own, by the
// fit's model (exponential, power law or prior plateau).
double CurveAt(const CurveFit& fit, double answers, double parameter);
// Who a legend's series are drawn from: "simulated participants" when every participant was
// simulated, "participants" when none was, else "participants, some simulated" (the title
// says how many).
QString ParticipantsWord(const StudyFigureData& data);
// The same of `n` of them: "1 simulated participant", "5 participants, some simulated".
QString Participants(const StudyFigureData& data, int n);
// The most answers any condition's curve reaches at a level.
int MostAnswers(const StudyAnalysis& analysis, double epsilon);
// How far condition `c` is drawn from its place along an axis of answers up to `most`: the
// conditions a little apart (active left, yoked on it, random right), so that equal values
// never hide one another.
double ConditionOffset(std::size_t c, int most);
// The ideal learner of yoked is that of active, run for run: drawn once, named for both.
bool SameIdealAsActive(const StudyAnalysis& analysis, const ErrorCurve& curve);
// The legend on the right, in a font that lets its entries fit beside the plot.
void RightLegend(QChart& chart);
// A band's legend entry is a swatch of its colour.
void SwatchesForBands(QChart& chart, const std::vector<QAbstractSeries*>& series);

// The figures of one level.
Figure StudyErrorsFigure(const StudyFigureData& data, double epsilon);
Figure ExactHitsFigure(const StudyFigureData& data, double epsilon);
Figure ParametersFigure(const StudyFigureData& data, double epsilon, CurveModel model);
Figure FinalErrorsFigure(const StudyFigureData& data, double epsilon);
// The level's information by query, or nullptr when it has no active participant.
const QueryCurve* QueryCurveOf(const StudyAnalysis& analysis, double epsilon);
Figure QueryInformationFigure(const StudyFigureData& data, const QueryCurve& curve);

}  // namespace bl::figures
