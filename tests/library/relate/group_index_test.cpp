// Grouping through the index of successive minima: the same groups,
// relations and JSON as trying every group (the oracle kept in
// tests/support/group_oracle.h), the window of minima that the index
// searches holding every lattice the match accepts, and every member put in
// its group's setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "korvex/basis.h"
#include "korvex/group.h"
#include "korvex/json.h"
#include "relate/lattice_index.h"
#include "relate/lattice_match.h"
#include "tests/support/group_oracle.h"
#include "tests/support/lattices.h"

namespace {

using kx::testing::Matrix;
namespace t = kx::testing;

using t::Kind;
using t::kKinds;

Matrix random_of_determinant(int n, std::mt19937_64& random) {
  for (;;) {
    Matrix m = {};
    for (auto& row : m)
      for (double& v : row) v = static_cast<double>(static_cast<int>(random() % 5) - 2);
    if (std::lround(t::determinant(m)) == n) return m;
  }
}

// A cell of the lattice of metric g (its primitive axes) in a random
// setting: primitive and unreduced, or (with `conventional` axes and a
// letter) as that centred cell.
korvex::SolutionCell given(const Matrix& g, std::mt19937_64& random) {
  korvex::SolutionCell s;
  s.cell = t::cell_of(t::carried(t::random_unimodular(1, 3, random), g));
  return s;
}

// A random summary: a few base lattices of random types and scales, each
// with sublattices and superlattices of index 2 to 4, given several times
// with scatter, in random settings, some as centred cells; copies whose
// scatter is about the tolerance (some one lattice with the first, some
// not); and copies spread finely in scale across several steps of the
// index's grid.
std::vector<korvex::SolutionCell> random_summary(std::mt19937_64& random, double length_tol,
                                                 double angle_tol) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<korvex::SolutionCell> out;
  const int bases = 2 + static_cast<int>(random() % 3);
  for (int b = 0; b < bases; ++b) {
    const Kind& kind = kKinds[random() % std::size(kKinds)];
    korvex::Cell conventional = kind.conventional;
    const double scale = 0.7 + 0.8 * unit(random);
    for (std::size_t i = 0; i < 3; ++i) conventional[i] *= scale;
    const Matrix primitive = t::carried(t::primitive_axes(kind.centring), t::metric_of(conventional));
    std::vector<Matrix> lattices = {primitive};
    for (int d = 0; d < 3; ++d) {
      const Matrix k = random_of_determinant(2 + static_cast<int>(random() % 3), random);
      lattices.push_back(t::carried(random() % 2 ? k : t::inverse(k), primitive));
    }
    for (std::size_t l = 0; l < lattices.size(); ++l) {
      const int copies = 1 + static_cast<int>(random() % 4);
      for (int c = 0; c < copies; ++c) {
        // Scatter from well within to about the tolerance.
        const double spread = unit(random) * 1.5;
        const korvex::Cell noisy =
            t::with_noise(t::cell_of(lattices[l]), spread * length_tol, spread * angle_tol, random);
        if (l == 0 && kind.centring != 'P' && random() % 2) {
          // The conventional cell itself, as centred.
          korvex::SolutionCell s;
          s.cell = t::with_noise(conventional, spread * length_tol, spread * angle_tol, random);
          s.centring = kind.centring;
          out.push_back(s);
        } else {
          out.push_back(given(t::metric_of(noisy), random));
        }
      }
    }
    // Copies of the base spread over 4 % in scale: pairs on either side of
    // the grid's boundaries.
    for (int c = 0; c < 6; ++c) {
      korvex::Cell scaled = t::cell_of(primitive);
      const double f = 1.0 + 0.04 * unit(random);
      for (std::size_t i = 0; i < 3; ++i) scaled[i] *= f * (1.0 + length_tol * (unit(random) - 0.5));
      out.push_back(given(t::metric_of(scaled), random));
    }
  }
  std::shuffle(out.begin(), out.end(), random);
  for (std::size_t i = 0; i < out.size(); ++i) out[i].number = static_cast<int>(i) + 1;
  std::shuffle(out.begin(), out.end(), random);  // the order given does not matter
  return out;
}

// The index gives the groups, relations and JSON lines of trying every
// group, at the default tolerances and others, in both numerics.
TEST(GroupIndex, EqualsTryingEveryGroup) {
  struct Case {
    korvex::GroupSettings grouping;
    korvex::Precision precision;
    int summaries;
  };
  const Case cases[] = {
      {{4, 0.002, 0.2}, korvex::Precision::double_precision, 120},
      {{3, 0.01, 1.0}, korvex::Precision::double_precision, 60},
      {{2, 0.0005, 0.05}, korvex::Precision::double_precision, 40},
      {{4, 0.05, 5.0}, korvex::Precision::double_precision, 20},
      {{4, 0.002, 0.2}, korvex::Precision::single_precision, 40},
  };
  std::mt19937_64 random(2812u);
  std::size_t groups_seen = 0, related_seen = 0, shared_seen = 0;
  for (const Case& c : cases) {
    korvex::Settings settings;
    settings.metr = 0.05;
    settings.precision = c.precision;
    for (int k = 0; k < c.summaries; ++k) {
      const std::vector<korvex::SolutionCell> summary =
          random_summary(random, c.grouping.length_tol, c.grouping.angle_tol);
      SCOPED_TRACE(::testing::Message() << "tolerances " << c.grouping.length_tol << ", "
                                        << c.grouping.angle_tol << ", summary " << k);
      const std::vector<korvex::SolutionGroup> want =
          t::group_by_trying_every_group(summary, c.grouping, settings);
      const std::vector<korvex::SolutionGroup> got = korvex::group_solutions(summary, c.grouping, settings);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t g = 0; g < got.size(); ++g) {
        ASSERT_EQ(korvex::to_json(got[g]), korvex::to_json(want[g])) << "group " << g + 1;
        related_seen += got[g].related.size();
        shared_seen += got[g].solutions.size() > 1;
      }
      groups_seen += got.size();
    }
  }
  // The cases hold what they are meant to: many groups of several
  // solutions, and relations.
  EXPECT_GT(shared_seen, 1000u);
  EXPECT_GT(related_seen, 1000u);
  EXPECT_GT(groups_seen, 3000u);
}

// The bound itself: for pairs of cells of one lattice within and about the
// tolerances, whenever the match accepts, the other lattice's minima are in
// the cell's window; and near the edges of the window pairs are accepted
// (the window is not slack by much).
TEST(GroupIndex, MatchedLatticesHaveTheirMinimaInTheWindow) {
  std::mt19937_64 random(4711u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const korvex::kernel::MatchTolerances tolerances{0.002, 0.2};
  int accepted = 0;
  double closest = 1.0;  // of an accepted minimum to the low end of the window, relative
  for (int k = 0; k < 20000; ++k) {
    const Kind& kind = kKinds[random() % std::size(kKinds)];
    const Matrix g = t::carried(t::primitive_axes(kind.centring), t::metric_of(kind.conventional));
    const korvex::Analysis a = korvex::analyse(t::cell_of(g), 'P');
    const Matrix reduced = t::metric_of(a.reduced);
    const korvex::Cell other = t::with_noise(a.reduced, 1.2 * tolerances.length * unit(random),
                                             1.2 * tolerances.angle * unit(random), random);
    const korvex::kernel::ShortVectors vectors(reduced);
    if (!vectors.basis_like(other, tolerances)) continue;
    ++accepted;
    const korvex::kernel::MinimaWindow w = korvex::kernel::match_window(other, tolerances);
    const auto minima = korvex::kernel::successive_minima(reduced);
    ASSERT_TRUE(w.bounded && minima);
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_GE((*minima)[i], w.low[i]) << k;
      ASSERT_LE((*minima)[i], w.high[i]) << k;
      closest = std::fmin(closest, ((*minima)[i] - w.low[i]) / (*minima)[i]);
    }
  }
  EXPECT_GT(accepted, 5000);
  EXPECT_LT(closest, 0.05);
}

// The minima against listing every short vector: a lattice in a skewed
// basis (so that neither the axes nor any quick test gives them).
TEST(GroupIndex, SuccessiveMinimaOfSkewedBases) {
  std::mt19937_64 random(1234u);
  for (int k = 0; k < 300; ++k) {
    const Kind& kind = kKinds[random() % std::size(kKinds)];
    const Matrix g0 = t::carried(t::primitive_axes(kind.centring),
                                 t::metric_of(t::with_noise(kind.conventional, 0.01, 1.0, random)));
    const Matrix skew = t::random_unimodular(1, 4, random);
    const Matrix g = t::carried(skew, g0);
    const auto minima = korvex::kernel::successive_minima(g);
    ASSERT_TRUE(minima);
    // Every vector with coefficients up to 12, by length (the minima of g0
    // have coefficients up to 2 in its primitive axes, so up to twice the
    // largest coefficient of the inverse of the skew in these); the greedy
    // choice of independent ones.
    const Matrix back = t::inverse(skew);
    double largest = 0;
    for (const auto& row : back)
      for (const double x : row) largest = std::fmax(largest, std::fabs(x));
    if (6 * largest > 12) continue;
    std::vector<std::pair<double, std::array<int, 3>>> all;
    for (int a = -12; a <= 12; ++a)
      for (int b = -12; b <= 12; ++b)
        for (int c = -12; c <= 12; ++c) {
          if (a == 0 && b == 0 && c == 0) continue;
          const double x[3] = {double(a), double(b), double(c)};
          double q = 0;
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q += x[i] * x[j] * g[i][j];
          all.push_back({q, {a, b, c}});
        }
    std::sort(all.begin(), all.end());
    std::vector<std::array<int, 3>> chosen;
    std::vector<double> want;
    for (const auto& [q, n] : all) {
      std::vector<std::array<int, 3>> with = chosen;
      with.push_back(n);
      bool independent = true;
      if (with.size() == 2) {
        const auto& u = with[0];
        independent = u[1] * n[2] - u[2] * n[1] || u[2] * n[0] - u[0] * n[2] || u[0] * n[1] - u[1] * n[0];
      } else if (with.size() == 3) {
        Matrix m = {};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) m[i][j] = with[i][j];
        independent = std::lround(t::determinant(m)) != 0;
      }
      if (!independent) continue;
      chosen.push_back(n);
      want.push_back(std::sqrt(q));
      if (chosen.size() == 3) break;
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR((*minima)[i], want[i], 1e-9 * want[i]) << k;
  }
}

// Every member put in its group's setting: lattices of every type, each
// given in random settings, primitive and centred, with scatter.
TEST(GroupMembers, EveryMemberInItsGroupsSetting) {
  std::mt19937_64 random(1789u);
  std::vector<korvex::SolutionCell> cells;
  std::vector<char> letters;
  for (const Kind& kind : kKinds) {
    const Matrix g = t::carried(t::primitive_axes(kind.centring), t::metric_of(kind.conventional));
    for (int c = 0; c < 6; ++c) {
      korvex::SolutionCell s;
      if (kind.centring != 'P' && c % 3 == 1) {
        s.cell = t::with_noise(kind.conventional, 2e-4, 0.02, random);
        s.centring = kind.centring;
      } else {
        s = given(t::metric_of(t::with_noise(t::cell_of(g), 2e-4, 0.02, random)), random);
      }
      s.number = static_cast<int>(cells.size()) + 1;
      cells.push_back(s);
    }
  }
  std::shuffle(cells.begin(), cells.end(), random);
  korvex::Settings settings;
  settings.metr = 0.1;
  const korvex::Grouping grouping = korvex::group_members(cells, {}, settings);
  ASSERT_EQ(grouping.groups.size(), std::size(kKinds));
  ASSERT_EQ(grouping.members.size(), cells.size());
  std::sort(cells.begin(), cells.end(), [](auto& x, auto& y) { return x.number < y.number; });
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const korvex::GroupMember& m = grouping.members[i];
    const korvex::SolutionCell& s = cells[i];
    SCOPED_TRACE(::testing::Message() << "solution " << s.number << " " << s.centring);
    ASSERT_EQ(m.solution, s.number);
    ASSERT_TRUE(m.placed);
    const korvex::SolutionGroup& group = grouping.groups[static_cast<std::size_t>(m.group - 1)];
    EXPECT_EQ(group.solutions.front() == s.number, m.misfit.edge == 0.0 && m.misfit.angle == 0.0);
    // The member's cell in the setting, in this test's own arithmetic,
    // within the misfit it reports of the setting's cell, and close.
    const korvex::Cell in_setting = t::cell_of(t::carried(m.to_group, t::metric_of(s.cell)));
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_LE(std::fabs(in_setting[k] - group.setting.cell[k]) / group.setting.cell[k],
                m.misfit.edge + 1e-9);
    for (std::size_t k = 3; k < 6; ++k)
      EXPECT_LE(std::fabs(in_setting[k] - group.setting.cell[k]), m.misfit.angle + 1e-7);
    EXPECT_LT(m.misfit.edge, 0.003);
    EXPECT_LT(m.misfit.angle, 0.3);
    // The same lattice: the setting's volume from the member's cell, with the
    // handedness of the input; whole numbers where the member is primitive.
    const double det = t::determinant(m.to_group);
    const double expected = group.setting.volume / std::sqrt(t::determinant(t::metric_of(s.cell)));
    EXPECT_GT(det, 0.0);
    EXPECT_NEAR(det, std::round(expected * 6.0) / 6.0, 1e-9);
    if (s.centring == 'P') {
      EXPECT_TRUE(t::integral(m.to_group, 1e-9));
      if (group.result.centring == korvex::Centring::P) {
        EXPECT_NEAR(det, 1.0, 1e-9);
      }
    }
    const Matrix read = korvex::basis_matrix(m.basis());
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(read[r][c], m.to_group[r][c], 1e-12);
  }
}

}  // namespace
