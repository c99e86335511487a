/*
 * Reads one line of the summary file into a SolutionRecord, and writes the records that open each
 * solution on the listing unit. Both go through formats built once as function-local statics.
 * Character fields are handed over at their full width.
 */
#include "driver/records.h"

#include <string_view>

#include "driver/run.h"
#include "texts/revision.h"

namespace korvex::listing {

namespace {

template <std::size_t N>
std::string_view text(const std::array<char, N>& a) {
  // The view covers all N characters, trailing blanks included, because each field holds exactly
  // its width.
  return {a.data(), N};
}

}  // namespace

bool read_summary_record(std::string_view line, SolutionRecord& r) {
  static const Format kSummary{
      "(I2,A8,F11.3,F6.2,1X,A1,1X,A12,1X,A7,1X,A8,A7,               3F9.4,3F8.3,6F10.4,1X,20A4)"};
  // Slots follow the template's field order: nine leading fields, then six cell reals, six powder
  // reals and twenty four-character title groups (9+6+6+20=41).
  Slot slots[41] = {Slot(&r.i20),           Slot(r.merit.data(), 8),  Slot(&r.solvol),
                    Slot(&r.vv1),           Slot(r.bl.data(), 1),     Slot(r.iprog.data(), 12),
                    Slot(r.rdate.data(), 7), Slot(r.rtime.data(), 8), Slot(r.pedig.data(), 7)};
  Slot* next = slots + 9;
  for (float& v : r.cell) *next++ = Slot(&v);
  for (float& v : r.qpow) *next++ = Slot(&v);
  for (int k = 0; k < 20; ++k) *next++ = Slot(r.title.data() + 4 * k, 4);
  return read(line, kSummary, slots);
}

void write_solution_block(Run& run) {
  static const Format kTitle{"(7X,20A4/)"};
  static const Format kFigures{
      "('I20   Merit     Volume   V/V1  BL  IndexProg     ',       'Run Date/Time   Pedigree'/              "
      "                         I3,A8,F11.3,F7.2,3X,A1,2X,A12,1X,A7,1X,A8,A7/)"};
  static const Format kCells{
      "('Direct cell:      a         b         c        ',         'alpha      beta     gamma'/              "
      "                        12X,3F10.4,3F10.3//                                               'Powder "
      "cell:     Q(A)      Q(B)      Q(C)      Q(D)      ',      'Q(E)      Q(F)'/                         "
      "                        12X,6F10.3/)"};

  OutUnit& lst = *run.tapes.lst;
  const SolutionRecord& s = run.sol;

  // The heading's template depends on the revision; it takes a form feed, the solution number and
  // the dataset name.
  write(lst, *revision_traits(run.revision).solution_heading, {'\f', s.nsol, std::string_view(run.DatasetName)});

  Items title;
  // The 80 title characters become 20 items of four characters, one for each A4 field.
  title.groups(text(s.title), 4);
  write(lst, kTitle, title);

  write(lst, kFigures,
        {s.i20, text(s.merit), s.solvol, s.vv1, s.bl[0], text(s.iprog), text(s.rdate), text(s.rtime),
         text(s.pedig)});

  Items cells;
  // Twelve real items: six direct-cell values for 3F10.4,3F10.3, then six powder values for
  // 6F10.3.
  cells.reals(s.cell.data(), 6).reals(s.qpow.data(), 6);
  write(lst, kCells, cells);
}

}  // namespace korvex::listing
