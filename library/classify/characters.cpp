// The 44 lattice characters (see korvex/characters.h): the table as the
// printed tables write it, the equalities read from its text, and the
// distance of a reduced cell from each.
#include "korvex/characters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "classify/candidates.h"
#include "classify/characters.h"
#include "geometry/geometry.h"
#include "korvex/basis.h"

namespace korvex {

namespace {

// One row of the table: number, type I, the equalities of A B C, the values
// of D E F, a further condition, the Bravais lattice and the conventional
// axes in terms of the reduced axes.  In the second row a scalar's own
// letter (D first, E second, F third) leaves it free; any other entry is
// its value: 0, or a multiple of A, B, D or E ("-A/3", "2D").  The matrices
// are checked in the tests: each makes a cell with the lattice's metric
// from a cell of the character, its determinant the number of lattice
// points of the conventional cell.
struct Row {
  int number;
  bool type_one;
  std::string_view edges;
  std::string_view scalars;
  std::string_view extra;
  std::string_view lattice;
  std::string_view basis;
};

constexpr bool I = true;
constexpr bool II = false;
constexpr std::string_view kSum = "2|D+E+F|=A+B";
constexpr std::string_view kSumAndDF = "2|D+E+F|=A+B, |2D+F|=B";

constexpr std::array<Row, lattice_character_count> kTable = {{
    {1, I, "A=B=C", "A/2 A/2 A/2", "", "cF", "a-b+c,a+b-c,-a+b+c"},
    {2, I, "A=B=C", "D D D", "", "hR", "a-b,-a+c,-a-b-c"},
    {3, II, "A=B=C", "0 0 0", "", "cP", "a,b,c"},
    {4, II, "A=B=C", "D D D", "", "hR", "a-b,-a+c,-a-b-c"},
    {5, II, "A=B=C", "-A/3 -A/3 -A/3", "", "cI", "a+c,a+b,b+c"},
    {6, II, "A=B=C", "D D F", kSum, "tI", "b+c,a+c,a+b"},
    {7, II, "A=B=C", "D E E", kSum, "tI", "a+c,a+b,b+c"},
    {8, II, "A=B=C", "D E F", kSum, "oI", "-a-b,-a-c,-b-c"},
    {9, I, "A=B", "A/2 A/2 A/2", "", "hR", "a,-a+b,-a-b+3c"},
    {10, I, "A=B", "D D F", "", "mC", "a+b,a-b,-c"},
    {11, II, "A=B", "0 0 0", "", "tP", "a,b,c"},
    {12, II, "A=B", "0 0 -A/2", "", "hP", "a,b,c"},
    {13, II, "A=B", "0 0 F", "", "oC", "a+b,-a+b,c"},
    {14, II, "A=B", "D D F", "", "mC", "a+b,-a+b,c"},
    {15, II, "A=B", "-A/2 -A/2 0", "", "tI", "a,b,a+b+2c"},
    {16, II, "A=B", "D D F", kSum, "oF", "-a-b,a-b,a+b+2c"},
    {17, II, "A=B", "D E F", kSum, "mC", "a-b,a+b,b+c"},
    {18, I, "B=C", "A/4 A/2 A/2", "", "tI", "-b+c,a-b-c,a"},
    {19, I, "B=C", "D A/2 A/2", "", "oI", "-a,-b+c,-a+b+c"},
    {20, I, "B=C", "D E E", "", "mC", "b+c,b-c,-a"},
    {21, II, "B=C", "0 0 0", "", "tP", "b,c,a"},
    {22, II, "B=C", "-B/2 0 0", "", "hP", "b,c,a"},
    {23, II, "B=C", "D 0 0", "", "oC", "b-c,b+c,a"},
    {24, II, "B=C", "D -A/3 -A/3", kSum, "hR", "a+2b+c,-b+c,a"},
    {25, II, "B=C", "D E E", "", "mC", "b+c,-b+c,a"},
    {26, I, "", "A/4 A/2 A/2", "", "oF", "a,-a+2b,-a+2c"},
    {27, I, "", "D A/2 A/2", "", "mC", "-a+2c,a,b-c"},
    {28, I, "", "D A/2 2D", "", "mC", "-a,-a+2c,b"},
    {29, I, "", "D 2D A/2", "", "mC", "a,a-2b,-c"},
    {30, I, "", "B/2 E 2E", "", "mC", "b,b-2c,-a"},
    {31, I, "", "D E F", "", "aP", "a,b,c"},
    {32, II, "", "0 0 0", "", "oP", "a,b,c"},
    {33, II, "", "0 E 0", "", "mP", "a,b,c"},
    {34, II, "", "0 0 F", "", "mP", "-a,-c,-b"},
    {35, II, "", "D 0 0", "", "mP", "-b,-a,-c"},
    {36, II, "", "0 -A/2 0", "", "oC", "a,-a-2c,b"},
    {37, II, "", "D -A/2 0", "", "mC", "a+2c,a,b"},
    {38, II, "", "0 0 -A/2", "", "oC", "-a,a+2b,-c"},
    {39, II, "", "D 0 -A/2", "", "mC", "-a-2b,-a,-c"},
    {40, II, "", "-B/2 0 0", "", "oC", "b,b+2c,a"},
    {41, II, "", "-B/2 E 0", "", "mC", "-b-2c,-b,-a"},
    {42, II, "", "-B/2 -A/2 0", "", "oI", "-a,-b,a+b+2c"},
    {43, II, "", "D E F", kSumAndDF, "mI", "-a,-a-b-2c,-b"},
    {44, II, "", "D E F", "", "aP", "a,b,c"},
}};

using Equality = kernel::CharacterEquality;

// The larger and the smaller of two misfits (never NaN for a cell of
// positive edges), without the library calls of fmax and fmin.
inline double larger(double x, double y) { return x > y ? x : y; }
inline double smaller(double x, double y) { return x < y ? x : y; }

// A character as the distance needs it.
struct Conditions {
  std::vector<Equality> equalities;
  std::vector<std::size_t> places;  // of each equality in Table::distinct
  bool type_one = false;
};

constexpr std::string_view kScalars = "ABCDEF";

std::size_t scalar_place(char letter) {
  const std::size_t k = kScalars.find(letter);
  if (k == std::string_view::npos) throw std::logic_error("lattice characters: no scalar " + std::string(1, letter));
  return k;
}

// "-A/3" at scalar place k: 3 x_k + A = 0; "2D": x_k - 2D = 0; "0": x_k = 0.
// The scalar's own letter: no equality.
void read_value(std::string_view token, std::size_t k, std::vector<Equality>& out) {
  Equality e = {};
  if (token == "0") {
    e[k] = 1;
    out.push_back(e);
    return;
  }
  int sign = 1;
  if (token.front() == '-') {
    sign = -1;
    token.remove_prefix(1);
  }
  int times = 1;
  if (token.front() >= '0' && token.front() <= '9') {
    times = token.front() - '0';
    token.remove_prefix(1);
  }
  const std::size_t of = scalar_place(token.front());
  token.remove_prefix(1);
  int parts = 1;
  if (!token.empty()) {
    if (token.size() != 2 || token.front() != '/') throw std::logic_error("lattice characters: unreadable value");
    parts = token[1] - '0';
  }
  if (of == k && sign == 1 && times == 1 && parts == 1) return;
  e[k] += parts;
  e[of] -= sign * times;
  out.push_back(e);
}

Conditions conditions_of(const Row& row) {
  Conditions c;
  c.type_one = row.type_one;
  std::vector<Equality>& eq = c.equalities;
  if (row.edges == "A=B=C" || row.edges == "A=B") eq.push_back({1, -1, 0, 0, 0, 0});
  if (row.edges == "A=B=C" || row.edges == "B=C") eq.push_back({0, 1, -1, 0, 0, 0});
  std::string_view rest = row.scalars;
  for (std::size_t k = 3; k < 6; ++k) {
    const std::size_t blank = rest.find(' ');
    read_value(rest.substr(0, blank), k, eq);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  // Both further conditions are of type II, where D + E + F and 2D + F are
  // not above 0.
  if (row.extra == kSum || row.extra == kSumAndDF) eq.push_back({1, 1, 0, 2, 2, 2});
  if (row.extra == kSumAndDF) eq.push_back({0, 1, 0, 2, 0, 1});
  return c;
}

std::pair<CrystalSystem, Centring> lattice_of(std::string_view symbol) {
  CrystalSystem system = CrystalSystem::triclinic;
  switch (symbol[0]) {
    case 'm': system = CrystalSystem::monoclinic; break;
    case 'o': system = CrystalSystem::orthorhombic; break;
    case 't': system = CrystalSystem::tetragonal; break;
    case 'h': system = symbol[1] == 'R' ? CrystalSystem::rhombohedral : CrystalSystem::hexagonal; break;
    case 'c': system = CrystalSystem::cubic; break;
    default: break;
  }
  return {system, static_cast<Centring>(symbol[1])};
}

struct Table {
  std::array<LatticeCharacter, lattice_character_count> characters;
  std::array<Conditions, lattice_character_count> conditions;
  std::array<int, lattice_character_count> rank;  // the order of the candidates
  std::vector<Equality> distinct;  // every equality of the table, once
};

const Table& table() {
  static const Table made = [] {
    Table t;
    for (std::size_t i = 0; i < kTable.size(); ++i) {
      const Row& row = kTable[i];
      LatticeCharacter& c = t.characters[i];
      c.number = row.number;
      c.type_one = row.type_one;
      c.edges = row.edges;
      c.scalars = row.scalars;
      c.extra = row.extra;
      std::tie(c.system, c.centring) = lattice_of(row.lattice);
      c.conventional = basis_matrix(row.basis);
      c.basis = row.basis;
      t.conditions[i] = conditions_of(row);
      for (const Equality& e : t.conditions[i].equalities) {
        const auto at = std::find(t.distinct.begin(), t.distinct.end(), e);
        t.conditions[i].places.push_back(static_cast<std::size_t>(at - t.distinct.begin()));
        if (at == t.distinct.end()) t.distinct.push_back(e);
      }
      t.rank[i] = kernel::symmetry_rank(row.lattice);
    }
    return t;
  }();
  return made;
}

// The six scalars of a cell and their scales.
struct Scalars {
  std::array<double, 6> x;
  std::array<double, 6> scale;
  double least_zero_misfit;  // the least of |D|, |E|, |F| over their scales
  // The misfits of the signs of type I and of type II, and of each of the
  // table's distinct equalities, in the setting of the cell.
  std::array<double, 2> sign_misfit;
  std::vector<double> equality_misfit;
};

double equality_misfit(const Equality& e, const std::array<double, 6>& x, const std::array<double, 6>& scale) {
  double sum = 0.0, total = 0.0;
  for (std::size_t k = 0; k < 6; ++k) {
    sum += e[k] * x[k];
    total += std::abs(e[k]) * scale[k];
  }
  return std::fabs(sum) / total;
}

Scalars scalars_of(const Cell& cell) {
  constexpr double kRad = std::numbers::pi / 180.0;
  const double a = cell[0], b = cell[1], c = cell[2];
  Scalars s;
  s.scale = {a * a, b * b, c * c, b * c, a * c, a * b};
  s.x = {s.scale[0], s.scale[1], s.scale[2], s.scale[3] * std::cos(cell[3] * kRad),
         s.scale[4] * std::cos(cell[4] * kRad), s.scale[5] * std::cos(cell[5] * kRad)};
  s.least_zero_misfit = HUGE_VAL;
  s.sign_misfit = {0.0, 0.0};
  for (std::size_t k = 3; k < 6; ++k) {
    const double m = s.x[k] / s.scale[k];
    s.least_zero_misfit = smaller(s.least_zero_misfit, std::fabs(m));
    s.sign_misfit[0] = larger(s.sign_misfit[0], -m);
    s.sign_misfit[1] = larger(s.sign_misfit[1], m);
  }
  const std::vector<Equality>& distinct = table().distinct;
  s.equality_misfit.resize(distinct.size());
  for (std::size_t i = 0; i < distinct.size(); ++i) s.equality_misfit[i] = equality_misfit(distinct[i], s.x, s.scale);
  return s;
}

// The misfit of the character's signs and equalities with the scalars x;
// once it is above `limit`, some value above it.
double misfit(const Conditions& c, const std::array<double, 6>& x, const Scalars& s, double limit) {
  double worst = 0.0;
  for (std::size_t k = 3; k < 6; ++k) {
    const double wrong = c.type_one ? -x[k] : x[k];
    worst = larger(worst, wrong / s.scale[k]);
  }
  if (worst > limit) return worst;
  for (const Equality& e : c.equalities) {
    worst = larger(worst, equality_misfit(e, x, s.scale));
    if (worst > limit) return worst;
  }
  return worst;
}

// The same in the setting of the cell, from the misfits computed once.
double misfit(const Conditions& c, const Scalars& s) {
  double worst = s.sign_misfit[c.type_one ? 0 : 1];
  for (const std::size_t place : c.places) worst = larger(worst, s.equality_misfit[place]);
  return worst;
}

// A character's distance, with the change of axes it is measured in: a
// type II character also in the three settings with two axes reversed
// (each reverses the signs of two of D, E, F), so that a cell of type I
// with one of them near 0 is measured as the type II cell it is near.
struct Fit {
  double distance = 0.0;
  int reversed = -1;  // the axis not reversed (0 a, 1 b, 2 c); -1 none
};

// With a limit, a distance above it is only known to be above it.
Fit fit(const Conditions& c, const Scalars& s, double limit = HUGE_VAL) {
  Fit best{misfit(c, s), -1};
  // Reversing two axes helps only where a scalar is near 0: the one kept
  // keeps its sign, and the others cannot all have the sign of the type.
  if (c.type_one || !(s.least_zero_misfit <= smaller(limit, best.distance))) return best;
  for (int kept = 0; kept < 3; ++kept) {
    // Reversing the two axes other than `kept` keeps the sign of the scalar
    // between them (D for a, E for b, F for c) and reverses the other two.
    std::array<double, 6> x = s.x;
    for (std::size_t k = 3; k < 6; ++k)
      if (k != static_cast<std::size_t>(3 + kept)) x[k] = -x[k];
    const double d = misfit(c, x, s, smaller(limit, best.distance));
    if (d < best.distance) best = {d, kept};
  }
  return best;
}

// Whether one of D, E, F is within the tolerance of 0: a cell of type II,
// on which no type I character holds.
bool near_type_two(const Scalars& s, double tolerance) {
  for (std::size_t k = 3; k < 6; ++k)
    if (std::fabs(s.x[k]) <= tolerance * s.scale[k]) return true;
  return false;
}

}  // namespace

std::span<const LatticeCharacter> lattice_characters() { return table().characters; }

double character_tolerance(double crit) { return crit * std::numbers::pi / 180.0; }

double character_distance(const LatticeCharacter& character, const Cell& reduced) {
  if (character.number < 1 || character.number > lattice_character_count)
    throw std::out_of_range("no lattice character " + std::to_string(character.number));
  return fit(table().conditions[static_cast<std::size_t>(character.number - 1)], scalars_of(reduced)).distance;
}

std::vector<double> character_distances(const Cell& reduced) {
  const Scalars s = scalars_of(reduced);
  std::vector<double> out;
  out.reserve(lattice_character_count);
  for (const Conditions& c : table().conditions) out.push_back(fit(c, s).distance);
  return out;
}

CharacterMatch match_character(const Cell& reduced, double crit, const Matrix& reduced_from_input) {
  const Table& t = table();
  const Scalars s = scalars_of(reduced);
  const double tolerance = character_tolerance(crit);
  const bool type_two = near_type_two(s, tolerance);
  std::array<Fit, lattice_character_count> fits;
  // Only the distances within the tolerance are needed in full.
  for (std::size_t i = 0; i < fits.size(); ++i) fits[i] = fit(t.conditions[i], s, tolerance);
  const auto order = [&](std::size_t i) {
    return std::tuple(t.rank[i], fits[i].distance, i);
  };
  std::array<std::size_t, lattice_character_count> holding;
  std::size_t count = 0;
  for (std::size_t i = 0; i < fits.size(); ++i)
    if (fits[i].distance <= tolerance && !(type_two && t.characters[i].type_one)) holding[count++] = i;
  // A reduced cell has D, E, F alike in sign, so that a triclinic character
  // always holds; should rounding leave none, the nearest is taken.
  if (count == 0) {
    for (std::size_t i = 0; i < fits.size(); ++i) fits[i] = fit(t.conditions[i], s);
    holding[count++] = static_cast<std::size_t>(
        std::min_element(fits.begin(), fits.end(),
                         [](const Fit& x, const Fit& y) { return x.distance < y.distance; }) -
        fits.begin());
  }
  std::sort(holding.begin(), holding.begin() + static_cast<std::ptrdiff_t>(count),
            [&](std::size_t x, std::size_t y) { return order(x) < order(y); });
  const LatticeCharacter& best = t.characters[holding[0]];
  const Fit& f = fits[holding[0]];
  Matrix axes = reduced_from_input;
  if (f.reversed >= 0) {
    for (std::size_t i = 0; i < 3; ++i)
      if (i != static_cast<std::size_t>(f.reversed))
        for (double& v : axes[i]) v = -v;
  }
  CharacterMatch m;
  m.number = best.number;
  m.system = best.system;
  m.centring = best.centring;
  m.distance = f.distance;
  m.from_input = kernel::product(best.conventional, axes);
  m.others.reserve(count - 1);
  for (std::size_t k = 1; k < count; ++k) m.others.push_back(static_cast<int>(holding[k]) + 1);
  return m;
}

bool same_bravais_lattice(CrystalSystem s1, Centring c1, CrystalSystem s2, Centring c2) {
  if (s1 != s2) return false;
  if (s1 == CrystalSystem::monoclinic) return (c1 == Centring::P) == (c2 == Centring::P);
  return c1 == c2;
}

const Pass* first_lattice(const Analysis& analysis) {
  if (!reached(analysis).reduced) return nullptr;
  for (const Pass& pass : analysis.passes)
    if (pass.succeeded) return &pass;
  return nullptr;
}

bool character_agrees(const Analysis& analysis) {
  const Pass* first = first_lattice(analysis);
  if (analysis.character.number == 0 || first == nullptr) return true;
  return same_bravais_lattice(first->system, first->centring, analysis.character.system,
                              analysis.character.centring);
}

namespace kernel {

std::span<const CharacterEquality> character_equalities(int number) {
  if (number < 1 || number > lattice_character_count)
    throw std::out_of_range("no lattice character " + std::to_string(number));
  return table().conditions[static_cast<std::size_t>(number - 1)].equalities;
}

}  // namespace kernel


}  // namespace korvex
