// The regularised incomplete gamma function, written out: the power series
// of P(a, x) converges fast below x = a + 1, the continued fraction of
// Q(a, x) (evaluated by the modified Lentz method) above.  Each is taken
// where it converges, and the other is one minus it.
#include "verdict/chi_square.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace korvex::kernel {

namespace {

constexpr double kRelative = 1e-15;
// Up to this many degrees of freedom the chi-square law is a finite sum.
constexpr int kFiniteSumDof = 20;
constexpr int kMostTerms = 10000;

// log Gamma(a); for the half-integers up to 32 of the chi-square's degrees
// of freedom from a table made once.
double log_gamma(double a) {
  static const std::array<double, 64> kHalves = [] {
    std::array<double, 64> t = {};
    for (std::size_t k = 1; k < t.size(); ++k) t[k] = std::lgamma(0.5 * static_cast<double>(k));
    return t;
  }();
  const double twice = 2.0 * a;
  if (twice == std::floor(twice) && twice >= 1.0 && twice < static_cast<double>(kHalves.size()))
    return kHalves[static_cast<std::size_t>(twice)];
  return std::lgamma(a);
}

// The factor x^a e^-x / Gamma(a) both expansions share, in logarithms.
double prefactor(double a, double x) { return std::exp(a * std::log(x) - x - log_gamma(a)); }

// P(a, x) = x^a e^-x / Gamma(a + 1) * sum_n x^n / ((a + 1) ... (a + n)).
double lower_series(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  for (int n = 1; n < kMostTerms; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kRelative) break;
  }
  return sum * prefactor(a, x);
}

// Q(a, x) = x^a e^-x / Gamma(a) * 1/(x + 1 - a - 1(1 - a)/(x + 3 - a - 2(2 - a)/(x + 5 - a - ...))).
double upper_fraction(double a, double x) {
  constexpr double tiny = std::numeric_limits<double>::min() / kRelative;
  double b = x + 1.0 - a;
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double h = d;
  for (int n = 1; n < kMostTerms; ++n) {
    const double an = -n * (n - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kRelative) break;
  }
  return prefactor(a, x) * h;
}

}  // namespace

double regularised_gamma_p(double a, double x) {
  if (!(a > 0.0) || !(x >= 0.0) || std::isinf(a)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  return x < a + 1.0 ? lower_series(a, x) : 1.0 - upper_fraction(a, x);
}

double regularised_gamma_q(double a, double x) {
  if (!(a > 0.0) || !(x >= 0.0) || std::isinf(a)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  return x < a + 1.0 ? 1.0 - lower_series(a, x) : upper_fraction(a, x);
}

double chi_square_survival(double chi2, int dof) {
  if (std::isnan(chi2)) return chi2;
  if (dof <= 0 || chi2 <= 0.0) return 1.0;
  if (std::isinf(chi2)) return 0.0;
  if (dof > kFiniteSumDof) return regularised_gamma_q(0.5 * dof, 0.5 * chi2);
  // Q(a, h) for a whole or half a whole, as a finite sum: e^-h times the
  // sum of h^i / i! below a; for half a whole erfc(sqrt h) and the sum of
  // h^(i+1/2) / Gamma(i + 3/2) below a - 1/2.
  const double h = 0.5 * chi2;
  double sum = 0.0;
  if (dof % 2 == 0) {
    double term = 1.0;
    for (int i = 0; i < dof / 2; ++i) {
      if (i > 0) term *= h / i;
      sum += term;
    }
    return std::exp(-h) * sum;
  }
  double term = std::sqrt(h) * (2.0 / std::sqrt(std::numbers::pi));  // h^(1/2) / Gamma(3/2)
  for (int i = 0; i <= (dof - 3) / 2; ++i) {
    if (i > 0) term *= h / (i + 0.5);
    sum += term;
  }
  return std::erfc(std::sqrt(h)) + std::exp(-h) * sum;
}

}  // namespace korvex::kernel
