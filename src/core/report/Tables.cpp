#include "core/report/Tables.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/NumberText.h"
#include "core/common/RuntimeError.h"
#include "core/pilot/Simulation.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace bl {

namespace {

QString Decimal(double value, int decimals) {
    return QString::number(value + 0.0, 'f', decimals);  // C locale: always "."
}

QString General(double value) {
    return QString::number(value + 0.0, 'g', 7);
}

template <typename T>
QString Optional(const std::optional<T>& value) {
    return value ? QString::number(*value) : QString();
}

// A table: its header, then rows of cells in the header's order. The columns named as text are
// written with CsvTextField (guarded against formula starts), the rest as numbers.
class Csv {
  public:
    Csv(std::initializer_list<const char*> header, std::initializer_list<const char*> textColumns) {
        QStringList names;
        for (const char* name : header) {
            text_.push_back(std::find_if(textColumns.begin(), textColumns.end(),
                                         [&](const char* t) { return qstrcmp(t, name) == 0; }) !=
                            textColumns.end());
            names << QLatin1String(name);
        }
        QByteArrayList fields;
        for (const QString& name : names) {
            fields << CsvField(name);
        }
        csv_ += fields.join(',') + "\r\n";
    }
    void Row(const QStringList& cells) {
        QByteArrayList fields;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const bool text =
                static_cast<std::size_t>(i) < text_.size() && text_[static_cast<std::size_t>(i)];
            fields << (text ? CsvTextField(cells[i]) : CsvField(cells[i]));
        }
        csv_ += fields.join(',') + "\r\n";
    }
    QByteArray text() const { return csv_; }

  private:
    std::vector<bool> text_;
    QByteArray csv_;
};

}  // namespace

QByteArray TrialsCsv(const std::vector<TrialRecord>& trials) {
    Csv csv({"trial", "condition", "log_file", "replay_file", "x", "epsilon", "nq", "nmaxblock",
             "delta", "estimates", "final_estimate", "final_error", "abs_final_error", "queries",
             "wheel_steps", "duration_ms", "ended", "simulated"},
            {"condition", "log_file", "replay_file", "ended"});
    for (const TrialRecord& t : trials) {
        const bool any = !t.estimates.empty();
        const double final = any ? t.estimates.back().estimate : 0.0;
        // A file name's bytes that the local encoding cannot show are written as \\xNN.
        csv.Row({QString::number(t.trial), t.condition, Printable(t.logFile),
                 Printable(t.replayFile), General(t.x), General(t.epsilon), QString::number(t.nq),
                 General(t.nmaxblock), General(t.delta), QString::number(t.estimates.size()),
                 any ? Decimal(final, 2) : QString(), any ? Decimal(final - t.x, 2) : QString(),
                 any ? Decimal(std::fabs(final - t.x), 2) : QString(), QString::number(t.answers),
                 QString::number(t.wheelSteps), QString::number(t.durationMs), t.ended,
                 t.simulated ? QStringLiteral("true") : QStringLiteral("false")});
    }
    return csv.text();
}

QByteArray EstimatesCsv(const std::vector<TrialRecord>& trials) {
    Csv csv({"trial", "block", "estimate", "error", "abs_error", "queries_so_far", "ms"}, {});
    for (const TrialRecord& t : trials) {
        for (const EstimateRecord& e : t.estimates) {
            csv.Row({QString::number(t.trial), QString::number(e.block), Decimal(e.estimate, 2),
                     Decimal(e.estimate - t.x, 2), Decimal(std::fabs(e.estimate - t.x), 2),
                     QString::number(e.answersSoFar), Optional(e.ms)});
        }
    }
    return csv.text();
}

QByteArray EventsCsv(const std::vector<TrialRecord>& trials) {
    Csv csv({"trial", "line", "event", "value", "label", "tick", "ms", "source"},
            {"event", "label", "source"});
    for (const TrialRecord& t : trials) {
        for (const LogEvent& e : t.events) {
            csv.Row(
                {QString::number(t.trial), QString::number(e.line), e.event,
                 e.value ? Decimal(*e.value, 2) : QString(),
                 e.green ? (*e.green ? QStringLiteral("green") : QStringLiteral("red")) : QString(),
                 Optional(e.tick), Optional(e.ms), e.source});
        }
    }
    return csv.text();
}

int BoundedReferenceRuns(int runs, int nq, int blocks) {
    const int64_t perRun = static_cast<int64_t>(std::max(nq, 1)) * std::max(blocks, 1);
    return static_cast<int>(std::min<int64_t>(runs, kMaxReferenceAnswers / perRun));
}

std::vector<double> ReferenceCurve(double x, double epsilon, int nq, int blocks, int runs) {
    std::vector<std::vector<double>> errors(static_cast<std::size_t>(std::max(blocks, 0)));
    // Only Nmaxblock stops it, so every run has every block. The runs keep their logs in
    // memory: no script, log or sync touches the disk.
    TrialParameters trial;
    trial.condition = "Active";
    trial.logFile = "/reference-log.txt";
    trial.x = static_cast<float>(x);
    trial.epsilon = static_cast<float>(epsilon);
    trial.Nq = static_cast<int16_t>(std::clamp(nq, 1, 32767));
    trial.Nmaxblock = static_cast<int16_t>(std::clamp(blocks, 0, 32767));
    trial.delta = 0.0f;
    for (int seed = 1; seed <= runs; ++seed) {
        SimulationOptions options;
        options.format = NumberFormat::English();
        options.seed = static_cast<uint64_t>(seed);
        options.checkPictures = false;
        options.logsInMemory = true;
        try {
            const std::vector<SimulatedTrial> run = SimulateTrials({trial}, options);
            const std::vector<double>& estimates = run.front().estimateValues;
            for (std::size_t block = 0; block < estimates.size() && block < errors.size();
                 ++block) {
                errors[block].push_back(std::fabs(estimates[block] - x));
            }
        } catch (const RuntimeError&) {
            return {};
        }
    }
    std::vector<double> curve;
    for (std::vector<double>& block : errors) {
        if (block.empty()) {
            break;
        }
        std::sort(block.begin(), block.end());
        const std::size_t n = block.size();
        curve.push_back(n % 2 == 1 ? block[n / 2] : (block[n / 2 - 1] + block[n / 2]) / 2.0);
    }
    return curve;
}

}  // namespace bl
