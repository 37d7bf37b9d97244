/*
 * Does exact arithmetic on whole numbers of any size, held as 32-bit limbs with the lowest first.
 * Sums and products are taken in 64 bits, and what exceeds a limb is carried to the next. Each
 * operation leaves no zero limb on top, so zero is the empty vector and the length alone can order
 * two numbers. The table of powers builds on the multiplication.
 */
#include "kernel/learners/Natural.h"

#include <utility>

namespace bl {

// Zero leaves no limbs; 2^32 + 5 becomes {5, 1}.
Natural::Natural(uint64_t value) {
    while (value != 0) {
        limbs_.push_back(static_cast<uint32_t>(value));
        value >>= 32;
    }
}

void Natural::Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) {
        limbs_.pop_back();
    }
}

Natural& Natural::operator+=(const Natural& other) {
    if (limbs_.size() < other.limbs_.size()) {
        limbs_.resize(other.limbs_.size(), 0);
    }
    uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        if (i >= other.limbs_.size() && carry == 0) {
            break;
        }
        const uint64_t sum =
            uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
        limbs_[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    // No Trim is needed: the top limb is not 0, or it wrapped to 0 and left a carry that goes
    // above it.
    if (carry != 0) {
        limbs_.push_back(static_cast<uint32_t>(carry));
    }
    return *this;
}

Natural& Natural::operator-=(const Natural& other) {
    int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        if (i >= other.limbs_.size() && borrow == 0) {
            break;
        }
        int64_t difference =
            int64_t{limbs_[i]} - (i < other.limbs_.size() ? int64_t{other.limbs_[i]} : 0) - borrow;
        // A limb that falls below 0 borrows 2^32 from the next: {0, 1} less {1} gives 4294967295
        // with a borrow, then 1 - 0 - 1 = 0, which Trim removes.
        borrow = difference < 0 ? 1 : 0;
        if (difference < 0) {
            difference += int64_t{1} << 32;
        }
        limbs_[i] = static_cast<uint32_t>(difference);
    }
    Trim();
    return *this;
}

Natural& Natural::operator*=(uint32_t factor) {
    // Multiplying through would leave zero limbs, which are not how zero is held.
    if (factor == 0) {
        limbs_.clear();
        return *this;
    }
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
        const uint64_t product = uint64_t{limb} * factor + carry;
        limb = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        limbs_.push_back(static_cast<uint32_t>(carry));
    }
    return *this;
}

Natural& Natural::operator*=(const Natural& other) {
    if (other.limbs_.size() <= 1) {
        return *this *= other.IsZero() ? 0u : other.limbs_[0];
    }
    // Built apart, since limbs_ is read until the last row, and `other` may be this same number.
    std::vector<uint32_t> product(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        uint64_t carry = 0;
        for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
            const uint64_t sum = uint64_t{limbs_[i]} * other.limbs_[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        // Set, not added: the earlier rows end one limb lower, so this one is still 0.
        product[i + other.limbs_.size()] = static_cast<uint32_t>(carry);
    }
    limbs_ = std::move(product);
    Trim();
    return *this;
}

void Natural::AddProduct(const Natural& other, uint32_t factor) {
    if (factor == 0 || other.IsZero()) {
        return;
    }
    // Room for the product's possible extra limb; Trim takes it away again if it stays 0.
    if (limbs_.size() < other.limbs_.size() + 1) {
        limbs_.resize(other.limbs_.size() + 1, 0);
    }
    uint64_t carry = 0;
    std::size_t i = 0;
    for (; i < other.limbs_.size(); ++i) {
        // At most (2^32 - 1)^2 + 2 (2^32 - 1): it fits in 64 bits.
        const uint64_t sum = uint64_t{other.limbs_[i]} * factor + limbs_[i] + carry;
        limbs_[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    // The carry can run on through higher limbs of this number, and past its top.
    for (; carry != 0; ++i) {
        if (i == limbs_.size()) {
            limbs_.push_back(0);
        }
        const uint64_t sum = uint64_t{limbs_[i]} + carry;
        limbs_[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    Trim();
}

uint32_t Natural::DivideBy(uint32_t divisor) {
    uint64_t remainder = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
        // The remainder is below the divisor, so each quotient fits in a limb. {5, 1} by 10: the
        // top gives 0, remainder 1; then 4294967301 gives 429496730, remainder 1.
        const uint64_t part = (remainder << 32) | limbs_[i];
        limbs_[i] = static_cast<uint32_t>(part / divisor);
        remainder = part % divisor;
    }
    Trim();
    return static_cast<uint32_t>(remainder);
}

int Compare(const Natural& a, const Natural& b) {
    if (a.limbs_.size() != b.limbs_.size()) {
        return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    }
    // With equal lengths, the highest limb that differs decides.
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
        if (a.limbs_[i] != b.limbs_[i]) {
            return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
    }
    return 0;
}

NaturalPowers::NaturalPowers(Natural base) : base_(std::move(base)), powers_{Natural(1)} {}

// An exponent is its power's place in the vector, which starts with base^0 = 1. Growing may move
// the powers, so a reference taken from operator[] must not be kept across a call that adds some.
void NaturalPowers::Reach(int exponent) {
    while (static_cast<int>(powers_.size()) <= exponent) {
        Natural next = powers_.back();
        next *= base_;
        powers_.push_back(std::move(next));
    }
}

}  // namespace bl
