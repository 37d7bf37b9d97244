#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bl::test {

// A whole number in decimal limbs of four digits, written apart from the program's own so that
// the two cannot share a mistake: the sums of an exact belief.
class DecimalWhole {
  public:
    DecimalWhole() = default;
    explicit DecimalWhole(uint64_t value) {
        for (; value != 0; value /= kBase) {
            limbs_.push_back(static_cast<uint32_t>(value % kBase));
        }
    }
    // Digits such as "999999999999".
    static DecimalWhole OfDigits(const std::string& digits) {
        DecimalWhole n;
        for (const char c : digits) {
            n = n * DecimalWhole(10) + DecimalWhole(static_cast<uint64_t>(c - '0'));
        }
        return n;
    }

    friend DecimalWhole operator+(const DecimalWhole& a, const DecimalWhole& b) {
        DecimalWhole sum;
        uint32_t carry = 0;
        for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()) || carry != 0; ++i) {
            const uint32_t digit = a.At(i) + b.At(i) + carry;
            sum.limbs_.push_back(digit % kBase);
            carry = digit / kBase;
        }
        sum.Trim();
        return sum;
    }
    // a - b, for b at most a.
    friend DecimalWhole operator-(const DecimalWhole& a, const DecimalWhole& b) {
        DecimalWhole difference;
        int32_t borrow = 0;
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            int32_t digit = static_cast<int32_t>(a.At(i)) - static_cast<int32_t>(b.At(i)) - borrow;
            borrow = digit < 0 ? 1 : 0;
            difference.limbs_.push_back(static_cast<uint32_t>(digit + borrow * int32_t{kBase}));
        }
        difference.Trim();
        return difference;
    }
    friend DecimalWhole operator*(const DecimalWhole& a, const DecimalWhole& b) {
        std::vector<uint64_t> wide(a.limbs_.size() + b.limbs_.size() + 1, 0);
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
                wide[i + j] += uint64_t{a.limbs_[i]} * b.limbs_[j];  // below 10^8 a term
            }
        }
        for (std::size_t k = 0; k + 1 < wide.size(); ++k) {
            wide[k + 1] += wide[k] / kBase;
            wide[k] %= kBase;
        }
        DecimalWhole product;
        for (const uint64_t digit : wide) {
            product.limbs_.push_back(static_cast<uint32_t>(digit));
        }
        product.Trim();
        return product;
    }
    friend bool operator<(const DecimalWhole& a, const DecimalWhole& b) {
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() < b.limbs_.size();
        }
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i];
            }
        }
        return false;
    }
    friend bool operator==(const DecimalWhole& a, const DecimalWhole& b) = default;
    bool IsZero() const { return limbs_.empty(); }

  private:
    static constexpr uint32_t kBase = 10000;
    uint32_t At(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
    void Trim() {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }
    std::vector<uint32_t> limbs_;  // the lowest first
};

// The exact Bayesian learner, written from its definition alone: a uniform prior on the 321
// scale values -8.00 ... 8.00 as the boundary x, each answer at value v green when v <= x told
// truly with 1 - epsilon, epsilon the rational number its decimal text writes ("0.05" is
// 5/100). A value's weight is (1 - epsilon)^a epsilon^b over the answers it agrees and
// disagrees with, worked out afresh from the answers; an answer that leaves no weight at all
// makes the learner forget every answer before it (it starts afresh).
class ExactBelief {
  public:
    static constexpr int kValues = 321;

    // `epsilon` is "0", "1" or "0.ddd".
    explicit ExactBelief(const std::string& epsilon) {
        const std::size_t point = epsilon.find('.');
        const std::string digits = point == std::string::npos ? epsilon : epsilon.substr(point + 1);
        const std::size_t places = point == std::string::npos ? 0 : digits.size();
        DecimalWhole denominator(1);
        for (std::size_t i = 0; i < places; ++i) {
            denominator = denominator * DecimalWhole(10);
        }
        flipped_ = DecimalWhole::OfDigits(digits);
        truthful_ = denominator - flipped_;
        Sum();
    }

    void Answer(int index, bool green) {
        answers_.emplace_back(index, green);
        Sum();
        if (below_.back().IsZero()) {
            answers_.clear();
            Sum();
        }
    }

    // The lowest value whose mass at or below is at least half of the whole.
    int MedianIndex() const {
        for (int i = 0; i < kValues; ++i) {
            if (!(Twice(Below(i)) < below_.back())) {
                return i;
            }
        }
        return kValues - 1;
    }

    // The value whose chance of green, the mass at or above it, is nearest one half, searched
    // over the whole scale; of values equally near, the one nearest the median.
    int QueryIndex() const {
        const DecimalWhole& total = below_.back();
        const int median = MedianIndex();
        int best = -1;
        DecimalWhole bestDistance;
        for (int q = 0; q < kValues; ++q) {
            // Twice P(green) at q, against the total: |2 (total - C(q - 1)) - total|.
            const DecimalWhole twiceGreen = Twice(q == 0 ? total : total - Below(q - 1));
            const DecimalWhole distance =
                twiceGreen < total ? total - twiceGreen : twiceGreen - total;
            if (best < 0 || distance < bestDistance ||
                (distance == bestDistance && std::abs(q - median) < std::abs(best - median))) {
                best = q;
                bestDistance = distance;
            }
        }
        return best;
    }

    // Whether half of the mass lies exactly at or below the median, or the chances of green
    // at two neighbouring values are exactly as far from one half: a tie a rounding decides.
    bool Tied() const {
        const DecimalWhole& total = below_.back();
        for (int i = 0; i + 1 < kValues; ++i) {
            if (Twice(Below(i)) == total || (i > 0 && Below(i - 1) + Below(i) == total)) {
                return true;
            }
        }
        return false;
    }

  private:
    const DecimalWhole& Below(int i) const { return below_[static_cast<std::size_t>(i)]; }
    static DecimalWhole Twice(const DecimalWhole& n) { return n + n; }

    // C(i), the mass at or below each value, from the answers alone. A value's weight depends
    // only on how many answers it agrees with, (1 - epsilon)^agreed epsilon^(n - agreed).
    void Sum() {
        std::vector<DecimalWhole> truthfulPower{DecimalWhole(1)};
        std::vector<DecimalWhole> flippedPower{DecimalWhole(1)};
        for (std::size_t n = 0; n < answers_.size(); ++n) {
            truthfulPower.push_back(truthfulPower.back() * truthful_);
            flippedPower.push_back(flippedPower.back() * flipped_);
        }
        std::map<std::size_t, DecimalWhole> weightOf;
        below_.clear();
        DecimalWhole sum;
        for (int value = 0; value < kValues; ++value) {
            std::size_t agreed = 0;
            for (const auto& [index, green] : answers_) {
                agreed += (index <= value) == green ? 1 : 0;
            }
            auto found = weightOf.find(agreed);
            if (found == weightOf.end()) {
                found = weightOf
                            .emplace(agreed,
                                     truthfulPower[agreed] * flippedPower[answers_.size() - agreed])
                            .first;
            }
            sum = sum + found->second;
            below_.push_back(sum);
        }
    }

    DecimalWhole truthful_;
    DecimalWhole flipped_;
    std::vector<std::pair<int, bool>> answers_;
    std::vector<DecimalWhole> below_;
};

}  // namespace bl::test
