#include "kernel/learners/Posterior.h"

#include "kernel/common/Decimal.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bl {

namespace {

bool Divides(const Natural& number, uint32_t divisor) {
    Natural copy = number;
    return copy.DivideBy(divisor) == 0;
}

// Epsilon as the ratio `flipped` / (`truthful` + `flipped`) of whole numbers, read from its
// single text (seven significant digits: "0.05", "1e-05"), the text a script and a log give it.
void RatioOf(float epsilon, Natural& truthful, Natural& flipped) {
    const std::string text =
        PrintDecimal(static_cast<double>(epsilon) + 0.0, DecimalNotation::General, 7);
    Natural numerator;
    int scale = 0;  // the numerator's digits are numerator / 10^scale
    bool fraction = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        numerator *= 10u;
        numerator += Natural(static_cast<uint64_t>(text[i] - '0'));
        scale += fraction ? 1 : 0;
    }
    if (i < text.size()) {
        scale -= std::stoi(text.substr(i + 1));
    }
    Natural denominator(1);
    for (; scale > 0; --scale) {
        denominator *= 10u;
    }
    for (; scale < 0; ++scale) {
        numerator *= 10u;
    }
    // In lowest terms (a power of ten has no other prime factors), so the weights stay small.
    for (const uint32_t prime : {2u, 5u}) {
        while (!numerator.IsZero() && Divides(numerator, prime) && Divides(denominator, prime)) {
            numerator.DivideBy(prime);
            denominator.DivideBy(prime);
        }
    }
    if (numerator.IsZero()) {
        denominator = Natural(1);
    }
    flipped = numerator;
    truthful = denominator;
    truthful -= numerator;
}

}  // namespace

Posterior::Posterior(float epsilon) {
    // An epsilon that is not a number weighs every answer as a coin's: it tells nothing.
    const float bounded = std::isnan(epsilon) ? 0.5f : std::clamp(epsilon, 0.0f, 1.0f);
    RatioOf(bounded, truthful_, flipped_);
    stretches_.push_back({0, Natural(1)});
    Decide();
}

int Posterior::IndexOf(double value) {
    if (!std::isfinite(value)) {
        return value > 0 ? kValues - 1 : 0;
    }
    const double steps = std::round((std::clamp(value, -8.0, 8.0) + 8.0) / kStep);
    return std::clamp(static_cast<int>(steps), 0, kValues - 1);
}

void Posterior::Update(int index, bool green) {
    // Green is the truth for the values at and above the queried one; the oracle tells the
    // truth with 1 - epsilon. Values below and above the query part into stretches of their own.
    if (index > 0 && index < kValues) {
        const auto after = std::upper_bound(stretches_.begin(), stretches_.end(), index,
                                            [](int i, const Stretch& s) { return i < s.first; });
        const auto holding = after - 1;
        if (holding->first != index) {
            stretches_.insert(after, Stretch{index, holding->weight});
        }
    }
    bool any = false;
    for (Stretch& s : stretches_) {
        const bool truthGreen = index <= s.first;
        s.weight *= truthGreen == green ? truthful_ : flipped_;
        any = any || !s.weight.IsZero();
    }
    if (!any) {
        // An answer the belief ruled out: start afresh from the uniform prior.
        stretches_.assign(1, Stretch{0, Natural(1)});
    }
    // Neighbours of one weight are one stretch again (epsilon 0 and 0.5 keep only a few).
    std::vector<Stretch> merged;
    merged.reserve(stretches_.size());
    for (Stretch& s : stretches_) {
        if (merged.empty() || !(merged.back().weight == s.weight)) {
            merged.push_back(std::move(s));
        }
    }
    stretches_ = std::move(merged);
    Decide();
}

void Posterior::Decide() {
    const auto countOf = [&](std::size_t s) {
        const int end = s + 1 < stretches_.size() ? stretches_[s + 1].first : kValues;
        return static_cast<uint32_t>(end - stretches_[s].first);
    };
    Natural total;
    for (std::size_t s = 0; s < stretches_.size(); ++s) {
        total.AddProduct(stretches_[s].weight, countOf(s));
    }
    // The lower median m: the lowest value whose mass at or below, doubled, reaches the
    // total; found stretch by stretch, then by halving within its stretch.
    Natural below;  // the mass below the stretch
    for (std::size_t s = 0; s < stretches_.size(); ++s) {
        const Natural& weight = stretches_[s].weight;
        const auto reaches = [&](uint32_t taken) {
            Natural twice = below;
            twice.AddProduct(weight, taken);
            twice *= 2u;
            return Compare(twice, total) >= 0;
        };
        const uint32_t count = countOf(s);
        if (!reaches(count)) {
            below.AddProduct(weight, count);
            continue;
        }
        uint32_t low = 1;
        uint32_t high = count;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (reaches(middle)) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        median_ = stretches_[s].first + static_cast<int>(low) - 1;
        // P(green) at m is 1 - C(m - 1), at m + 1 it is 1 - C(m), with C the mass at or
        // below: m + 1 is strictly nearer one half when C(m - 1) + C(m) is below the total.
        Natural sum = below;
        sum *= 2u;
        sum.AddProduct(weight, 2 * low - 1);
        bisection_ = median_ + 1 < kValues && Compare(sum, total) < 0 ? median_ + 1 : median_;
        return;
    }
    median_ = kValues - 1;  // not reached: the whole mass is at or below the last value
    bisection_ = median_;
}

}  // namespace bl
