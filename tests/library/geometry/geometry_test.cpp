#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/stop.h"

namespace kx {

using namespace korvex::kernel;
namespace {

Cell cell(float a, float b, float c, float al, float be, float ga) { return {a, b, c, al, be, ga, 0.0f}; }

// Reference volume in double precision, for cells far from the singular ones.
double volume_ref(const Cell& x) {
  const double r = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(double{x[3]} * r), cb = std::cos(double{x[4]} * r), cg = std::cos(double{x[5]} * r);
  return double{x[0]} * double{x[1]} * double{x[2]} * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
}

TEST(GeometryVolume, CubeAndObliqueCell) {
  EXPECT_EQ(volume(cell(10, 10, 10, 90, 90, 90)), 1000.0f);
  const Cell tri = cell(5, 6, 7, 100, 110, 120);
  EXPECT_NEAR(double{volume(tri)}, volume_ref(tri), 1e-5 * volume_ref(tri));
  const Cell mono = cell(8.5f, 12.25f, 5.5f, 90, 103.5f, 90);
  EXPECT_NEAR(double{volume(mono)}, volume_ref(mono), 1e-5 * volume_ref(mono));
}

TEST(GeometryVolume, ImaginaryVolumeStops) {
  // Three coplanar axes: zero in exact arithmetic, slightly negative in
  // single precision.  And a cell whose angles cannot close.
  for (const Cell& c : {cell(10, 10, 10, 120, 120, 120), cell(10, 10, 10, 60, 60, 150)}) {
    try {
      volume(c);
      ADD_FAILURE() << "no stop for angles " << c[3] << " " << c[4] << " " << c[5];
    } catch (const Stop& s) {
      EXPECT_EQ(s.text, "CELL VOLUME IMAGINARY!");
    }
  }
}

TEST(GeometryVolume, ZeroAndNotANumberPass) {
  // All angles 0: t = (((1 - 1) - 1) - 1) + 2 = 0 exactly, which is accepted.
  EXPECT_EQ(volume(cell(10, 10, 10, 0, 0, 0)), 0.0f);
  EXPECT_TRUE(std::isnan(volume(cell(10, 10, 10, NAN, 90, 90))));
  EXPECT_TRUE(std::isnan(volume(cell(NAN, 10, 10, 90, 90, 90))));
}

TEST(GeometryMetric, CubeHasTinyNegativeOffDiagonalsAndRoundTrips) {
  Mat3 g;
  metric(cell(10, 10, 10, 90, 90, 90), g);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(g(i, i), 100.0f);
    for (int j = 1; j <= 3; ++j) {
      if (i == j) continue;
      EXPECT_EQ(g(i, j), g(j, i));
      // cos(90 * DegToRad) is about -4.4e-8 in single precision, not 0.
      EXPECT_LT(g(i, j), -4.3e-6f);
      EXPECT_GT(g(i, j), -4.5e-6f);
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
  Mat3 g;
  metric(c, g);
  EXPECT_EQ(g(1, 1), 25.0f);
  EXPECT_EQ(g(2, 2), 36.0f);
  EXPECT_EQ(g(3, 3), 49.0f);
  EXPECT_NEAR(g(1, 2), -15.0f, 1e-5f);       // a b cos(gamma)
  EXPECT_NEAR(g(1, 3), -11.970705f, 2e-5f);  // a c cos(beta)
  EXPECT_NEAR(g(2, 3), -7.2932235f, 2e-5f);  // b c cos(alpha)
  Cell back = {};
  cell_from_metric(g, back);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], c[k], 1e-4f) << "entry " << k;
}

TEST(GeometryMetric, NewconDoesNotClamp) {
  Mat3 g = Mat3::identity();
  g(1, 2) = g(2, 1) = 1.5f;  // |cos gamma| > 1
  Cell c = {};
  cell_from_metric(g, c);
  EXPECT_NEAR(c[3], 90.0f, 1e-4f);
  EXPECT_TRUE(std::isnan(c[5]));
}

TEST(GeometryTrmetr, IdentityAndAxisExchange) {
  Mat3 g;
  metric(cell(5, 6, 7, 100, 110, 120), g);
  const Mat3 g0 = g;
  transform_metric(g, Mat3::identity());
  EXPECT_EQ(g, g0);

  transform_metric(g, Mat3::rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1}));
  EXPECT_EQ(g(1, 1), g0(2, 2));
  EXPECT_EQ(g(2, 2), g0(1, 1));
  EXPECT_EQ(g(3, 3), g0(3, 3));
  EXPECT_EQ(g(1, 2), g0(1, 2));
  EXPECT_EQ(g(1, 3), -g0(2, 3));
  EXPECT_EQ(g(2, 3), -g0(1, 3));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(g(i, j), g(j, i));
}

TEST(GeometryTrmetr, RowsOfTheMatrixAreTheNewAxes) {
  // New axes a, a + b, c: G'(2,2) = |a + b|^2 = A + B + 2 G(1,2).
  Mat3 g;
  metric(cell(5, 6, 7, 100, 110, 120), g);
  const Mat3 g0 = g;
  transform_metric(g, Mat3::rows({1, 0, 0}, {1, 1, 0}, {0, 0, 1}));
  EXPECT_FLOAT_EQ(g(2, 2), g0(1, 1) + g0(2, 2) + 2.0f * g0(1, 2));
  EXPECT_FLOAT_EQ(g(1, 2), g0(1, 1) + g0(1, 2));
  EXPECT_FLOAT_EQ(g(2, 3), g0(1, 3) + g0(2, 3));
}

TEST(GeometryOrthog, UnitCubeAndGeneralCell) {
  Mat3 o;
  orthogonal_frame(cell(1, 1, 1, 90, 90, 90), o);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(o(i, j), i == j ? 1.0f : 0.0f, 1e-7f);

  // Columns are the Cartesian axes: O^t O is the metric, with a along x and
  // b in the x-y plane.
  const Cell c = cell(5, 6, 7, 100, 110, 120);
  orthogonal_frame(c, o);
  Mat3 g;
  metric(c, g);
  EXPECT_EQ(o(2, 1), 0.0f);
  EXPECT_EQ(o(3, 1), 0.0f);
  EXPECT_EQ(o(3, 2), 0.0f);
  EXPECT_GT(o(3, 3), 0.0f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float d = 0.0f;
      for (int k = 1; k <= 3; ++k) d += o(k, i) * o(k, j);
      EXPECT_NEAR(d, g(i, j), 1e-4f) << i << "," << j;
    }
}

struct InverseCase {
  const char* name;
  Mat3 a;
  float det;
  Mat3 inv;
  float tol;
};

TEST(GeometrySminv, InversesAndDeterminants) {
  const float t = 1.0f / 3.0f;
  const InverseCase cases[] = {
      {"identity", Mat3::identity(), 1.0f, Mat3::identity(), 0.0f},
      {"diag", Mat3::rows({2, 0, 0}, {0, 1, 0}, {0, 0, 1}), 2.0f, Mat3::rows({0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}), 0.0f},
      {"swap", Mat3::rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1}), 1.0f, Mat3::rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1}), 0.0f},
      {"rhombohedral", Mat3::rows({2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}), t,
       Mat3::rows({1, -1, 0}, {0, 1, -1}, {1, 1, 1}), 1e-5f},
      {"oblique", Mat3::rows({1, 2, 0}, {0, 1, 3}, {4, 0, 1}), 25.0f,
       Mat3::rows({0.04f, -0.08f, 0.24f}, {0.48f, 0.04f, -0.12f}, {-0.16f, 0.32f, 0.04f}), 1e-6f},
  };
  for (const InverseCase& c : cases) {
    Mat3 b;
    float det = -99.0f;
    invert(c.a, b, det);
    EXPECT_NEAR(det, c.det, 1e-6f) << c.name;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(b(i, j), c.inv(i, j), c.tol) << c.name << " " << i << "," << j;
  }
}

TEST(GeometrySminv, ZerosTakeTheCofactorSign) {
  // The listing shows these signs: -0 where i + j is odd.
  Mat3 b;
  float det = 0.0f;
  invert(Mat3::identity(), b, det);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (i != j) {
        EXPECT_EQ(std::signbit(b(i, j)), (i + j) % 2 == 1) << i << "," << j;
      }
}

TEST(GeometrySminv, SingularLeavesColumnsTwoAndThree) {
  const Mat3 a = Mat3::rows({1, 2, 3}, {1, 2, 3}, {4, 5, 7});
  Mat3 b = Mat3::rows({9, 8, 7}, {6, 5, 4}, {3, 2, 1});
  const Mat3 before = b;
  float det = -1.0f;
  invert(a, b, det);
  EXPECT_EQ(det, 0.0f);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(b(i, 2), before(i, 2));
    EXPECT_EQ(b(i, 3), before(i, 3));
  }
  // Column 1 holds the unsigned minors of row 1.
  EXPECT_EQ(b(1, 1), 2.0f * 7.0f - 5.0f * 3.0f);
  EXPECT_EQ(b(2, 1), 1.0f * 7.0f - 4.0f * 3.0f);
  EXPECT_EQ(b(3, 1), 1.0f * 5.0f - 4.0f * 2.0f);
}

TEST(GeometryHelpers, MatrixTimesVectorProductAndTranspose) {
  const Mat3 m = Mat3::rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  Vec3 r = {99, 99, 99};
  apply(m, {1, 0, -1}, r);
  EXPECT_EQ(r, (Vec3{-2, -2, -2}));
  apply(m, {0, 1, 0}, r);
  EXPECT_EQ(r, (Vec3{2, 5, 8}));

  EXPECT_EQ(transpose(m), Mat3::rows({1, 4, 7}, {2, 5, 8}, {3, 6, 9}));
  EXPECT_EQ(product(m, Mat3::identity()), m);
  EXPECT_EQ(product(m, transpose(m)), Mat3::rows({14, 32, 50}, {32, 77, 122}, {50, 122, 194}));
  // Each element is summed from +0: a zero product gives +0, never -0.
  const Mat3 z = product(Mat3::rows({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}), Mat3{});
  EXPECT_FALSE(std::signbit(z(1, 1)));
}

}  // namespace
}  // namespace kx
