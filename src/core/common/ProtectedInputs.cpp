#include "core/common/ProtectedInputs.h"

#include <algorithm>
#include <vector>

namespace bl {

namespace {

std::vector<ProtectedInput>& Inputs() {
    static std::vector<ProtectedInput> inputs;
    return inputs;
}

}  // namespace

void ProtectInput(const QString& path, const QString& what) {
    if (const auto identity = IdentityOf(path)) {
        Inputs().push_back({path, *identity, what});
    }
}

void ReleaseInput(const QString& path) {
    const auto identity = IdentityOf(path);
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

const ProtectedInput* ProtectionOf(const FileIdentity& identity) {
    for (const ProtectedInput& input : Inputs()) {
        if (input.identity == identity) {
            return &input;
        }
    }
    return nullptr;
}

}  // namespace bl
