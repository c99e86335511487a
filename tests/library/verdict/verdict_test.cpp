// The verdict from the cell's uncertainties: the chi-square law written by
// hand against its closed forms, the s.u. notation, the fit of a candidate
// (the same in every setting, nested for nested lattices), and the
// calibration of the whole: exact lattices of the fourteen types in random
// settings with Gaussian noise at stated s.u.s give their own lattice a
// chi2 that follows the chi-square law, reject it at the rate alpha, and
// reject a higher symmetry at the rate the noncentral law predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/cells.h"
#include "korvex/uncertainty.h"
#include "tests/support/lattices.h"
#include "verdict/chi_square.h"

namespace {

using kx::testing::carried;
using kx::testing::cell_of;
using kx::testing::Matrix;
using kx::testing::metric_of;

// Fewer draws where the build is instrumented: the laws are the same.
#ifndef KX_DRAW_SCALE_DEFAULT
#define KX_DRAW_SCALE_DEFAULT 1
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDrawScale = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kDrawScale = 8;
#else
constexpr int kDrawScale = KX_DRAW_SCALE_DEFAULT;
#endif
#else
constexpr int kDrawScale = KX_DRAW_SCALE_DEFAULT;
#endif

// ---------------------------------------------------------------------------
// The chi-square law in closed form, independent of the library's series and
// continued fraction: for even dof a finite Poisson sum, for odd dof the
// error function and a finite sum.

double chi_square_upper_closed(double x, int dof) {
  const double h = 0.5 * x;
  if (dof % 2 == 0) {
    double term = 1.0, sum = 0.0;
    for (int i = 0; i < dof / 2; ++i) {
      if (i > 0) term *= h / i;
      sum += term;
    }
    return std::exp(-h) * sum;
  }
  double q = std::erfc(std::sqrt(h));
  double term = std::sqrt(2.0 * x / std::numbers::pi) * std::exp(-h), sum = 0.0;
  for (int i = 0; i <= (dof - 3) / 2; ++i) {
    if (i > 0) term *= x / (2 * i + 1);
    sum += term;
  }
  return dof >= 3 ? q + sum : q;
}

TEST(ChiSquare, AgreesWithItsClosedForms) {
  for (int dof = 1; dof <= 24; ++dof) {
    for (const double x : {1e-6, 0.01, 0.3, 1.0, 2.5, 4.0, 7.9, 13.28, 20.0, 45.0, 90.0, 300.0}) {
      const double want = chi_square_upper_closed(x, dof);
      const double got = korvex::kernel::chi_square_survival(x, dof);
      EXPECT_NEAR(got, want, 1e-13 + 1e-11 * want) << "dof " << dof << " x " << x;
      EXPECT_NEAR(korvex::kernel::regularised_gamma_p(0.5 * dof, 0.5 * x), 1.0 - want, 1e-13) << dof << " " << x;
      // The series and the continued fraction against the finite sums.
      EXPECT_NEAR(korvex::kernel::regularised_gamma_q(0.5 * dof, 0.5 * x), got, 1e-13 + 1e-11 * got)
          << dof << " " << x;
    }
  }
  // The edges: no conditions, a chi2 of 0, arguments outside the domain.
  EXPECT_EQ(korvex::kernel::chi_square_survival(5.0, 0), 1.0);
  EXPECT_EQ(korvex::kernel::chi_square_survival(0.0, 4), 1.0);
  EXPECT_EQ(korvex::kernel::chi_square_survival(std::numeric_limits<double>::infinity(), 4), 0.0);
  EXPECT_TRUE(std::isnan(korvex::kernel::chi_square_survival(std::nan(""), 4)));
  EXPECT_TRUE(std::isnan(korvex::kernel::regularised_gamma_q(-1.0, 1.0)));
  EXPECT_TRUE(std::isnan(korvex::kernel::regularised_gamma_q(1.0, -1.0)));
}

// ---------------------------------------------------------------------------
// The notation.

TEST(WrittenNumber, ReadsTheSuInUnitsOfTheLastDigit) {
  const double r4 = 0.5e-4 / std::sqrt(3.0);
  struct Case {
    const char* text;
    const char* value;
    double su;  // -1: none written
    double rounding;
  };
  const Case cases[] = {
      {"5.4307(3)", "5.4307", 0.0003, r4},
      {"93.25(12)", "93.25", 0.12, 0.5e-2 / std::sqrt(3.0)},
      {"1234(56)", "1234", 56.0, 0.5 / std::sqrt(3.0)},
      {"1.5e2(3)", "1.5e2", 30.0, 5.0 / std::sqrt(3.0)},
      {"-0.25(1)", "-0.25", 0.01, 0.5e-2 / std::sqrt(3.0)},
      {"90.0000(0)", "90.0000", 0.0, r4},
      {"90", "90", -1.0, 0.5 / std::sqrt(3.0)},
      {"7.5300", "7.5300", -1.0, r4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<korvex::WrittenNumber> w = korvex::read_written_number(c.text);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->value, c.value);
    if (c.su < 0) {
      EXPECT_FALSE(w->su);
    } else {
      ASSERT_TRUE(w->su);
      EXPECT_NEAR(*w->su, c.su, 1e-12 * c.su + 1e-15);
    }
    EXPECT_NEAR(w->rounding, c.rounding, 1e-12 * c.rounding);
  }
  for (const char* bad : {"5.4(", "5.4()", "5.4(3a)", "(3)", "5.4(3", "5.4(1234567890)", "x(3)", "5.4)(3)"})
    EXPECT_FALSE(korvex::read_written_number(bad) && korvex::read_written_number(bad)->su) << bad;
  EXPECT_NEAR(korvex::rounding_su(90.0), 0.5 / std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(korvex::rounding_su(5.4307), r4, 1e-15);
}

TEST(WrittenNumber, ListLinesAndDefaultsMakeTheCovariance) {
  // Values with an s.u., one written (0), one without; --su for the rest.
  const korvex::CellLine line = korvex::parse_cell_line("5.4307(3) 0 7.68 90.012(9) 90.0000(0) 90 I");
  ASSERT_EQ(line.kind, korvex::CellLine::Kind::cell);
  EXPECT_EQ(line.cell[0], 5.4307);
  EXPECT_EQ(line.centring, 'I');
  const auto sd = [](const korvex::CellCovariance& c, std::size_t i) { return std::sqrt(c[i][i]); };
  const std::optional<korvex::CellCovariance> own = korvex::cell_covariance(line.cell, line.su, std::nullopt);
  ASSERT_TRUE(own);
  EXPECT_NEAR(sd(*own, 0), 3e-4, 1e-15);
  EXPECT_NEAR(sd(*own, 1), 3e-4, 1e-15);  // b = a: the s.u. of a
  EXPECT_NEAR(sd(*own, 2), 0.005 / std::sqrt(3.0), 1e-15);  // the rounding of 7.68
  EXPECT_NEAR(sd(*own, 3), 0.009, 1e-15);
  EXPECT_NEAR(sd(*own, 4), 0.5e-4 / std::sqrt(3.0), 1e-15);  // 90.0000(0): its rounding
  EXPECT_NEAR(sd(*own, 5), 0.5 / std::sqrt(3.0), 1e-15);
  const std::optional<korvex::CellCovariance> with =
      korvex::cell_covariance(line.cell, line.su, korvex::DefaultSu{2e-4, 0.02});
  ASSERT_TRUE(with);
  EXPECT_NEAR(sd(*with, 2), 2e-4 * 7.68, 1e-15);
  EXPECT_NEAR(sd(*with, 5), 0.02, 1e-15);
  EXPECT_NEAR(sd(*with, 4), 0.5e-4 / std::sqrt(3.0), 1e-15);  // written with s.u. 0: still its rounding
  // Nothing written and no default: judged by the tolerance.
  EXPECT_FALSE(korvex::cell_covariance(korvex::parse_cell_line("5 5 5 90 90 90").cell, {}, std::nullopt));
  EXPECT_EQ(korvex::parse_cell_line("5.4(3x) 5 5 90 90 90").kind, korvex::CellLine::Kind::unreadable);
}

// ---------------------------------------------------------------------------
// The analysis with a covariance.

TEST(Verdict, RefusesABadCovarianceAndAlpha) {
  const korvex::Cell cell = {5, 5.001, 7, 90, 90, 90};
  korvex::CellCovariance good = korvex::covariance_of_su({1e-3, 1e-3, 1e-3, 0.01, 0.01, 0.01});
  EXPECT_NO_THROW(korvex::analyse(cell, 'P', {}, good));
  struct Bad {
    const char* what;
    int i, j;
    double value;
  };
  const Bad bads[] = {{"not finite", 0, 0, std::nan("")},        {"negative", 3, 3, -1e-4},
                      {"not symmetric", 0, 1, 1e-7},    {"not positive definite", 0, 1, 2e-6}};
  for (const Bad& b : bads) {
    korvex::CellCovariance c = good;
    c[static_cast<std::size_t>(b.i)][static_cast<std::size_t>(b.j)] = b.value;
    if (std::string(b.what) == "not positive definite") c[1][0] = b.value;
    try {
      korvex::analyse(cell, 'P', {}, c);
      ADD_FAILURE() << b.what << " taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.what), std::string::npos) << e.what();
    }
  }
  for (const double alpha : {0.0, 1.0, -0.1, std::nan("")}) {
    korvex::Settings s;
    s.alpha = alpha;
    EXPECT_THROW(korvex::analyse(cell, 'P', s), std::invalid_argument) << alpha;
  }
  // A value of no variance takes that of its rounding: the covariance is used.
  korvex::CellCovariance fixed = good;
  fixed[3][3] = 0.0;
  const korvex::Analysis a = korvex::analyse(cell, 'P', {}, fixed);
  ASSERT_TRUE(a.input_su);
  EXPECT_NEAR((*a.input_su)[3], 0.5 / std::sqrt(3.0), 1e-12);
}

TEST(Verdict, WithoutUncertaintiesJudgedByTheToleranceAndNoFits) {
  korvex::Settings s;
  for (const bool listed : {true, false}) {
    s.candidates = listed;
    const korvex::Analysis a = korvex::analyse({5, 5, 5.003, 90, 90, 90}, 'P', s);
    ASSERT_TRUE(a.verdict);
    EXPECT_EQ(a.verdict->by, korvex::VerdictRule::tolerance);
    EXPECT_FALSE(a.verdict->fit);
    EXPECT_EQ(a.verdict->lattice(), "tP");
    EXPECT_EQ(a.candidates.empty(), !listed);
    for (const korvex::Candidate& c : a.candidates) EXPECT_FALSE(c.fit);
  }
  s.verdict = false;
  s.candidates = true;
  EXPECT_FALSE(korvex::analyse({5, 5, 5, 90, 90, 90}, 'P', s).verdict);
  // The storage of an earlier analysis with fits: none are left.
  korvex::Analysis reused;
  const korvex::CellCovariance c = korvex::covariance_of_su({1e-3, 1e-3, 1e-3, 0.01, 0.01, 0.01});
  korvex::analyse({5, 5, 5, 90, 90, 90}, 'P', {}, &c, reused);
  ASSERT_TRUE(reused.candidates.front().fit);
  korvex::analyse({5, 5, 5, 90, 90, 90}, 'P', {}, reused);
  for (const korvex::Candidate& k : reused.candidates) EXPECT_FALSE(k.fit);
  EXPECT_FALSE(reused.input_su);
}

// A wider metrical limit never gives a less symmetric verdict: the
// candidates do not depend on it.  Cells near special metrics, among them a
// long needle.
TEST(Verdict, ByToleranceNeverLessSymmetricAtAWiderLimit) {
  std::mt19937_64 random(27u);
  std::vector<korvex::Cell> cells = {{29.995, 15000.748, 14999.401, 90.0025, 90.0035, 89.9802}};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 60; ++k) {
    const double a = 3 + 10 * unit(random);
    cells.push_back(kx::testing::with_noise({a, a, k % 2 ? a : 1.3 * a, 90, 90, k % 3 ? 90.0 : 120.0}, 3e-4, 0.05,
                                            random));
  }
  for (const korvex::Cell& cell : cells) {
    int last = 0;
    for (const double metr : {0.0, 0.005, 0.01, 0.02, 0.03, 0.05, 0.1, 0.3}) {
      korvex::Settings s;
      s.metr = metr;
      const korvex::Analysis a = korvex::analyse(cell, 'P', s);
      ASSERT_TRUE(a.verdict);
      const int order = korvex::holohedry_order(a.verdict->system);
      EXPECT_GE(order, last) << ::testing::PrintToString(cell) << " at " << metr;
      EXPECT_LE(a.verdict->max_delta, metr);
      last = order;
    }
  }
}

// The candidate of a lattice as given in two settings, with the covariance
// carried from one to the other (numerically, by central differences of
// the map of the cell values): the same chi2 and constrained cell.
TEST(Verdict, FitIsTheSameInAnySetting) {
  std::mt19937_64 random(2701u);
  const korvex::Cell conventional = {5.4307, 5.4319, 7.6802, 90.011, 89.993, 90.004};
  const korvex::Cell su = {3e-4, 3e-4, 5e-4, 0.009, 0.009, 0.009};
  const korvex::Analysis reference = korvex::analyse(conventional, 'P', {}, korvex::covariance_of_su(su));
  const auto find = [](const korvex::Analysis& a, const std::string& symbol) -> const korvex::Candidate* {
    for (const korvex::Candidate& c : a.candidates)
      if (c.lattice() == symbol) return &c;
    return nullptr;
  };
  for (int trial = 0; trial < 8; ++trial) {
    const Matrix t = kx::testing::random_unimodular(2, 5, random);
    const auto map = [&t](const korvex::Cell& c) { return cell_of(carried(t, metric_of(c))); };
    const korvex::Cell given = map(conventional);
    // J C J^T with J from central differences.
    std::array<std::array<double, 6>, 6> jac = {};
    for (std::size_t k = 0; k < 6; ++k) {
      const double h = 1e-6 * (k < 3 ? conventional[k] : 1.0);
      korvex::Cell up = conventional, down = conventional;
      up[k] += h;
      down[k] -= h;
      const korvex::Cell fu = map(up), fd = map(down);
      for (std::size_t i = 0; i < 6; ++i) jac[i][k] = (fu[i] - fd[i]) / (2 * h);
    }
    korvex::CellCovariance carried_c = {};
    for (std::size_t i = 0; i < 6; ++i)
      for (std::size_t j = 0; j < 6; ++j)
        for (std::size_t k = 0; k < 6; ++k) carried_c[i][j] += jac[i][k] * su[k] * su[k] * jac[j][k];
    const korvex::Analysis a = korvex::analyse(given, 'P', {}, carried_c);
    for (const char* symbol : {"tP", "oP", "mP", "aP"}) {
      SCOPED_TRACE(std::string(symbol) + " trial " + std::to_string(trial));
      const korvex::Candidate* want = find(reference, symbol);
      const korvex::Candidate* got = find(a, symbol);
      ASSERT_TRUE(want && got && want->fit && got->fit);
      EXPECT_NEAR(got->fit->chi2, want->fit->chi2, 1e-5 * (1 + want->fit->chi2));
      EXPECT_EQ(got->fit->dof, want->fit->dof);
      EXPECT_NEAR(got->fit->volume, want->fit->volume, 1e-8 * want->fit->volume);
    }
  }
  // The tetragonal fit by hand: chi2 is the sum of the squared standardised
  // residuals of g11 - g22 and of the three right angles (uncorrelated here).
  const korvex::Candidate* tp = find(reference, "tP");
  ASSERT_TRUE(tp && tp->fit);
  const double a = conventional[0], b = conventional[1];
  double want = std::pow(a * a - b * b, 2) / (4 * a * a * su[0] * su[0] + 4 * b * b * su[1] * su[1]);
  for (std::size_t k = 3; k < 6; ++k) want += std::pow((conventional[k] - 90) / su[k], 2);
  EXPECT_NEAR(tp->fit->chi2, want, 2e-3 * want);
  EXPECT_EQ(tp->fit->cell[3], 90.0);
  EXPECT_EQ(tp->fit->su[3], 0.0);
  EXPECT_NEAR(tp->fit->cell[0], tp->fit->cell[1], 1e-12);
  EXPECT_LT(tp->fit->su[0], su[0]);  // two measurements of one edge
}

// Nested lattices, nested conditions: a candidate whose axes contain those
// of another has no smaller chi2; aP has chi2 0 and p 1.
TEST(Verdict, ChiSquareNestedForNestedLattices) {
  std::mt19937_64 random(2702u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int pairs = 0;
  for (int k = 0; k < 120; ++k) {
    const double a = 3 + 10 * unit(random);
    const korvex::Cell exact = k % 3 == 0   ? korvex::Cell{a, a, a, 90, 90, 90}
                               : k % 3 == 1 ? korvex::Cell{a, a, 1.7 * a, 90, 90, 120}
                                            : korvex::Cell{a, a, 1.4 * a, 90, 90, 90};
    const char letter = "PIF"[k % 3 == 0 ? k / 3 % 3 : 0];
    const korvex::Cell cell = kx::testing::with_noise(exact, 4e-4, 0.04, random);
    const korvex::Cell su = {2e-4 * cell[0], 2e-4 * cell[1], 2e-4 * cell[2], 0.02, 0.02, 0.02};
    const korvex::Analysis an = korvex::analyse(cell, letter, {}, korvex::covariance_of_su(su));
    for (const korvex::Candidate& big : an.candidates) {
      ASSERT_TRUE(big.fit) << big.lattice();
      EXPECT_GE(big.fit->p, 0.0);
      EXPECT_LE(big.fit->p, 1.0);
      if (big.lattice() == "aP") {
        EXPECT_EQ(big.fit->chi2, 0.0);
        EXPECT_EQ(big.fit->p, 1.0);
      }
      for (const korvex::Candidate& small : an.candidates) {
        if (&small == &big || small.axes.size() >= big.axes.size()) continue;
        if (!std::includes(big.axes.begin(), big.axes.end(), small.axes.begin(), small.axes.end())) continue;
        ++pairs;
        EXPECT_GE(big.fit->chi2, small.fit->chi2 * (1 - 1e-9) - 1e-9)
            << big.lattice() << " over " << small.lattice() << " of " << ::testing::PrintToString(cell);
      }
    }
  }
  EXPECT_GT(pairs, 500);
}

// ---------------------------------------------------------------------------
// Calibration.

using kx::testing::kTypes;
using kx::testing::Type;

bool is(const std::string& got, const char* want) {
  return got == want || (std::string(want) == "mC" && got == "mI");
}

// A conventional cell of the type, edges 3 to 12 Angstrom, no pseudo
// symmetry: its own lattice the most symmetric candidate of the exact cell.
korvex::Cell conventional_cell(const Type& type, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (;;) {
    const auto edge = [&] { return 3.0 + 9.0 * unit(random); };
    korvex::Cell c = {edge(), edge(), edge(), 90, 90, 90};
    switch (type.symbol[0]) {
      case 'a':
        for (std::size_t i = 3; i < 6; ++i) c[i] = 65.0 + 50.0 * unit(random);
        break;
      case 'm': c[4] = 95.0 + 25.0 * unit(random); break;
      case 't': c[1] = c[0]; break;
      case 'h':
        c[1] = c[0];
        c[5] = 120;
        break;
      case 'c': c[1] = c[2] = c[0]; break;
      default: break;
    }
    const korvex::Analysis a = korvex::analyse(c, type.centring);
    if (a.result() != nullptr && a.passes.size() == 1 && is(a.candidates.front().lattice(), type.symbol)) return c;
  }
}

// The cell of a random primitive unreduced setting of the lattice.
korvex::Cell random_setting(const korvex::Cell& conventional, char centring, std::mt19937_64& random) {
  return cell_of(carried(kx::testing::random_unimodular(1, 4, random),
                         carried(kx::testing::primitive_axes(centring), metric_of(conventional))));
}

// Six Gaussian deviates with covariance L L^T.
korvex::Cell correlated(const std::array<std::array<double, 6>, 6>& l, std::mt19937_64& random) {
  std::normal_distribution<double> normal;
  std::array<double, 6> z;
  for (double& x : z) x = normal(random);
  korvex::Cell out = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t k = 0; k <= i; ++k) out[i] += l[i][k] * z[k];
  return out;
}

// A covariance with the s.u.s `su` and random correlations (|r| up to about
// 0.6), and its Cholesky factor.
std::pair<korvex::CellCovariance, std::array<std::array<double, 6>, 6>> random_covariance(
    const korvex::Cell& su, std::mt19937_64& random) {
  std::normal_distribution<double> normal;
  std::array<std::array<double, 6>, 6> m = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) m[i][j] = (i == j ? 2.0 : 0.0) + 0.5 * normal(random);
  korvex::CellCovariance c = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j)
      for (std::size_t k = 0; k < 6; ++k) c[i][j] += m[i][k] * m[j][k];
  korvex::CellCovariance r = c;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) r[i][j] = c[i][j] / std::sqrt(c[i][i] * c[j][j]) * su[i] * su[j];
  std::array<std::array<double, 6>, 6> l = {};
  for (std::size_t j = 0; j < 6; ++j) {
    double d = r[j][j];
    for (std::size_t k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
    l[j][j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < 6; ++i) {
      double v = r[i][j];
      for (std::size_t k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
      l[i][j] = v / l[j][j];
    }
  }
  return {r, l};
}

// The largest distance between the empirical distribution of the values
// and the chi-square law of `dof`.
double kolmogorov_smirnov(std::vector<double> values, int dof) {
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  double d = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double f = 1.0 - chi_square_upper_closed(values[i], dof);
    d = std::max({d, f - static_cast<double>(i) / n, static_cast<double>(i + 1) / n - f});
  }
  return d;
}

// The binomial probability of at most k successes in n at rate p.
double binomial_cdf(int k, int n, double p) {
  double sum = 0.0;
  for (int i = 0; i <= k; ++i)
    sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * std::log(p) +
                    (n - i) * std::log1p(-p));
  return sum;
}

// Whether k of n is within the two-sided limits of level `level` of rate p.
bool within_binomial_limits(int k, int n, double p, double level = 1e-3) {
  return binomial_cdf(k, n, p) > level / 2 && (k == 0 || 1.0 - binomial_cdf(k - 1, n, p) > level / 2);
}

TEST(VerdictCalibration, TrueLatticeChiSquareFollowsTheLaw) {
  const int draws = 1500 / kDrawScale;
  std::mt19937_64 random(20271217u);
  int rejected_all = 0, total = 0;
  for (const bool full : {false, true}) {
    for (const Type& type : kTypes) {
      std::vector<double> chi2;
      int dof = -1, rejected = 0;
      korvex::Analysis a;
      korvex::Cell conventional = {};
      for (int k = 0; k < draws; ++k) {
        // A new lattice every 50 draws, a new setting every draw.
        if (k % 50 == 0) conventional = conventional_cell(type, random);
        const korvex::Cell exact = random_setting(conventional, type.centring, random);
        korvex::Cell su = {};
        for (std::size_t i = 0; i < 3; ++i) su[i] = 1e-4 * exact[i];
        for (std::size_t i = 3; i < 6; ++i) su[i] = 0.01;
        korvex::CellCovariance covariance = korvex::covariance_of_su(su);
        std::array<std::array<double, 6>, 6> factor = {};
        for (std::size_t i = 0; i < 6; ++i) factor[i][i] = su[i];
        if (full) std::tie(covariance, factor) = random_covariance(su, random);
        const korvex::Cell noise = correlated(factor, random);
        korvex::Cell given = exact;
        for (std::size_t i = 0; i < 6; ++i) given[i] += noise[i];
        korvex::analyse(given, 'P', {}, &covariance, a);
        const auto own = std::find_if(a.candidates.begin(), a.candidates.end(),
                                      [&](const korvex::Candidate& c) { return is(c.lattice(), type.symbol); });
        ASSERT_NE(own, a.candidates.end()) << type.symbol << " " << ::testing::PrintToString(given);
        ASSERT_TRUE(own->fit);
        chi2.push_back(own->fit->chi2);
        dof = own->fit->dof;
        rejected += own->fit->p < 0.01 ? 1 : 0;
      }
      const double d = kolmogorov_smirnov(chi2, dof);
      if (dof > 0)
        std::printf("[ calibration ] %-4s %s dof %d: KS D %.4f (limit %.4f), rejected %d of %d at alpha 0.01\n",
                    type.symbol, full ? "covariance" : "per value ", dof, d, 2.23 / std::sqrt(draws), rejected, draws);
      if (dof > 0) {
        // Each of the 26 laws at p = 1e-4 (Kolmogorov's 2.23 / sqrt n), all
        // of them together below.
        EXPECT_LT(d, 2.23 / std::sqrt(static_cast<double>(draws))) << type.symbol << (full ? " covariance" : "");
        EXPECT_TRUE(within_binomial_limits(rejected, draws, 0.01, 1e-4)) << type.symbol << " " << rejected;
        rejected_all += rejected;
        total += draws;
      } else {
        EXPECT_EQ(rejected, 0);
      }
    }
  }
  std::printf("[ calibration ] all: rejected %d of %d (%.3f %%)\n", rejected_all, total, 100.0 * rejected_all / total);
  EXPECT_TRUE(within_binomial_limits(rejected_all, total, 0.01)) << rejected_all << " of " << total;
}

// Power: an orthorhombic cell k s.u.s (of a - b) away from tetragonal.  At
// 10 the tetragonal lattice is never accepted; at 2 it is accepted at the
// rate of the noncentral chi-square law of 4 dof and lambda 4.
TEST(VerdictCalibration, PowerAgainstAHigherSymmetry) {
  const int draws = 2000 / kDrawScale;
  std::mt19937_64 random(2703u);
  std::normal_distribution<double> normal;
  const double crit4 = 13.276704135987622;  // the chi-square of 4 dof at p 0.01
  // P(noncentral chi2(4, lambda) <= x): a Poisson mixture of central laws.
  const auto accepted_rate = [&](double lambda) {
    double sum = 0.0, weight = std::exp(-lambda / 2);
    for (int j = 0; j < 200; ++j) {
      sum += weight * (1.0 - chi_square_upper_closed(crit4, 4 + 2 * j));
      weight *= lambda / 2 / (j + 1);
    }
    return sum;
  };
  for (const double k : {10.0, 2.0}) {
    int accepted = 0, verdict_tetragonal = 0;
    korvex::Analysis a;
    for (int n = 0; n < draws; ++n) {
      const double b = 4.0 + 6.0 * (n % 37) / 37.0, c = 1.37 * b + 1.1;
      const double s = 1e-4;  // relative s.u. of the edges
      // a^2 - b^2 = k sqrt(4 a^2 sa^2 + 4 b^2 sb^2), solved for a.
      double a_edge = b;
      for (int it = 0; it < 20; ++it)
        a_edge = std::sqrt(b * b + k * std::sqrt(4 * std::pow(a_edge * a_edge * s, 2) + 4 * std::pow(b * b * s, 2)));
      const korvex::Cell su = {s * a_edge, s * b, s * c, 0.01, 0.01, 0.01};
      korvex::Cell given = {a_edge, b, c, 90, 90, 90};
      for (std::size_t i = 0; i < 6; ++i) given[i] += su[i] * normal(random);
      const korvex::CellCovariance cov = korvex::covariance_of_su(su);
      korvex::analyse(given, 'P', {}, &cov, a);
      for (const korvex::Candidate& cand : a.candidates)
        if (cand.lattice() == "tP" && cand.fit && cand.fit->p >= 0.01) ++accepted;
      verdict_tetragonal += a.verdict && a.verdict->system == korvex::CrystalSystem::tetragonal ? 1 : 0;
    }
    const double rate = accepted_rate(k * k);
    std::printf("[ power ] %g s.u.s from tP: accepted %d of %d, the law predicts %.4f\n", k, accepted, draws, rate);
    if (k >= 10) {
      EXPECT_EQ(accepted, 0);
      EXPECT_EQ(verdict_tetragonal, 0);
    } else {
      EXPECT_TRUE(within_binomial_limits(accepted, draws, rate)) << accepted << " of " << draws << " vs " << rate;
    }
  }
}

// Cells as refined cells are published: each of the fourteen types in its
// conventional setting, every value with Gaussian noise at the s.u.s of
// refinement (edges 2e-4 relative, angles 0.02 degree), judged with those
// s.u.s.  The verdict should be the cell's own lattice in about 99 % of
// cells; the chain at the fixed 0.01 degree gets far fewer.
TEST(VerdictCalibration, PublishedStyleCellsComeOutAsTheirLattice) {
  const int cells = 654 / (kDrawScale > 1 ? 4 : 1);
  std::mt19937_64 random(2704u);
  std::normal_distribution<double> normal;
  int by_su = 0, by_chain = 0, by_tolerance = 0;
  korvex::Analysis a;
  korvex::Analysis plain;
  for (int n = 0; n < cells; ++n) {
    const Type& type = kTypes[static_cast<std::size_t>(n) % std::size(kTypes)];
    const korvex::Cell exact = conventional_cell(type, random);
    korvex::Cell su = {};
    korvex::Cell given = exact;
    for (std::size_t i = 0; i < 6; ++i) {
      su[i] = i < 3 ? 2e-4 * exact[i] : 0.02;
      given[i] += su[i] * normal(random);
    }
    const korvex::CellCovariance cov = korvex::covariance_of_su(su);
    korvex::analyse(given, type.centring, {}, &cov, a);
    korvex::analyse(given, type.centring, {}, plain);
    by_su += a.verdict && is(a.verdict->lattice(), type.symbol) ? 1 : 0;
    by_tolerance += plain.verdict && is(plain.verdict->lattice(), type.symbol) ? 1 : 0;
    const korvex::Pass* chain = plain.result();
    by_chain += chain && chain->metrical && is(chain->lattice(), type.symbol) ? 1 : 0;
  }
  std::printf("[ published ] own lattice of %d cells: verdict by s.u.s %d (%.1f %%), chain metrical at 0.01 degree "
              "%d, verdict by the tolerance 0.01 degree %d\n",
              cells, by_su, 100.0 * by_su / cells, by_chain, by_tolerance);
  // About 99 %: at least 97 % of 654 (95 % of the fewer cells of an
  // instrumented build).
  EXPECT_GE(by_su, static_cast<int>((kDrawScale > 1 ? 0.95 : 0.97) * cells));
  EXPECT_GT(by_su, by_chain);
}

}  // namespace
