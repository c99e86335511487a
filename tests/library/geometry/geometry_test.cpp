#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geometry/matrix3.h"
#include "geometry/unit_volume.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using Cell = CellOf<float>;
using Mat3 = Matrix3<float>;
using Vec3 = Vector3<float>;

Cell cell(float a, float b, float c, float al, float be, float ga) { return {a, b, c, al, be, ga, 0.0f}; }

// Reference volume in double precision, for cells far from the singular ones.
double volume_ref(const Cell& x) {
  const double r = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(double{x[3]} * r), cb = std::cos(double{x[4]} * r), cg = std::cos(double{x[5]} * r);
  return double{x[0]} * double{x[1]} * double{x[2]} * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
}

float volume_of(const Cell& c) {
  const VolumeOf<float> v = volume(c);
  EXPECT_EQ(v.fault, VolumeFault::none);
  return v.value;
}

TEST(GeometryVolume, CubeAndObliqueCell) {
  EXPECT_EQ(volume_of(cell(10, 10, 10, 90, 90, 90)), 1000.0f);
  const Cell tri = cell(5, 6, 7, 100, 110, 120);
  EXPECT_NEAR(double{volume_of(tri)}, volume_ref(tri), 1e-5 * volume_ref(tri));
  const Cell mono = cell(8.5f, 12.25f, 5.5f, 90, 103.5f, 90);
  EXPECT_NEAR(double{volume_of(mono)}, volume_ref(mono), 1e-5 * volume_ref(mono));
}

TEST(GeometryVolume, ImaginaryVolumeIsAFault) {
  // Three coplanar axes: zero in exact arithmetic, slightly negative in
  // single precision.  And a cell whose angles cannot close.
  for (const Cell& c : {cell(10, 10, 10, 120, 120, 120), cell(10, 10, 10, 60, 60, 150)}) {
    EXPECT_EQ(volume(c).fault, VolumeFault::imaginary) << c[3] << " " << c[4] << " " << c[5];
  }
  EXPECT_EQ(volume_fault_text(VolumeFault::imaginary), "CELL VOLUME IMAGINARY!");
  // In double precision a flat cell has no volume either.
  EXPECT_EQ(volume(CellOf<double>{10, 10, 10, 0, 0, 0, 0}).fault, VolumeFault::zero);
  EXPECT_EQ(volume_fault_text(VolumeFault::zero), "CELL VOLUME ZERO!");
}

TEST(GeometryVolume, ZeroAndNotANumberPass) {
  // All angles 0: t = (((1 - 1) - 1) - 1) + 2 = 0 exactly, which is accepted.
  EXPECT_EQ(volume_of(cell(10, 10, 10, 0, 0, 0)), 0.0f);
  EXPECT_TRUE(std::isnan(volume_of(cell(10, 10, 10, NAN, 90, 90))));
  EXPECT_TRUE(std::isnan(volume_of(cell(NAN, 10, 10, 90, 90, 90))));
}

TEST(GeometryMetric, CubeHasTinyNegativeOffDiagonalsAndRoundTrips) {
  const Mat3 g = metric(cell(10, 10, 10, 90, 90, 90));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g[i][i], 100.0f);
    for (std::size_t j = 0; j < 3; ++j) {
      if (i == j) continue;
      EXPECT_EQ(g[i][j], g[j][i]);
      // cos(90 degrees) is about -4.4e-8 in the listing's numerics, not 0.
      EXPECT_LT(g[i][j], -4.3e-6f);
      EXPECT_GT(g[i][j], -4.5e-6f);
    }
  }
  Cell back = cell(0, 0, 0, 0, 0, 0);
  back[6] = 123.0f;
  cell_from_metric(g, back);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(back[k], 10.0f);
  for (int k = 3; k < 6; ++k) EXPECT_NEAR(back[k], 90.0f, 1e-4f);
  EXPECT_EQ(back[6], 123.0f);  // the volume entry is the caller's
}

TEST(GeometryMetric, ElementsAndRoundTripOfObliqueCell) {
  const Cell c = cell(5, 6, 7, 100, 110, 120);
  const Mat3 g = metric(c);
  EXPECT_EQ(g[0][0], 25.0f);
  EXPECT_EQ(g[1][1], 36.0f);
  EXPECT_EQ(g[2][2], 49.0f);
  EXPECT_NEAR(g[0][1], -15.0f, 1e-5f);       // a b cos(gamma)
  EXPECT_NEAR(g[0][2], -11.970705f, 2e-5f);  // a c cos(beta)
  EXPECT_NEAR(g[1][2], -7.2932235f, 2e-5f);  // b c cos(alpha)
  Cell back = {};
  cell_from_metric(g, back);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], c[k], 1e-4f) << "entry " << k;
}

TEST(GeometryMetric, CellFromMetricDoesNotClamp) {
  Mat3 g = identity3<float>();
  g[0][1] = g[1][0] = 1.5f;  // |cos gamma| > 1
  Cell c = {};
  cell_from_metric(g, c);
  EXPECT_NEAR(c[3], 90.0f, 1e-4f);
  EXPECT_TRUE(std::isnan(c[5]));
}

TEST(GeometryTransformMetric, IdentityAndAxisExchange) {
  const Mat3 g0 = metric(cell(5, 6, 7, 100, 110, 120));
  EXPECT_EQ(transform_metric(g0, identity3<float>()), g0);

  const Mat3 g = transform_metric(g0, Mat3{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}});
  EXPECT_EQ(g[0][0], g0[1][1]);
  EXPECT_EQ(g[1][1], g0[0][0]);
  EXPECT_EQ(g[2][2], g0[2][2]);
  EXPECT_EQ(g[0][1], g0[0][1]);
  EXPECT_EQ(g[0][2], -g0[1][2]);
  EXPECT_EQ(g[1][2], -g0[0][2]);
  EXPECT_EQ(g, transpose(g));
}

TEST(GeometryTransformMetric, RowsOfTheMatrixAreTheNewAxes) {
  // New axes a, a + b, c: G'(2,2) = |a + b|^2 = A + B + 2 G(1,2).
  const Mat3 g0 = metric(cell(5, 6, 7, 100, 110, 120));
  const Mat3 g = transform_metric(g0, Mat3{{{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}});
  EXPECT_FLOAT_EQ(g[1][1], g0[0][0] + g0[1][1] + 2.0f * g0[0][1]);
  EXPECT_FLOAT_EQ(g[0][1], g0[0][0] + g0[0][1]);
  EXPECT_FLOAT_EQ(g[1][2], g0[0][2] + g0[1][2]);
}

TEST(GeometryOrthogonalFrame, UnitCubeAndGeneralCell) {
  Mat3 o = orthogonal_frame(cell(1, 1, 1, 90, 90, 90));
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(o[i][j], i == j ? 1.0f : 0.0f, 1e-7f);

  // Columns are the Cartesian axes: O^t O is the metric, with a along x and
  // b in the x-y plane.
  const Cell c = cell(5, 6, 7, 100, 110, 120);
  o = orthogonal_frame(c);
  const Mat3 g = metric(c);
  EXPECT_EQ(o[1][0], 0.0f);
  EXPECT_EQ(o[2][0], 0.0f);
  EXPECT_EQ(o[2][1], 0.0f);
  EXPECT_GT(o[2][2], 0.0f);
  const Mat3 oto = product(transpose(o), o);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(oto[i][j], g[i][j], 1e-4f) << i << "," << j;
}

struct InverseCase {
  const char* name;
  Mat3 a;
  float det;
  Mat3 inv;
  float tol;
};

TEST(GeometryInverse, InversesAndDeterminants) {
  const float t = 1.0f / 3.0f;
  const InverseCase cases[] = {
      {"identity", identity3<float>(), 1.0f, identity3<float>(), 0.0f},
      {"diag", {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 2.0f, {{{0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0.0f},
      {"swap", {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, 1.0f, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, 0.0f},
      {"rhombohedral", {{{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}}}, t, {{{1, -1, 0}, {0, 1, -1}, {1, 1, 1}}}, 1e-5f},
      {"oblique", {{{1, 2, 0}, {0, 1, 3}, {4, 0, 1}}}, 25.0f,
       {{{0.04f, -0.08f, 0.24f}, {0.48f, 0.04f, -0.12f}, {-0.16f, 0.32f, 0.04f}}}, 1e-6f},
  };
  for (const InverseCase& c : cases) {
    EXPECT_NEAR(determinant(c.a), c.det, 1e-6f) << c.name;
    const std::optional<Mat3> b = inverse(c.a);
    ASSERT_TRUE(b) << c.name;
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR((*b)[i][j], c.inv[i][j], c.tol) << c.name << " " << i << "," << j;
    // The same in whole numbers where the matrix is one: the adjugate is
    // the inverse times the determinant.
    const Matrix3<double> wide = converted<double>(c.a);
    const Matrix3<double> adj = adjugate(wide);
    const Matrix3<double> should_be_det = product(wide, adj);
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(should_be_det[i][j], i == j ? determinant(wide) : 0.0, 1e-6) << c.name;
  }
}

TEST(GeometryInverse, ZerosTakeTheCofactorSign) {
  // The listing shows these signs: -0 where i + j is odd.
  const std::optional<Mat3> b = inverse(identity3<float>());
  ASSERT_TRUE(b);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (i != j) {
        EXPECT_EQ(std::signbit((*b)[i][j]), (i + j) % 2 == 1) << i << "," << j;
      }
    }
  }
}

TEST(GeometryInverse, SingularHasNone) {
  EXPECT_FALSE(inverse(Mat3{{{1, 2, 3}, {1, 2, 3}, {4, 5, 7}}}));
  EXPECT_FALSE(inverse(Matrix3<double>{}));
}

TEST(GeometryInteger, DeterminantAndAdjugateAreExact) {
  // Entries whose products leave 32 bits: the determinant is taken in 64.
  const Matrix3<int> big = {{{100000, 0, 0}, {0, 100000, 0}, {0, 0, 3}}};
  EXPECT_EQ(determinant(big), std::int64_t{30000000000});
  const Matrix3<int> m = {{{1, 1, 0}, {0, 1, 0}, {2, 3, 1}}};  // unimodular
  EXPECT_EQ(determinant(m), 1);
  EXPECT_EQ(product(m, adjugate(m)), identity3<int>());
}

TEST(GeometryHelpers, MatrixTimesVectorProductAndTranspose) {
  const Mat3 m = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  EXPECT_EQ(times_vector(m, Vec3{1, 0, -1}), (Vec3{-2, -2, -2}));
  EXPECT_EQ(times_vector(m, Vec3{0, 1, 0}), (Vec3{2, 5, 8}));

  EXPECT_EQ(transpose(m), (Mat3{{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}}));
  EXPECT_EQ(product(m, identity3<float>()), m);
  EXPECT_EQ(product(m, transpose(m)), (Mat3{{{14, 32, 50}, {32, 77, 122}, {50, 122, 194}}}));
}

TEST(GeometryHelpers, NegativeZerosOnlyWhereAsked) {
  // Three products of -0 sum to -0, which the product keeps; the analysis's
  // transformations and metrics hold none.
  const Mat3 a = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Mat3 b = {{{0, 0, 0}, {-1, 1, 0}, {-1, 0, 1}}};
  EXPECT_TRUE(std::signbit(product(a, b)[0][0]));
  EXPECT_FALSE(std::signbit(without_negative_zeros(product(a, b))[0][0]));
  const Mat3 g = transform_metric(Mat3{{{1, 0, 0}, {0, 1, -0.0f}, {0, -0.0f, 1}}}, a);
  for (const auto& row : g)
    for (float x : row) EXPECT_FALSE(std::signbit(x));
  // A vector is summed from +0 too.
  EXPECT_FALSE(std::signbit(times_vector(a, Vec3{0, -1, -1})[0]));
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// An edge that is zero, infinite or NaN has no binary order: it counts as 1
// rather than as the extreme order ilogb gives it (whose sum overflows).
TEST(UnitVolume, AnEdgeWithoutAnOrderCountsAsOne) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double edge : {0.0, -0.0, inf, -inf, nan}) {
    EXPECT_EQ(korvex::kernel::unit_volume_exponent({edge, 8.0, 8.0, 90, 90, 90}), 2) << edge;
    EXPECT_EQ(korvex::kernel::unit_volume_exponent({edge, edge, edge, 90, 90, 90}), 0) << edge;
  }
  EXPECT_EQ(korvex::kernel::unit_volume_exponent({0x1p-1000, 0x1p-1000, 0x1p-1000, 90, 90, 90}), -1000);
}

}  // namespace
}  // namespace kx
