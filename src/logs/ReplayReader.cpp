/*
 * Reads a replay script into memory and hands it out item by item, and splits an item into words.
 * Items end at a comma or a line end. The reader counts items and lines as it goes, so that
 * WhereLastItem can tell an error message where the latest item stood.
 */
#include "logs/ReplayReader.h"

#include "experiment/ScriptReader.h"
#include "trial/RuntimeError.h"

#include <QFile>

namespace bl {

ReplayReader::ReplayReader(const QString& path) : path_(path) {
    QFile file;
    OpenForReading(file, path, QStringLiteral("replay script"));
    content_ = file.readAll();
    // readAll reports no failure of its own and may return only part of the file, so the error
    // state is checked afterwards.
    if (file.error() != QFileDevice::NoError) {
        throw RuntimeError(ErrorKind::PathFileAccessError,
                           QStringLiteral("replay script %1 could not be read: %2.")
                               .arg(path, file.errorString()));
    }
}

ReplayReader::ReplayReader(const QByteArray& content, const QString& name)
    : path_(name), content_(content) {}

// Leading spaces are skipped, while spaces inside or after an item are kept. Example: "a b, c"
// followed by a line end gives "a b", then "c"; two commas in a row give an empty item between
// them. `purpose` completes the message when the script is exhausted.
QByteArray ReplayReader::ReadItem(const QString& purpose) {
    if (AtEnd()) {
        throw RuntimeError(ErrorKind::InputPastEndOfFile,
                           QStringLiteral("replay script %1 ends after %2 items, but %3.")
                               .arg(path_)
                               .arg(items_)
                               .arg(purpose));
    }
    while (pos_ < content_.size() && content_[pos_] == ' ') {
        ++pos_;
    }
    const qsizetype begin = pos_;
    // Taken before the terminator is consumed, since that may already move line_ on to the next
    // line.
    lineOfLast_ = line_;
    while (pos_ < content_.size()) {
        const char c = content_[pos_];
        if (c == ',' || c == '\r' || c == '\n') {
            break;
        }
        ++pos_;
    }
    QByteArray item = content_.mid(begin, pos_ - begin);
    if (pos_ < content_.size()) {
        const char end = content_[pos_++];
        if (end == '\r' || end == '\n') {
            // CR LF is one line end; without this step the LF would yield an extra empty item and
            // count a second line.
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
        .arg(path_)
        .arg(items_)
        .arg(lineOfLast_);
}

// Each single space separates, so two in a row give an empty word between them. An empty item has
// no words, whereas split alone would return one empty word.
QList<QByteArray> SplitWords(const QByteArray& item) {
    if (item.isEmpty()) {
        return {};
    }
    return item.split(' ');
}

// Words are numbered from 1, so number 1 is words[0]. The result refers into `words` and is valid
// only as long as that list is unchanged.
const QByteArray& Word(const QList<QByteArray>& words, int number, const QString& where) {
    if (number < 1 || number > words.size()) {
        throw RuntimeError(ErrorKind::SubscriptOutOfRange,
                           QStringLiteral("%1 has %2 word(s), but word %3 is needed.")
                               .arg(where)
                               .arg(words.size())
                               .arg(number));
    }
    return words[number - 1];
}

}  // namespace bl
