// The public reader of summary records: the driver's own reading of a record,
// handed out as a record with named fields.
#include <string>

#include "driver/records.h"
#include "korvex/summary.h"

namespace korvex {

namespace {

template <std::size_t N>
std::string text(const std::array<char, N>& field) {
  return std::string(field.data(), N);
}

}  // namespace

std::optional<SummaryRecord> parse_summary_record(std::string_view line) {
  kx::SolutionRecord r;
  if (!kx::read_summary_record(line, r)) return std::nullopt;
  SummaryRecord out;
  out.i20 = r.i20;
  out.merit = text(r.merit);
  out.volume = r.solvol;
  out.v_over_v1 = r.vv1;
  out.centring = r.bl[0];
  out.program = text(r.iprog);
  out.date = text(r.rdate);
  out.time = text(r.rtime);
  out.pedigree = text(r.pedig);
  out.cell = r.cell;
  out.powder = r.qpow;
  out.title = text(r.title);
  return out;
}

}  // namespace korvex
