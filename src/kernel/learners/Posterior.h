#pragma once

#include <array>

namespace bl {

// What a simulated participant believes about the hidden boundary: a probability for each of
// the 321 scale values -8.00, -7.95, ..., 8.00 being the boundary, updated by every answer
// with the trial's flip probability epsilon. Values are held by their index on the scale
// (0 for -8.00, 320 for 8.00), so that an answer at a value is taken at exactly that value.
class Posterior {
  public:
    static constexpr int kValues = 321;
    static constexpr double kStep = 0.05;

    explicit Posterior(float epsilon);

    // An answer at the scale value of `index`: green means "at or below the boundary".
    void Update(int index, bool green);
    // The index of the scale value at which half of the belief lies at or below.
    int MedianIndex() const;
    double Median() const { return ValueAt(MedianIndex()); }

    static double ValueAt(int index) { return -8.0 + kStep * index; }
    // The index of the scale value nearest `value`, on the scale: a wheel value summed in
    // single precision lies within a hair of its scale value, never half a step away.
    static int IndexOf(double value);

  private:
    double epsilon_;
    std::array<double, kValues> weights_{};
};

}  // namespace bl
