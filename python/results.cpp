// One result as Python gets it: its JSON text, the object of the library's
// writer, from which the package makes its Analysis and to_dict().  The
// reals of a single-precision result there are the shortest decimals of its
// floats, the same as the columns of analyse_many carry (Reals).
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "module.h"

namespace korvex::python {

std::string result_json(const Result& r) {
  if (!r.analysis) return korvex::unreadable_json(r.source ? r.source->solution : 0, r.line, r.message);
  return korvex::to_json(*r.analysis, r.source ? &*r.source : nullptr);
}

Reals::Reals(bool single) : single_(single) {
  if (single_) bits_.fill(0x7FFFFFFFu);  // a NaN, which never comes here
}

// The shortest decimal of the float is D * 10^E with D of at most nine
// digits; while |E| <= 22 both factors are exact doubles, so one
// multiplication or division rounds it correctly.  Whole numbers below 2^24
// are their own shortest decimal.
double Reals::shortest(double value) const {
  const auto number = static_cast<float>(value);
  if (std::abs(number) < 16777216.0f && std::trunc(number) == number) return static_cast<double>(number);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  const std::size_t place = (bits ^ (bits >> 11) ^ (bits >> 22)) % remembered;
  if (bits_[place] == bits) return values_[place];

  char text[32];
  const char* const end = std::to_chars(text, text + sizeof text, number).ptr;
  const char* c = text;
  const bool negative = *c == '-';
  if (negative) ++c;
  std::uint64_t digits = 0;
  int exponent = 0;
  bool point = false;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      point = true;
      continue;
    }
    digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
    if (point) --exponent;
  }
  if (c != end) exponent += std::atoi(c + 1);
  static constexpr std::array<double, 23> powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double result = 0.0;
  if (exponent >= -22 && exponent <= 22 && digits < (std::uint64_t{1} << 53)) {
    const auto d = static_cast<double>(digits);
    result = exponent >= 0 ? d * powers[static_cast<std::size_t>(exponent)]
                           : d / powers[static_cast<std::size_t>(-exponent)];
    if (negative) result = -result;
  } else {
    std::from_chars(text, end, result);
  }
  bits_[place] = bits;
  values_[place] = result;
  return result;
}

std::string trimmed_title(const std::string& title) {
  const std::size_t end = title.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

}  // namespace korvex::python
