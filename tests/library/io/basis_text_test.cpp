// A change of axes as text and back.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "korvex/basis.h"

namespace {

using korvex::Matrix;

void expect_near(const Matrix& got, const Matrix& want, double tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], tolerance) << i << "," << j;
}

TEST(BasisText, WritesKnownMatrices) {
  const double h = 0.5, t = 1.0 / 3.0;
  const float ft = 0.333333f;  // the single-precision analysis' third
  const struct {
    Matrix m;
    const char* text;
  } cases[] = {
      {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, "a,b,c"},
      {{{{1, 1, 0}, {-1, 1, 0}, {0, 0, 2}}}, "a+b,-a+b,2c"},
      {{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, "-a,b,-c"},
      {{{{h, h, 0}, {-h, h, 0}, {0, 0, 1}}}, "1/2a+1/2b,-1/2a+1/2b,c"},
      {{{{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}}}, "2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c"},
      {{{{2 * ft, ft, ft}, {-ft, ft, ft}, {-ft, -2 * ft, ft}}}, "2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c"},
      {{{{0, 0, -3}, {0, 0, 0}, {1.0 / 8, -5.0 / 12, 7}}}, "-3c,0,1/8a-5/12b+7c"},
      {{{{0.123, 0, 0}, {0, -1.5e-3, 0}, {0, 0, 1e-12}}}, "0.123a,-0.0015b,0"},
      // A coefficient within the tolerance of +-1 after another term, and
      // decimals after one, with and without their own sign.
      {{{{1, 1 + 1e-10, 0}, {1, -(1 + 1e-10), 0}, {1, 0.123, -0.456}}}, "a+b,a-b,a+0.123b-0.456c"},
      // Beyond the whole numbers written directly, and a real written in full.
      {{{{1e10, 0, 0}, {0, 1e13, 0}, {0, 0.1234567891234, 0}}}, "10000000000a,1e+13b,0.1234567891234b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvex::basis_text(c.m), c.text);
    expect_near(korvex::basis_matrix(c.text), c.m, 1e-6);
  }
}

// Text to matrix to text gives the text again, and matrix to text to matrix
// the matrix, for whole matrices and for fractions of the denominators the
// derived lattices and centrings make.
TEST(BasisText, RoundTripsRandomMatrices) {
  std::mt19937_64 random(7031u);
  for (const int denominator : {1, 2, 3, 4, 6, 12, 24}) {
    for (int trial = 0; trial < 300; ++trial) {
      Matrix m = {};
      for (auto& row : m)
        for (double& v : row)
          v = static_cast<double>(static_cast<int>(random() % 17) - 8) / denominator;
      const std::string text = korvex::basis_text(m);
      SCOPED_TRACE(text);
      const Matrix back = korvex::basis_matrix(text);
      expect_near(back, m, 1e-12);
      EXPECT_EQ(korvex::basis_text(back), text);
    }
  }
}

// No text stands for a coefficient that is not finite ("nana" once did).
TEST(BasisText, RefusesCoefficientsThatAreNotFinite) {
  for (const double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Matrix m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m[1][2] = x;
    EXPECT_THROW(korvex::basis_text(m), std::invalid_argument) << x;
    m[1][2] = 0.5;
    m[0][0] = x;
    EXPECT_THROW(korvex::basis_text(m), std::invalid_argument) << x;
  }
}

TEST(BasisText, ReadsBlanksAndSigns) {
  const Matrix want = {{{1, 1, 0}, {-1, 1, 0}, {0, 0, 2}}};
  expect_near(korvex::basis_matrix(" a + b , -a+ b,\t+2c "), want, 0.0);
  expect_near(korvex::basis_matrix("b+a,b-a,2.0c"), want, 0.0);
}

TEST(BasisText, RefusesWhatIsNoBasis) {
  for (const char* text : {"", "a,b", "a,b,c,a", "a+a,b,c", "x,b,c", "1/0a,b,c", "a b,c,a", "2,b,c", "a,,c",
                           "a,b,c+", "1/a,b,c", ".a,b,c", "A,B,C"}) {
    SCOPED_TRACE(text);
    try {
      korvex::basis_matrix(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
      EXPECT_NE(message.find("at character"), std::string::npos) << message;
    }
  }
}

}  // namespace
