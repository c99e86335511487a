// A run on memory units with a fixed clock, for tests of the analysis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/run.h"
#include "report/unit.h"

namespace kx::testing {

struct TestRun {
  MemoryUnit msg;
  MemoryUnit lst;
  FixedPlatform platform;
  Run run;

  TestRun() {
    run.tapes.msg = &msg;
    run.tapes.lst = &lst;
    run.platform = &platform;
    run.DatasetName = std::string(40, ' ');
    AnalysisState& st = run.state;
    for (int n = 1; n <= 8; ++n) st.MatrixBackup[static_cast<std::size_t>(n - 1)] = st.table(n);
    st.backup_filled = true;
    st.chars.ReducedLetter = 'P';
  }

  // Put a cell with its centring letter in place as the solution analysis
  // does before it calls the search.
  int set_cell(const Cell& cell, char letter) {
    AnalysisState& st = run.state;
    int nr = 1;
    const std::string_view letters = "PIRFABC";
    if (auto p = letters.find(letter); p != std::string_view::npos) nr = static_cast<int>(p) + 1;
    st.chars.letter(1) = letter;
    st.chars.InputLetter = st.chars.letter(nr);
    st.InputCell = cell;
    st.WorkCell = cell;
    return nr;
  }

  static std::vector<std::string> lines(const std::string& text) {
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
};

}  // namespace kx::testing
