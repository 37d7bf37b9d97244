#include "kernel/learners/Posterior.h"

#include "kernel/common/Decimal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

// The sign of the sum of `terms` (their ranks rising, none twice, no coefficient 0), with
// rho = small / big, the powers' bases: 0 <= small <= big, big > 0. The coefficients' magnitudes
// add up to at most kValues. The terms of the lowest ranks are summed exactly as whole numbers; the
// rest are left out only when they could not change the sign even if every one of them were as
// large as the first left out, and otherwise more are summed, up to all of them.
int SignOfSum(const std::vector<Posterior::Term>& terms, NaturalPowers& smallPowers,
              NaturalPowers& bigPowers) {
    if (terms.empty()) {
        return 0;
    }
    const auto sign = [](int c) { return c > 0 ? 1 : -1; };
    smallPowers.Reach(1);
    if (smallPowers[1].IsZero()) {
        // rho is 0 (epsilon 0 or 1): only the weights of rank 0 are not 0.
        return terms.front().rank == 0 ? sign(terms.front().coefficient) : 0;
    }
    const int lowest = terms.front().rank;
    for (int span = 8;; span *= 4) {
        // Summed in units of rho^lowest / big^(highest - lowest), each term a whole number.
        std::size_t summed = 0;
        while (summed < terms.size() && terms[summed].rank - lowest <= span) {
            ++summed;
        }
        const int highest = terms[summed - 1].rank;
        smallPowers.Reach(span + 1);
        bigPowers.Reach(span + 1);
        Natural positive;
        Natural negative;
        for (std::size_t t = 0; t < summed; ++t) {
            Natural unit = smallPowers[terms[t].rank - lowest];
            unit *= bigPowers[highest - terms[t].rank];
            const int c = terms[t].coefficient;
            (c > 0 ? positive : negative).AddProduct(unit, static_cast<uint32_t>(c > 0 ? c : -c));
        }
        const int compared = Compare(positive, negative);
        if (summed == terms.size()) {
            return compared;
        }
        if (compared != 0) {
            // What is left out is at most kValues rho^(lowest + span + 1), in the same units
            // kValues small^(span + 1) / big^(lowest + span + 1 - highest).
            Natural margin = compared > 0 ? positive : negative;
            margin -= compared > 0 ? negative : positive;
            margin *= bigPowers[lowest + span + 1 - highest];
            Natural leftOut = smallPowers[span + 1];
            leftOut *= static_cast<uint32_t>(Posterior::kValues);
            if (Compare(margin, leftOut) > 0) {
                return compared;
            }
        }
    }
}

}  // namespace

Posterior::Posterior(float epsilon) {
    // An epsilon that is not a number weighs every answer as a coin's: it tells nothing.
    const float bounded = std::isnan(epsilon) ? 0.5f : std::clamp(epsilon, 0.0f, 1.0f);
    RatioOf(bounded, truthful_, flipped_);
    const bool truthfulMore = Compare(truthful_, flipped_) >= 0;
    smallPowers_ = NaturalPowers(truthfulMore ? flipped_ : truthful_);
    bigPowers_ = NaturalPowers(truthfulMore ? truthful_ : flipped_);
    stretches_.push_back({0, 0});
    median_ = kValues / 2;  // where the search for the flat belief's median starts
    Decide();
}

int Posterior::IndexOf(double value) {
    if (!std::isfinite(value)) {
        return value > 0 ? kValues - 1 : 0;
    }
    const double steps = std::round((std::clamp(value, -8.0, 8.0) + 8.0) / kStep);
    return std::clamp(static_cast<int>(steps), 0, kValues - 1);
}

int Posterior::CountOf(std::size_t stretch) const {
    const int end = stretch + 1 < stretches_.size() ? stretches_[stretch + 1].first : kValues;
    return end - stretches_[stretch].first;
}

void Posterior::Update(int index, bool green) {
    // Green is the truth for the values at and above the queried one; the oracle tells the
    // truth with 1 - epsilon. Values below and above the query part into stretches of their own.
    if (index > 0 && index < kValues) {
        const auto after = std::upper_bound(stretches_.begin(), stretches_.end(), index,
                                            [](int i, const Stretch& s) { return i < s.first; });
        const auto holding = after - 1;
        if (holding->first != index) {
            stretches_.insert(after, Stretch{index, holding->agreed});
        }
    }
    int most = 0;
    int fewest = answers_ + 1;
    for (Stretch& s : stretches_) {
        const bool truthGreen = index <= s.first;
        s.agreed += truthGreen == green ? 1 : 0;
        most = std::max(most, s.agreed);
        fewest = std::min(fewest, s.agreed);
    }
    ++answers_;
    // With epsilon 0 only a value that agreed with every answer keeps a weight, with epsilon 1
    // only one that agreed with none.
    const bool noneLeft =
        (flipped_.IsZero() && most < answers_) || (truthful_.IsZero() && fewest > 0);
    if (noneLeft) {
        // An answer the belief ruled out: start afresh from the uniform prior.
        stretches_.assign(1, Stretch{0, 0});
        answers_ = 0;
    }
    // Neighbours of one weight are one stretch again.
    stretches_.erase(
        std::unique(stretches_.begin(), stretches_.end(),
                    [](const Stretch& a, const Stretch& b) { return a.agreed == b.agreed; }),
        stretches_.end());
    Decide();
}

int Posterior::SideSign(int index, bool ownMassApart) {
    std::vector<Term>& terms = terms_;
    terms.clear();
    for (const std::size_t s : byRank_) {
        const int first = stretches_[s].first;
        const int count = CountOf(s);
        const int atOrBelow = std::clamp(index - first + 1, 0, count);
        const int own = ownMassApart && first <= index && index < first + count ? 1 : 0;
        const int coefficient = (atOrBelow - own) - (count - atOrBelow);
        if (!terms.empty() && terms.back().rank == rank_[s]) {
            terms.back().coefficient += coefficient;
        } else {
            terms.push_back({rank_[s], coefficient});
        }
        if (terms.back().coefficient == 0) {
            terms.pop_back();
        }
    }
    return SignOfSum(terms, smallPowers_, bigPowers_);
}

void Posterior::Decide() {
    // A value's weight (1 - epsilon)^a epsilon^(n - a) over n answers is, but for a factor
    // common to all, rho^rank: with rho = epsilon / (1 - epsilon) and rank the answers fewer
    // than the most any value agreed with when epsilon is below 1/2, with rho its inverse and
    // rank the answers more than the fewest when above; at 1/2 every rank is 0.
    const int order = Compare(truthful_, flipped_);
    int most = 0;
    int fewest = answers_;
    for (const Stretch& s : stretches_) {
        most = std::max(most, s.agreed);
        fewest = std::min(fewest, s.agreed);
    }
    rank_.clear();
    for (const Stretch& s : stretches_) {
        rank_.push_back(order > 0 ? most - s.agreed : order < 0 ? s.agreed - fewest : 0);
    }
    byRank_.resize(stretches_.size());
    for (std::size_t s = 0; s < byRank_.size(); ++s) {
        byRank_[s] = s;
    }
    std::sort(byRank_.begin(), byRank_.end(), [&](std::size_t a, std::size_t b) {
        return rank_[a] != rank_[b] ? rank_[a] < rank_[b] : a < b;
    });
    // The lower median: the lowest value with at least as much mass at or below it as above,
    // searched outwards from the last one, which an answer moves little.
    const auto reaches = [&](int index) { return SideSign(index, false) >= 0; };
    int low = 0;  // the median lies from low to high
    int high = kValues - 1;
    if (reaches(median_)) {
        high = median_;
        for (int step = 1; high - step >= 0; step *= 2) {
            if (!reaches(high - step)) {
                low = high - step + 1;
                break;
            }
            high -= step;
        }
    } else {
        low = median_ + 1;
        for (int step = 1; low - 1 + step < kValues - 1; step *= 2) {
            if (reaches(low - 1 + step)) {
                high = low - 1 + step;
                break;
            }
            low += step;
        }
    }
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (reaches(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    median_ = low;
    // P(green) at m is 1 - C(m - 1), at m + 1 it is 1 - C(m), with C the mass at or below: m + 1
    // is strictly nearer one half when C(m - 1) + C(m) is below the total, that is when less
    // mass lies below m than above it.
    bisection_ = median_ + 1 < kValues && SideSign(median_, true) < 0 ? median_ + 1 : median_;
}

}  // namespace bl
