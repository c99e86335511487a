// Numbers to text for the I and F fields: one integer writer and one
// fixed-point writer, used by both renderers.
//
// A writer is handed the end of a field (the position just past it) whose
// positions already hold blanks (the compiled route lays every field out as
// blanks in its record image; the reference walk blanks the field first),
// and writes only the characters of the value: its digits, point and sign,
// or asterisks when it does not fit.
// Short values are written as whole table entries of four characters that
// end at the point (or at the end of an I field); such an entry may reach a
// few positions in front of a narrow field, with blanks, where the caller
// allows it (`spare` below).

#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvex::listing::numbers {

// What the writers need to know of one I or F field, worked out once.
struct NumberField {
  std::uint8_t w = 0;  // width
  std::uint8_t d = 0;  // F: decimals; Iw.m: the minimum of digits; I: 0
  bool min_digits = false;  // Iw.m
  // By sign (0 plus, 1 minus): the whole part (for I the magnitude) fits in
  // the field when it is below fit[s]; `bare[s]` when it then fits only
  // without the zero before the point.  Below quick[s] it is written as one
  // table entry (0 where no entry may be used).
  std::uint64_t fit[2] = {0, 0};
  std::uint32_t quick[2] = {0, 0};
  bool bare[2] = {false, false};
  // I: the integers from quick_low on, below quick_low + quick_span, are
  // written as one table entry.
  std::int32_t quick_low = 0;
  std::uint32_t quick_span = 0;
};

// The description of Iw (min_digits < 0) or Iw.m, and of Fw.d.  `spare` is
// the number of positions just in front of the field that the writer may
// overwrite with blanks (they hold blanks, or a field still to be written).
NumberField integer_field(int w, int min_digits, int spare);
NumberField fixed_field(int w, int d, int spare);

namespace table {

struct Chars4 {
  char c[4];
};

// Whole numbers below 1000 right-justified in four characters, without and
// with a minus sign: "   7", "  42", " -42", "-999".
inline constexpr auto kShortWhole = [] {
  std::array<std::array<Chars4, 1000>, 2> t{};
  for (int s = 0; s < 2; ++s) {
    for (int v = 0; v < 1000; ++v) {
      Chars4 e{{' ', ' ', ' ', ' '}};
      int k = 3, n = v;
      do {
        e.c[k--] = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n != 0);
      if (s) e.c[k] = '-';  // "-999" still fits: k is 0 there
      t[static_cast<std::size_t>(s)][static_cast<std::size_t>(v)] = e;
    }
  }
  return t;
}();

// The integers from -999 to 999 right-justified in four characters, at
// their value + 999.
inline constexpr auto kShortInteger = [] {
  std::array<Chars4, 1999> t{};
  for (int v = -999; v <= 999; ++v) t[static_cast<std::size_t>(v + 999)] = kShortWhole[v < 0][v < 0 ? -v : v];
  return t;
}();

// Decimals after the point, ending the entry: "  .5", " .25", ".125".  The
// blanks in front are overwritten by the whole part.
template <int D>
inline constexpr auto kFraction = [] {
  constexpr int n = D == 1 ? 10 : D == 2 ? 100 : 1000;
  std::array<Chars4, n> t{};
  for (int v = 0; v < n; ++v) {
    Chars4 e{{' ', ' ', ' ', ' '}};
    int k = 3, r = v;
    for (int i = 0; i < D; ++i) {
      e.c[k--] = static_cast<char>('0' + r % 10);
      r /= 10;
    }
    e.c[k] = '.';
    t[static_cast<std::size_t>(v)] = e;
  }
  return t;
}();

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t kTens[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

}  // namespace table

inline void stars(char* p, int w) { std::memset(p, '*', static_cast<std::size_t>(w)); }

// The decimal digits of v, ending just before e; returns the first.
template <typename U>
inline char* put_digits(char* e, U v) {
  while (v >= 100) {
    const unsigned r = static_cast<unsigned>(v % 100u);
    v /= 100u;
    e -= 2;
    std::memcpy(e, table::kPairs + 2 * r, 2);
  }
  if (v >= 10) {
    e -= 2;
    std::memcpy(e, table::kPairs + 2 * static_cast<unsigned>(v), 2);
  } else {
    *--e = static_cast<char>('0' + static_cast<unsigned>(v));
  }
  return e;
}

// The rarer shapes, out of line, from the start p of the field: Iw.m,
// integers of 1000 and more or where no table entry may be used; reals that
// are not finite, of 2^32 units of their last decimal and more, or of more
// than four decimals.
void write_integer_long(char* p, const NumberField& f, std::int32_t v);
void write_fixed_rare(char* p, int w, int d, float v);

// Iw and Iw.m.
inline void write_integer(char* end, const NumberField& f, std::int32_t v) {
  if (static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(f.quick_low) < f.quick_span) [[likely]] {
    std::memcpy(end - 4, table::kShortInteger[static_cast<std::size_t>(v + 999)].c, 4);
    return;
  }
  write_integer_long(end - f.w, f, v);
}

// Fw.D for D up to 4.  |v| * 10^D is exact in double precision (24 bits
// times at most 14 bits of the power of ten); adding and taking away 2^52
// rounds it to a whole number, to nearest with exact ties to even, which is
// the rounding of the exact decimal value of v.
static_assert(FLT_EVAL_METHOD == 0, "the rounding below needs double arithmetic without excess precision");
template <int D>
inline void write_fixed_d(char* end, const NumberField& f, float v) {
  static_assert(D >= 0 && D <= 4);
  constexpr std::uint32_t kUnit = static_cast<std::uint32_t>(table::kTens[D]);
  constexpr double kRound = 4503599627370496.0;  // 2^52
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const double x = std::fabs(static_cast<double>(v)) * static_cast<double>(kUnit);
  // From 2^32 units up (and NaN, infinities) the general path.
  if (!(x < 4294967295.0)) [[unlikely]]
    return write_fixed_rare(end - f.w, f.w, D, v);
  const std::uint32_t q = static_cast<std::uint32_t>((x + kRound) - kRound);
  const unsigned neg = bits >> 31;
  const std::uint32_t whole = q / kUnit;
  const std::uint32_t frac = q - whole * kUnit;
  char* const point = end - (D + 1);
  // The decimals with the point, from the table where there is one.
  auto decimals = [&](bool lead) {
    if constexpr (D == 0) {
      *point = '.';
    } else if constexpr (D == 3) {
      std::memcpy(point, table::kFraction<3>[frac].c, 4);
    } else if constexpr (D == 4) {
      std::memcpy(point, table::kFraction<3>[frac / 10u].c, 4);
      point[4] = static_cast<char>('0' + frac % 10u);
    } else if (lead) {  // the entry's blanks in front are covered next
      std::memcpy(point + D - 3, table::kFraction<D>[frac].c, 4);
    } else {
      *point = '.';
      if constexpr (D == 1)
        point[1] = static_cast<char>('0' + frac);
      else
        std::memcpy(point + 1, table::kPairs + 2 * frac, 2);
    }
  };
  if (whole < f.quick[neg]) [[likely]] {
    decimals(true);
    std::memcpy(point - 4, table::kShortWhole[neg][whole].c, 4);
    return;
  }
  if (whole >= f.fit[neg]) return stars(end - f.w, f.w);
  decimals(false);
  char* b = f.bare[neg] ? point : put_digits(point, whole);
  if (neg) b[-1] = '-';
}

// Fw.d of any d.
inline void write_fixed(char* end, const NumberField& f, float v) {
  switch (f.d) {
    case 0: return write_fixed_d<0>(end, f, v);
    case 1: return write_fixed_d<1>(end, f, v);
    case 2: return write_fixed_d<2>(end, f, v);
    case 3: return write_fixed_d<3>(end, f, v);
    case 4: return write_fixed_d<4>(end, f, v);
    default: return write_fixed_rare(end - f.w, f.w, f.d, v);
  }
}

}  // namespace korvex::listing::numbers
