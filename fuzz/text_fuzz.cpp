// Arbitrary bytes as the text a user types: a line of a plain list of cells,
// read in either numerics, and a change of axes written as text.  The
// analysis of a cell line that reads (with its derived lattices of index 2)
// ends, and says "outside-limits" just where the limits of the precision
// say so; a basis that reads holds finite numbers and is written back as
// text that reads as the same matrix, to the fractions the writer
// recognises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "korvex/analysis.h"
#include "korvex/basis.h"
#include "korvex/cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const korvex::Precision precision : {korvex::Precision::double_precision, korvex::Precision::single_precision}) {
    const korvex::CellLine line = korvex::parse_cell_line(text, precision);
    if (line.kind == korvex::CellLine::Kind::unreadable && line.reason.empty())
      kx::fuzz::fail("an unreadable line without a reason", text);
    if (line.kind != korvex::CellLine::Kind::cell) continue;
    korvex::Settings settings;
    settings.precision = precision;
    settings.candidates = false;
    settings.supercells = 2;
    const korvex::Analysis a = korvex::analyse(line.cell, line.centring, settings);
    // A value outside the limits is outside for the analysis too; in double
    // precision a cell of values within them is still outside when its
    // volume is no finite double above 0, and the message says so.
    const bool value_outside = korvex::first_value_outside_limits(line.cell, precision) >= 0;
    const bool outside = a.status == korvex::Status::outside_limits;
    const bool volume_outside = outside && !value_outside && precision == korvex::Precision::double_precision &&
                                korvex::status_message(a).find("its volume") != std::string::npos;
    if (outside != (value_outside || volume_outside))
      kx::fuzz::fail("the analysis and the limits disagree on a cell", text);
  }

  korvex::Matrix m;
  try {
    m = korvex::basis_matrix(text);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  for (const auto& row : m)
    for (const double v : row)
      if (!std::isfinite(v)) kx::fuzz::fail("a basis read with a number that is not finite", text);
  const std::string written = korvex::basis_text(m);
  korvex::Matrix again;
  try {
    again = korvex::basis_matrix(written);
  } catch (const std::invalid_argument&) {
    kx::fuzz::fail("a basis written as text that does not read", written);
  }
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      const double v = m[i][j];
      if (!(std::fabs(again[i][j] - v) <= 2 * korvex::basis_fraction_tolerance * std::fmax(1.0, std::fabs(v))))
        kx::fuzz::fail("a basis written as text that reads as another matrix", written);
    }
  return 0;
}
