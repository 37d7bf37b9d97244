#pragma once

#include "core/common/FileAccess.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace bl {

// The files a run or a command is reading (the experiment script, a replay script, the logs a
// report reads), which no log or other output may be written over, whatever name reaches them
// (a hard or symbolic link too): a name given twice by mistake would otherwise overwrite them.
// Kept for the whole program, since the script is read by the runner and the logs are opened
// by the trials.
struct ProtectedInput {
    QString path;
    FileIdentity identity;
    QString what;  // for messages, for example "the experiment script of this run"
};

// The protected inputs and folders of one program, each call thread-safe (a study report
// reads its participants' logs on several threads, each protecting the files it reads).
class ProtectedInputs {
  public:
    void Protect(const QString& path, const QString& what);
    // The entry made for `path` goes (matched by identity, or by path once the file is gone).
    void Release(const QString& path);
    // The protected input that `identity` is, if any.
    std::optional<ProtectedInput> ProtectionOf(const FileIdentity& identity) const;
    // Why `path` may not be written (see ProtectedInputProblem); empty when it may.
    QString InputProblem(const QString& path) const;
    void ProtectFolder(const QString& folder, const QString& what);
    // Why nothing may be written at `path` (see ProtectedFolderProblem); empty when it may.
    QString FolderProblem(const QString& path) const;

  private:
    struct ProtectedFolder {
        QString folder;
        QString what;
    };
    mutable std::mutex lock_;
    std::vector<ProtectedInput> inputs_;
    std::vector<ProtectedFolder> folders_;
};

// The program's own, which every writer consults: the functions below act on it.
ProtectedInputs& ProgramInputs();

void ProtectInput(const QString& path, const QString& what);
void ReleaseInput(const QString& path);

// The protected input that `identity` is, if any. Every call here is thread-safe.
std::optional<ProtectedInput> ProtectionOf(const FileIdentity& identity);

// Why `path` may not be written: "it is the active trial log this command reads (the same file
// as s01.txt)"; empty when it is no protected input (or does not exist).
QString ProtectedInputProblem(const QString& path);

// Folders nothing is ever written into, whatever the command: the program's installed data
// (its pictures and demo), which an installed program's logs would otherwise land in.
void ProtectFolder(const QString& folder, const QString& what);
// Why nothing may be written at `path`: "it lies in the program's installed data
// (/usr/share/boundary-lab), ..."; empty when it lies in no protected folder.
QString ProtectedFolderProblem(const QString& path);

}  // namespace bl
