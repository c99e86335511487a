// The C and I settings of a centred monoclinic lattice: the same lattice
// with the same b, each with the shortest a and c its centring allows and
// beta not below 90, the one with beta nearer 90 first, and the same pair
// from any setting of the lattice.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "korvex/basis.h"
#include "korvex/monoclinic.h"
#include "tests/support/lattices.h"

namespace {

using korvex::Centring;
using korvex::MonoclinicSetting;
using kx::testing::Matrix;

void expect_same_setting(const MonoclinicSetting& x, const MonoclinicSetting& y) {
  EXPECT_EQ(x.centring, y.centring);
  EXPECT_EQ(x.basis, y.basis);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(x.cell[i], y.cell[i], 1e-9 * std::fabs(y.cell[i])) << i;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x.from_input[i][j], y.from_input[i][j], 1e-9) << i << j;
}

// Known cells: a C2 cell whose own beta is nearer 90, and one whose I
// setting is (there beta = 90.68).
TEST(MonoclinicSettings, KnownCells) {
  const auto near_c = korvex::monoclinic_settings({10, 6, 8, 90, 110, 90}, kx::testing::kIdentity, Centring::C);
  EXPECT_EQ(near_c[0].centring, Centring::C);
  EXPECT_EQ(near_c[0].basis, "a,b,c");
  EXPECT_EQ(near_c[1].centring, Centring::I);
  EXPECT_EQ(near_c[1].basis, "c,b,-a-c");
  EXPECT_NEAR(near_c[1].cell[2], std::sqrt(164.0 + 160.0 * std::cos(110.0 * kx::testing::kRad)), 1e-9);
  EXPECT_NEAR(near_c[1].cell[4], 115.983, 1e-3);

  const auto near_i = korvex::monoclinic_settings({12, 6, 7, 90, 125, 90}, kx::testing::kIdentity, Centring::C);
  EXPECT_EQ(near_i[0].centring, Centring::I);
  EXPECT_NEAR(near_i[0].cell[4], 90.68, 0.01);
  EXPECT_EQ(near_i[1].centring, Centring::C);
  EXPECT_EQ(near_i[1].basis, "a,b,c");

  // Each from the other: C to I to C.
  for (const auto& pair : {near_c, near_i}) {
    for (const MonoclinicSetting& from : pair) {
      const auto again = korvex::monoclinic_settings(from.cell, from.from_input, from.centring);
      expect_same_setting(again[0], pair[0]);
      expect_same_setting(again[1], pair[1]);
    }
  }
}

TEST(MonoclinicSettings, RefusesOtherCentrings) {
  for (const Centring c : {Centring::P, Centring::B, Centring::F, Centring::R})
    EXPECT_THROW(korvex::monoclinic_settings({10, 6, 8, 90, 110, 90}, kx::testing::kIdentity, c), std::invalid_argument);
  EXPECT_THROW(korvex::monoclinic_settings({10, 6, 8, 90, 180, 90}, kx::testing::kIdentity, Centring::C),
               std::invalid_argument);
}

// The centring of the cell with axes a' = (ax, az), b' = b, c' = (cx, cz)
// in the a and c of a C cell: 2s = a in those coordinates, so the cell is C
// when a' = a (mod 2), A when c' = a, I when a' + c' = a.
Centring centring_of(int ax, int az, int cx, int cz) {
  const auto is_a = [](int x, int z) { return (x & 1) != 0 && (z & 1) == 0; };
  if (is_a(ax, az)) return Centring::C;
  if (is_a(cx, cz)) return Centring::A;
  return Centring::I;
}

// The lattice of a centred cell as its primitive axes in the input axes.
Matrix primitive_in_input(const MonoclinicSetting& s) {
  return kx::testing::product(kx::testing::primitive_axes(static_cast<char>(s.centring)), s.from_input);
}

// Random C lattices given in random C, A and I settings (a random basis of
// the a-c plane, with input axes of a random primitive setting): the same
// two settings from each, both the given lattice, beta not below 90, the
// handedness kept, and no shorter a and c of that centring within a far
// wider search than the settings look in.
TEST(MonoclinicSettings, SameFromAnySettingAndShortest) {
  std::mt19937_64 random(5150u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 100; ++trial) {
    const korvex::Cell c_cell = {4 + 10 * unit(random), 4 + 10 * unit(random), 4 + 10 * unit(random), 90,
                                 91 + 40 * unit(random), 90};
    const Matrix g = kx::testing::metric_of(c_cell);
    // Input axes: a primitive setting of the lattice; the C cell's axes in them.
    const Matrix input = kx::testing::product(kx::testing::random_unimodular(1, 4, random), kx::testing::primitive_axes('C'));
    const Matrix c_from_input = kx::testing::inverse(input);
    const auto reference = korvex::monoclinic_settings(c_cell, c_from_input, Centring::C);
    SCOPED_TRACE(::testing::PrintToString(c_cell));

    for (int k = 0; k < 4; ++k) {
      // A random basis (a', c') of the plane: a unimodular 2x2 matrix.
      int ax = 1, az = 0, cx = 0, cz = 1;
      for (int step = 0; step < 3; ++step) {
        const int m = static_cast<int>(random() % 5) - 2;
        if (random() % 2) {
          ax += m * cx;
          az += m * cz;
        } else {
          cx += m * ax;
          cz += m * az;
        }
      }
      const Matrix t = {{{double(ax), 0, double(az)}, {0, 1, 0}, {double(cx), 0, double(cz)}}};
      const korvex::Cell cell = kx::testing::cell_of(kx::testing::carried(t, g));
      const auto got = korvex::monoclinic_settings(cell, kx::testing::product(t, c_from_input), centring_of(ax, az, cx, cz));
      expect_same_setting(got[0], reference[0]);
      expect_same_setting(got[1], reference[1]);
    }

    for (const MonoclinicSetting& s : reference) {
      // The same lattice: its primitive axes are a unimodular change of the input axes.
      const Matrix p = primitive_in_input(s);
      EXPECT_TRUE(kx::testing::integral(p)) << s.basis;
      EXPECT_NEAR(std::fabs(kx::testing::determinant(p)), 1.0, 1e-9) << s.basis;
      EXPECT_NEAR(kx::testing::determinant(s.from_input), kx::testing::determinant(c_from_input), 1e-9);
      EXPECT_GE(s.cell[4], 90.0 - 1e-9);
      EXPECT_NEAR(s.cell[3], 90.0, 1e-9);
      EXPECT_NEAR(s.cell[5], 90.0, 1e-9);
      EXPECT_NEAR(s.cell[1], c_cell[1], 1e-9);
    }
    // Both share b, the same vector.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(reference[0].from_input[1][j], reference[1].from_input[1][j], 1e-12);
    EXPECT_LE(std::fabs(reference[0].cell[4] - 90.0), std::fabs(reference[1].cell[4] - 90.0));

    // No basis of the same centring with a smaller a^2 + c^2, among
    // coefficients up to 6 on the C cell's a and c.
    for (const MonoclinicSetting& s : reference) {
      const double best = s.cell[0] * s.cell[0] + s.cell[2] * s.cell[2];
      const auto length2 = [&](int x, int z) { return x * x * g[0][0] + 2 * x * z * g[0][2] + z * z * g[2][2]; };
      for (int ax = -6; ax <= 6; ++ax)
        for (int az = -6; az <= 6; ++az)
          for (int cx = -6; cx <= 6; ++cx)
            for (int cz = -6; cz <= 6; ++cz) {
              if (std::abs(ax * cz - az * cx) != 1) continue;
              const Centring c = centring_of(ax, az, cx, cz);
              if (c != s.centring) continue;
              EXPECT_GE(length2(ax, az) + length2(cx, cz), best * (1 - 1e-9)) << s.basis;
            }
    }
  }
}

}  // namespace
