// The study report's figures of the fits and the final errors, its cover page, and all of its
// figures drawn into PNGs and a PDF.

#include "screens/ReportFiguresStudyParts.h"

#include <QBuffer>
#include <QLegend>

#include <algorithm>
#include <cmath>

namespace bl {

namespace figures {

namespace {

// Whether a fit's model is the one the criterion prefers; with 2 counts it cannot say.
QString Verdict(const CurveFit& f) {
    // A fit without a finite AIC is settled first, so the legend never calls it preferred or not
    // preferred, whatever its other fields hold.
    if (!std::isfinite(f.aic)) {
        return QStringLiteral("too few counts for AIC");
    }
    if (f.preferred) {
        return QStringLiteral("preferred (AIC)");
    }
    // Two different outcomes share this line: the comparison chose no model at all, or it chose
    // another model than this fit's.
    return f.preference == u"none" ? QStringLiteral("no model preferred (AIC)")
                                   : QStringLiteral("not preferred (AIC)");
}

}  // namespace

// Each condition's fitted parameter of one model at one level with its interval, the ideal
// learner's beside it and theory's, the preferred model named.
Figure ParametersFigure(const StudyFigureData& data, double epsilon, CurveModel model) {
    // Both models go through the same code: this flag picks only the title, the axis label and the
    // figure's name, while the fits are chosen by the model itself.
    const bool exponential = model == CurveModel::Exponential;
    auto chart = NewChart(LevelTitle(
        data,
        exponential ? QStringLiteral("Exponential fit: rate per answer, 95 % bootstrap interval")
                    : QStringLiteral("Power-law fit: exponent, 95 % bootstrap interval"),
        epsilon));
    RightLegend(*chart);
    // Grows by one with each fit accepted below. Its size gives that fit's x position and the same
    // list labels the axis, so a condition must be added here exactly when its point is drawn.
    std::vector<StudyCondition> conditions;
    std::vector<QAbstractSeries*> series;
    // Series that are drawn but get no legend entry; each of them must be in the series list as
    // well.
    std::vector<QAbstractSeries*> unlisted;
    // One series for the ideal learner and one for theory gather the points of all the conditions,
    // so each takes a single legend entry however many conditions there are.
    auto* idealPoints = Markers(QStringLiteral("ideal learner (200 runs at least)"),
                                QScatterSeries::MarkerShapeRotatedRectangle, kBlack, true);
    idealPoints->setMarkerSize(14);
    auto* theoryPoints =
        Markers(QStringLiteral("theory"), QScatterSeries::MarkerShapeStar, kGrey, false);
    theoryPoints->setMarkerSize(16);
    // A floor for the top of the axis, so that it keeps some height when no fit is accepted or the
    // parameters are tiny: it then runs from 0 to 0.05 * 1.15 = 0.0575.
    double high = 0.05;
    double low = 0.0;
    for (const CurveFit& f : data.analysis->fits) {
        // The ideal learner's fits are passed over here and looked up below for each participants'
        // fit. An ideal fit whose condition has no fitted participants' curve is therefore not
        // drawn.
        if (f.ideal || f.model != model || !SameLevel(f.epsilon, epsilon) || !f.Fitted()) {
            continue;
        }
        conditions.push_back(f.condition);
        // Taken after the condition was added, so the first one stands at 1, not 0.
        const double x = static_cast<double>(conditions.size());
        // The condition's index picks both shape and colour, here and in the final errors' figure,
        // so a condition looks the same in both.
        const std::size_t c = IndexOf(f.condition);
        auto* point =
            Markers(QStringLiteral("%1, %2: %3")
                        .arg(NameOf(f.condition), Participants(data, f.participants), Verdict(f)),
                    kConditionShapes[c], kConditionColours[c], c == 1);
        point->setMarkerSize(14);
        point->append(x, f.parameter);
        high = std::max(high, f.parameter);
        low = std::min(low, f.parameter);
        // Without a known interval the point stands alone, and the interval's ends must not reach
        // the axis limits.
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
            // Shifted sideways so that the markers and stems of one condition do not cover each
            // other: the second condition has its own point at 2, the ideal learner's at 2.2 and
            // theory's at 2.35.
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
        // Not every fit has a theoretical value; a value that is not finite gets no star and stays
        // out of the axis limits.
        if (std::isfinite(f.theory)) {
            theoryPoints->append(x + 0.35, f.theory);
            high = std::max(high, f.theory);
        }
    }
    series.insert(series.end(), {idealPoints, theoryPoints});
    QCategoryAxis* xAxis = ConditionAxis(*chart, conditions);
    // The axis starts at 0 unless a parameter or an interval end is negative, so heights compare
    // from zero. Each end used gets 15 % of room: a low of -0.02 and a high of 0.2 give an axis
    // from -0.023 to 0.23.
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

// Each condition of the level takes one unit of the x axis: its participants' points on the left,
// the median's bar and interval on the right. The summaries are gathered in a list of their own
// and joined on at the end.
Figure FinalErrorsFigure(const StudyFigureData& data, double epsilon) {
    auto chart = NewChart(
        LevelTitle(data, QStringLiteral("Final error per participant, by condition"), epsilon));
    RightLegend(*chart);
    std::vector<StudyCondition> conditions;
    std::vector<QAbstractSeries*> series;  // the participants first, in the legend too
    std::vector<QAbstractSeries*> summaries;
    std::vector<QAbstractSeries*> unlisted;
    // Keeps the axis up to at least 0.55 when the errors are all small or 0.
    double high = 0.5;
    bool listed = false;
    QStringList mediansNamed;
    for (const ConditionFinals& f : data.analysis->finals) {
        if (!SameLevel(f.epsilon, epsilon)) {
            continue;
        }
        conditions.push_back(f.condition);
        const double x = static_cast<double>(conditions.size());
        const std::size_t c = IndexOf(f.condition);
        auto* points = Markers(
            QStringLiteral("%1, %2, %3 exactly on x")
                .arg(NameOf(f.condition), Participants(data, static_cast<int>(f.errors.size())),
                     QString::number(f.exactHits)),
            kConditionShapes[c], kConditionColours[c], c == 1);
        // Side by side across the condition's width, in the table's order, so that equal
        // errors stay apart.
        const std::size_t n = f.errors.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Spreads the points evenly over a width of 0.5. Five participants of the first
            // condition stand from 0.65 to 1.15, clear of the median's bar, which starts at 1.2. A
            // single participant is put in the middle, as n - 1 would divide by 0.
            const double across =
                n > 1 ? (static_cast<double>(i) / static_cast<double>(n - 1) - 0.5) * 0.5 : 0.0;
            // The errors are held in hundredths, so 25 is drawn at 0.25; the median and its
            // interval are already in the axis' unit.
            points->append(x - 0.1 + across, f.errors[i] / 100.0);
            high = std::max(high, f.errors[i] / 100.0);
        }
        series.push_back(points);
        auto* median = Line(f.median.interval.known
                                ? QStringLiteral("median")
                                : QStringLiteral("median (too few participants for an interval)"),
                            kBlack, Qt::SolidLine, 4.0);
        // A short level bar, centred on x + 0.3, where the interval's stem stands.
        median->append(x + 0.2, f.median.median);
        median->append(x + 0.4, f.median.median);
        summaries.push_back(median);
        // The legend names each kind of median once, and the interval at the first stem drawn.
        if (mediansNamed.contains(median->name())) {
            unlisted.push_back(median);
        }
        // Added even when the name is already there, which does no harm: the list is only asked
        // whether it contains a name.
        mediansNamed << median->name();
        if (!f.median.interval.known) {
            continue;  // no interval to draw; the legend says why
        }
        const std::vector<QLineSeries*> whisker =
            Whisker(x + 0.3, f.median.interval.low, f.median.interval.high, kBlack);
        whisker.front()->setName(QStringLiteral("95 % bootstrap interval of the median"));
        for (std::size_t i = 0; i < whisker.size(); ++i) {
            summaries.push_back(whisker[i]);
            // Only the first line of the first interval drawn keeps its legend entry; it is the
            // one that was given a name above.
            if (listed || i > 0) {
                unlisted.push_back(whisker[i]);
            }
        }
        // Not reached by a condition without an interval, so the entry passes on to the next
        // condition that has one.
        listed = true;
    }
    series.insert(series.end(), summaries.begin(), summaries.end());
    QCategoryAxis* xAxis = ConditionAxis(*chart, conditions);
    QValueAxis* yAxis =
        Axis(*chart, Qt::AlignLeft, QStringLiteral("final absolute error |estimate - x|"), 0.0,
             high * 1.1);
    // Below 0 a little: errors of 0 are drawn whole on the axis' 0 line.
    Widen(*yAxis, 0.03, 0.0);
    AttachAll(*chart, series, xAxis, yAxis, unlisted);
    return {FigureName(data, QStringLiteral("final-errors"), epsilon), std::move(chart)};
}

}  // namespace figures

namespace {

using namespace figures;

// The study report's first page: what the study is, who took part, and what each figure shows.
void StudyCoverPage(QPainter& page, const QRect& area, const StudyFigureData& data,
                    const std::vector<Figure>& figures) {
    // The figures are painted later with this same painter, so its state is put back at the end.
    page.save();
    page.setPen(Qt::black);
    auto line = CoverLines(page, area, 4);
    const StudyAnalysis& analysis = *data.analysis;
    line(QStringLiteral("Boundary Lab study report%1").arg(SimulatedNote(data)), 22, true);
    line(QStringLiteral("%1. Made %2 by boundary-lab %3.").arg(data.study, data.made, data.version),
         11);
    // None is tested before all, so a study with no participants yet does not read as wholly
    // simulated. The last argument makes the line stand out, like a heading, as soon as one
    // participant is simulated.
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
        // The finals of all levels lie in one list, so each level picks out its own.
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
    // The cover is page 1 and each figure takes one page, so six figures give "Pages 2 to 7". The
    // names are listed in the order in which the pages are drawn.
    line(QStringLiteral(
             "Pages 2 to %2: %1. error-by-answers: each condition's median absolute error by "
             "answers seen (log "
             "scale), its band the 95 % bootstrap interval of the median, beside the ideal "
             "learner, the preferred model's fitted curve (where none is preferred, the "
             "likeliest: the model of the highest Akaike weight) and theory's; a median of 0 is "
             "drawn "
             "on the marked line \"0 (exact)\". exact-hits: the share of estimates exactly on "
             "x. learning-rates and power-exponents: each model's fitted parameter with its 95 "
             "% bootstrap interval over participants, the ideal learner's and theory's. "
             "final-errors: every participant's final error, the median and its interval. "
             "query-information: the information the active participants' queries carried, "
             "by query, beside the best query available to them and the ideal learner's. "
             "Intervals are left out below 5 participants. The tables (comparison.csv, "
             "tests.csv, curves.csv, queries.csv, README.txt) hold every number.")
             .arg(names.join(u", "), QString::number(figures.size() + 1)),
         10);
    page.restore();
}

}  // namespace

// All figures are built before anything is painted, because the cover names them and gives their
// page range. All the charts are thus in memory together, five or six for each epsilon level.
ReportFigures DrawStudyFigures(const StudyFigureData& data) {
    std::vector<Figure> figures;
    for (const double epsilon : data.analysis->levels) {
        figures.push_back(StudyErrorsFigure(data, epsilon));
        figures.push_back(ExactHitsFigure(data, epsilon));
        figures.push_back(ParametersFigure(data, epsilon, CurveModel::Exponential));
        figures.push_back(ParametersFigure(data, epsilon, CurveModel::PowerLaw));
        figures.push_back(FinalErrorsFigure(data, epsilon));
        // A level without a query curve gets no such figure, so the number of figures can differ
        // between levels.
        if (const QueryCurve* queries = QueryCurveOf(*data.analysis, epsilon)) {
            figures.push_back(QueryInformationFigure(data, *queries));
        }
    }
    ReportFigures out;
    QBuffer pdfBytes(&out.pdf);
    // The buffer writes straight into out.pdf and has to be open before the PDF writer uses it.
    pdfBytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&pdfBytes);
        SetUpPages(pdf, QStringLiteral("Boundary Lab study report%1").arg(SimulatedNote(data)));
        QPainter page(&pdf);
        page.setRenderHint(QPainter::Antialiasing);
        StudyCoverPage(page, page.viewport(), data, figures);
        for (Figure& figure : figures) {
            out.pngs.emplace_back(figure.name + QStringLiteral(".png"), Png(figure.chart.get()));
            // The cover fills the page the painter starts on, so a new page is begun before each
            // figure; beginning it afterwards would leave an empty last page.
            pdf.newPage();
            PaintOnPage(figure.chart.get(), page);
        }
        // Painting has to end while the writer still exists: this completes the document, and the
        // writer is gone before the bytes are returned.
        page.end();
    }
    return out;
}

}  // namespace bl
