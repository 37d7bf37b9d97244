#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace bl {

// The edit distance of two words: the fewest insertions, deletions and replacements.
inline int EditDistance(const QString& a, const QString& b) {
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[static_cast<std::size_t>(j)];
            row[static_cast<std::size_t>(j)] =
                std::min({above + 1, row[static_cast<std::size_t>(j - 1)] + 1,
                          diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The candidate nearest to a misspelt word, if it is near enough to be meant; else empty.
inline QString Nearest(const QString& word, const QStringList& candidates) {
    QString best;
    int bestDistance = 3;  // more than two edits away is another word
    for (const QString& candidate : candidates) {
        const int distance = EditDistance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// "Unknown option 'strat'." and, where one is near, " Did you mean --start?"
inline QString UnknownOptionHint(const QStringList& unknown, const QStringList& optionNames) {
    if (unknown.isEmpty()) {
        return {};
    }
    const QString nearest = Nearest(unknown.first(), optionNames);
    return nearest.isEmpty() ? QString() : QStringLiteral(" Did you mean --%1?").arg(nearest);
}

}  // namespace bl
