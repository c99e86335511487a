// One line of a plain list of cells.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "korvex/cells.h"
#include "korvex/quote.h"
#include "korvex/uncertainty.h"

namespace korvex {

namespace {

constexpr const char* kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool separator(char c) { return c == ',' || blank(c); }

// The byte-order mark some editors put at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A centring letter as the last value of a line: one letter.
bool letter_like(std::string_view word) {
  return word.size() == 1 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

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

CellLine unreadable(std::string reason, std::string_view id = {}) {
  CellLine out;
  out.kind = CellLine::Kind::unreadable;
  out.reason = std::move(reason);
  out.id.assign(id);
  return out;
}

}  // namespace

CellWords split_cell_line(std::string_view line) {
  CellWords out;
  // The values, and whether two commas have nothing between them.
  std::vector<std::string_view>& words = out.words;
  // The separators between the words, those that hold a comma, and whether
  // the last one did.
  std::size_t separators = 0, with_comma = 0;
  bool last_with_comma = false;
  bool after_comma = true;  // at the start a comma leaves an empty value too
  bool any = false;
  std::size_t k = 0;
  while (k < line.size()) {
    const char c = line[k];
    if (c == ',') {
      if (after_comma) {
        out.reason = "an empty value before a comma";
        return out;
      }
      after_comma = true;
      ++k;
      continue;
    }
    if (separator(c)) {
      ++k;
      continue;
    }
    // After six values and a letter, the rest of the line is the entry's
    // identifier, as written.
    if (words.size() == 7 && letter_like(words.back())) {
      std::string_view id = line.substr(k);
      while (!id.empty() && blank(id.back())) id.remove_suffix(1);
      out.id = id;
      break;
    }
    std::size_t end = k;
    while (end < line.size() && !separator(line[end])) ++end;
    if (any) {
      ++separators;
      with_comma += after_comma ? 1 : 0;
      last_with_comma = after_comma;
    }
    words.push_back(line.substr(k, end - k));
    after_comma = false;
    any = true;
    k = end;
  }
  if (!any) return out;
  if (after_comma && out.id.empty()) {
    out.reason = "an empty value after a comma";
    return out;
  }
  // "12,5 14,2 25,6" is three numbers with decimal commas or six: a line
  // whose numbers are parted by commas in some places and by blanks alone in
  // others is not guessed at.  The separator before a last letter is free.
  if (words.size() > 1 && letter_like(words.back())) {
    --separators;
    with_comma -= last_with_comma ? 1 : 0;
  }
  if (with_comma > 0 && with_comma < separators)
    out.reason =
        "commas part some values and blanks alone others, which is ambiguous (decimal commas?): separate all "
        "values by blanks, or all by commas";
  return out;
}

CellLine parse_cell_line(std::string_view line, Precision precision, bool first) {
  if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const std::size_t hash = line.find('#');
  std::string_view comment = hash == std::string_view::npos ? std::string_view() : line.substr(hash + 1);
  while (!comment.empty() && blank(comment.front())) comment.remove_prefix(1);
  while (!comment.empty() && blank(comment.back())) comment.remove_suffix(1);
  line = line.substr(0, hash);
  const CellWords split = split_cell_line(line);
  if (!split.reason.empty()) return unreadable(split.reason, comment);
  const std::string_view id = split.id.empty() ? comment : split.id;
  const std::vector<std::string_view>& words = split.words;
  if (words.empty()) return {};
  if (words.size() != 6 && words.size() != 7)
    return unreadable("6 values (a b c alpha beta gamma) and a centring letter or none expected, " +
                          std::to_string(words.size()) + " given",
                      id);
  CellLine out;
  out.kind = CellLine::Kind::cell;
  out.id.assign(id);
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
    if (!ok) return unreadable(std::string(kNames[i]) + ": " + quoted(words[i]) + " is not a number", id);
    // Written as non-zero but too small to hold: no number the analysis
    // takes, and never the zero of a default.
    if (tiny) out.cell[i] = std::numeric_limits<double>::quiet_NaN();
  }
  if (words.size() == 7) {
    const std::string_view letter = words[6];
    if (!parse_centring(letter)) return unreadable("the centring " + centring_letter_fault(quoted(letter)), id);
    out.centring = letter[0];
  }
  return out;
}

}  // namespace korvex
