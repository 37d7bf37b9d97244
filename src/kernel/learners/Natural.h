#pragma once

#include <cstdint>
#include <vector>

namespace bl {

// A whole number of any size: the belief's weights and their sums, which must compare exactly.
// Only what a belief needs: add, subtract a smaller number, multiply, divide by a small number.
class Natural {
  public:
    Natural() = default;
    explicit Natural(uint64_t value);

    bool IsZero() const { return limbs_.empty(); }

    Natural& operator+=(const Natural& other);
    // `other` is at most this number.
    Natural& operator-=(const Natural& other);
    Natural& operator*=(const Natural& other);
    Natural& operator*=(uint32_t factor);
    // This number plus `factor` times `other`.
    void AddProduct(const Natural& other, uint32_t factor);
    // Divides by `divisor` (not 0) and returns the remainder.
    uint32_t DivideBy(uint32_t divisor);

    // -1, 0 or 1 as `a` is below, equal to or above `b`.
    friend int Compare(const Natural& a, const Natural& b);
    friend bool operator==(const Natural& a, const Natural& b) = default;

  private:
    void Trim();

    std::vector<uint32_t> limbs_;  // 32 bits a limb, the lowest first, no zero limb on top
};

// The powers of a whole number, made as far as they are asked for and kept.
class NaturalPowers {
  public:
    explicit NaturalPowers(Natural base);
    // Makes the powers up to base^exponent.
    void Reach(int exponent);
    // base^exponent, once reached.
    const Natural& operator[](int exponent) const {
        return powers_[static_cast<std::size_t>(exponent)];
    }

  private:
    Natural base_;
    std::vector<Natural> powers_;
};

}  // namespace bl
