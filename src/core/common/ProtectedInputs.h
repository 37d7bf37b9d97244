#pragma once

#include "core/common/FileAccess.h"

#include <QString>

#include <optional>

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
