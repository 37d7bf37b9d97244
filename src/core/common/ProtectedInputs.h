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
// A run or a command owns its own and hands it down: a run to its script's reader and, through
// the trial environment, to its trials (a passive trial's replay) and their logs; a command to
// what it reads and to the whole-file writer of its outputs.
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

// Why nothing may be written at `path`: "it lies in the program's installed data
// (/usr/share/boundary-lab), ..."; empty when it does not. The program's installed data (its
// pictures and demo, share/boundary-lab beside the running program's folder, when there is
// one) is never written, whatever the command and whoever runs it: an installed program's
// logs would otherwise land in it. A fact of the program's place, found once.
QString InstalledDataProblem(const QString& path);

// Why nothing may be written at `path` by a run or a command that protects `inputs` (nullptr:
// none): it lies in one of their folders (FolderProblem) or in the program's installed data.
QString FolderWriteProblem(const ProtectedInputs* inputs, const QString& path);

// Why `path` may not be written by a run or a command that protects `inputs` (nullptr: none):
// one of its inputs (ProtectedInputs::InputProblem), in one of its folders (FolderProblem), or
// in the program's installed data (InstalledDataProblem); empty when it may.
QString WriteProblem(const ProtectedInputs* inputs, const QString& path);

}  // namespace bl
