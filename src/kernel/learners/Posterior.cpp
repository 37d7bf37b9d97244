#include "kernel/learners/Posterior.h"

#include <algorithm>
#include <cmath>

namespace bl {

Posterior::Posterior(float epsilon) : epsilon_(std::clamp(static_cast<double>(epsilon), 0.0, 1.0)) {
    weights_.fill(1.0 / kValues);
}

int Posterior::IndexOf(double value) {
    if (!std::isfinite(value)) {
        return value > 0 ? kValues - 1 : 0;
    }
    const double steps = std::round((std::clamp(value, -8.0, 8.0) + 8.0) / kStep);
    return std::clamp(static_cast<int>(steps), 0, kValues - 1);
}

void Posterior::Update(int index, bool green) {
    // Green is the truth when the queried value is at or below the boundary; the oracle tells
    // the truth with 1 - epsilon.
    double total = 0.0;
    for (int i = 0; i < kValues; ++i) {
        const bool truthGreen = index <= i;
        const double likelihood = truthGreen == green ? 1.0 - epsilon_ : epsilon_;
        weights_[static_cast<std::size_t>(i)] *= likelihood;
        total += weights_[static_cast<std::size_t>(i)];
    }
    if (total <= 0.0) {
        weights_.fill(1.0 / kValues);  // an answer the belief ruled out: start afresh
        return;
    }
    for (double& w : weights_) {
        w /= total;
    }
}

int Posterior::MedianIndex() const {
    double sum = 0.0;
    for (int i = 0; i < kValues; ++i) {
        sum += weights_[static_cast<std::size_t>(i)];
        if (sum >= 0.5) {
            return i;
        }
    }
    return kValues - 1;
}

}  // namespace bl
