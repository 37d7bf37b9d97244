#include "core/study/CurveModels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace bl {

const char* CurveModelName(CurveModel model) {
    switch (model) {
        case CurveModel::Exponential:
            return "exponential";
        case CurveModel::PowerLaw:
            return "power_law";
        case CurveModel::PriorPlateau:
            return "prior_plateau";
    }
    return "";
}

namespace curves {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHalfStep = 2.5;  // hundredths
// sigma is kept above this (log units): intervals of the grid that a curve passes through
// exactly would otherwise let it shrink to nothing, with no maximum.
constexpr double kLogSigmaFloor = -4.605170185988091;  // log 0.01
// The plateau's b is kept within e^-7 (b about 0: error about 1/answers) and e^14.
constexpr double kLogBLow = -7.0;
constexpr double kLogBHigh = 14.0;
// An answer tells at most one bit: no learner's error falls by more than half an answer in
// expectation. A fitted rate faster than twice that (a quarter an answer) is not a fit: the
// data bound it from below only.
const double kFastestLogFall = 2.0 * std::log(2.0);

// A fit whose Flatness is below this stopped on a likelihood still rising far out.
constexpr double kFlat = 1e-6;

using Theta = std::array<double, 3>;  // intercept, parameter (log b for the plateau), log sigma

struct Derivatives {
    double logLikelihood = 0.0;
    Theta gradient{};
    std::array<Theta, 3> hessian{};
    bool finite = true;
};

// The mean log error and its derivatives in the two mean parameters.
struct Mean {
    double mu = 0.0;
    double d1 = 0.0;   // d mu / d parameter (d mu / d intercept is 1)
    double d11 = 0.0;  // d2 mu / d parameter2
};

Mean MeanOf(CurveModel model, const Theta& t, double answers) {
    switch (model) {
        case CurveModel::Exponential:
            return {t[0] - t[1] * answers, -answers, 0.0};
        case CurveModel::PowerLaw:
            return {t[0] - t[1] * std::log(answers), -std::log(answers), 0.0};
        case CurveModel::PriorPlateau: {
            const double b = std::exp(t[1]);
            return {t[0] - std::log(b + answers), -b / (b + answers),
                    -b * answers / ((b + answers) * (b + answers))};
        }
    }
    return {};
}

double Phi(double z) {  // the standard normal density
    return std::isinf(z) ? 0.0 : std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
}

double Power(double z, int k) {  // z^k phi(z), 0 at infinity
    return std::isinf(z) ? 0.0 : std::pow(z, k) * Phi(z);
}

// The chance of the interval (zl, zh] of a standard normal, from the nearer tail.
double Chance(double zl, double zh) {
    if (zl > 0.0) {
        return 0.5 * std::erfc(zl / std::sqrt(2.0)) - 0.5 * std::erfc(zh / std::sqrt(2.0));
    }
    return 0.5 * std::erfc(-zh / std::sqrt(2.0)) - 0.5 * std::erfc(-zl / std::sqrt(2.0));
}

Derivatives Evaluate(CurveModel model, const Theta& t, const std::vector<Cell>& cells) {
    Derivatives d;
    const double sigma = std::exp(t[2]);
    for (const Cell& c : cells) {
        const Mean m = MeanOf(model, t, c.answers);
        const double zl = c.logLow == -kInf ? -kInf : (c.logLow - m.mu) / sigma;
        const double zh = (c.logHigh - m.mu) / sigma;
        const double p = std::max(Chance(zl, zh), 1e-300);
        // P's derivatives in mu and in log sigma (A / sigma, B; then B / sigma^2, (C - A) /
        // sigma, D), from the density at the interval's ends.
        const double a = Phi(zl) - Phi(zh);
        const double b = Power(zl, 1) - Power(zh, 1);
        const double cc = Power(zl, 2) - Power(zh, 2);
        const double dd = (Power(zl, 3) - Power(zl, 1)) - (Power(zh, 3) - Power(zh, 1));
        const double lm = a / sigma / p;
        const double ls = b / p;
        const double lmm = b / (sigma * sigma) / p - lm * lm;
        const double lms = (cc - a) / sigma / p - lm * ls;
        const double lss = dd / p - ls * ls;
        const double w = c.weight;
        const Theta dm = {1.0, m.d1, 0.0};
        d.logLikelihood += w * std::log(p);
        for (std::size_t i = 0; i < 2; ++i) {
            d.gradient[i] += w * lm * dm[i];
            for (std::size_t j = 0; j < 2; ++j) {
                d.hessian[i][j] += w * lmm * dm[i] * dm[j];
            }
            d.hessian[i][2] += w * lms * dm[i];
            d.hessian[2][i] += w * lms * dm[i];
        }
        d.hessian[1][1] += w * lm * m.d11;
        d.gradient[2] += w * ls;
        d.hessian[2][2] += w * lss;
    }
    d.finite = std::isfinite(d.logLikelihood);
    for (std::size_t i = 0; i < 3; ++i) {
        d.finite = d.finite && std::isfinite(d.gradient[i]);
        for (std::size_t j = 0; j < 3; ++j) {
            d.finite = d.finite && std::isfinite(d.hessian[i][j]);
        }
    }
    return d;
}

// Solves m x = v (3 x 3) by elimination with pivoting; false when m is singular.
bool Solve(std::array<Theta, 3> m, Theta v, Theta& x) {
    for (std::size_t col = 0; col < 3; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < 3; ++r) {
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) {
                pivot = r;
            }
        }
        if (!(std::abs(m[pivot][col]) > 1e-300)) {
            return false;
        }
        std::swap(m[col], m[pivot]);
        std::swap(v[col], v[pivot]);
        for (std::size_t r = col + 1; r < 3; ++r) {
            const double f = m[r][col] / m[col][col];
            for (std::size_t k = col; k < 3; ++k) {
                m[r][k] -= f * m[col][k];
            }
            v[r] -= f * v[col];
        }
    }
    for (std::size_t r = 3; r-- > 0;) {
        double s = v[r];
        for (std::size_t k = r + 1; k < 3; ++k) {
            s -= m[r][k] * x[k];
        }
        x[r] = s / m[r][r];
    }
    return true;
}

// The determinant of minus the Hessian scaled to unit diagonal (1 for parameters the data
// tell apart, 0 where some combination of them leaves the likelihood flat): a maximum the
// arithmetic stopped at on a likelihood that still rises, far out, is flat.
double Flatness(const std::array<Theta, 3>& h) {
    std::array<Theta, 3> r{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            const double scale = std::sqrt(std::abs(h[i][i] * h[j][j]));
            r[i][j] = scale > 0 ? -h[i][j] / scale : (i == j ? 0.0 : 0.0);
        }
    }
    return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
           r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

Theta Clamped(CurveModel model, Theta t) {
    t[2] = std::max(t[2], kLogSigmaFloor);
    if (model == CurveModel::PriorPlateau) {
        t[1] = std::clamp(t[1], kLogBLow, kLogBHigh);
    }
    return t;
}

// Levenberg-Marquardt steps on the log likelihood from `t`, with its exact Hessian.
ModelFit Maximise(CurveModel model, const std::vector<Cell>& cells, Theta t) {
    ModelFit fit;
    t = Clamped(model, t);
    Derivatives d = Evaluate(model, t, cells);
    if (!d.finite) {
        return fit;
    }
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 500; ++iteration) {
        std::array<Theta, 3> m{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                m[i][j] = -d.hessian[i][j];
            }
            m[i][i] += lambda * std::max(std::abs(d.hessian[i][i]), 1e-9);
        }
        Theta step{};
        const Theta next = Solve(m, d.gradient, step)
                               ? Clamped(model, {t[0] + step[0], t[1] + step[1], t[2] + step[2]})
                               : t;
        const Derivatives e = Evaluate(model, next, cells);
        if (next != t && e.finite && e.logLikelihood >= d.logLikelihood) {
            const double gain = e.logLikelihood - d.logLikelihood;
            const double moved = std::max(
                {std::abs(next[0] - t[0]), std::abs(next[1] - t[1]), std::abs(next[2] - t[2])});
            t = next;
            d = e;
            lambda = std::max(lambda / 10.0, 1e-12);
            if (gain < 1e-10 * (1.0 + std::abs(d.logLikelihood)) && moved < 1e-6) {
                fit.converged = true;
                break;
            }
        } else if ((lambda *= 10.0) > 1e12) {
            // No step gains: at the maximum as closely as the arithmetic tells.
            fit.converged = true;
            break;
        }
    }
    fit.flatness = Flatness(d.hessian);
    fit.intercept = t[0];
    fit.parameter = model == CurveModel::PriorPlateau ? std::exp(t[1]) : t[1];
    fit.sigma = std::exp(t[2]);
    fit.logLikelihood = d.logLikelihood;
    return fit;
}

// Each cell's error as one number, for a start: the error itself, or a quarter step for 0.
double StartLog(const Cell& c) {
    return c.logLow == -kInf ? c.logHigh - std::log(2.0) : 0.5 * (c.logLow + c.logHigh);
}

// Least squares of the start's log errors on `x` of each cell's answers.
Theta StartLine(const std::vector<Cell>& cells, double (*x)(double)) {
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Cell& c : cells) {
        const double xi = x(c.answers);
        const double yi = StartLog(c);
        sw += c.weight;
        sx += c.weight * xi;
        sy += c.weight * yi;
        sxx += c.weight * xi * xi;
        sxy += c.weight * xi * yi;
    }
    const double vx = sxx - sx * sx / sw;
    const double slope = vx > 0 ? (sxy - sx * sy / sw) / vx : 0.0;
    const double intercept = (sy - slope * sx) / sw;
    double rss = 0;
    for (const Cell& c : cells) {
        const double r = StartLog(c) - intercept - slope * x(c.answers);
        rss += c.weight * r * r;
    }
    return {intercept, -slope, std::log(std::max(std::sqrt(rss / sw), 0.1))};
}

Theta StartOf(CurveModel model, const std::vector<Cell>& cells) {
    if (model == CurveModel::Exponential) {
        return StartLine(cells, [](double n) { return n; });
    }
    if (model == CurveModel::PowerLaw) {
        return StartLine(cells, [](double n) { return std::log(n); });
    }
    // The plateau: the best of a few b, its intercept the mean of log error + log (b + n).
    Theta best{};
    double bestRss = kInf;
    for (const double b : {0.25, 1.0, 4.0, 16.0, 64.0, 256.0}) {
        double sw = 0, sy = 0;
        for (const Cell& c : cells) {
            sw += c.weight;
            sy += c.weight * (StartLog(c) + std::log(b + c.answers));
        }
        const double a = sy / sw;
        double rss = 0;
        for (const Cell& c : cells) {
            const double r = StartLog(c) - a + std::log(b + c.answers);
            rss += c.weight * r * r;
        }
        if (rss < bestRss) {
            bestRss = rss;
            best = {a, std::log(b), std::log(std::max(std::sqrt(rss / sw), 0.1))};
        }
    }
    return best;
}

}  // namespace

Cell CellOf(int answers, int errorHundredths, double weight) {
    Cell c;
    c.answers = answers;
    c.logLow = errorHundredths <= 0 ? -kInf : std::log((errorHundredths - kHalfStep) / 100.0);
    c.logHigh = std::log((std::max(errorHundredths, 0) + kHalfStep) / 100.0);
    c.weight = weight;
    return c;
}

ModelFit FitModel(CurveModel model, const std::vector<Cell>& cells) {
    return Maximise(model, cells, StartOf(model, cells));
}

ModelFit FitModel(CurveModel model, const std::vector<Cell>& cells, const ModelFit& start) {
    const double p =
        model == CurveModel::PriorPlateau ? std::log(start.parameter) : start.parameter;
    return Maximise(model, cells, {start.intercept, p, std::log(start.sigma)});
}

double ModelError(CurveModel model, double intercept, double parameter, double answers) {
    const double p = model == CurveModel::PriorPlateau ? std::log(parameter) : parameter;
    return std::exp(MeanOf(model, {intercept, p, 0.0}, answers).mu);
}

double LogLikelihood(CurveModel model, const ModelFit& fit, const std::vector<Cell>& cells) {
    const double p = model == CurveModel::PriorPlateau ? std::log(fit.parameter) : fit.parameter;
    return Evaluate(model, {fit.intercept, p, std::log(fit.sigma)}, cells).logLikelihood;
}

const char* UnfittableWhy(const std::vector<Cell>& cells) {
    if (cells.empty()) {
        return "no estimate in the window";
    }
    bool counts = false;
    bool inexact = false;
    for (const Cell& c : cells) {
        counts = counts || c.answers != cells.front().answers;
        inexact = inexact || c.logLow != -kInf;
    }
    if (!counts) {
        return "every estimate in the window is at one count of answers: a curve needs two";
    }
    if (!inexact) {
        return "every estimate in the window is exact (error 0): the curve lies below half a "
               "step throughout, and no curve is the likeliest";
    }
    return nullptr;
}

const char* UnboundedWhy(CurveModel model, const ModelFit& fit, const std::vector<Cell>& cells) {
    (void)cells;
    if (!fit.converged || !std::isfinite(fit.logLikelihood) || !(fit.flatness > kFlat)) {
        return "the likelihood has no maximum: the fit steepens without end, the data bounding "
               "how fast the errors fall from one side only (as when they reach 0 between two "
               "counts of answers)";
    }
    if (std::log(fit.sigma) <= kLogSigmaFloor + 1e-6) {
        return "every estimate lies within its half step of one curve of the model: many curves "
               "fit them alike, and none is the likeliest";
    }
    if (model == CurveModel::PriorPlateau && std::log(fit.parameter) >= kLogBHigh - 1e-9) {
        return "the errors do not fall over the window: the prior's plateau never ends there";
    }
    if (model == CurveModel::Exponential && fit.parameter > kFastestLogFall) {
        return "the fitted rate is faster than a quarter an answer, more than any answer can "
               "tell: the errors reach 0 too soon for the data to bound it";
    }
    return nullptr;
}

double PlateauExponent(double b, const std::vector<int>& answers) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(answers.size());
    for (const int a : answers) {
        const double x = std::log(static_cast<double>(a));
        const double y = -std::log(b + a);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double vx = sxx - sx * sx / n;
    return vx > 0 ? -(sxy - sx * sy / n) / vx : std::nan("");
}

}  // namespace curves
}  // namespace bl
