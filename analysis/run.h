// A run: the unit table, the run-level records and the analysis state.  The
// driver builds one per process; tests build one with memory units.
#pragma once

#include <string>

#include "analysis/state.h"
#include "driver/platform.h"
#include "driver/records.h"
#include "report/format.h"
#include "report/unit.h"

namespace kx {

// The unit-number record: entry 6 is the message file, entry 7 the listing.
struct Tapes {
  OutUnit* msg = nullptr;  // unit 6
  OutUnit* lst = nullptr;  // unit 7
  OutUnit& unit(int n) { return n == 6 ? *msg : *lst; }
};

struct Run {
  Revision revision = Revision::R14;
  const Platform* platform = nullptr;
  Tapes tapes;
  std::string DatasetName;  // 40 characters (8 for revision 13), blank-filled
  SolutionRecord sol;
  std::string RunTitle = std::string(75, ' ');
  ResultCell result;
  AnalysisState state;
};

// Write the same statement on unit 6 and then on unit 7.
inline void write67(Run& run, const Format& fmt, std::span<const Item> items) {
  write_both(*run.tapes.msg, *run.tapes.lst, fmt, items);
}
inline void write67(Run& run, const Format& fmt, std::initializer_list<Item> items) {
  write67(run, fmt, std::span<const Item>(items.begin(), items.size()));
}
inline void write67(Run& run, const Format& fmt, const Items& items) { write67(run, fmt, items.span()); }

}  // namespace kx
