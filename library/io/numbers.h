// Numbers as text for the data formats: reals in full (the shortest text
// that reads back to the same value) and whole numbers.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace korvex::kernel {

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

}  // namespace korvex::kernel
