// The fields of the summary format: whole numbers and reals in fixed
// columns, read by the rules of the indexing suite's files.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "korvex/summary.h"

namespace korvex {

namespace {

// The widest field a record of the format has, with room to spare.
constexpr int kMaxWidth = 255;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Integer field: blanks ignored, optional sign, digits; all blank is zero.
bool read_int(std::string_view field, std::int32_t& v) {
  std::int64_t acc = 0;
  bool neg = false, sign = false, digits = false;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !digits) {
      sign = true;
      neg = c == '-';
      continue;
    }
    if (!is_digit(c)) return false;
    digits = true;
    acc = acc * 10 + (c - '0');
    if (acc > 2147483648LL) return false;
  }
  if (sign && !digits) return false;
  if (neg) acc = -acc;
  if (acc > std::numeric_limits<std::int32_t>::max()) return false;
  v = static_cast<std::int32_t>(acc);
  return true;
}

template <class Real>
bool read_real_general(std::string_view field, std::int32_t d, Real& v);

// The whole numbers and powers of ten that a real type holds exactly.
template <class Real>
struct ExactRange;
template <>
struct ExactRange<float> {
  static constexpr std::uint64_t max_whole = std::uint64_t{1} << 24;
  static constexpr int max_power = 10;
};
template <>
struct ExactRange<double> {
  static constexpr std::uint64_t max_whole = std::uint64_t{1} << 53;
  static constexpr int max_power = 22;
};

// The usual real field: leading blanks, an optional sign and digits with at
// most one point up to the end of the field.  When the digits make a whole
// number and a power of ten that are both exact in the real type, their
// quotient is the correctly rounded value of the text.  False, with v
// untouched, for any other field.
template <class Real>
bool read_real_plain(std::string_view field, std::int32_t d, Real& v) {
  // Exact in double; those the type takes (up to 1e10 for float) exact in it too.
  static constexpr double kTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* c = field.data();
  const char* const e = c + field.size();
  while (c != e && *c == ' ') ++c;
  if (c == e) return false;
  const bool neg = *c == '-';
  if (neg || *c == '+') ++c;
  // At most 19 digits cannot overflow the accumulator; more are refused below.
  const char* const first = c;
  std::uint64_t acc = 0;
  unsigned dig = 0;
  while (c != e && (dig = static_cast<unsigned>(*c) - '0') < 10) {
    acc = acc * 10 + dig;
    ++c;
  }
  std::ptrdiff_t digits = c - first;
  int frac = d;
  if (c != e) {
    if (*c != '.') return false;
    const char* const after = ++c;
    while (c != e && (dig = static_cast<unsigned>(*c) - '0') < 10) {
      acc = acc * 10 + dig;
      ++c;
    }
    if (c != e) return false;
    frac = static_cast<int>(c - after);
    digits += frac;
  }
  if (digits == 0 || digits > 19 || acc > ExactRange<Real>::max_whole || frac > ExactRange<Real>::max_power ||
      frac < 0)
    return false;
  const Real x = static_cast<Real>(acc) / static_cast<Real>(kTens[frac]);
  v = neg ? -x : x;
  return true;
}

// Real field: blanks ignored; sign, digits with an optional point, optional
// exponent (E or D, then an optional sign and digits); without a point the
// last `d` digits are decimals.  The decimal text is converted once,
// correctly rounded.
template <class Real>
bool read_real_general(std::string_view field, std::int32_t d, Real& v) {
  // Normalised mantissa digits (leading zeros dropped) and decimal exponent.
  char digits[kMaxWidth + 8];
  int nd = 0;
  bool neg = false, sign = false, any_digit = false, point = false;
  std::int64_t frac = 0;  // digits after the point
  std::size_t i = 0;
  const std::size_t n = field.size();
  auto skip = [&] {
    while (i < n && field[i] == ' ') ++i;
  };
  skip();
  if (i < n && (field[i] == '+' || field[i] == '-')) {
    sign = true;
    neg = field[i] == '-';
    ++i;
  }
  for (;; ++i) {
    skip();
    if (i >= n) break;
    char c = field[i];
    if (is_digit(c)) {
      any_digit = true;
      if (point) ++frac;
      if (nd == 0 && c == '0') continue;
      digits[nd++] = c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  std::int64_t exp = 0;
  if (i < n) {
    char c = upper(field[i]);
    if ((c != 'E' && c != 'D') || !any_digit) return false;
    ++i;
    skip();
    bool eneg = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
      eneg = field[i] == '-';
      ++i;
    }
    bool edig = false;
    for (;; ++i) {
      skip();
      if (i >= n) break;
      if (!is_digit(field[i])) return false;
      edig = true;
      if (exp < 100000) exp = exp * 10 + (field[i] - '0');
    }
    if (!edig) return false;
    if (eneg) exp = -exp;
  } else if (!any_digit) {
    if (sign || point) return false;
    v = Real(0);
    return true;
  }
  if (nd == 0) {
    v = neg ? -Real(0) : Real(0);
    return true;
  }
  // value = (the integer of the significant digits) * 10^scale; leading
  // zeros dropped above do not change that integer but still count as
  // decimals in `frac`.
  std::int64_t scale = exp - (point ? frac : d);
  char text[kMaxWidth + 40];
  std::memcpy(text, digits, static_cast<std::size_t>(nd));
  char* p = text + nd;
  *p++ = 'e';
  auto r = std::to_chars(p, text + sizeof text, scale);
  Real x = 0;
  auto res = std::from_chars(text, r.ptr, x, std::chars_format::scientific);
  if (res.ec == std::errc::result_out_of_range) {
    // Magnitude estimate from the position of the leading digit.
    x = (scale + nd > 0) ? std::numeric_limits<Real>::infinity() : Real(0);
  } else if (res.ec != std::errc() || res.ptr != r.ptr) {
    return false;
  }
  v = neg ? -x : x;
  return true;
}

}  // namespace

bool read_integer_field(std::string_view field, std::int32_t& value) {
  if (field.size() > kMaxWidth) return false;
  return read_int(field, value);
}

bool read_real_field(std::string_view field, int decimals, float& value) {
  if (field.size() > kMaxWidth) return false;
  return read_real_plain(field, decimals, value) || read_real_general(field, decimals, value);
}

bool read_real_field(std::string_view field, int decimals, double& value) {
  if (field.size() > kMaxWidth) return false;
  return read_real_plain(field, decimals, value) || read_real_general(field, decimals, value);
}

}  // namespace korvex
