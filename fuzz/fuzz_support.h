// Checks shared by the fuzz targets: every rendered line has the length its
// template gives.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kx::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(line.size()), line.data());
  std::abort();
}

struct LineRule {
  std::string_view prefix;
  std::size_t length;
};

// Lines whose template has fixed-width fields only: their length never
// depends on the values.
inline constexpr LineRule kFixedLines[] = {
    {"   INPUT CELL    ", 76},
    {"   PRIM. CELL    ", 76},
    {"   REDUC CELL    ", 76},
    {"  OUTPUT CELL    ", 76},
    {"  CONV. CELL   ", 79},
    {"  INPUT CELL        ", 79},
    {"  REDUC CELL        ", 79},
    {"Korvex analyses for solution ", 79},
    {"                    MAX. DELTA:    ", 40},
};

// Every line of `text` is checked against the rules above; `max` bounds
// every line.
inline void check_lines(std::string_view text, std::size_t max) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) fail("record without end", text.substr(start));
    const std::string_view line = text.substr(start, end - start);
    if (line.size() > max) fail("line too long", line);
    for (const LineRule& r : kFixedLines) {
      if (line.substr(0, r.prefix.size()) == r.prefix && line.size() != r.length)
        fail("line length differs from its template", line);
    }
    start = end + 1;
  }
}

}  // namespace kx::fuzz
