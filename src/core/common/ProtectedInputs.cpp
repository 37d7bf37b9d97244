#include "core/common/ProtectedInputs.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace bl {

ProtectedInputs& ProgramInputs() {
    static ProtectedInputs inputs;
    return inputs;
}

void ProtectedInputs::Protect(const QString& path, const QString& what) {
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

void ProtectInput(const QString& path, const QString& what) {
    ProgramInputs().Protect(path, what);
}

void ReleaseInput(const QString& path) {
    ProgramInputs().Release(path);
}

std::optional<ProtectedInput> ProtectionOf(const FileIdentity& identity) {
    return ProgramInputs().ProtectionOf(identity);
}

QString ProtectedInputProblem(const QString& path) {
    return ProgramInputs().InputProblem(path);
}

void ProtectFolder(const QString& folder, const QString& what) {
    ProgramInputs().ProtectFolder(folder, what);
}

QString ProtectedFolderProblem(const QString& path) {
    return ProgramInputs().FolderProblem(path);
}

}  // namespace bl
