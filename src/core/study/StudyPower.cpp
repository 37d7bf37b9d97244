// The power of the study's design: its repeats simulated, their sizes, and their folders.

#include "core/study/StudyAnalysis.h"

#include "core/study/AnalysisSupport.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/Parallel.h"
#include "kernel/learners/IdealLearner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include <QDir>
#include <QStringList>

namespace bl {

using namespace analysis;

// Sizes rise strictly and none comes twice; `most` under 2 gives no sizes, since a size of one is
// of no use here. With `most` 23 the step is 3, so the multiple 3 is passed over as not above 5,
// and the result is 5, 6, 9, 12, 15, 18, 21, 23. With `most` 3 it is 3 alone.
std::vector<int> PowerSizes(int most) {
    // From 5 (a percentile interval of the median of fewer participants claims more than it
    // knows), then the multiples of a step below `most`, then `most`: 5, 10, ..., 50.
    std::vector<int> sizes;
    const int first = std::min(5, most);
    if (first < 2) {
        return sizes;
    }
    sizes.push_back(first);
    // A tenth of `most`, rounded up by the + 9: 50 gives 59 / 10 = 5, and 23 gives 32 / 10 = 3.
    // The floor of 1 keeps the loop below moving.
    const int step = std::max(1, (most + 9) / 10);
    for (int n = step; n < most; n += step) {
        if (n > first) {
            sizes.push_back(n);
        }
    }
    if (most > first) {
        sizes.push_back(most);
    }
    return sizes;
}

// One set of simulated repeats serves every size: a size n is tried by cutting each condition to
// its first n participants, so the rows of one level share their participants and are not
// independent of each other. Rows come level by level, sizes in the order given. The levels are
// those of the first repeat; one that appeared in a later repeat alone would get no row.
std::vector<PowerRow> PowerTableOfFinals(const std::vector<std::vector<ConditionFinals>>& repeats,
                                         const std::vector<int>& sizes) {
    std::vector<double> levels;
    if (!repeats.empty()) {
        for (const ConditionFinals& f : repeats.front()) {
            if (std::none_of(levels.begin(), levels.end(),
                             [&](double l) { return SameLevel(l, f.epsilon); })) {
                levels.push_back(f.epsilon);
            }
        }
    }
    std::vector<PowerRow> rows;
    for (const double epsilon : levels) {
        for (const int n : sizes) {
            PowerRow row;
            row.epsilon = epsilon;
            row.perCondition = n;
            std::vector<double> randomAdvantages;
            for (const std::vector<ConditionFinals>& finals : repeats) {
                std::vector<ConditionFinals> first;
                bool enoughActive = false;
                for (const ConditionFinals& f : finals) {
                    // A condition too small for n is left out rather than cut, because resize
                    // would otherwise lengthen its lists with made-up default entries.
                    if (!SameLevel(f.epsilon, epsilon) ||
                        f.errors.size() < static_cast<std::size_t>(n)) {
                        continue;
                    }
                    // A copy, since the next size needs the repeat whole again. The three lists
                    // run side by side by participant and must be cut to the same length.
                    ConditionFinals cut = f;
                    cut.participants.resize(static_cast<std::size_t>(n));
                    cut.partners.resize(static_cast<std::size_t>(n));
                    cut.errors.resize(static_cast<std::size_t>(n));
                    enoughActive = enoughActive || f.condition == StudyCondition::Active;
                    first.push_back(std::move(cut));
                }
                if (!enoughActive) {
                    continue;  // fewer active participants than n in this repeat
                }
                // Counts repeats with enough active participants, while `compared` below counts
                // the comparisons that came back, so a share is to be read against its own
                // `compared` and not against this.
                ++row.repeats;
                for (const Comparison& c : CompareConditions(first, 0)) {
                    PowerShare& share = c.other == StudyCondition::Yoked ? row.yoked : row.random;
                    ++share.compared;
                    share.found += c.found ? 1 : 0;
                    if (c.other == StudyCondition::Random) {
                        randomAdvantages.push_back(c.difference);
                    }
                }
            }
            // The intervals need the final counts, so they wait until the last repeat has been
            // added.
            for (PowerShare* share : {&row.yoked, &row.random}) {
                share->interval = stats::WilsonInterval(share->found, share->compared);
            }
            row.medianRandomAdvantage = stats::Median(randomAdvantages);
            if (row.repeats > 0) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// The largest size tried is the smallest count of final errors among the first repeat's
// conditions, over its levels together, so that each of them can be cut to it. Counts of 20, 18
// and 20 give 18, and the sizes 5, 6, 8, ... 16, 18. No repeats give no rows.
std::vector<PowerRow> PowerOfRepeats(const std::vector<std::vector<ConditionFinals>>& repeats,
                                     double yokedLapse) {
    int most = 0;
    if (!repeats.empty()) {
        for (const ConditionFinals& f : repeats.front()) {
            most = most == 0 ? static_cast<int>(f.errors.size())
                             : std::min(most, static_cast<int>(f.errors.size()));
        }
    }
    std::vector<PowerRow> rows = PowerTableOfFinals(repeats, PowerSizes(most));
    // The lapse is a label on the rows here: it takes no part in the counts, which come from
    // repeats already simulated.
    for (PowerRow& row : rows) {
        row.yokedLapse = yokedLapse;
    }
    return rows;
}

QString SimulationFolderProblem(const QString& studyFolder) {
    const QString parent = studyFolder + QStringLiteral("/simulated");
    const QString data = studyFolder + QStringLiteral("/data");
    // By name alone the one folder is never inside the other, so this holds when a link or the
    // like leads there; the message therefore gives the resolved path too.
    if (IsInside(parent, data)) {
        return QStringLiteral(
                   "%1 leads to %2 (%3), where the real participants' data are: "
                   "simulated runs are not written there.")
            .arg(parent, data, ResolvedPath(parent));
    }
    return {};
}

QString RepeatFolder(const QString& out, int k, int repeats) {
    // A single repeat goes straight into `out` and k is not used; the third of twenty goes into
    // out/repeat-3.
    return repeats == 1 ? out : out + QStringLiteral("/repeat-%1").arg(k);
}

// Makes `home` a study folder of its own, then simulates into it: the folder, its two settings
// files, the finished real participants when `rest` asks for them, the simulation, and last the
// reading back. The first step that fails sets `problem` and ends the repeat; what was written
// before it stays on disk.
StudyRepeat SimulateRepeat(const QString& studyFolder,
                           const std::vector<StudyParticipant>& participants, const QString& home,
                           int repeat, const StudyLearner& learner, bool rest, bool keepFinals,
                           Findings& findings) {
    StudyRepeat result;
    // The reseeded rows are what is written, simulated and read back. The rows as given are still
    // needed below, to ask how far the real participants have come in the real study.
    const std::vector<StudyParticipant> table = Reseeded(participants, repeat);
    if (!QDir().mkpath(home)) {
        result.problem = QStringLiteral("the folder %1 cannot be made.").arg(home);
        return result;
    }
    for (const auto& [name, content] :
         {std::pair{QStringLiteral("participants.csv"), ParticipantsCsv(table)},
          std::pair{QStringLiteral("study.json"),
                    StudySettingsJson(ReadStudySettings(studyFolder))}}) {
        const QString path = home + QLatin1Char('/') + name;
        if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
            result.problem = QStringLiteral("%1 cannot be written: %2").arg(path, problem);
            return result;
        }
    }
    // Done before the simulation, which is given the same folder. The state is asked of the real
    // study folder, so a participant who has not finished there is not copied.
    if (rest) {
        for (const StudyParticipant& p : participants) {
            if (StateOf(studyFolder, p, participants) != ParticipantState::Done) {
                continue;
            }
            if (const QString why = CopyParticipant(studyFolder, home, p.id); !why.isEmpty()) {
                result.problem = why;
                return result;
            }
            ++result.copied;
        }
    }
    result.simulation = SimulateStudy(table, home, learner);
    if (!result.simulation.problem.isEmpty()) {
        result.problem = result.simulation.problem;
        return result;
    }
    // The errors are taken from the records now in `home`, read with the reseeded table, and not
    // from what the simulation returned. Without `keepFinals` that reading is spared and
    // `findings` gets nothing from this repeat.
    if (keepFinals) {
        result.finals = FinalErrors(ReadStudyTrials(home, table, findings));
    }
    return result;
}

}  // namespace bl
