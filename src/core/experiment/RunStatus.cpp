/*
 * Builds the status text from the run record, the progress of a trial under way and a list of
 * files. The upper part takes one of three forms: a trial under way, a run that has ended, or a
 * pause between trials. The list of trials and the list of files follow in every form. Nothing is
 * kept between calls, so each call builds the whole text anew.
 */
#include "core/experiment/RunStatus.h"

namespace bl {

namespace {

// Cuts to whole seconds and never rolls minutes into hours: 61999 ms gives "1:01" and 3600000 ms
// gives "60:00".
QString Elapsed(int32_t ms) {
    const int32_t seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(QString::number(seconds / 60),
                                       QString::number(seconds % 60).rightJustified(2, u'0'));
}

QString Label(const QByteArray& label) {
    const QString text = QString::fromLocal8Bit(label).trimmed();
    return text.isEmpty() ? QStringLiteral("(no label)") : QStringLiteral("\"%1\"").arg(text);
}

}  // namespace

QString RunStatusText(const RunRecord& record, const std::optional<TrialProgress>& live,
                      const QStringList& files, const NumberFormat& format) {
    QStringList lines;
    lines << QStringLiteral("Script: %1").arg(record.script());
    const std::vector<RunRecord::Trial>& trials = record.trials();
    // Progress alone is not enough: the last recorded trial must also be without an end. The
    // empty() test has to come before back(), which is undefined on an empty vector.
    const bool running = live.has_value() && !trials.empty() && trials.back().ended.isEmpty();
    if (running) {
        const RunRecord::Trial& trial = trials.back();
        const TrialProgress& p = *live;
        // One arg() call with all the texts fills the markers in a single pass, so a "%1" inside a
        // label or condition stays as it is.
        lines << QStringLiteral("Trial %1 of %2: %3, %4")
                     .arg(QString::number(trial.number), QString::number(record.trialCount()),
                          Label(trial.label), QString::fromLocal8Bit(trial.condition));
        // Without a last estimate the fourth marker becomes empty, and the line reads "estimates
        // 0" with no bracket after it.
        lines << QStringLiteral("Block %1   answers %2   estimates %3%4   elapsed %5")
                     .arg(QString::number(p.block), QString::number(p.answers),
                          QString::number(p.estimates),
                          p.lastEstimate
                              ? QStringLiteral(" (last %1)")
                                    .arg(QString::fromStdString(ValueText(*p.lastEstimate, format)))
                              : QString(),
                          Elapsed(p.elapsedMs));
        lines << QStringLiteral("Log: %1").arg(trial.log);
    } else if (record.ended()) {
        lines << QStringLiteral("The run has ended: %1 (exit status %2).")
                     .arg(record.status(), QString::number(record.exitStatus()));
    } else {
        lines << QStringLiteral("Between trials: %1 of %2 done.")
                     .arg(QString::number(trials.size()), QString::number(record.trialCount()));
    }
    if (!record.ended()) {
        lines << QLatin1String(kAbortKeyText);
    }
    lines << QString() << QStringLiteral("Trials:");
    for (const RunRecord::Trial& trial : trials) {
        lines << QStringLiteral("  %1 of %2  %3  %4: %5; log %6%7")
                     .arg(QString::number(trial.number), QString::number(record.trialCount()),
                          QString::fromLocal8Bit(trial.condition), Label(trial.label), trial.end,
                          trial.log,
                          trial.keptEarlierLog.isEmpty()
                              ? QString()
                              : QStringLiteral(" (earlier log kept as %1)")
                                    .arg(trial.keptEarlierLog));
    }
    if (trials.empty()) {
        lines << QStringLiteral("  none yet");
    }
    lines << QString() << QStringLiteral("Files written:");
    for (const QString& file : files) {
        lines << QStringLiteral("  %1").arg(file);
    }
    // The record's own path is added here, so a caller that also put it in `files` would show it
    // twice.
    lines << QStringLiteral("  %1 (the run record)").arg(record.path());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace bl
