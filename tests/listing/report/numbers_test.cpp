// The number writers against conversions done another way: the library's
// exact fixed conversion for F fields, decimal digits of the magnitude for I
// fields.  Every width and shape the templates can ask for, with and without
// room in front of the field, over values that reach each path (table
// entries, long digits, asterisks, ties, negative zeros, the rare shapes).

#include "report/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace korvex::listing::numbers {
namespace {

constexpr int kGuard = 4;  // characters on either side of the field that must stay

// What an I field shows, built from the decimal digits of the magnitude.
std::string integer_text(int w, int min_digits, std::int32_t v) {
  const std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  std::string digits = std::to_string(mag);
  if (min_digits > 0 && static_cast<int>(digits.size()) < min_digits)
    digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
  if (v < 0) digits.insert(0, "-");
  if (static_cast<int>(digits.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
}

// What an F field shows: the exact conversion rounded to d decimals, the
// sign from the sign bit, the zero before the point dropped only where the
// width needs it.
std::string fixed_text(int w, int d, float v) {
  char buf[128];
  char* e = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<double>(v)), std::chars_format::fixed, d).ptr;
  std::string body(buf, e);
  if (d == 0) body += '.';
  if (std::signbit(v)) body.insert(0, "-");
  if (static_cast<int>(body.size()) > w) {
    const std::size_t zero = body[0] == '-' ? 1 : 0;
    if (body.compare(zero, 2, "0.") == 0) body.erase(zero, 1);
  }
  if (static_cast<int>(body.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
}

// Runs `write` on a field of width w with `spare` blanks in front of it
// and guard characters around both; returns the field, and fails the test
// when anything outside the field but the spare blanks changed.
template <typename Write>
std::string written(int w, int spare, Write write) {
  std::string buf(static_cast<std::size_t>(kGuard), '#');
  buf.append(static_cast<std::size_t>(spare + w), ' ');
  buf.append(static_cast<std::size_t>(kGuard), '#');
  char* field = buf.data() + kGuard + spare;
  write(field + w);
  const std::string around = buf.substr(0, static_cast<std::size_t>(kGuard + spare)) +
                             buf.substr(static_cast<std::size_t>(kGuard + spare + w));
  EXPECT_EQ(around, std::string(static_cast<std::size_t>(kGuard), '#') +
                        std::string(static_cast<std::size_t>(spare), ' ') +
                        std::string(static_cast<std::size_t>(kGuard), '#'));
  return std::string(field, static_cast<std::size_t>(w));
}

std::vector<std::int32_t> integer_values() {
  std::vector<std::int32_t> v = {0,     1,     -1,    9,      -9,      10,      -10,    99,
                                 -99,   100,   -100,  998,    999,     -999,    1000,   -1000,
                                 1001,  9999,  -9999, 12345,  -12345,  999999999, 1000000000,
                                 std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()};
  std::mt19937 g(5);
  for (int k = 0; k < 300; ++k) v.push_back(static_cast<std::int32_t>(g() % 4000) - 2000);
  for (int k = 0; k < 100; ++k) v.push_back(static_cast<std::int32_t>(g()));
  return v;
}

std::vector<float> real_values() {
  std::vector<float> v = {0.0f,      -0.0f,     0.5f,       -0.5f,      0.05f,       -0.005f,  0.0005f,
                          1.0f,      -1.0f,     9.5f,       99.5f,      999.4f,      999.5f,   999.9999f,
                          -999.9f,   -999.96f,  1000.0f,    -1000.0f,   12345.678f,  5.0625f,  5.1875f,
                          0.125f,    0.375f,    2.5f,       3.5f,       -2.5f,       1e6f,     4294967.0f,
                          4.294967e9f, 1e10f,  3.4028235e38f, -3.4028235e38f, 1e-45f, -1e-45f, 1.17549435e-38f};
  std::mt19937 g(11);
  std::uniform_real_distribution<float> wide(-2000.0f, 2000.0f), narrow(-2.0f, 2.0f);
  for (int k = 0; k < 400; ++k) v.push_back(wide(g));
  for (int k = 0; k < 200; ++k) v.push_back(narrow(g));
  // Exact ties at one to four decimals, and their neighbours.
  for (int k = 0; k < 200; ++k) {
    const float t = static_cast<float>(static_cast<int>(g() % 40000) - 20000) / static_cast<float>(1 << (1 + k % 5));
    v.push_back(t);
    v.push_back(std::nextafter(t, 1e9f));
    v.push_back(std::nextafter(t, -1e9f));
  }
  // Any bit pattern of moderate size.
  for (int k = 0; k < 300; ++k) {
    const std::uint32_t bits = static_cast<std::uint32_t>((g() & 0x807FFFFFu) | ((100u + g() % 60u) << 23));
    v.push_back(std::bit_cast<float>(bits));
  }
  return v;
}

TEST(NumberWriters, IntegerFieldsOfEveryWidthAndMinimum) {
  const std::vector<std::int32_t> values = integer_values();
  for (int w = 1; w <= 12; ++w) {
    for (int m = -1; m <= w; ++m) {
      for (int spare : {0, 1, 3}) {
        const NumberField f = integer_field(w, m, spare);
        for (std::int32_t v : values) {
          const std::string got = written(w, spare, [&](char* end) { write_integer(end, f, v); });
          ASSERT_EQ(got, integer_text(w, m, v)) << "I" << w << "." << m << " spare " << spare << " value " << v;
        }
      }
    }
  }
}

TEST(NumberWriters, FixedFieldsOfEveryWidthAndDecimals) {
  const std::vector<float> values = real_values();
  for (int w = 1; w <= 22; ++w) {
    for (int d = 0; d < w && d <= 13; ++d) {
      for (int spare : {0, 2, 3}) {
        const NumberField f = fixed_field(w, d, spare);
        for (float v : values) {
          const std::string got = written(w, spare, [&](char* end) { write_fixed(end, f, v); });
          ASSERT_EQ(got, fixed_text(w, d, v))
              << "F" << w << "." << d << " spare " << spare << " value " << std::hexfloat << v;
        }
      }
    }
  }
}

TEST(NumberWriters, FieldsWiderThanTheWholeNumberPath) {
  // Widths past 20 positions and more than 12 decimals take the library's
  // conversion; the results are the same digits.
  const float values[] = {0.0f, -0.0f, 1.5f, -2.25f, 3.4028235e38f, 1e-45f, 123456.789f};
  for (int w : {21, 30, 45}) {
    for (int d : {0, 3, 13, 20}) {
      const NumberField f = fixed_field(w, d, 0);
      for (float v : values) {
        const std::string got = written(w, 0, [&](char* end) { write_fixed(end, f, v); });
        EXPECT_EQ(got, fixed_text(w, d, v)) << "F" << w << "." << d << " value " << v;
      }
    }
  }
}

}  // namespace
}  // namespace korvex::listing::numbers
