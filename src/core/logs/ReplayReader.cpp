/*
 * Takes a script apart with one cursor over bytes held in memory. Both constructors leave the
 * cursor at the start of the text; from there ReadItem moves it forward, counting items and lines,
 * and WhereLastItem turns those counts into the place that error messages name. SplitWords and
 * Word cut an item further and keep no state of their own.
 */
#include "core/logs/ReplayReader.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"

#include <QFile>

namespace bl {

namespace {
QString What() {
    return QStringLiteral("replay script");
}
}  // namespace

ReplayReader::ReplayReader(const QString& path) : path_(path) {
    QFile file;
    OpenForReading(file, path, What());
    if (file.size() > kMaxFileBytes) {
        throw RuntimeErrorOf(ErrorKind::OutOfStringSpace,
                             QStringLiteral("replay script %1 is %2 bytes long; a replay script "
                                            "holds at most 100000 events, a few MB. Is it the "
                                            "right file?")
                                 .arg(path, QString::number(file.size())));
    }
    content_ = file.readAll();
    // readAll returns what it got even when the read fails partway, so the error state has to be
    // asked for separately.
    if (file.error() != QFileDevice::NoError) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("replay script %1 could not be read: %2.")
                                 .arg(path, file.errorString()));
    }
    pos_ = TextStart(content_.left(3), path_, What());
}

ReplayReader::ReplayReader(const QByteArray& content, const QString& name)
    : path_(name), content_(content) {
    pos_ = TextStart(content_.left(3), path_, What());
}

QByteArray ReplayReader::ReadItem(const QString& purpose) {
    if (AtEnd()) {
        throw RuntimeErrorOf(ErrorKind::InputPastEndOfFile,
                             QStringLiteral("replay script %1 ends after %2 items, but %3.")
                                 .arg(path_, QString::number(items_), purpose));
    }
    // Spaces are dropped in front of an item but not behind it: "a 1 ,b" gives the item "a 1 ",
    // which SplitWords cuts into "a", "1" and an empty third word.
    while (pos_ < content_.size() && content_[pos_] == ' ') {
        ++pos_;
    }
    const qsizetype begin = pos_;
    // Noted before the item's own line end is consumed, since line_ then already counts the next
    // line.
    lineOfLast_ = line_;
    while (pos_ < content_.size()) {
        const char c = content_[pos_];
        if (c == ',' || c == '\r' || c == '\n') {
            break;
        }
        ++pos_;
        if (pos_ - begin > kMaxScriptLineBytes) {
            throw RuntimeErrorOf(
                ErrorKind::OutOfStringSpace,
                QStringLiteral("replay script %1, line %2 is longer than 1 MiB (it "
                               "starts \"%3\"); this is not a replay script.")
                    .arg(path_, QString::number(line_),
                         Excerpt(content_.mid(begin, kExcerptLength * 4))));
        }
    }
    QByteArray item = content_.mid(begin, pos_ - begin);
    // One separator goes with the item, CR LF counting as one. A comma right before a line end
    // therefore leaves an empty item between them: "a,", CR LF, "b" reads as "a", "" and "b".
    if (pos_ < content_.size()) {
        const char end = content_[pos_++];
        if (end == '\r' || end == '\n') {
            if (end == '\r' && pos_ < content_.size() && content_[pos_] == '\n') {
                ++pos_;
            }
            ++line_;
        }
    }
    ++items_;
    return item;
}

QString ReplayReader::WhereLastItem() const {
    return QStringLiteral("replay script %1, item %2 (line %3)")
        .arg(path_, QString::number(items_), QString::number(lineOfLast_));
}

QList<QByteArray> SplitWords(const QByteArray& item) {
    if (item.isEmpty()) {
        return {};
    }
    return item.split(' ');
}

const QByteArray& Word(const QList<QByteArray>& words, int number, const QString& where) {
    if (number < 1 || number > words.size()) {
        throw RuntimeErrorOf(
            ErrorKind::SubscriptOutOfRange,
            QStringLiteral("%1 has %2 word(s), but word %3 is needed.")
                .arg(where, QString::number(words.size()), QString::number(number)));
    }
    // The reference points into `words`, so the caller must keep the list alive while using it.
    return words[number - 1];
}

}  // namespace bl
