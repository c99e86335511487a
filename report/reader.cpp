// The field reader: one record read through a template into typed slots.

#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "report/format_impl.h"

namespace kx {

using notation::Op;
using notation::Step;
using notation::is_digit;
using notation::upper;

namespace {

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

// Real field: blanks ignored; sign, digits with an optional point, optional
// exponent (E or D, then an optional sign and digits); without a point the
// last `d` digits are decimals.  The decimal text is converted to float once, correctly rounded.
bool read_real_general(std::string_view field, std::int32_t d, float& v);

// The usual real field: leading blanks, an optional sign and digits with at
// most one point up to the end of the field.  When the digits make a whole
// number of at most 2^24 and at most ten decimals, number and power of ten
// are both exact in single precision and their quotient is the correctly
// rounded value of the text.  False, with v untouched, for any other field.
inline bool read_real_plain(std::string_view field, std::int32_t d, float& v) {
  static constexpr float kTensF[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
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
  if (digits == 0 || digits > 19 || acc > (1u << 24) || frac > 10) return false;
  const float x = static_cast<float>(static_cast<std::uint32_t>(acc)) / kTensF[frac];
  v = neg ? -x : x;
  return true;
}

bool read_real(std::string_view field, std::int32_t d, float& v) {
  return read_real_plain(field, d, v) || read_real_general(field, d, v);
}

bool read_real_general(std::string_view field, std::int32_t d, float& v) {
  // Normalised mantissa digits (leading zeros dropped) and decimal exponent.
  char digits[notation::kMaxWidth + 8];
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
    v = 0.0f;
    return true;
  }
  if (nd == 0) {
    v = neg ? -0.0f : 0.0f;
    return true;
  }
  // value = (the integer of the significant digits) * 10^scale; leading
  // zeros dropped above do not change that integer but still count as
  // decimals in `frac`.
  std::int64_t scale = exp - (point ? frac : d);
  char text[notation::kMaxWidth + 40];
  std::memcpy(text, digits, static_cast<std::size_t>(nd));
  char* p = text + nd;
  *p++ = 'e';
  auto r = std::to_chars(p, text + sizeof text, scale);
  float x = 0.0f;
  auto res = std::from_chars(text, r.ptr, x, std::chars_format::scientific);
  if (res.ec == std::errc::result_out_of_range) {
    // Magnitude estimate from the position of the leading digit.
    x = (scale + nd > 0) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (res.ec != std::errc() || res.ptr != r.ptr) {
    return false;
  }
  v = neg ? -x : x;
  return true;
}

}  // namespace

bool read(std::string_view line, const Format& fmt, std::span<const Slot> slots) {
  const FormatImpl& f = fmt.impl();
  const std::size_t n = slots.size();
  std::size_t k = 0;
  std::size_t col = 0;
  // Field `w` columns from `col`, cut at the end of the line: the missing
  // columns are blanks, which every conversion ignores or pads with.
  auto take = [&](std::size_t w) {
    std::string_view field;
    if (col < line.size()) field = line.substr(col, w);
    col += w;
    return field;
  };
  for (const Step& s : f.program.steps) {
    switch (s.op) {
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        if (k == n) return true;
        const Slot& slot = slots[k++];
        if (s.op == Op::Int) {
          if (slot.kind != Slot::Kind::Int) wrong_kind(fmt, "integer");
          if (!read_int(take(static_cast<std::size_t>(s.w)), *slot.i)) return false;
        } else if (s.op == Op::Real) {
          if (slot.kind != Slot::Kind::Real) wrong_kind(fmt, "real");
          if (!read_real(take(static_cast<std::size_t>(s.w)), s.d, *slot.f)) return false;
        } else {
          if (slot.kind != Slot::Kind::Text) wrong_kind(fmt, "text");
          std::size_t L = static_cast<std::size_t>(slot.len);
          std::size_t w = s.w == 0 ? L : static_cast<std::size_t>(s.w);
          std::string_view field = take(w);
          if (field.size() == w && w == L) {
            if (L <= 8) {
              for (std::size_t j = 0; j < L; ++j) slot.text[j] = field[j];
            } else {
              std::memcpy(slot.text, field.data(), L);
            }
            break;
          }
          // Conceptually the field is w columns, blank-padded past the line.
          if (w >= L) {
            // rightmost L of the w columns
            std::size_t from = w - L;
            for (std::size_t j = 0; j < L; ++j) {
              std::size_t c = from + j;
              slot.text[j] = c < field.size() ? field[c] : ' ';
            }
          } else {
            for (std::size_t j = 0; j < L; ++j) slot.text[j] = j < field.size() ? field[j] : ' ';
          }
        }
        break;
      }
      case Op::Skip:
        col += static_cast<std::size_t>(s.w);
        break;
      case Op::Dollar:
        break;
      case Op::Slash:
      case Op::Text:
        throw std::logic_error("reading template with text or record ends: " + std::string(fmt.text()));
    }
  }
  if (k < n) throw std::logic_error("more slots than fields in reading template: " + std::string(fmt.text()));
  return true;
}

bool read(std::string_view line, const Format& fmt, std::initializer_list<Slot> slots) {
  return read(line, fmt, std::span<const Slot>(slots.begin(), slots.size()));
}

}  // namespace kx
