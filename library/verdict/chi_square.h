// The chi-square distribution: the probability of a chi-square at least as
// large as a given one, from the regularised incomplete gamma function.
#pragma once

namespace korvex::kernel {

// P(a, x) and Q(a, x) = 1 - P(a, x), the regularised lower and upper
// incomplete gamma functions, for a > 0 and x >= 0: the series of P below
// x = a + 1, the continued fraction of Q above (both to a relative 1e-15).
// NaN for arguments outside these ranges.
double regularised_gamma_p(double a, double x);
double regularised_gamma_q(double a, double x);

// The probability that a chi-square of `dof` degrees of freedom is at least
// `chi2`: Q(dof/2, chi2/2), up to 20 degrees of freedom as the finite sum
// that Q is for a whole or half a whole, beyond by regularised_gamma_q; 1
// for dof 0 (no conditions: nothing can be violated) or chi2 <= 0.
double chi_square_survival(double chi2, int dof);

}  // namespace korvex::kernel
