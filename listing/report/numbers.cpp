// The field descriptions and the rarer shapes of the number writers.

#include "report/numbers.h"

#include <charconv>
#include <string_view>

namespace korvex::listing::numbers {

namespace {

// The bound below which a whole number has at most `room` digits (room 0:
// only zero, written without its digit).
std::uint64_t digits_bound(int room) {
  if (room < 0) return 0;
  if (room == 0) return 1;
  if (room >= 20) return ~0ull;
  return table::kTens[room];
}

// Table entries are four characters ending at the end of the whole part;
// `room` positions of it lie inside the field.
std::uint32_t quick_bound(std::uint64_t fit, int room, int spare) {
  if (room < 1 || spare < 4 - room) return 0;
  return static_cast<std::uint32_t>(fit < 1000 ? fit : 1000);
}

// Decimal digits of v (one for zero).
int digit_count(std::uint64_t v) {
  v |= 1u;
  const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return t + 1 - (v < table::kTens[t] ? 1 : 0);
}

void fill_right(char* p, int w, std::string_view text) {
  const std::size_t pad = static_cast<std::size_t>(w) - text.size();
  std::memset(p, ' ', pad);
  std::memcpy(p + pad, text.data(), text.size());
}

// |v| * 10^d rounded to a whole number (to nearest, exact ties to even),
// for fields of at most 12 decimals and 20 positions; false when the value
// is too large for such a field.
bool scaled_whole(float v, int d, std::uint64_t& q) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu;
  const std::uint32_t be = bits >> 23;
  std::uint64_t m = bits & 0x7FFFFFu;
  int e = -149;
  if (be != 0) {
    m |= 0x800000u;
    e = static_cast<int>(be) - 150;
  }
  const std::uint64_t n = m * table::kTens[d];
  if (e >= 0) {
    if (e >= 64 || n > (~0ull >> e)) return false;
    q = n << e;
    return true;
  }
  const int sh = -e;
  if (sh > 64) {
    q = 0;
  } else if (sh == 64) {
    q = n > (1ull << 63) ? 1 : 0;
  } else {
    q = n >> sh;
    const std::uint64_t rem = n & ((1ull << sh) - 1);
    const std::uint64_t half = 1ull << (sh - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
  }
  return true;
}

// Not-a-number and the infinities, right-justified, in the longest form the
// width takes.
void write_not_finite(char* p, int w, float v) {
  if (std::isnan(v)) {
    if (w < 3) return stars(p, w);
    return fill_right(p, w, "NaN");
  }
  const bool neg = std::signbit(v);
  const std::string_view full = neg ? "-Infinity" : "Infinity";
  const std::string_view brief = neg ? "-Inf" : "Inf";
  if (static_cast<std::size_t>(w) >= full.size()) return fill_right(p, w, full);
  if (static_cast<std::size_t>(w) >= brief.size()) return fill_right(p, w, brief);
  stars(p, w);
}

// Fields of more than 12 decimals or 20 positions: the library's fixed
// conversion of the (exact) double.
void write_fixed_wide(char* p, int w, int d, float v) {
  char buf[64 + 2 * 200];
  const double a = std::fabs(static_cast<double>(v));
  char* end = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::fixed, d).ptr;
  if (d == 0) *end++ = '.';
  const char* body = buf;
  int len = static_cast<int>(end - buf);
  const bool neg = std::signbit(v);
  int total = len + (neg ? 1 : 0);
  // The zero before the point only where the width allows it.
  if (total > w && body[0] == '0' && body[1] == '.') {
    ++body;
    --len;
    --total;
  }
  if (total > w) return stars(p, w);
  char* q = p + (w - total);
  if (neg) *q++ = '-';
  std::memcpy(q, body, static_cast<std::size_t>(len));
}

}  // namespace

NumberField integer_field(int w, int min_digits, int spare) {
  NumberField f;
  f.w = static_cast<std::uint8_t>(w);
  f.min_digits = min_digits >= 0;
  f.d = static_cast<std::uint8_t>(min_digits > 0 ? min_digits : 0);
  for (int neg = 0; neg < 2; ++neg) {
    f.fit[neg] = digits_bound(w - neg);
    f.quick[neg] = f.min_digits ? 0 : quick_bound(f.fit[neg], w, spare);
  }
  if (f.quick[0] > 0) {
    f.quick_low = f.quick[1] > 0 ? 1 - static_cast<std::int32_t>(f.quick[1]) : 0;
    f.quick_span = static_cast<std::uint32_t>(static_cast<std::int32_t>(f.quick[0]) - f.quick_low);
  }
  return f;
}

NumberField fixed_field(int w, int d, int spare) {
  NumberField f;
  f.w = static_cast<std::uint8_t>(w);
  f.d = static_cast<std::uint8_t>(d);
  for (int neg = 0; neg < 2; ++neg) {
    // Positions left for the digits of the whole part.
    const int room = w - neg - 1 - d;
    f.fit[neg] = digits_bound(room);
    f.bare[neg] = room == 0;
    f.quick[neg] = room == 0 ? 0 : quick_bound(f.fit[neg], w - 1 - d, spare);
  }
  return f;
}

void write_integer_long(char* p, const NumberField& f, std::int32_t v) {
  const bool neg = v < 0;
  const std::uint32_t mag = neg ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  const int w = f.w;
  if (!f.min_digits) {
    if (mag >= f.fit[neg]) return stars(p, w);
    char* b = put_digits(p + w, mag);
    if (neg) b[-1] = '-';
    return;
  }
  const int nd = digit_count(mag);
  const int body = nd < f.d ? f.d : nd;
  if (body + (neg ? 1 : 0) > w) return stars(p, w);
  char* const e = p + w;
  char* b = put_digits(e, mag);
  while (b > e - body) *--b = '0';
  if (neg) b[-1] = '-';
}

void write_fixed_rare(char* p, int w, int d, float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  if ((bits & 0x7F800000u) == 0x7F800000u) return write_not_finite(p, w, v);
  if (d > 12 || w > 20) return write_fixed_wide(p, w, d, v);
  std::uint64_t q;
  if (!scaled_whole(v, d, q)) return stars(p, w);
  const bool neg = (bits >> 31) != 0;
  const int nd = digit_count(q);
  // Whole-part digits: a zero before the point where the whole part is zero,
  // but only where the width allows it.
  int whole = nd > d ? nd - d : 1;
  int total = whole + 1 + d + (neg ? 1 : 0);
  if (total > w && q < table::kTens[d]) {
    whole = 0;
    --total;
  }
  if (total > w) return stars(p, w);
  char* e = p + w;
  for (int k = 0; k < d; ++k) {
    *--e = static_cast<char>('0' + q % 10u);
    q /= 10u;
  }
  *--e = '.';
  if (whole) e = put_digits(e, q);
  if (neg) e[-1] = '-';
}

}  // namespace korvex::listing::numbers
