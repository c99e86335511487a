// The summary record: its fields in their columns.
#include <string>

#include "korvex/summary.h"

namespace korvex {

namespace {

// The columns of a field, from 1, in a line cut at its end: the missing
// columns are blanks, which every conversion ignores or pads with.
struct Columns {
  std::size_t first = 1;
  std::size_t width = 0;
  std::string_view of(std::string_view line) const {
    const std::size_t from = first - 1;
    return from < line.size() ? line.substr(from, width) : std::string_view();
  }
};

std::string text(std::string_view line, Columns c) {
  std::string out(c.of(line));
  out.resize(c.width, ' ');
  return out;
}

// A real of the precision: the single-precision number, or the double.
bool real(std::string_view line, Columns c, int decimals, Precision precision, double& value) {
  if (precision == Precision::single_precision) {
    float v = 0.0f;
    if (!read_real_field(c.of(line), decimals, v)) return false;
    value = static_cast<double>(v);
    return true;
  }
  return read_real_field(c.of(line), decimals, value);
}

}  // namespace

std::string_view trimmed_title(std::string_view title) {
  const std::size_t last = title.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : title.substr(0, last + 1);
}

std::optional<SummaryRecord> parse_summary_record(std::string_view line, Precision precision) {
  // I2, A8, F11.3, F6.2, 1X, A1, 1X, A12, 1X, A7, 1X, A8, A7, 3F9.4, 3F8.3,
  // 6F10.4, 1X, 20A4.
  SummaryRecord r;
  if (!read_integer_field(Columns{1, 2}.of(line), r.i20)) return std::nullopt;
  r.merit = text(line, {3, 8});
  if (!real(line, {11, 11}, 3, precision, r.volume)) return std::nullopt;
  if (!real(line, {22, 6}, 2, precision, r.v_over_v1)) return std::nullopt;
  r.centring = text(line, {29, 1})[0];
  r.program = text(line, {31, 12});
  r.date = text(line, {44, 7});
  r.time = text(line, {52, 8});
  r.pedigree = text(line, {60, 7});
  for (std::size_t k = 0; k < 3; ++k)
    if (!real(line, {67 + 9 * k, 9}, 4, precision, r.cell[k])) return std::nullopt;
  for (std::size_t k = 0; k < 3; ++k)
    if (!real(line, {94 + 8 * k, 8}, 3, precision, r.cell[3 + k])) return std::nullopt;
  for (std::size_t k = 0; k < 6; ++k)
    if (!real(line, {118 + 10 * k, 10}, 4, precision, r.powder[k])) return std::nullopt;
  r.title = text(line, {179, 80});
  return r;
}

}  // namespace korvex
