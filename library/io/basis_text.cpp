// A change of axes as text and back (see korvex/basis.h).
#include "korvex/basis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "io/basis_text.h"
#include "io/numbers.h"

namespace korvex {

namespace {

struct Fraction {
  long long numerator = 0;
  int denominator = 1;
};

// The fraction of smallest denominator within the tolerance of x, and so in
// lowest terms; nothing when there is none.
std::optional<Fraction> as_fraction(double x) {
  if (!(std::fabs(x) < 1e12)) return std::nullopt;
  const double tolerance = basis_fraction_tolerance * std::max(1.0, std::fabs(x));
  for (int q = 1; q <= basis_max_denominator; ++q) {
    const double p = std::round(x * q);
    if (std::fabs(x - p / q) <= tolerance) return Fraction{static_cast<long long>(p), q};
  }
  return std::nullopt;
}

// Writes at `p` the term of coefficient x and axis letter of the row that
// starts at `row` (the terms before it), and returns its end; nothing for a
// zero.  Room for kTermRoom characters.
char* write_term(char* p, const char* row, double x, char letter) {
  const bool first = p == row;
  // Whole numbers, most coefficients, without the search for a fraction.
  if (std::fabs(x) < 1e9 && static_cast<double>(static_cast<long long>(x)) == x) {
    const auto whole = static_cast<long long>(x);
    if (whole == 0) return p;
    if (whole < 0) {
      *p++ = '-';
    } else if (!first) {
      *p++ = '+';
    }
    if (whole != 1 && whole != -1) p = std::to_chars(p, p + 24, whole < 0 ? -whole : whole).ptr;
    *p++ = letter;
    return p;
  }
  char* const start = p;
  // Halves, the most common fractions (the centred cells), without the
  // search: an odd number of halves is no whole number, and so its own
  // fraction of least denominator.
  const double twice = 2.0 * x;
  if (std::fabs(x) < 1000.0 && static_cast<double>(static_cast<long long>(twice)) == twice) {
    if (!first && twice > 0) *p++ = '+';
    p = std::to_chars(p, p + 24, static_cast<long long>(twice)).ptr;
    *p++ = '/';
    *p++ = '2';
    *p++ = letter;
    return p;
  }
  if (const std::optional<Fraction> f = as_fraction(x)) {
    if (f->numerator == 0) return p;
    if (f->denominator == 1 && (f->numerator == 1 || f->numerator == -1)) {
      if (f->numerator < 0) *p++ = '-';
    } else {
      p = std::to_chars(p, p + 24, f->numerator).ptr;
      if (f->denominator != 1) {
        *p++ = '/';
        p = std::to_chars(p, p + 8, f->denominator).ptr;
      }
    }
  } else {
    const kernel::RealText text(x, false);
    p = std::copy(text.view().begin(), text.view().end(), p);
  }
  if (!first && (p == start || *start != '-')) {
    std::memmove(start + 1, start, static_cast<std::size_t>(p - start));
    *start = '+';
    ++p;
  }
  *p++ = letter;
  return p;
}

// Reads a basis text from left to right.
class BasisReader {
 public:
  explicit BasisReader(std::string_view text) : text_(text) {}

  Matrix read() {
    Matrix m = {};
    for (std::size_t row = 0; row < 3; ++row) {
      read_row(m[row], row);
      skip_blanks();
      if (row < 2) {
        if (at_end()) fail("it has " + std::to_string(row + 1) + (row == 0 ? " row" : " rows") + ", not 3");
        if (peek() != ',') fail("expected '+', '-' or ','");
        ++pos_;
      } else if (!at_end()) {
        fail(peek() == ',' ? "it has more than 3 rows" : "expected '+', '-' or the end");
      }
    }
    return m;
  }

 private:
  void read_row(std::array<double, 3>& row, std::size_t number) {
    std::array<bool, 3> seen = {};
    for (bool first = true;; first = false) {
      skip_blanks();
      double sign = 1.0;
      bool signed_term = false;
      if (!at_end() && (peek() == '+' || peek() == '-')) {
        sign = peek() == '-' ? -1.0 : 1.0;
        signed_term = true;
        ++pos_;
        skip_blanks();
      } else if (!first) {
        return;  // the row ends: the caller reads what follows
      }
      const std::optional<double> number_read = read_number();
      skip_blanks();
      const char letter = at_end() ? '\0' : peek();
      if (letter != 'a' && letter != 'b' && letter != 'c') {
        // A row of zeros is written "0".
        if (first && !signed_term && number_read && *number_read == 0.0) return;
        fail("expected a, b or c");
      }
      const auto axis = static_cast<std::size_t>(letter - 'a');
      if (seen[axis]) fail(std::string("axis ") + letter + " twice in row " + std::to_string(number + 1));
      seen[axis] = true;
      row[axis] = sign * number_read.value_or(1.0);
      ++pos_;
    }
  }

  // A whole number, a decimal or a fraction p/q; nothing when no digit or
  // point comes next.
  std::optional<double> read_number() {
    if (at_end() || !(std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.')) return std::nullopt;
    double value = 0.0;
    const char* begin = text_.data() + pos_;
    const std::from_chars_result r = std::from_chars(begin, text_.data() + text_.size(), value);
    if (r.ec == std::errc::invalid_argument) fail("expected a number");
    if (r.ec != std::errc()) fail("a number out of range");
    pos_ += static_cast<std::size_t>(r.ptr - begin);
    if (at_end() || peek() != '/') return value;
    ++pos_;
    if (at_end() || !std::isdigit(static_cast<unsigned char>(peek()))) fail("expected a whole denominator");
    long long denominator = 0;
    const char* d = text_.data() + pos_;
    const std::from_chars_result rd = std::from_chars(d, text_.data() + text_.size(), denominator);
    if (rd.ec != std::errc() || denominator == 0) fail("a denominator of zero or out of range");
    pos_ += static_cast<std::size_t>(rd.ptr - d);
    return value / static_cast<double>(denominator);
  }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("basis \"" + std::string(text_) + "\": " + what + " at character " +
                                std::to_string(pos_ + 1));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

namespace {

// A row of whole coefficients below 1000 written at `p` ("-a+2c", "0"); its
// end, or nullptr for a row with any other coefficient.
char* write_whole_row(char* p, const std::array<double, 3>& row) {
  char* const start = p;
  for (std::size_t j = 0; j < 3; ++j) {
    const double x = row[j];
    if (!(std::fabs(x) < 1000.0)) return nullptr;
    const auto whole = static_cast<int>(x);
    if (static_cast<double>(whole) != x) return nullptr;
    if (whole == 0) continue;
    if (whole < 0) {
      *p++ = '-';
    } else if (p != start) {
      *p++ = '+';
    }
    const int size = whole < 0 ? -whole : whole;
    if (size >= 100) *p++ = static_cast<char>('0' + size / 100);
    if (size >= 10) *p++ = static_cast<char>('0' + size / 10 % 10);
    if (size != 1) *p++ = static_cast<char>('0' + size % 10);
    *p++ = static_cast<char>('a' + j);
  }
  if (p == start) *p++ = '0';
  return p;
}

}  // namespace

char* write_basis_text(char* p, const Matrix& m) {
  for (const std::array<double, 3>& row : m)
    for (const double x : row)
      if (!std::isfinite(x)) throw std::invalid_argument("a change of axes with a coefficient that is not finite");
  // Most matrices are whole, and written row by row without a search.
  char* const begin = p;
  for (std::size_t i = 0; i < 3 && p != nullptr; ++i) {
    if (i != 0) *p++ = ',';
    p = write_whole_row(p, m[i]);
  }
  if (p != nullptr) return p;
  p = begin;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i != 0) *p++ = ',';
    char* const row = p;
    for (std::size_t j = 0; j < 3; ++j) p = write_term(p, row, m[i][j], static_cast<char>('a' + j));
    if (p == row) *p++ = '0';
  }
  return p;
}

std::string basis_text(const Matrix& m) {
  char text[kBasisTextRoom];
  return std::string(text, write_basis_text(text, m));
}

Matrix basis_matrix(std::string_view text) { return BasisReader(text).read(); }


}  // namespace korvex
