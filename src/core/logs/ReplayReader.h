#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace bl {

// Reads a replay script item by item: an item is the text after any leading spaces up to the
// next comma or line end (CR LF, LF or CR), both consumed with it.
class ReplayReader {
  public:
    // Larger replay scripts are refused rather than read into memory.
    static constexpr qsizetype kMaxFileBytes = qsizetype(64) << 20;

    // Opens and reads the file; throws a file-not-found, path-not-found or access error.
    // A UTF-8 byte-order mark is skipped; a UTF-16 file is an error.
    explicit ReplayReader(const QString& path);
    // A reader over bytes already in memory (tests); `name` stands for the path in messages.
    ReplayReader(const QByteArray& content, const QString& name);

    // True once the last item, with the line end behind it, has been consumed.
    bool AtEnd() const { return pos_ >= content_.size(); }

    // The next item; throws an input-past-end error at the end of the file.
    // `purpose` says what the item is for, for the message.
    QByteArray ReadItem(const QString& purpose);

    int itemsRead() const { return items_; }
    int lineOfLastItem() const { return lineOfLast_; }
    const QString& path() const { return path_; }
    // "replay script /lab/r.txt, item 7 (line 7)" for the item read last.
    QString WhereLastItem() const;

  private:
    QString path_;
    QByteArray content_;
    qsizetype pos_ = 0;
    int items_ = 0;
    int line_ = 1;
    int lineOfLast_ = 0;
};

// Cuts an item at every single space: n spaces give n + 1 words. An empty item has no word.
QList<QByteArray> SplitWords(const QByteArray& item);

// Word `number` (from 1); throws a subscript error naming `where` when the item is shorter.
const QByteArray& Word(const QList<QByteArray>& words, int number, const QString& where);

}  // namespace bl
