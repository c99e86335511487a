// One line of a plain list of cells.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "korvex/cells.h"
#include "korvex/uncertainty.h"

namespace korvex {

namespace {

constexpr const char* kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};

bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\f' || c == '\v'; }

// A number of the type, the whole of `text` (its standard uncertainty in
// brackets taken off by read_written_number).  `tiny`: written as non-zero,
// too small to hold.
template <class Real>
bool number(std::string_view text, Real& value, bool& tiny) {
  tiny = false;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small: the magnitude in long double tells which.
    const long double wide = std::strtold(std::string(text).c_str(), nullptr);
    if (std::fabs(wide) < 1.0L) {
      tiny = true;
      return true;
    }
    value = text.front() == '-' ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
    return true;
  }
  return r.ec == std::errc() && !std::isnan(value);
}

CellLine unreadable(std::string reason) {
  CellLine out;
  out.kind = CellLine::Kind::unreadable;
  out.reason = std::move(reason);
  return out;
}

}  // namespace

CellLine parse_cell_line(std::string_view line, Precision precision) {
  line = line.substr(0, line.find('#'));
  // The values, and whether two commas have nothing between them.
  std::vector<std::string_view> words;
  bool after_comma = true;  // at the start a comma leaves an empty value too
  bool any = false;
  std::size_t k = 0;
  while (k < line.size()) {
    const char c = line[k];
    if (c == ',') {
      if (after_comma) return unreadable("an empty value before a comma");
      after_comma = true;
      ++k;
      continue;
    }
    if (separator(c)) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < line.size() && !separator(line[end])) ++end;
    words.push_back(line.substr(k, end - k));
    after_comma = false;
    any = true;
    k = end;
  }
  if (!any) return {};
  if (after_comma) return unreadable("an empty value after a comma");
  if (words.size() != 6 && words.size() != 7)
    return unreadable("6 values (a b c alpha beta gamma) and a centring letter or none expected, " +
                      std::to_string(words.size()) + " given");
  CellLine out;
  out.kind = CellLine::Kind::cell;
  for (std::size_t i = 0; i < 6; ++i) {
    bool tiny = false;
    bool ok = false;
    const std::optional<WrittenNumber> written = read_written_number(words[i]);
    if (written) {
      out.su.su[i] = written->su;
      out.su.rounding[i] = written->rounding;
      if (precision == Precision::single_precision) {
        float v = 0.0f;
        ok = number(written->value, v, tiny);
        out.cell[i] = static_cast<double>(v);
      } else {
        ok = number(written->value, out.cell[i], tiny);
      }
    }
    std::string quoted = "'";
    quoted.append(words[i]);
    quoted += '\'';
    if (!ok) return unreadable(std::string(kNames[i]) + ": " + quoted + " is not a number");
    if (tiny) return unreadable(std::string(kNames[i]) + ": " + quoted + " is not zero but too small to hold");
  }
  if (words.size() == 7) {
    const std::string_view letter = words[6];
    if (letter.size() != 1 || std::string_view("PABCIFR").find(letter[0]) == std::string_view::npos)
      return unreadable("the centring '" + std::string(letter) + "' is not one of P A B C I F R");
    out.centring = letter[0];
  }
  return out;
}

}  // namespace korvex
