#include "core/pilot/Posterior.h"

#include <algorithm>

namespace bl {

Posterior::Posterior(float epsilon) : epsilon_(std::clamp(static_cast<double>(epsilon), 0.0, 1.0)) {
    weights_.fill(1.0 / kValues);
}

void Posterior::Update(double value, bool green) {
    // Green is the truth when value <= boundary; the oracle tells the truth with 1 - epsilon.
    double total = 0.0;
    for (int i = 0; i < kValues; ++i) {
        const bool truthGreen = value <= ValueAt(i) + 1e-9;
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

double Posterior::Median() const {
    double sum = 0.0;
    for (int i = 0; i < kValues; ++i) {
        sum += weights_[static_cast<std::size_t>(i)];
        if (sum >= 0.5) {
            return ValueAt(i);
        }
    }
    return ValueAt(kValues - 1);
}

}  // namespace bl
