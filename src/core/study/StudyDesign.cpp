/*
 * Lays out a study's participants, writes them as a CSV table and reads an edited table back.
 * Planned options go through StudyDesignProblem, then DesignStudy turns them into rows with seeded
 * random draws, and ParticipantsCsv writes those rows. ReadParticipants goes the other way: it
 * checks the header, then passes each row through the id, partner and number checks, which report
 * into one shared Findings. Row order carries meaning there, since a yoked row may only name an
 * active participant from an earlier row. Reseeded derives new seeds for later repeats of the same
 * table, and the study-wide settings live apart from it in a small JSON file.
 */
#include "core/study/StudyDesign.h"

#include "core/common/Csv.h"
#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/pilot/ReplayMaker.h"
#include "core/study/StudyFolder.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>

namespace bl {

namespace {

// Ten significant digits hide the residue of binary fractions, so 0.15000000000000002 is written
// as 0.15. A value with more digits than that is rounded in the table and in the error texts.
QString Number(double value) {
    return QString::number(value, 'g', 10);
}

// The fields of one CSV line (a line of the file, its line end gone).
QStringList CsvFields(const QString& line, bool* ok) {
    // Parsing starts at the beginning of the line and takes one record. The table is split into
    // lines beforehand, so a quoted field cannot run on over a line end: its first line comes back
    // here as not closed.
    qsizetype at = 0;
    return ReadCsvRecord(line, &at, ok);
}

}  // namespace

// These words are both what the table's condition column holds and what StudyConditionNamed
// compares against, so renaming one makes tables already written unreadable. The return after the
// switch covers a value outside the enumeration.
const char* StudyConditionName(StudyCondition condition) {
    switch (condition) {
        case StudyCondition::Active:
            return "active";
        case StudyCondition::Yoked:
            return "yoked";
        case StudyCondition::Random:
            return "random";
    }
    return "active";
}

// The limits are spelled out as plain text here, not built from the constants that
// StudyDesignProblem and ReadNumbers test against. A changed limit, column or command has to be
// changed in this text by hand.
QByteArray StudyFolderReadme() {
    return QByteArrayLiteral(
        "A Boundary Lab study\n"
        "====================\n"
        "\n"
        "participants.csv is the study's design: one row a participant, in the order they run.\n"
        "Edit it in a spreadsheet (save as CSV, with a point as the decimal separator) or a text\n"
        "editor, then check it:\n"
        "\n"
        "    boundary-lab study check DIR\n"
        "\n"
        "Columns:\n"
        "  participant  the id: 1 to 64 letters, digits, - and _ (it names the participant's data\n"
        "               folder); two ids never differ only in the case of their letters\n"
        "  condition    active (chooses the queries), yoked (watches the recording of one earlier\n"
        "               active participant) or random (sees answers at values drawn uniformly\n"
        "               from the scale, with the same noisy oracle)\n"
        "  partner      a yoked participant's active partner, listed before them; else empty\n"
        "  trials       trials the participant runs, 1 to 100\n"
        "  x            the true boundary, -8 to 8 (a yoked participant's is their partner's)\n"
        "  epsilon      the chance that an answer is wrong, 0 to 1\n"
        "  nq           answers per block, 1 to 32767\n"
        "  nmaxblock    the most blocks, 1 to 1000 (nq times nmaxblock at most 800)\n"
        "  delta        the stop rule's spread (0: only nmaxblock ends a trial)\n"
        "  seed         the participant's draws (the oracle, a random replay): a whole number\n"
        "               below 2^53, written as its digits\n"
        "\n"
        "check reports every problem as participants.csv:LINE: error: ..., and exits with 1 if\n"
        "there is one. Once a participant has run, their own records (data/ID/session.json)\n"
        "say what they ran, and the report goes by them: a row changed after its participant\n"
        "ran is an error that check reports, and study run runs nobody until the row is put\n"
        "back.\n"
        "\n"
        "A random participant's replay of their trial T is made, in their folder data/ID/, with\n"
        "    boundary-lab make-replay --random --x X --epsilon EPSILON --nq NQ --blocks NMAXBLOCK\n"
        "        --delta DELTA --seed SEED+T ID-trialT-replay.txt\n"
        "(SEED+T: the row's seed plus the trial's number, so that each trial draws anew), and a\n"
        "yoked participant's with\n"
        "    boundary-lab make-replay ../PARTNER/PARTNER-trialT.txt ID-trialT-replay.txt\n"
        "Each participant's session.json lists the exact command for each of their replays\n"
        "(replay_commands), to be run in their folder.\n");
}

// The keys subject_screen and sessions are the ones ReadStudySettings looks up; a key renamed on
// one side alone would quietly bring back the default on the other. The study_record entry is not
// read there.
QByteArray StudySettingsJson(const StudySettings& settings) {
    return QJsonDocument(QJsonObject{{QStringLiteral("study_record"),
                                      QStringLiteral("boundary-lab study settings")},
                                     {QStringLiteral("subject_screen"), settings.subjectScreen},
                                     {QStringLiteral("sessions"), settings.sessions}})
        .toJson(QJsonDocument::Indented);
}

// Reading does not report a problem: each setting that cannot be had falls back on its own. No
// file gives all the defaults, and a file with just one usable key changes just that setting.
StudySettings ReadStudySettings(const QString& studyFolder) {
    StudySettings settings;
    const QString path = StudyFolder(studyFolder).Settings();
    if (!PathExists(path)) {
        return settings;
    }
    try {
        // Malformed JSON does not throw: fromJson gives a null document, whose object is empty, so
        // the lookups below find nothing and take their fallbacks. The catch is for reading the
        // file, which is limited to 1 MiB.
        const QJsonObject json =
            QJsonDocument::fromJson(
                ReadWholeFileWithin(path, QStringLiteral("study settings"), 1 << 20))
                .object();
        // A value that is no string turns into an empty one, and so keeps the default screen just
        // as an absent key does.
        if (const QString screen = json.value(QStringLiteral("subject_screen")).toString();
            !screen.isEmpty()) {
            settings.subjectScreen = screen;
        }
        // The count ends up from 1 to kMaxSessions whatever the file says: 0 or -3 becomes 1, and
        // so does text such as "two", through the fallback of toInt.
        settings.sessions =
            std::clamp(json.value(QStringLiteral("sessions")).toInt(1), 1, kMaxSessions);
    } catch (const RuntimeError&) {
        // An unreadable file: the defaults, as for a study without one.
    }
    return settings;
}

// The inverse of StudyConditionName, forgiving about surrounding spaces and case, since the table
// is edited by hand: " Yoked" gives Yoked. An unknown or empty name gives nullopt, and the caller
// reports it.
std::optional<StudyCondition> StudyConditionNamed(const QString& name) {
    for (const StudyCondition c :
         {StudyCondition::Active, StudyCondition::Yoked, StudyCondition::Random}) {
        if (name.trimmed().compare(QLatin1String(StudyConditionName(c)), Qt::CaseInsensitive) ==
            0) {
            return c;
        }
    }
    return std::nullopt;
}

// Gives the first problem found, or an empty string when there is none. DesignStudy repeats none
// of these checks and relies on them: with no epsilon level, for instance, it would take a
// remainder by zero.
QString StudyDesignProblem(const StudyDesignOptions& o) {
    if (o.perCondition < 1 || o.perCondition > 1000) {
        return QStringLiteral("--participants is the number in each condition, from 1 to 1000.");
    }
    if (o.conditions.empty()) {
        return QStringLiteral("--conditions names at least one of active, yoked, random.");
    }
    const bool yoked = std::find(o.conditions.begin(), o.conditions.end(), StudyCondition::Yoked) !=
                       o.conditions.end();
    const bool active = std::find(o.conditions.begin(), o.conditions.end(),
                                  StudyCondition::Active) != o.conditions.end();
    if (yoked && !active) {
        return QStringLiteral(
            "--conditions: a yoked participant watches an active one, so "
            "yoked needs active.");
    }
    // Written as the negation of what is wanted, so that NaN is refused as well: each comparison
    // with NaN is false, which makes the whole condition true. The epsilon and delta tests below
    // work the same way. Equal bounds pass and give everyone the same x.
    if (!(o.xMin >= -8.0 && o.xMax <= 8.0 && o.xMin <= o.xMax)) {
        return QStringLiteral(
            "--x-min and --x-max lie on the scale, -8 to 8, the first not "
            "above the second.");
    }
    if (o.epsilons.empty()) {
        return QStringLiteral("--epsilon gives at least one level.");
    }
    for (const double e : o.epsilons) {
        if (!(e >= 0.0 && e <= 1.0)) {
            return QStringLiteral("--epsilon levels lie from 0 to 1.");
        }
    }
    if (o.nq < 1 || o.nq > 32767) {
        return QStringLiteral("--nq is a whole number from 1 to 32767.");
    }
    if (o.nmaxblock < 1 || o.nmaxblock > kMaxReplayBlocks) {
        return QStringLiteral(
                   "--nmaxblock is a whole number from 1 to %1: a trial holds at "
                   "most %1 estimates.")
            .arg(kMaxReplayBlocks);
    }
    // Each factor has passed its own range by now, but their product has a tighter limit. With the
    // 800 answers the readme states, 40 answers in 20 blocks just fit, while 41 in 20 make 820 and
    // are refused.
    if (static_cast<int64_t>(o.nq) * o.nmaxblock > kMaxStudyAnswers) {
        return QStringLiteral(
                   "--nq times --nmaxblock is at most %1 answers (a passive "
                   "participant's replay shows them all, with the wheel steps "
                   "between, in at most 100000 rows).")
            .arg(kMaxStudyAnswers);
    }
    // The first test refuses negative numbers and NaN, the second infinity, which would pass as 0
    // or more.
    if (!(o.delta >= 0.0) || !std::isfinite(o.delta)) {
        return QStringLiteral("--delta is 0 or more.");
    }
    if (o.trials < 1 || o.trials > 100) {
        return QStringLiteral("--trials is the number of trials a participant runs, 1 to 100.");
    }
    return {};
}

// Builds the table in rounds, each adding one participant for every listed condition. The options
// must have passed StudyDesignProblem. The same options and seed give the same table again,
// because each participant takes exactly two draws in a set order, first for x and then for the
// seed. An added, dropped or reordered draw changes the participants after it.
std::vector<StudyParticipant> DesignStudy(const StudyDesignOptions& o) {
    std::vector<StudyParticipant> participants;
    std::mt19937_64 random(o.seed);
    const auto uniform = [&random] {
        // The top 53 bits of a draw, divided by 2^53, give a value from 0 up to but not including
        // 1, each exact in a double. The scaling is spelled out because the standard library's
        // distributions may give different values on different platforms, while the raw output of
        // mt19937_64 is laid down by the standard.
        return static_cast<double>(random() >> 11) * (1.0 / 9007199254740992.0);
    };
    int number = 0;
    for (int round = 0; round < o.perCondition; ++round) {
        QString active;
        for (const StudyCondition condition : o.conditions) {
            StudyParticipant p;
            // The number runs on through all rounds and conditions, so three conditions give P001
            // to P003 in the first round and P004 to P006 in the second. Three digits are a
            // minimum width: P999 is followed by P1000.
            p.id = QStringLiteral("P%1").arg(++number, 3, 10, QLatin1Char('0'));
            p.condition = condition;
            p.trials = o.trials;
            // On the scale's steps of 0.05, as a stimulus value can be.
            const int steps = static_cast<int>(std::lround((o.xMax - o.xMin) / 0.05));
            // One more value than steps, as both ends count: from -8 to 8 there are 320 steps and
            // 321 values. A draw of 0.25 gives 0.25 * 321 = 80.25, cut to step 80, which is x = -8
            // + 4 = -4. The min holds the index to the last step.
            const int step = std::min(steps, static_cast<int>(uniform() * (steps + 1)));
            // Rounding to hundredths removes what the multiplication leaves behind: 0.05 * 3 is
            // 0.15000000000000002 in a double and becomes 0.15, the same number the table's text
            // reads back as.
            p.x = std::round((o.xMin + 0.05 * step) * 100.0) / 100.0;
            // A level a round, so that every condition meets every level alike (taken a
            // participant at a time, two conditions and two levels would tie one to each).
            p.epsilon = o.epsilons[static_cast<std::size_t>(round) % o.epsilons.size()];
            p.nq = o.nq;
            p.nmaxblock = o.nmaxblock;
            p.delta = o.delta;
            p.seed = random() >> 11;  // fits a double exactly, as a spreadsheet keeps it
            if (condition == StudyCondition::Active) {
                active = p.id;
            }
            participants.push_back(p);
        }
        // A yoked participant sees their partner's trial: its settings are the partner's.
        for (StudyParticipant& p : participants) {
            // Earlier rounds have their partners filled in already, so the empty partner picks out
            // this round's yoked rows, and each is tied to the active participant of its own
            // round. This replaces the x drawn for the yoked row, though that draw was still taken
            // and keeps the sequence even. The seed stays the row's own.
            if (p.condition == StudyCondition::Yoked && p.partner.isEmpty()) {
                p.partner = active;
                for (const StudyParticipant& partner : participants) {
                    if (partner.id == active) {
                        p.x = partner.x;
                        p.epsilon = partner.epsilon;
                    }
                }
            }
        }
    }
    return participants;
}

// The first run uses the table's seeds as they are; from repeat 2 on, each seed is replaced by one
// computed from it and the repeat, so the same repeat always gives the same seeds. The list is
// taken by value and the other fields are left alone, so yoked rows still match their partners.
std::vector<StudyParticipant> Reseeded(std::vector<StudyParticipant> participants, int repeat) {
    if (repeat <= 1) {
        return participants;
    }
    for (StudyParticipant& p : participants) {
        // SplitMix64 of the seed and the repeat: seeds far apart for neighbouring repeats.
        uint64_t z = p.seed + 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(repeat);
        // The multiplications are meant to overflow: unsigned 64-bit arithmetic wraps, which is
        // part of the mixing. A signed type would make the overflow undefined.
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        p.seed = (z ^ (z >> 31)) >> 11;  // fits a double exactly, as the table needs
    }
    return participants;
}

// The column order is a contract with ReadParticipants, which takes fields by position, from the
// id at 0 to the seed at 9. The seed is printed from its integer and not through Number, whose ten
// digits would turn a long seed into a rounded one with an exponent that ReadNumbers refuses.
QByteArray ParticipantsCsv(const std::vector<StudyParticipant>& participants) {
    CsvRows table{CsvColumns({"participant", "condition", "partner", "trials", "x", "epsilon", "nq",
                              "nmaxblock", "delta", "seed"},
                             {"participant", "partner"}),
                  {}};
    for (const StudyParticipant& p : participants) {
        table.rows.push_back({p.id, QLatin1String(StudyConditionName(p.condition)), p.partner,
                              QString::number(p.trials), Number(p.x), Number(p.epsilon),
                              QString::number(p.nq), QString::number(p.nmaxblock), Number(p.delta),
                              QString::number(p.seed)});
    }
    return CsvText(table);
}

QString ParticipantIdProblem(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // An empty id fails the pattern, which asks for at least one character. Comparing size() with
    // a limit in bytes works because the pattern admits ASCII alone, where one character is one
    // byte in a file name.
    if (!pattern.match(id).hasMatch() || id.size() > kMaxParticipantIdBytes) {
        return QStringLiteral(
                   "participant \"%1\": an id is 1 to %2 letters (A to Z, a to z), "
                   "digits, \"-\" and \"_\" (it names the participant's folder on "
                   "every file system a lab shares).")
            .arg(Printable(id), QString::number(kMaxParticipantIdBytes));
    }
    return {};
}

namespace {

// Whether the table's first line is its header, as any CSV writer writes it (R's write.csv
// quotes every field); an error when not.
bool HeaderIsRight(const QList<QByteArray>& lines, const QString& path, Findings& findings) {
    bool headerClosed = false;
    QStringList header =
        lines.isEmpty() ? QStringList() : CsvFields(QString::fromUtf8(lines[0]), &headerClosed);
    for (QString& field : header) {
        field = field.trimmed();
    }
    // Names, order and number of columns must all match, case included; only spaces around a name
    // are forgiven. Rows are read by position afterwards, so two swapped columns let through here
    // would put epsilon into x, say, without an error.
    if (lines.isEmpty() || !headerClosed ||
        header != QString::fromLatin1(kParticipantsHeader).split(u',')) {
        findings.Error(path, 1,
                       QStringLiteral("the first line is the header \"%1\".")
                           .arg(QLatin1String(kParticipantsHeader)));
        return false;
    }
    return true;
}

// An error when the id of row `p` is no id, or that of a participant listed before (`seen`,
// id to line), or one of them in another case (`folded`, lower case to id).
void CheckId(const StudyParticipant& p, const QHash<QString, int>& seen,
             const QHash<QString, QString>& folded, const QString& path, Findings& findings) {
    const int line = p.line;
    // At most one error comes out of this chain, and its order matters. An id listed twice is also
    // found in `folded`, so testing that first would report P01 as differing from P01 in case.
    // With P01 listed, a second P01 stops at `seen`, while p01 gets as far as the twin.
    if (const QString problem = ParticipantIdProblem(p.id); !problem.isEmpty()) {
        findings.Error(path, line, problem);
    } else if (seen.contains(p.id)) {
        findings.Error(path, line,
                       QStringLiteral("participant %1 is listed already, at line %2.")
                           .arg(p.id, QString::number(seen.value(p.id))));
    } else if (const QString twin = folded.value(p.id.toLower()); !twin.isEmpty()) {
        findings.Error(path, line,
                       QStringLiteral("participant %1 differs from %2 (line %3) only in the "
                                      "case of its letters: on a share that ignores case "
                                      "(Windows, macOS) both would be one folder.")
                           .arg(p.id, twin, QString::number(seen.value(twin))));
    }
}

// The partner of row `p`, whose condition is `condition`: one for a yoked participant, an
// active one listed before them (`seen`, `conditions`); none for the others.
void ReadPartner(StudyParticipant& p, const QStringList& f, std::optional<StudyCondition> condition,
                 const QHash<QString, int>& seen, const QHash<QString, StudyCondition>& conditions,
                 const QString& path, Findings& findings) {
    const int line = p.line;
    p.partner = f[2].trimmed();
    // R's readr writes a missing value as NA: no partner. ("NA" is no id a table can
    // hold otherwise, being no participant of its own.)
    if (p.partner == u"NA" && !seen.contains(p.partner)) {
        p.partner.clear();
    }
    // An unknown condition arrives as nullopt, which is not equal to Yoked, so such a row goes to
    // the last branch and is held to having no partner.
    if (condition == StudyCondition::Yoked) {
        if (p.partner.isEmpty()) {
            findings.Error(path, line,
                           QStringLiteral("participant %1 is yoked but has no partner: give "
                                          "the active participant whose recording they "
                                          "watch.")
                               .arg(p.id));
        } else if (!seen.contains(p.partner)) {
            // The row's own id is entered in `seen` only after this check, so a participant yoked
            // to themselves is reported here too. The lookup is exact in case: p001 does not find
            // P001.
            findings.Error(path, line,
                           QStringLiteral("participant %1 is yoked to %2, who is not listed "
                                          "before them (a partner runs first).")
                               .arg(p.id, p.partner));
        } else if (conditions.value(p.partner) != StudyCondition::Active) {
            findings.Error(path, line,
                           QStringLiteral("participant %1 is yoked to %2, who is not "
                                          "active.")
                               .arg(p.id, p.partner));
        }
    } else if (!p.partner.isEmpty()) {
        findings.Error(path, line,
                       QStringLiteral("participant %1 is %2, so has no partner (\"%3\").")
                           .arg(p.id, f[1].trimmed().toLower(), p.partner));
    }
}

// The numbers of row `p` and its seed, each in its range (an error for each that is not).
void ReadNumbers(StudyParticipant& p, const QStringList& f, const QString& path,
                 Findings& findings) {
    const int line = p.line;
    const auto number = [&](int column, const char* name, double low, double high,
                            bool whole) -> double {
        const QString cell = f[column].trimmed();
        bool ok = false;
        const double value = cell.toDouble(&ok);
        // Tested before the general case to give the more helpful message. A comma can only get
        // here inside a quoted field, as in "0,25"; unquoted, it splits the field and the row
        // fails the count of fields.
        if (cell.contains(u',')) {
            findings.Error(path, line,
                           QStringLiteral("participant %1: %2 \"%3\" is written with a "
                                          "decimal comma; write a point.")
                               .arg(p.id, QLatin1String(name), cell));
        } else if (!ok || !std::isfinite(value) || value < low || value > high ||
                   (whole && value != std::floor(value))) {
            findings.Error(
                path, line,
                QStringLiteral("participant %1: %2 is %3 from %4 to %5, not "
                               "\"%6\".")
                    .arg(p.id, QLatin1String(name),
                         whole ? QStringLiteral("a whole number") : QStringLiteral("a number"),
                         Number(low), Number(high), Printable(cell)));
        }
        // Only a value in its range is kept: the whole ones are cast to int below.
        return ok && std::isfinite(value) && value >= low && value <= high ? value : low;
    };
    p.trials = static_cast<int>(number(3, "trials", 1, kMaxTrials, true));
    p.x = number(4, "x", -8, 8, false);
    p.epsilon = number(5, "epsilon", 0, 1, false);
    p.nq = static_cast<int>(number(6, "nq", 1, 32767, true));
    p.nmaxblock = static_cast<int>(number(7, "nmaxblock", 1, kMaxReplayBlocks, true));
    p.delta = number(8, "delta", 0, 16, false);
    // Two values each in range can still be too many together, so this needs both to have been
    // read. A cell that was refused counts here as its lowest value, 1.
    if (static_cast<int64_t>(p.nq) * p.nmaxblock > kMaxStudyAnswers) {
        findings.Error(path, line,
                       QStringLiteral("participant %1: nq times nmaxblock is at most %2 "
                                      "answers (a passive participant's replay shows them "
                                      "all, with the wheel steps between, in at most "
                                      "100000 rows), not %3.")
                           .arg(p.id, QString::number(kMaxStudyAnswers),
                                QString::number(static_cast<int64_t>(p.nq) * p.nmaxblock)));
    }
    // Digits only: a number read as a double would round a seed above 2^53 to another
    // seed without a word, and a spreadsheet's "1.2E+15" has lost digits already.
    const QString seedCell = f[9].trimmed();
    // Sixteen digits are enough for each seed below 2^53, which is 9007199254740992, and few
    // enough that the conversion cannot overflow 64 bits. Signs, points and exponents fail the
    // digit test; leading zeros pass, so 007 is seed 7.
    bool seedOk = !seedCell.isEmpty() && seedCell.size() <= 16 &&
                  std::all_of(seedCell.begin(), seedCell.end(),
                              [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qulonglong seed = seedOk ? seedCell.toULongLong(&seedOk) : 0;
    if (!seedOk || seed >= kSeedLimit) {
        findings.Error(path, line,
                       QStringLiteral("participant %1: seed is a whole number from 0 to "
                                      "%2, written as its digits, not \"%3\".")
                           .arg(p.id, QString::number(kSeedLimit - 1), Printable(seedCell)));
    } else {
        p.seed = seed;
    }
}

}  // namespace

std::vector<StudyParticipant> ReadParticipants(const QString& path, Findings& findings) {
    std::vector<StudyParticipant> participants;
    QByteArray text;
    try {
        text =
            ReadWholeFileWithin(path, QStringLiteral("participants table"), kMaxParticipantsBytes);
        text = text.mid(TextStart(text.left(3), path, QStringLiteral("participants table")));
    } catch (const RuntimeError& error) {
        findings.Error(path, 0, DetailOf(error));
        return participants;
    }
    const QList<QByteArray> lines = SplitLines(text);
    if (!HeaderIsRight(lines, path, findings)) {
        return participants;
    }
    QHash<QString, int> seen;        // id -> line
    QHash<QString, QString> folded;  // id in lower case -> id, for twins of another case
    QHash<QString, StudyCondition> conditions;
    // Starts after the header. Blank lines are skipped but still counted, so the reported numbers
    // agree with what an editor shows. A row of nothing but commas is not blank and gets its
    // errors like any other.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        const QString row = QString::fromUtf8(lines[i]);
        if (row.trimmed().isEmpty()) {
            continue;
        }
        bool closed = false;
        const QStringList f = CsvFields(row, &closed);
        if (!closed) {
            findings.Error(path, line, QStringLiteral("a quoted field does not end."));
            continue;
        }
        // The helpers below index up to f[9] without a check of their own, so a short row must not
        // get past this point. An unquoted 0,25 makes 11 fields, hence the hint in the message.
        if (f.size() != 10) {
            findings.Error(path, line,
                           QStringLiteral("the row has %1 fields; the header has 10 (a decimal "
                                          "comma splits a field: write a point).")
                               .arg(QString::number(f.size())));
            continue;
        }
        // The count before the row's checks; if it is the same after them, the row had no error
        // and is kept. The `findings` passed in may hold errors from elsewhere, so comparing with
        // zero would not do.
        const int errors = findings.errors();
        StudyParticipant p;
        p.line = line;
        p.id = f[0].trimmed();
        CheckId(p, seen, folded, path, findings);
        const std::optional<StudyCondition> condition = StudyConditionNamed(f[1]);
        if (condition) {
            p.condition = *condition;
        } else {
            findings.Error(path, line,
                           QStringLiteral("participant %1: the condition is active, yoked or "
                                          "random, not \"%2\".")
                               .arg(p.id, Printable(f[1])));
        }
        ReadPartner(p, f, condition, seen, conditions, path, findings);
        ReadNumbers(p, f, path, findings);
        // An id is entered even when its row had errors, so that a yoked row naming it is not
        // reported as well for a partner who is in fact listed. The first listing stays: a third
        // P01 is still pointed to the line of the first. The three tables are filled together,
        // which CheckId counts on when it looks up a twin's line in `seen`.
        if (!seen.contains(p.id)) {
            seen.insert(p.id, line);
            conditions.insert(p.id, p.condition);
            folded.insert(p.id.toLower(), p.id);
        }
        if (findings.errors() == errors) {
            participants.push_back(p);
        }
    }
    // Reached with just a header and blank lines. Where rows were listed but all refused, their
    // own errors already explain the empty result.
    if (participants.empty() && findings.errors() == 0) {
        findings.Error(path, 0, QStringLiteral("the table lists no participant."));
    }
    return participants;
}

}  // namespace bl
