// The analysis of one cell with its listing: the typed result, and the
// message file and listing that the listing programs write from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"
#include "report/listing.h"
#include "report/unit.h"

namespace kx::testing {

// The analysis as the listing programs run it: their tolerances and
// arithmetic, no candidate lattices.
inline constexpr korvex::Settings kListing{2.5f, 0.01f, korvex::Precision::single_precision, false};

struct Listed {
  korvex::Analysis analysis;
  korvex::Trace trace;
  korvex::listing::MemoryUnit msg;
  korvex::listing::MemoryUnit lst;
};

// Analyse `cell` as the listing programs do (their fixed tolerances unless
// given) and render it, with `title` as the solution's description.
inline void analyse_and_list(Listed& out, const korvex::Cell& cell, char letter, korvex::Settings settings = kListing,
                             std::string_view title = "") {
  korvex::analyse(cell, letter, settings, out.analysis, &out.trace);
  korvex::listing::write_solution_analysis(out.msg, out.lst, out.analysis, out.trace, title);
}

// The message file and listing written from a given result, for results
// edited by hand.
struct Rendered {
  std::string msg;
  std::string lst;
};
inline Rendered render(const korvex::Analysis& analysis, const korvex::Trace& trace, std::string_view title = "") {
  korvex::listing::MemoryUnit msg, lst;
  korvex::listing::write_solution_analysis(msg, lst, analysis, trace, title);
  return {msg.text(), lst.text()};
}

// The lines of a text, without their ends of line.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace kx::testing
