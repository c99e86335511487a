// Numbers as text for the outputs of the korvex command: reals in full (the
// shortest text that reads back to the same value) for the data formats,
// reals with a fixed number of decimals for people.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace kx {

// Appends the shortest text that reads back to `v` ("-0" keeps its sign,
// "inf" and "nan" for values that are not finite).  A result of the
// single-precision analysis holds single-precision numbers: `single` writes
// the shortest text of that number (7.04, not 7.039999961853027).
inline void append_shortest(std::string& out, double v, bool single = false) {
  char buf[32];
  const std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                                        : std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

inline void append_int(std::string& out, long long v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Appends `v` with `decimals` decimals, right-justified in `width` columns.
inline void append_fixed(std::string& out, double v, int width, int decimals) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// Appends `text` and blanks up to `width` columns.
inline void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace kx
