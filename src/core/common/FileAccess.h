#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace bl {

// Opens `path` for reading and throws the fitting error if it cannot be opened. Only a
// regular file (after following symbolic links) is opened: a FIFO would hang the run until a
// writer came, and a device such as /dev/zero never ends. `what` names the file for the
// message ("experiment script", "replay script").
void OpenForReading(QFile& file, const QString& path, const QString& what);

// What a path that is not a regular file is: "a folder", "a FIFO", "a device", ...; empty
// for a regular file or a path that does not exist. Symbolic links are followed.
QString NonRegularKind(const QString& path);

// A file on disk, whatever name reaches it: two paths name the same file (a hard link, a
// symbolic link, "./" or "..") exactly when their identities are equal.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path` (symbolic links followed), or none if it does not exist.
std::optional<FileIdentity> IdentityOf(const QString& path);

// The system's text for an errno value, in English whatever the regional settings
// ("No space left on device").
QString SystemErrorText(int errorNumber);

// Where the text of a script begins, given its first bytes: after a UTF-8 byte-order mark
// (Windows editors write one), else at 0. A UTF-16 script is an error that says how to save it
// again. `what` names the file for the message.
qsizetype TextStart(QByteArrayView start, const QString& path, const QString& what);

// No line of a script comes near this; a longer one is not a script.
inline constexpr qsizetype kMaxScriptLineBytes = qsizetype(1) << 20;
// The longest path the system takes.
inline constexpr qsizetype kMaxFileNameBytes = 4096;

// A script's lines as every reader splits them: at CR LF, a lone LF or a lone CR; a final
// line end yields no empty line.
QList<QByteArray> SplitLines(const QByteArray& text);

// A file name from a script names exactly one file: it holds no NUL byte (the system would cut
// the name there), its bytes are valid in the local encoding (otherwise they would be
// replaced, and two different names could open the same file), and it fits a path. Empty when
// it does, else why not, quoting the name with its odd bytes as \xNN: "the name "\s\x00.txt"
// holds a NUL byte, so it cannot name one file exactly".
QString FileNameProblem(const QByteArray& name);

// Writes a whole file, replacing it only once every byte is written. Empty when it worked,
// else the system's reason.
QString WriteWholeFile(const QString& path, const QByteArray& content);

}  // namespace bl
