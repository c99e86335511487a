// Numbers as text for the data formats: reals in full (the shortest text
// that reads back to the same value) and whole numbers.  Every text is
// held in a RealText or appended to a string, directly or through a
// GatheredText: no caller hands out a buffer of its own.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace korvex::kernel {

// The shortest text of one real, held by value.  The longest such text of a
// double ("-2.2250738585072014e-308") has 24 characters.
class RealText {
 public:
  RealText() = default;
  RealText(double v, bool single) { assign(v, single); }
  void assign(double v, bool single) {
    // A result of the single-precision analysis holds single-precision
    // numbers: their shortest text is that of the float (7.04, not
    // 7.039999961853027).
    char* const end = single ? write_float(v) : write_double(v);
    size_ = static_cast<std::uint8_t>(end - chars_.data());
  }
  std::string_view view() const { return {chars_.data(), size_}; }
  // All the characters held, the text first: copied whole, as a block of
  // known size, where there is room.
  const std::array<char, 32>& padded() const { return chars_; }

 private:
  char* write_float(double v) {
    return std::to_chars(chars_.data(), chars_.data() + chars_.size(), static_cast<float>(v)).ptr;
  }

  // The cells, angles and matrices of most results are decimals of at most
  // four places from 0.001 to 10,000.  A double is read back from a decimal
  // only within 10^-12 of it, closer than any two decimals of four places:
  // the nearest one of four places is the shortest text if it reads back at
  // all (what std::to_chars writes), and reading it back is the quotient of
  // two exact numbers, correctly rounded.  A value that far from every such
  // decimal (the most common case) needs no quotient.
  char* write_double(double v) {
    const double size = std::fabs(v);
    if (size >= 0.001 && size < 10000.0) {
      const double most = size * 10000.0;  // below 10^8
      const auto m = static_cast<std::uint32_t>(most + 0.5);
      if (std::fabs(most - static_cast<double>(m)) <= most * 1e-12 && static_cast<double>(m) / 10000.0 == size)
        return write_four_places(std::signbit(v), m);
    }
    return std::to_chars(chars_.data(), chars_.data() + chars_.size(), v).ptr;
  }

  // The digits of m (below 10^8) with a point four places from the right,
  // its zeros on the right dropped (8.5500 is 8.55).
  char* write_four_places(bool negative, std::uint32_t m) {
    char* p = chars_.data();
    if (negative) *p++ = '-';
    std::uint32_t whole = m / 10000;
    std::uint32_t fraction = m % 10000;
    char digits[4];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    while (n > 0) *p++ = digits[--n];
    if (fraction != 0) {
      *p++ = '.';
      for (int k = 3; k >= 0; --k) {
        p[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      p += 4;
      while (p[-1] == '0') --p;
    }
    return p;
  }

  // Only the first size_ characters are ever read.
  std::array<char, 32> chars_;
  std::uint8_t size_ = 0;
};

// Appends the shortest text that reads back to `v` ("-0" keeps its sign,
// "inf" and "nan" for values that are not finite); `single`: of the float
// nearest `v`.
inline void append_shortest(std::string& out, double v, bool single = false) {
  out += RealText(v, single).view();
}

// Text for a string in small pieces (the reals of a cell or matrix and
// their commas), gathered in a buffer of its own: the string grows once
// for many pieces.  Every piece is checked against the room left; what is
// gathered goes to the string when the buffer is full and at the end of
// the GatheredText's life, so that nothing else may append to the string
// meanwhile.
class ShortestWriter;

class GatheredText {
 public:
  explicit GatheredText(std::string& out) : out_(out) {}
  GatheredText(const GatheredText&) = delete;
  GatheredText& operator=(const GatheredText&) = delete;
  ~GatheredText() { flush(); }

  void put(char c) {
    if (end_ == std::end(buffer_)) flush();
    *end_++ = c;
  }
  void put(std::string_view text) {
    if (room() < text.size()) flush();
    if (room() < text.size()) {
      out_ += text;
      return;
    }
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void flush() {
    out_.append(buffer_, end_);
    end_ = buffer_;
  }

 private:
  friend class ShortestWriter;
  // At most `most` characters that `write` puts at the pointer it is given,
  // returning their end; kept to the texts of this file.
  template <class Write>
  void put_block(std::size_t most, Write write) {
    if (room() < most) flush();
    if (room() < most) {
      std::string block(most, ' ');
      out_.append(block.data(), write(block.data()));
      return;
    }
    end_ = write(end_);
  }
  std::size_t room() const { return static_cast<std::size_t>(std::end(buffer_) - end_); }
  std::string& out_;
  char buffer_[320];
  char* end_ = buffer_;
};

// append_shortest that keeps the texts of the values it wrote last, by their
// bits, and hands them out again: one result repeats many of its values (its
// edges and volume in every candidate, the ideal cells), and the conversion
// is the dearest part of writing it.
class ShortestWriter {
 public:
  // With `whole_with_point`, a whole number is written with a point ("90.0"),
  // as a reader that tells reals from integers by their text wants it.
  explicit ShortestWriter(bool single, bool whole_with_point = false)
      : single_(single), whole_with_point_(whole_with_point) {
    for (Entry& entry : entries_) entry.bits = kEmpty;
  }
  ShortestWriter(const ShortestWriter&) = delete;
  ShortestWriter& operator=(const ShortestWriter&) = delete;

  void append(std::string& out, double v) {
    GatheredText text(out);
    put(text, v);
  }

  void put(GatheredText& text, double v) {
    text.put_block(kRoom, [&](char* p) { return write(p, v); });
  }

  // "[x,y,...]" of the values, `absent` (at most 8 characters) for any that
  // is not finite.
  void put_list(GatheredText& text, const double* values, std::size_t n, std::string_view absent) {
    text.put_block(n * (kRoom + 1) + 2, [&](char* p) {
      *p++ = '[';
      for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) *p++ = ',';
        if (std::isfinite(values[k])) {
          p = write(p, values[k]);
        } else {
          std::memcpy(p, absent.data(), std::min(absent.size(), std::size_t{8}));
          p += std::min(absent.size(), std::size_t{8});
        }
      }
      *p++ = ']';
      return p;
    });
  }

 private:
  // Room for the text of one value, and the 32 characters copied whole.
  static constexpr std::size_t kRoom = 32;

  char* write(char* p, double v) {
    char* const end = write_shortest(p, v);
    if (!whole_with_point_ || !std::isfinite(v) || std::find_if(p, end, [](char c) { return c == '.' || c == 'e'; }) != end)
      return end;
    std::memcpy(end, ".0", 2);
    return end + 2;
  }

  char* write_shortest(char* p, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // 0, -0, 1 and -1, most entries of the matrices.
    if (bits == 0) {
      *p = '0';
      return p + 1;
    }
    if (bits == kSign) {
      std::memcpy(p, "-0", 2);
      return p + 2;
    }
    if (bits == kOne) {
      *p = '1';
      return p + 1;
    }
    if (bits == (kOne | kSign)) {
      std::memcpy(p, "-1", 2);
      return p + 2;
    }
    if (!std::isfinite(v)) {
      const RealText text(v, single_);
      std::memcpy(p, text.view().data(), text.view().size());
      return p + text.view().size();
    }
    Entry& entry = entries_[(bits ^ (bits >> 17) ^ (bits >> 35)) % entries_.size()];
    if (entry.bits != bits) {
      entry.bits = bits;
      entry.text.assign(v, single_);
    }
    std::memcpy(p, entry.text.padded().data(), kRoom);
    return p + entry.text.view().size();
  }

  // The bits of a NaN, which is never kept: an empty entry.
  static constexpr std::uint64_t kEmpty = 0x7ff4000000000001ull;
  static constexpr std::uint64_t kOne = 0x3ff0000000000000ull;
  static constexpr std::uint64_t kSign = 0x8000000000000000ull;
  struct Entry {
    std::uint64_t bits;
    RealText text;
  };
  bool single_;
  bool whole_with_point_;
  std::array<Entry, 128> entries_;
};

inline void append_int(std::string& out, long long v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace korvex::kernel
