// Solutions grouped by lattice.  The cases are built from exact lattices:
// a few base lattices, and lattices derived from them by known rational
// matrices, each given several times in random settings with the scatter of
// refined powder cells, some near boundaries of the reduction and some as
// centred cells.  Which solutions are one lattice, and which groups are
// supercells of which, follows from the matrices and the symmetry of the
// base lattice alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "korvex/group.h"
#include "tests/support/lattices.h"

namespace {

using korvex::DerivedKind;
using korvex::GroupRelation;
using korvex::SolutionCell;
using korvex::SolutionGroup;
using kx::testing::Matrix;

// A lattice of a family: its primitive axes in the base's axes, and how it
// is given (a centred conventional cell: `conventional` in the base's axes
// and its letter; else a primitive cell).
struct Member {
  Matrix axes;
  int times = 2;
  char centring = 'P';
  Matrix conventional = kx::testing::kIdentity;
};

struct Family {
  korvex::Cell base;
  std::vector<Matrix> symmetry;  // the base lattice's rotations, in its axes
  std::vector<Member> members;
};

std::vector<Matrix> signed_permutations() {
  std::vector<Matrix> out;
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& p : perms)
    for (int signs = 0; signs < 8; ++signs) {
      Matrix m = {};
      for (int i = 0; i < 3; ++i) m[i][p[i]] = (signs >> i) & 1 ? -1.0 : 1.0;
      out.push_back(m);
    }
  return out;
}

constexpr double h = 0.5;
const Matrix kI = kx::testing::kIdentity;

std::vector<Family> families() {
  const std::vector<Matrix> none = {kI, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}};
  const Matrix double_c = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}};
  const Matrix double_a = {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Matrix index3 = {{{1, 1, 0}, {0, 3, 0}, {0, 0, 1}}};
  const Matrix index4 = {{{2, 0, 0}, {0, 1, 1}, {0, 0, 2}}};
  const Matrix index6 = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
  const Matrix half = {{{h, -h, 0}, {h, h, 0}, {0, 0, 1}}};  // a superlattice of index 2
  const Matrix fcc = {{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}};
  return {
      // Triclinic, alpha a few thousandths of a degree from 90: the scatter
      // puts the reduced cells on either side of the boundary between the
      // all-acute and all-obtuse forms.
      {{5.213, 6.147, 7.391, 90.003, 101.27, 95.71},
       none,
       {{kI, 3}, {double_c}, {index3}, {half}, {index4, 1}, {index6, 1}}},
      // Triclinic, 2 b.c within a hair of b.b: the other kind of boundary.
      {{4.876, 6.000, 7.5, std::acos(0.4 - 2e-6) / kx::testing::kRad, 83.9, 78.6},
       none,
       {{kI, 3}, {double_a}, {half}, {index3, 1}}},
      // Cubic P: congruent sublattices are one lattice; F and I lattices
      // given as centred cells.
      {{4.213, 4.213, 4.213, 90, 90, 90},
       signed_permutations(),
       {{kI, 3},
        {double_c},
        {double_a},
        {fcc, 2, 'F', {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}}},
        {kx::testing::primitive_axes('I'), 2, 'I', kI}}},
  };
}

// Whether lattice x (axes in the base's) is a sublattice of index n of y,
// up to a rotation of the base: x S y^-1 integral of determinant n.
bool sublattice(const Matrix& x, const Matrix& y, const std::vector<Matrix>& symmetry, int n) {
  for (const Matrix& s : symmetry) {
    const Matrix m = kx::testing::product(kx::testing::product(x, s), kx::testing::inverse(y));
    if (kx::testing::integral(m, 1e-9) && std::lround(std::fabs(kx::testing::determinant(m))) == n) return true;
  }
  return false;
}

struct Given {
  int family;
  int member;
  SolutionCell solution;
};

void check_groups_and_relations(unsigned seed) {
  SCOPED_TRACE(seed);
  std::mt19937_64 random(seed);
  const std::vector<Family> fams = families();
  std::vector<Given> given;
  for (std::size_t f = 0; f < fams.size(); ++f) {
    const Matrix g = kx::testing::metric_of(fams[f].base);
    for (std::size_t m = 0; m < fams[f].members.size(); ++m) {
      const Member& member = fams[f].members[m];
      for (int t = 0; t < member.times; ++t) {
        SolutionCell s;
        s.centring = member.centring;
        if (member.centring == 'P') {
          // The lattice as refined (its reduced cell with the scatter),
          // then given in a random unreduced setting.
          const korvex::Analysis exact = korvex::analyse(kx::testing::cell_of(kx::testing::carried(member.axes, g)), 'P');
          const Matrix refined = kx::testing::metric_of(kx::testing::with_noise(exact.reduced, 1e-4, 0.005, random));
          const Matrix setting = kx::testing::product(kx::testing::random_unimodular(1, 3, random),
                                                      kx::testing::inverse(exact.reduced_from_input));
          s.cell = kx::testing::cell_of(kx::testing::carried(setting, refined));
        } else {
          s.cell = kx::testing::with_noise(kx::testing::cell_of(kx::testing::carried(member.conventional, g)), 1e-4, 0.005, random);
        }
        given.push_back({static_cast<int>(f), static_cast<int>(m), s});
      }
    }
  }
  // Numbers in a random order, from 1.
  std::vector<int> numbers(given.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int>(i) + 1;
  std::shuffle(numbers.begin(), numbers.end(), random);
  for (std::size_t i = 0; i < given.size(); ++i) given[i].solution.number = numbers[i];
  std::sort(given.begin(), given.end(), [](const Given& x, const Given& y) { return x.solution.number < y.solution.number; });

  // The expected groups: one lattice up to the base's rotations, in the
  // order of their first solutions.
  const auto same = [&](const Given& x, const Given& y) {
    return x.family == y.family &&
           sublattice(fams[x.family].members[x.member].axes, fams[y.family].members[y.member].axes, fams[x.family].symmetry, 1);
  };
  std::vector<std::vector<const Given*>> expected;
  for (const Given& s : given) {
    auto home = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return same(*e.front(), s); });
    if (home == expected.end()) home = expected.insert(expected.end(), std::vector<const Given*>{});
    home->push_back(&s);
  }
  ASSERT_EQ(expected.size(), 14u);  // 6 + 4 + 4 lattices

  std::vector<SolutionCell> input;
  for (const Given& s : given) input.push_back(s.solution);
  std::shuffle(input.begin(), input.end(), random);  // the order given does not matter
  korvex::Settings settings;
  settings.metr = 0.05;  // the scatter of a refined cell
  const std::vector<SolutionGroup> groups = korvex::group_solutions(input, {}, settings);
  ASSERT_EQ(groups.size(), expected.size());
  for (std::size_t k = 0; k < groups.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(groups[k].group, static_cast<int>(k) + 1);
    std::vector<int> want;
    for (const Given* s : expected[k]) want.push_back(s->solution.number);
    EXPECT_EQ(groups[k].solutions, want);

    // Relations of index 2 to 4, from both sides.
    std::vector<std::tuple<int, DerivedKind, int>> relations;
    const Given& x = *expected[k].front();
    for (std::size_t j = 0; j < expected.size(); ++j) {
      const Given& y = *expected[j].front();
      if (j == k || x.family != y.family) continue;
      const Family& fam = fams[x.family];
      for (int n = 2; n <= 4; ++n) {
        if (sublattice(fam.members[x.member].axes, fam.members[y.member].axes, fam.symmetry, n))
          relations.emplace_back(static_cast<int>(j) + 1, DerivedKind::supercell, n);
        if (sublattice(fam.members[y.member].axes, fam.members[x.member].axes, fam.symmetry, n))
          relations.emplace_back(static_cast<int>(j) + 1, DerivedKind::subcell, n);
      }
    }
    std::vector<std::tuple<int, DerivedKind, int>> got;
    for (const GroupRelation& r : groups[k].related) got.emplace_back(r.group, r.relation, r.index);
    EXPECT_EQ(got, relations);
  }
  // The cubic family's lattices as the analysis has them (the others are
  // triclinic).
  std::map<std::string, int> lattices;
  for (const SolutionGroup& g : groups) ++lattices[g.result.lattice()];
  EXPECT_EQ(lattices["cP"], 1);
  EXPECT_EQ(lattices["cF"], 1);
  EXPECT_EQ(lattices["cI"], 1);
  EXPECT_EQ(lattices["tP"], 1);
}

// Several draws of settings and scatter (a thousand passed while this was
// written).
TEST(GroupSolutions, GroupsAndRelationsOfKnownLattices) {
  for (unsigned seed = 31337u; seed < 31342u; ++seed) check_groups_and_relations(seed);
}

// Two reduced cells of one lattice across the all-acute / all-obtuse
// boundary differ by far more than the tolerances in their parameters, and
// are one lattice.
TEST(GroupSolutions, OneLatticeAcrossABoundaryOfTheReduction) {
  const std::vector<SolutionCell> cells = {{1, {5.2, 6.1, 7.3, 89.998, 78.7, 84.3}, 'P'},
                                           {2, {5.2, 6.1, 7.3, 90.002, 101.3, 95.7}, 'P'},
                                           {3, {5.2, 6.1, 7.3, 90.002, 101.7, 95.7}, 'P'}};
  const std::vector<SolutionGroup> groups = korvex::group_solutions(cells);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].solutions, (std::vector<int>{1, 2}));
  EXPECT_EQ(groups[1].solutions, (std::vector<int>{3}));
}

TEST(GroupSolutions, RefusesBadSettingsAndRepeatedNumbers) {
  const std::vector<SolutionCell> cells = {{1, {5, 6, 7, 90, 90, 90}, 'P'}, {1, {5, 6, 7, 90, 90, 90}, 'P'}};
  EXPECT_THROW(korvex::group_solutions(cells), std::invalid_argument);
  const std::vector<SolutionCell> one = {cells[0]};
  for (const korvex::GroupSettings bad : {korvex::GroupSettings{0, 0.002, 0.2}, korvex::GroupSettings{9, 0.002, 0.2},
                                          korvex::GroupSettings{4, 0.0, 0.2}, korvex::GroupSettings{4, 0.002, -1},
                                          korvex::GroupSettings{4, 0.002, 11}})
    EXPECT_THROW(korvex::group_solutions(one, bad), std::invalid_argument);
  // A cell the analysis does not take is a group of its own, with its status.
  const std::vector<SolutionCell> with_bad = {{1, {5, 6, 7, 90, 90, 90}, 'P'}, {2, {5, 0, -7, 90, 90, 90}, 'P'},
                                              {3, {5, 6, 7, 90, 90, 90}, 'P'}};
  const std::vector<SolutionGroup> groups = korvex::group_solutions(with_bad);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].solutions, (std::vector<int>{1, 3}));
  EXPECT_EQ(groups[1].solutions, (std::vector<int>{2}));
  EXPECT_EQ(groups[1].result.status, korvex::Status::outside_limits);
  EXPECT_FALSE(groups[1].result.classified);
}

}  // namespace
