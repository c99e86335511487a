// Text of the input as characters: well-formed UTF-8 sequences, and every
// other byte as the Latin-1 character of its code.  The JSON strings, the
// record text of the results and the quoted input of messages read text so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::kernel {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
inline std::size_t utf8_sequence(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  std::uint32_t lowest = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    lowest = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    lowest = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  std::uint32_t code = b0 & (0x7Fu >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3Fu);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// "\u00XX": the JSON escape of a character below U+0100.
inline void append_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append("\\u00", 4);
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

// Reads `s` as record text: `utf8(sequence)` for each well-formed UTF-8
// sequence of two to four bytes, `byte(code)` for every other byte (ASCII,
// or a byte of a single-byte character set taken as Latin-1).
template <class Sequence, class Byte>
void read_text(std::string_view s, Sequence utf8, Byte byte) {
  std::size_t k = 0;
  while (k < s.size()) {
    const auto c = static_cast<unsigned char>(s[k]);
    const std::size_t n = c >= 0x80 ? utf8_sequence(s.substr(k)) : 0;
    if (n > 0) {
      utf8(s.substr(k, n));
      k += n;
    } else {
      byte(c);
      ++k;
    }
  }
}

}  // namespace korvex::kernel
