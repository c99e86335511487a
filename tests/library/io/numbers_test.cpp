// The shortest text of a real: the quick decimal path, and the writer that
// keeps the texts it made, write exactly what the general conversion writes.
#include "io/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

using korvex::kernel::append_shortest;

template <class Real>
std::string general(Real v) {
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(ShortestReal, SameTextAsTheGeneralConversion) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 90.0, 120.0, 89.5, 8.55, 5.4307, 0.001, 0.0005,
                                0.0001, 1e-300, 9999.9999, 10000.0, 12000.0, 100000.0, 1e15, 1e22, 1.0 / 3.0,
                                2.0 / 3.0, 0.1, 0.2, 0.3, 0.7, 1234.5678, 0.0012, -0.0012, 9999.5, 0.999,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> whole(-20000, 20000);
  std::uniform_int_distribution<int> places(0, 6);
  std::uniform_real_distribution<double> any(-12000.0, 12000.0);
  for (int i = 0; i < 200000; ++i) {
    // Decimals of few places, as cells and matrices have them, and any values.
    values.push_back(whole(random) / std::pow(10.0, places(random)));
    values.push_back(any(random));
    values.push_back(std::ldexp(any(random), whole(random) % 60));
  }
  // The writer that hands out the texts it made before: over the values
  // twice, and over a small pool of them drawn at random, so that texts are
  // found again and places in its table taken over by other values.
  korvex::kernel::ShortestWriter double_writer(false), single_writer(true);
  const auto written = [](korvex::kernel::ShortestWriter& writer, double v) {
    std::string out = "[";
    writer.append(out, v);
    return out.substr(1);
  };
  std::uniform_int_distribution<std::size_t> pool(0, 999);
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      const double v = pass < 2 ? values[k] : values[pool(random)];
      std::string d, f;
      append_shortest(d, v);
      append_shortest(f, v, true);
      ASSERT_EQ(d, general(v)) << v;
      ASSERT_EQ(f, general(static_cast<float>(v))) << v;
      ASSERT_EQ(written(double_writer, v), d) << v;
      ASSERT_EQ(written(single_writer, v), f) << v;
    }
  }
}

// Lists of reals gathered before they reach the string: short and long
// lists (longer than the gathering buffer), values that are not finite,
// and text of other pieces in between, all in the order written.
TEST(ShortestReal, GatheredListsKeepTheirOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> lists = {
      {}, {1.0}, {-0.0, 0.0, -1.0, 90.0, 1.0 / 3.0, nan}, std::vector<double>(40, -inf), std::vector<double>(100, 1e-300)};
  korvex::kernel::ShortestWriter writer(false);
  std::string out = "start";
  std::string expected = "start";
  {
    korvex::kernel::GatheredText text(out);
    for (const std::vector<double>& list : lists) {
      writer.put_list(text, list.data(), list.size(), "null");
      text.put(";");
      writer.put(text, 8.55);
      expected += '[';
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (k > 0) expected += ',';
        expected += std::isfinite(list[k]) ? general(list[k]) : "null";
      }
      expected += "];8.55";
    }
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kx
