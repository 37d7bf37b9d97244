#pragma once

#include "core/common/FileAccess.h"

#include <QString>

namespace bl {

// The files a run is reading (the experiment script, a replay script), which no log may be
// opened over, whatever name reaches them (a hard or symbolic link too): a name given twice
// by mistake would otherwise overwrite them. Kept for the whole program, since the script is
// read by the runner and the logs are opened by the trials.
struct ProtectedInput {
    QString path;
    FileIdentity identity;
    QString what;  // for messages, for example "the experiment script of this run"
};

void ProtectInput(const QString& path, const QString& what);
void ReleaseInput(const QString& path);

// The protected input that `identity` is, or nullptr.
const ProtectedInput* ProtectionOf(const FileIdentity& identity);

}  // namespace bl
