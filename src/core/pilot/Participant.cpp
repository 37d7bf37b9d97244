/*
 * Makes the text that names a simulated participant's learner, and builds a learner choice from a
 * command line's words, with the reason for a refusal written to `problem`.
 */
#include "core/pilot/Participant.h"

namespace bl {

QString LearnerChoice::Name() const {
    QString name;
    switch (kind) {
        case Learner::Bisection:
            name = QStringLiteral("bisection");
            break;
        case Learner::UniformQueries:
            name = QStringLiteral("random");
            break;
        case Learner::HumanLike:
            name = QStringLiteral("human (spread %1)").arg(QString::number(spread, 'g', 6));
            break;
    }
    // A lapse of 0 adds nothing, so only a learner that lapses carries the suffix: bisection with
    // 0.2 gives "bisection (lapse 0.2)".
    return lapse > 0.0 ? QStringLiteral("%1 (lapse %2)").arg(name, QString::number(lapse, 'g', 6))
                       : name;
}

std::optional<LearnerChoice> LearnerNamed(const QString& name, const QString& spread,
                                          QString* problem) {
    LearnerChoice choice;
    if (const std::optional<Learner> kind = LearnerOfName(name.toStdString())) {
        choice.kind = *kind;
    } else {
        *problem = QStringLiteral("--learner is bisection, random or human, not %1").arg(name);
        return std::nullopt;
    }
    bool ok = false;
    choice.spread = spread.trimmed().toDouble(&ok);
    if (!ok || !(choice.spread >= 0.0 && choice.spread <= 16.0)) {
        *problem = QStringLiteral("--spread is a number from 0 to 16 written with a point, not %1")
                       .arg(spread);
        return std::nullopt;
    }
    if (choice.kind != Learner::HumanLike) {
        choice.spread = 0.0;  // only the human-like learner scatters
    }
    return choice;
}

}  // namespace bl
