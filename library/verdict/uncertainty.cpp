// Standard uncertainties as written and as a covariance of a cell's values.
#include "korvex/uncertainty.h"

#include <charconv>
#include <cmath>

#include "verdict/verdict.h"

namespace korvex {

namespace {

const double kSqrt3 = std::sqrt(3.0);

// Half a unit of the last digit of a plain decimal number (digits, a point,
// an exponent) over sqrt 3; 0 for a text that is no such number.
double rounding_of_text(std::string_view text) {
  // An optional leading sign is skipped; it does not change the rounding.
  std::size_t k = 0;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  int digits = 0, decimals = 0;
  bool point = false;
  // Digits and at most one point are counted, with `decimals` counting the digits after the point:
  // "1.234" gives 4 digits and 3 decimals.
  for (; k < text.size(); ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return 0.0;
  int exponent = 0;
  if (k < text.size()) {
    // Anything after the number other than an exponent marker means the text is no plain number.
    if (text[k] != 'e' && text[k] != 'E') return 0.0;
    ++k;
    if (k < text.size() && text[k] == '+') ++k;
    const char* end = text.data() + text.size();
    // The exponent must use up the rest of the text; from_chars takes no leading '+', so that sign
    // is skipped just before.
    const std::from_chars_result r = std::from_chars(text.data() + k, end, exponent);
    if (r.ec != std::errc() || r.ptr != end) return 0.0;
  }
  // For example, "12.5e2" has 1 decimal and exponent 2, giving 0.5 * 10 / sqrt 3, about 2.89.
  return 0.5 * std::pow(10.0, exponent - decimals) / kSqrt3;
}

}  // namespace

std::optional<WrittenNumber> read_written_number(std::string_view text) {
  WrittenNumber out;
  out.value = text;
  if (!text.empty() && text.back() == ')') {
    const std::size_t open = text.rfind('(');
    // A bracket with no value before it, or no '(' at all, is not a written number.
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    // At most nine digits, so the count of units stays an exact integer in a double.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    double units = 0.0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      units = 10.0 * units + (c - '0');
    }
    out.value = text.substr(0, open);
    out.rounding = rounding_of_text(out.value);
    // A zero rounding means the part before the bracket is no plain number, so the whole text is
    // refused.
    if (out.rounding == 0.0) return std::nullopt;
    // The bracket counts units of the last digit: twice the rounding times sqrt 3.
    out.su = units * 2.0 * out.rounding * kSqrt3;
    return out;
  }
  out.rounding = rounding_of_text(text);
  return out;
}

double rounding_su(double value) {
  char text[32];
  // to_chars gives the shortest text that reads back to the same value, so 90.0 becomes "90" and
  // its rounding is 0.5 / sqrt 3.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return rounding_of_text(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

bool default_su_within_limits(const DefaultSu& su) {
  return su.edge >= 0.0 && su.edge <= limits::max_default_edge_su && su.angle >= 0.0 &&
         su.angle <= limits::max_default_angle_su;
}

bool WrittenSu::any() const {
  for (const std::optional<double>& s : su)
    if (s) return true;
  return false;
}

CellCovariance covariance_of_su(const Cell& su) {
  CellCovariance c = {};
  // Only the diagonal is filled, so the values are taken as uncorrelated.
  for (std::size_t i = 0; i < 6; ++i) c[i][i] = su[i] * su[i];
  return c;
}

std::optional<CellCovariance> cell_covariance(const Cell& cell, const WrittenSu& written,
                                              const std::optional<DefaultSu>& defaults) {
  if (!written.any() && !defaults) return std::nullopt;
  const Cell given = with_defaults(cell);
  Cell su = {};
  for (std::size_t i = 0; i < 6; ++i) {
    // A zero b or c is an edge that with_defaults copies from the edge before it, so it takes that
    // edge's s.u. too; c can copy b, which copies a.
    if (i > 0 && i < 3 && cell[i] == 0.0) {
      su[i] = su[i - 1];  // a default edge: the edge it copies
      continue;
    }
    double s = 0.0;
    if (written.su[i]) {
      s = *written.su[i];
    } else if (defaults) {
      // A default edge s.u. is relative to the edge's length, while a default angle s.u. is
      // absolute in degrees.
      s = i < 3 ? defaults->edge * std::fabs(given[i]) : defaults->angle;
    }
    // A zero, negative or NaN s.u. falls back to the rounding of the written value.
    if (!(s > 0.0)) s = written.rounding[i];
    su[i] = s;
  }
  return covariance_of_su(su);
}

std::string covariance_fault(const Cell& cell, const CellCovariance& covariance) {
  static constexpr const char* kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      const double v = covariance[i][j];
      if (!std::isfinite(v)) return "the covariance of " + std::string(kNames[i]) + " and " + kNames[j] + " is not finite";
      if (!(std::fabs(v - covariance[j][i]) <= 1e-9 * std::max(std::fabs(v), std::fabs(covariance[j][i]))))
        return "the covariance is not symmetric (" + std::string(kNames[i]) + ", " + kNames[j] + ")";
    }
    if (covariance[i][i] < 0.0) return "the variance of " + std::string(kNames[i]) + " is negative";
  }
  // Positive definiteness is judged after input_covariance gives each zero variance the variance
  // of its rounding.
  if (!kernel::input_covariance(with_defaults(cell), covariance) || !kernel::symmetric(covariance))
    return "the covariance is not positive definite";
  return {};
}

}  // namespace korvex
