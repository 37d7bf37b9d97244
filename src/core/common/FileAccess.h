#pragma once

#include "kernel/common/TextStart.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#ifndef Q_OS_UNIX
#include <QSaveFile>
#endif

#include <cstdint>
#include <memory>
#include <optional>

namespace bl {

class ProtectedInputs;

// Opens `path` for reading and throws the fitting error if it cannot be opened. Only a
// regular file (after following symbolic links) is opened: a FIFO would hang the run until a
// writer came, and a device such as /dev/zero never ends. `what` names the file for the
// message ("experiment script", "replay script").
void OpenForReading(QFile& file, const QString& path, const QString& what);

// Opens `path` as OpenForReading does and returns its whole text (at most `maxBytes`).
QByteArray ReadRegularFile(const QString& path, const QString& what, qint64 maxBytes = -1);

// Files read whole once and handed out again, so that the readers of one piece of work (a
// study session's check, state and report) hash, check and parse the same bytes, each file
// opened once. A file that cannot be read is not kept: each reader then fails as it would
// alone, in its own words.
class FileSnapshots {
  public:
    // The bytes of `path` as ReadRegularFile reads them; throws as it does.
    QByteArray Read(const QString& path, const QString& what);

  private:
    QHash<QString, QByteArray> files_;
};
// The file's bytes from `snapshots` when given, else read now (ReadRegularFile).
QByteArray ReadThrough(FileSnapshots* snapshots, const QString& path, const QString& what);

// Opens `path` as OpenForReading does and returns its whole text; a file larger than
// `limitBytes` is an error that names the limit, never read cut short.
QByteArray ReadWholeFileWithin(const QString& path, const QString& what, qint64 limitBytes);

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
// again. `what` names the file for the message. (The kernel's TextStart, on Qt's texts.)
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

// Writes a whole file or none: the bytes go to a new temporary file in the same folder, every
// write is checked, the file is synced to the disk and only then renamed over `path`. On any
// failure the earlier file at `path` stays as it was and the temporary file is removed. A
// path that is one of `inputs` or in one of their folders (the command's, ProtectedInputs.h;
// nullptr: none), in the program's installed data, or that is not a regular file (a FIFO, a
// device, a folder), is never written. Empty when it worked, else why not, as a clause
// ("No space left on device").
QString WriteWholeFile(const QString& path, const QByteArray& content,
                       const ProtectedInputs* inputs = nullptr);

// While one lives, in any thread of the program, whole files (WriteWholeFile, WholeFileWriter)
// are still written whole, each complete or absent (a temporary file renamed over its path),
// and trial logs line by line, but none is put on the disk one by one: a simulation, whose data
// is remade from its seed, writes thousands of small files, and a sync of each (and of its
// folder) was most of its time. Finish (or the destructor) syncs the file system that holds
// `folder` once, so that what was written is on the disk when the run says it is done.
class DeferredSyncs {
  public:
    explicit DeferredSyncs(QString folder);
    ~DeferredSyncs();
    DeferredSyncs(const DeferredSyncs&) = delete;
    DeferredSyncs& operator=(const DeferredSyncs&) = delete;
    // Empty when it worked, else why not.
    QString Finish();
    // Whether files are synced one by one now (no DeferredSyncs lives).
    static bool SyncEachFile();

  private:
    QString folder_;
    bool finished_ = false;
};

// A whole file written in pieces, as WriteWholeFile writes one (for a file too large to be
// held in memory first, such as a PDF of many pages): Open makes the temporary file beside
// `path`, what is written goes to it (through device() or Write), and Commit syncs it (unless
// DeferredSyncs defers it) and renames it over `path`, replacing a symbolic link in its place
// instead of writing through it. A writer destroyed or failing before its Commit removes the
// temporary file and leaves the earlier file as it was. Each call returns empty when it worked,
// else why not.
class WholeFileWriter {
  public:
    // `inputs`: what the command protects, which Open refuses to write (nullptr: none).
    explicit WholeFileWriter(const QString& path, const ProtectedInputs* inputs = nullptr);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    QString Open();
    QIODevice* device();
    QString Write(QByteArrayView bytes);
    QString Commit();

  private:
    void Discard();

    QString path_;
    const ProtectedInputs* inputs_;
#ifdef Q_OS_UNIX
    QString temporary_;
    QFile file_;
#else
    std::unique_ptr<QSaveFile> save_;
#endif
};

#ifdef Q_OS_UNIX
// Writes every byte of `content` to the descriptor, again after a short write or a signal.
// Empty when all of it went, else the system's reason; `written`, if given, tells how many
// bytes reached the file, so that a caller can cut a partial write off again.
QString WriteAllBytes(int fd, QByteArrayView content, qsizetype* written = nullptr);
#endif

// A file name as the system takes it. Names from the command line may hold bytes that are not
// valid in the local encoding (a Latin-1 "\xe9" under UTF-8); PathFromLocal keeps each such
// byte as a lone surrogate (U+DC80 + byte), which PathBytes turns back into the byte, so that
// the file is still found. For valid names both are QFile::decodeName and encodeName.
QString PathFromLocal(const QByteArray& bytes);
QByteArray PathBytes(const QString& path);
// A path or other text as a terminal or a message shows it safely: control characters, escape
// bytes and kept undecodable bytes as \xNN, the rest as it is.
QString Printable(const QString& text);

// Whether anything is at `path` (a dangling symbolic link too), asked with its very bytes.
bool PathExists(const QString& path);

// The path as the system resolves it: absolute, cleaned, and with every symbolic link in the
// part that exists followed (a dangling one too, by its text), so that two spellings of one
// place compare equal even before the file itself exists.
QString ResolvedPath(const QString& path);
// Whether two paths name one place: the same resolved path, or (where both exist) the same
// file by device and inode, whatever link reaches it.
bool SamePlace(const QString& a, const QString& b);

// Whether `path` lies inside `folder` (or is it), after both are resolved.
bool IsInside(const QString& path, const QString& folder);

// Whether `path` itself is a symbolic link (a dangling one too); the link is not followed.
bool IsSymbolicLink(const QString& path);

// Removes `path` and, when it is a folder, everything in it, never following a symbolic link:
// a link at `path` or anywhere inside is removed as a link, and what it points to is left as it
// was (QDir::removeRecursively would empty the folder a link points to). Each link removed is
// added to `removedLinks`, if given, as "PATH (a symbolic link to TARGET)". Nothing at `path`
// is no error. Empty when it worked, else why not as a clause that names what stayed.
QString RemoveTree(const QString& path, QStringList* removedLinks = nullptr);

// Makes `base`/`relative` and every folder on the way inside `base` a real folder, never
// following a link: a missing one is made, and a symbolic link in a folder's place is removed
// (the link, never what it points to; noted in `replacedLinks` as RemoveTree notes it) and a
// folder made instead (QDir::mkpath would go through it). Anything else in a folder's place, a
// file, is left as it is and refused. Empty when it worked, else why not as a clause.
QString MakeFoldersWithin(const QString& base, const QString& relative,
                          QStringList* replacedLinks = nullptr);

// Puts a folder's own entries (a file made, renamed or removed in it) on the disk, as a file's
// sync puts its bytes there: a rename is not kept across a crash of the system before this.
// Empty when it worked, else why not.
QString SyncFolder(const QString& folder);

// Renames the folder `from` to `to` in one step of the file system, never replacing anything
// at `to`: where something is there already (a folder another program made a moment ago, even
// an empty one), nothing moves and `*taken` is set. Linux's renameat2 refuses for us; where
// the file system cannot (it says EINVAL), `to` is looked at first, and rename itself never
// replaces a folder that holds a file. Empty when it moved, else why not.
QString RenameFolderNoReplace(const QString& from, const QString& to, bool* taken);

// Keeps the file at `path` aside under PATH.1 (or PATH.2, ... the first free number), never
// replacing a file, and returns where it went. Empty when nothing is at `path` any more (then
// the name is free too). Sets `problem` (and returns empty) when it could not be moved.
QString KeepAside(const QString& path, QString* problem);

}  // namespace bl
