// Arbitrary bytes as a record of the summary file.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "driver/records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A record is one line of the file: it never holds an end of line.
  std::string_view line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\n'));
  kx::SolutionRecord record;
  if (!kx::read_summary_record(line, record)) return 0;
  // A record that reads is shown in the solution block with fixed columns.
  kx::MemoryUnit msg, lst;
  kx::Run run;
  run.tapes.msg = &msg;
  run.tapes.lst = &lst;
  run.DatasetName = "FUZZ";
  run.sol = record;
  run.sol.nsol = 1;
  kx::write_solution_block(run);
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
