#pragma once

// The models of a learning curve, fitted by maximum likelihood to every estimate of a window
// of answer counts, the scale's grid taken into the model: the errors are whole hundredths of
// the scale on a grid of steps of 0.05, so an error e stands for the errors that round to it,
// those within half a step of it (e - 0.025 to e + 0.025), and an error of 0 for every error
// below half a step (left-censored). The log of the error is normal about the model's curve
// with a spread sigma of its own, and each estimate counts by the chance that the model gives
// its interval (an interval-censored log-normal regression: R's survreg(Surv(low, high, type =
// "interval2") ~ ..., dist = "lognormal") maximises the same likelihood). Plain numbers only.

#include <vector>

namespace bl {

// The shapes of a learning curve, each with two parameters of its mean log error and the
// spread sigma:
//   exponential    log error = a - rate * answers           (noisy bisection)
//   power_law      log error = a - exponent * log answers   (passive sampling, far out)
//   prior_plateau  error = e^a / (b + answers)              (passive sampling from a prior
//                  worth b answers: flat while answers are few against b, then 1/answers,
//                  the power law of exponent 1 that theory gives passive learning)
enum class CurveModel { Exponential, PowerLaw, PriorPlateau };
const char* CurveModelName(CurveModel model);  // "exponential", "power_law", "prior_plateau"

namespace curves {

// Estimates that share an answer count and an error, as the likelihood counts them.
struct Cell {
    double answers = 0.0;
    double logLow = 0.0;  // -infinity for an error of 0
    double logHigh = 0.0;
    double weight = 0.0;  // how many estimates
};
// The cell of an error in hundredths at a count of answers.
Cell CellOf(int answers, int errorHundredths, double weight);

// A model's fit: intercept a, parameter (rate, exponent, or b), sigma, the log likelihood.
struct ModelFit {
    bool converged = false;
    double intercept = 0.0;
    double parameter = 0.0;
    double sigma = 0.0;
    double logLikelihood = 0.0;
    double flatness = 0.0;  // 1 where the data fix every parameter, near 0 where they do not
};
// The fit from a start worked out from the cells themselves, or from `start` (a fit of the
// same model on cells like these: what a resample or a leave-one-out starts from).
ModelFit FitModel(CurveModel model, const std::vector<Cell>& cells);
ModelFit FitModel(CurveModel model, const std::vector<Cell>& cells, const ModelFit& start);

// The model's median error (the exp of its mean log error) at a count of answers.
double ModelError(CurveModel model, double intercept, double parameter, double answers);
// The log likelihood of `cells` under a fit.
double LogLikelihood(CurveModel model, const ModelFit& fit, const std::vector<Cell>& cells);

// Why a fit says nothing about the curve, or null when it does: the cells at one count of
// answers, or every one exact; a likelihood with no maximum (the fit did not converge, an
// exponential rate faster than a quarter an answer, a plateau that never ends over the
// window).
const char* UnfittableWhy(const std::vector<Cell>& cells);
const char* UnboundedWhy(CurveModel model, const ModelFit& fit, const std::vector<Cell>& cells);

// The exponent a power law reads by least squares on log error against log answers, over
// `answers`, from the curve 1 / (b + answers): theory's passive curve over a window.
double PlateauExponent(double b, const std::vector<int>& answers);

}  // namespace curves
}  // namespace bl
