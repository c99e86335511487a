// Numbers as text for the data formats: reals in full (the shortest text
// that reads back to the same value) and whole numbers.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace korvex::kernel {

// Writes the digits of m (below 10^8) with a point `places` (0 to 4) from
// the right, its zeros on the right dropped (8.550 is 8.55), and returns the
// length.
inline int write_fixed_point(char* buf, bool negative, std::uint32_t m, int places) {
  static constexpr std::uint32_t kTens[5] = {1, 10, 100, 1000, 10000};
  char* p = buf;
  if (negative) *p++ = '-';
  std::uint32_t whole = m / kTens[places];
  std::uint32_t fraction = m % kTens[places];
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) *p++ = digits[--n];
  if (fraction != 0) {
    *p++ = '.';
    for (int k = places - 1; k >= 0; --k) {
      p[k] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += places;
    while (p[-1] == '0') --p;
  }
  return static_cast<int>(p - buf);
}

// The text of a real that a decimal of at most four places, from 0.001 to
// 10,000 (or whole and below 10,000), reads back to: the cells, angles and
// matrices of most results.  That decimal is then the shortest text of the
// value, the nearest of its length, and shorter than its scientific form:
// what std::to_chars writes.  Nothing is written (and 0 returned) for any
// other value, or where two decimals of the fewest places would be equally
// near; `buf` holds at least 24 characters.
template <class Real>
int short_decimal(char* buf, Real v) {
  const double value = static_cast<double>(v);
  const double size = std::fabs(value);
  if (!(size < 10000.0)) return 0;
  const bool negative = std::signbit(v);
  // Whole numbers, the most common of all (the matrices, right angles).
  const auto whole = static_cast<std::uint32_t>(size);
  if (static_cast<double>(whole) == size) return write_fixed_point(buf, negative, whole, 0);
  if (size < 0.001) return 0;
  const double most = size * 10000.0;  // below 10^8
  const auto m = static_cast<std::uint32_t>(most + 0.5);
  if constexpr (std::is_same_v<Real, double>) {
    // A double is read back from a decimal only within 10^-12 of it, closer
    // than any two decimals of four places: the nearest one of four places
    // is the shortest text if it reads back at all, and reading it back is
    // the quotient of two exact numbers, correctly rounded.  A value that
    // far from every such decimal (the most common case) needs no quotient.
    if (std::fabs(most - static_cast<double>(m)) > most * 1e-12) return 0;
    if (static_cast<double>(m) / 10000.0 != size) return 0;
    return write_fixed_point(buf, negative, m, 4);
  } else {
    // A float is read back from any decimal within half its unit, which may
    // hold a decimal of fewer places than the nearest of four: tried with
    // the fewest places first, each the nearest decimal of that many places.
    static constexpr double kNear = 1.0 / static_cast<double>(std::uint64_t{1} << (std::numeric_limits<Real>::digits - 2));
    // Most values are near no decimal of four places, and need no try.
    if (std::fabs(most - static_cast<double>(m)) > most * kNear) return 0;
    static constexpr double kTens[5] = {1, 10, 100, 1000, 10000};
    for (int k = 1; k <= 4; ++k) {
      const double scaled = size * kTens[k];  // exact for a float
      const auto near = static_cast<std::uint32_t>(scaled + 0.5);
      const double off = std::fabs(scaled - static_cast<double>(near));
      if (off > scaled * kNear) continue;
      // Two decimals of these places equally near: the general conversion
      // decides.
      if (off == 0.5) return 0;
      const int length = write_fixed_point(buf, negative, near, k);
      Real back = 0;
      const std::from_chars_result r = std::from_chars(buf, buf + length, back);
      if (r.ec == std::errc() && back == v) return length;
    }
    return 0;
  }
}

// The general conversion of write_shortest, for any value.
inline char* write_general(char* p, double v, bool single) {
  return single ? std::to_chars(p, p + 32, static_cast<float>(v)).ptr : std::to_chars(p, p + 32, v).ptr;
}

// Writes at `p` the shortest text that reads back to `v` ("-0" keeps its
// sign, "inf" and "nan" for values that are not finite) and returns its end;
// room for 32 characters.  A result of the single-precision analysis holds
// single-precision numbers: `single` writes the shortest text of that number
// (7.04, not 7.039999961853027).
inline char* write_shortest(char* p, double v, bool single = false) {
  const int length = single ? short_decimal(p, static_cast<float>(v)) : short_decimal(p, v);
  if (length > 0) return p + length;
  return write_general(p, v, single);
}

// write_shortest that keeps the texts of the values it wrote last, by their
// bits, and hands them out again: one result repeats many of its values (its
// edges and volume in every candidate, the ideal cells), and the general
// conversion is the dearest part of writing it.  write() needs room for 32
// characters at `p`, as write_shortest does, and may fill all of it.
class ShortestWriter {
 public:
  explicit ShortestWriter(bool single) : single_(single), entries_{} {
    for (Entry& entry : entries_) entry.bits = kEmpty;
  }
  ShortestWriter(const ShortestWriter&) = delete;
  ShortestWriter& operator=(const ShortestWriter&) = delete;

  char* write(char* p, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // 0, 1 and -1, most entries of the matrices.
    if (bits == 0) {
      *p = '0';
      return p + 1;
    }
    if (bits == kOne) {
      *p = '1';
      return p + 1;
    }
    if (bits == (kOne | kSign)) {
      std::memcpy(p, "-1", 2);
      return p + 2;
    }
    if (!std::isfinite(v)) return write_general(p, v, single_);
    Entry& entry = entries_[(bits ^ (bits >> 17) ^ (bits >> 35)) % entries_.size()];
    if (entry.bits != bits) {
      entry.bits = bits;
      entry.size = static_cast<std::uint32_t>(write_shortest(entry.text, v, single_) - entry.text);
    }
    // The whole entry: `p` has room for 32 characters.
    std::memcpy(p, entry.text, sizeof entry.text);
    return p + entry.size;
  }

 private:
  // The bits of a NaN, which is never kept.
  static constexpr std::uint64_t kEmpty = 0x7ff4000000000001ull;
  static constexpr std::uint64_t kOne = 0x3ff0000000000000ull;
  static constexpr std::uint64_t kSign = 0x8000000000000000ull;
  struct Entry {
    std::uint64_t bits;
    std::uint32_t size;
    char text[32];
  };
  bool single_;
  std::array<Entry, 128> entries_;
};

inline void append_shortest(std::string& out, double v, bool single = false) {
  char buf[32];
  out.append(buf, write_shortest(buf, v, single));
}

inline void append_int(std::string& out, long long v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace korvex::kernel
