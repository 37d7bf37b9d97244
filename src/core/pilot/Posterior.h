#pragma once

#include <array>

namespace bl {

// What a simulated participant believes about the hidden boundary: a probability for each of
// the 321 scale values -8.00, -7.95, ..., 8.00 being the boundary, updated by every answer
// with the trial's flip probability epsilon.
class Posterior {
  public:
    static constexpr int kValues = 321;

    explicit Posterior(float epsilon);

    // An answer at `value`: green means "at or below the boundary".
    void Update(double value, bool green);
    // The scale value at which half of the belief lies at or below.
    double Median() const;

    static double ValueAt(int index) { return -8.0 + 0.05 * index; }

  private:
    double epsilon_;
    std::array<double, kValues> weights_{};
};

}  // namespace bl
