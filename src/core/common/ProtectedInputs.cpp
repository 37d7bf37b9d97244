#include "core/common/ProtectedInputs.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace bl {

namespace {

// Both registries are guarded by one lock: a study report reads its participants' logs on
// several threads, each protecting the files it reads.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::vector<ProtectedInput>& Inputs() {
    static std::vector<ProtectedInput> inputs;
    return inputs;
}

struct ProtectedFolder {
    QString folder;
    QString what;
};

std::vector<ProtectedFolder>& Folders() {
    static std::vector<ProtectedFolder> folders;
    return folders;
}

}  // namespace

void ProtectInput(const QString& path, const QString& what) {
    if (const auto identity = IdentityOf(path)) {
        const std::lock_guard<std::mutex> hold(RegistryLock());
        Inputs().push_back({path, *identity, what});
    }
}

void ReleaseInput(const QString& path) {
    const auto identity = IdentityOf(path);
    const std::lock_guard<std::mutex> hold(RegistryLock());
    auto& inputs = Inputs();
    // The entry made for this path goes; matched by identity, or by path should the file
    // have gone meanwhile.
    const auto it = std::find_if(inputs.rbegin(), inputs.rend(), [&](const ProtectedInput& in) {
        return identity ? in.identity == *identity : in.path == path;
    });
    if (it != inputs.rend()) {
        inputs.erase(std::next(it).base());
    }
}

std::optional<ProtectedInput> ProtectionOf(const FileIdentity& identity) {
    const std::lock_guard<std::mutex> hold(RegistryLock());
    for (const ProtectedInput& input : Inputs()) {
        // A file removed since it was read may leave its number to a new file: that one is
        // no input, and is known by its name no longer reaching the same file.
        if (input.identity == identity && IdentityOf(input.path) == identity) {
            return input;
        }
    }
    return std::nullopt;
}

QString ProtectedInputProblem(const QString& path) {
    const auto identity = IdentityOf(path);
    const std::optional<ProtectedInput> input = identity ? ProtectionOf(*identity) : std::nullopt;
    if (!input) {
        return {};
    }
    return QStringLiteral("it is %1 (the same file as %2), which an output never replaces")
        .arg(input->what, input->path);
}

void ProtectFolder(const QString& folder, const QString& what) {
    const std::lock_guard<std::mutex> hold(RegistryLock());
    Folders().push_back({ResolvedPath(folder), what});
}

QString ProtectedFolderProblem(const QString& path) {
    const std::lock_guard<std::mutex> hold(RegistryLock());
    for (const ProtectedFolder& protectedFolder : Folders()) {
        if (IsInside(path, protectedFolder.folder)) {
            return QStringLiteral(
                       "it lies in %1 (%2), which is never written; make an "
                       "experiment folder of your own with: boundary-lab init DIR")
                .arg(protectedFolder.what, protectedFolder.folder);
        }
    }
    return {};
}

}  // namespace bl
