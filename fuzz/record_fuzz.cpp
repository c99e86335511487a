// Arbitrary bytes as a record of the summary file: the listing programs'
// reading of it through its template, and the library's reading of it in
// single precision, which must agree field for field.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/records.h"
#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "korvex/summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A record is one line of the file: it never holds an end of line.
  std::string_view line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\n'));
  korvex::listing::SolutionRecord record;
  const bool read = korvex::listing::read_summary_record(line, record);
  const std::optional<korvex::SummaryRecord> library =
      korvex::parse_summary_record(line, korvex::Precision::single_precision);
  if (read != library.has_value()) kx::fuzz::fail("the two readers differ on whether the record reads", line);
  if (!read) return 0;
  // The same number, the sign of a zero included.
  const auto same = [](float listing, double library_value) {
    return static_cast<double>(listing) == library_value && std::signbit(listing) == std::signbit(library_value);
  };
  bool agree = library->i20 == record.i20 && same(record.solvol, library->volume) &&
               same(record.vv1, library->v_over_v1) && library->centring == record.bl[0] &&
               library->title == std::string(record.title.data(), record.title.size()) &&
               library->merit == std::string(record.merit.data(), record.merit.size());
  for (std::size_t k = 0; k < 6; ++k)
    agree = agree && same(record.cell[k], library->cell[k]) && same(record.qpow[k], library->powder[k]);
  if (!agree) kx::fuzz::fail("the two readers differ on a field", line);
  // A record that reads is shown in the solution block with fixed columns.
  korvex::listing::MemoryUnit msg, lst;
  korvex::listing::Run run;
  run.tapes.msg = &msg;
  run.tapes.lst = &lst;
  run.DatasetName = "FUZZ";
  run.sol = record;
  run.sol.nsol = 1;
  korvex::listing::write_solution_block(run);
  // Line by line: the heading, the description, the figures and the cells.
  static constexpr std::size_t kLengths[] = {0, 0, 1, 79, 0, 87, 0, 73, 71, 0, 72, 72, 0, 71, 72, 0};
  const std::string& text = lst.text();
  std::size_t start = 0, n = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view l(text.data() + start, end - start);
    if (n >= std::size(kLengths) || l.size() != kLengths[n]) kx::fuzz::fail("line length differs from its template", l);
    start = end + 1;
    ++n;
  }
  if (n != std::size(kLengths)) kx::fuzz::fail("solution block has a wrong number of lines", text);
  return 0;
}
