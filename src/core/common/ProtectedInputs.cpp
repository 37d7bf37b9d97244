/*
 * Tells whether an output path may be written, by comparing it with the files and folders a
 * command has registered and with the program's installed data. Files are known by device and
 * inode, so another link to an input is recognised too; folders are compared by resolved path.
 * WriteProblem asks about input files first, then registered folders, then the installed data, and
 * returns the first reason found, or an empty text. The checks only report, so the caller has to
 * hold back the write. One mutex guards both lists, as threads may register and ask at once.
 */
#include "core/common/ProtectedInputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <vector>

namespace bl {

void ProtectedInputs::Protect(const QString& path, const QString& what) {
    // The file must exist by now: a path that reaches none has no identity and is not recorded. A
    // file protected twice has two entries and stays protected until both are released.
    if (const auto identity = IdentityOf(path)) {
        const std::lock_guard<std::mutex> hold(lock_);
        inputs_.push_back({path, *identity, what});
    }
}

void ProtectedInputs::Release(const QString& path) {
    const auto identity = IdentityOf(path);
    const std::lock_guard<std::mutex> hold(lock_);
    // The entry made for this path goes; matched by identity, or by path should the file
    // have gone meanwhile.
    const auto it = std::find_if(inputs_.rbegin(), inputs_.rend(), [&](const ProtectedInput& in) {
        return identity ? in.identity == *identity : in.path == path;
    });
    if (it != inputs_.rend()) {
        // A reverse iterator's base is one place past its element, hence the step: for the last of
        // three entries, base is the end, and the next one's base is index 2, the entry itself.
        inputs_.erase(std::next(it).base());
    }
}

std::optional<ProtectedInput> ProtectedInputs::ProtectionOf(const FileIdentity& identity) const {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const ProtectedInput& input : inputs_) {
        // A file removed since it was read may leave its number to a new file: that one is
        // no input, and is known by its name no longer reaching the same file.
        if (input.identity == identity && IdentityOf(input.path) == identity) {
            return input;
        }
    }
    return std::nullopt;
}

QString ProtectedInputs::InputProblem(const QString& path) const {
    // A path where no file exists yet has no identity, so it cannot be an input.
    const auto identity = IdentityOf(path);
    const std::optional<ProtectedInput> input = identity ? ProtectionOf(*identity) : std::nullopt;
    if (!input) {
        return {};
    }
    return QStringLiteral("it is %1 (the same file as %2), which an output never replaces")
        .arg(input->what, input->path);
}

void ProtectedInputs::ProtectFolder(const QString& folder, const QString& what) {
    const std::lock_guard<std::mutex> hold(lock_);
    // Resolved once here, so a later change of the working directory does not move the protection.
    folders_.push_back({ResolvedPath(folder), what});
}

QString ProtectedInputs::FolderProblem(const QString& path) const {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const ProtectedFolder& protectedFolder : folders_) {
        if (IsInside(path, protectedFolder.folder)) {
            return QStringLiteral(
                       "it lies in %1 (%2), which is never written; make an "
                       "experiment folder of your own with: boundary-lab init DIR")
                .arg(protectedFolder.what, protectedFolder.folder);
        }
    }
    return {};
}

namespace {

// share/boundary-lab beside the running program's folder, resolved, when it is a folder.
QString FindInstalledData() {
    // Where there is no /proc the canonical path is empty, and Qt's folder is used, which needs an
    // application object.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString program = !exe.isEmpty()                 ? QFileInfo(exe).absolutePath()
                            : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                           : QString();
    if (program.isEmpty()) {
        return {};
    }
    // A program in /usr/bin gives /usr/share/boundary-lab.
    const QString data = QDir::cleanPath(program + QStringLiteral("/../share/boundary-lab"));
    return QFileInfo(data).isDir() ? ResolvedPath(data) : QString();
}

}  // namespace

QString InstalledDataProblem(const QString& path) {
    // Looked up once, at the first call; the answer, an empty one too, is kept for the rest of the
    // run.
    static const QString installed = FindInstalledData();
    if (installed.isEmpty() || !IsInside(path, installed)) {
        return {};
    }
    return QStringLiteral(
               "it lies in the program's installed data (%1), which is never written; make an "
               "experiment folder of your own with: boundary-lab init DIR")
        .arg(installed);
}

QString FolderWriteProblem(const ProtectedInputs* inputs, const QString& path) {
    if (inputs != nullptr) {
        if (QString problem = inputs->FolderProblem(path); !problem.isEmpty()) {
            return problem;
        }
    }
    // Checked without registered inputs as well: the installed data is protected whatever the
    // command.
    return InstalledDataProblem(path);
}

QString WriteProblem(const ProtectedInputs* inputs, const QString& path) {
    // Asked before the folders, so that an input inside a protected folder is named as the input
    // it is.
    if (inputs != nullptr) {
        if (QString problem = inputs->InputProblem(path); !problem.isEmpty()) {
            return problem;
        }
    }
    return FolderWriteProblem(inputs, path);
}

}  // namespace bl
