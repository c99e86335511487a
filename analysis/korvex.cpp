#include "analysis/korvex.h"

#include <cmath>

#include "driver/records.h"
#include "search/search.h"
#include "texts/texts.h"

namespace kx {

namespace {

// Centring number of a letter: only the six upper-case centring letters are
// recognised; everything else is analysed as primitive.
int centring_number(char bl) {
  int nr = 1;
  if (bl == 'I') nr = 2;
  if (bl == 'R') nr = 3;
  if (bl == 'F') nr = 4;
  if (bl == 'A') nr = 5;
  if (bl == 'B') nr = 6;
  if (bl == 'C') nr = 7;
  return nr;
}

bool outside_limits(const Cell& cell) {
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(cell[static_cast<std::size_t>(i)])) return true;
  }
  for (int i = 0; i < 3; ++i) {
    const float e = cell[static_cast<std::size_t>(i)];
    if (e < 0.01f || e > 150.0f) return true;
  }
  for (int i = 3; i < 6; ++i) {
    if (cell[static_cast<std::size_t>(i)] > 180.0f) return true;
  }
  return false;
}

void write_banner(Run& run) {
  static const Format kBanner{
      "(//' * ', 67(1H=), ' *'/' *', 69(1H ), '*'/' *   ',         '        M E T R I C A L   S Y M M E T R Y   "
      "P R O G R A M',      '         *'/' *           = = = = = = = =   = = = = = = =',      ' =   = = = = = = = "
      "        *'/' *', 69(1H ), '*'/' * ', 67(1H*), ' *'/' * ***** NOTICE *****  EXPERIMENTAL VERSION, MAY "
      "CONTAIN',  ' ERRORS ****** *'/' * ', 67(1H*), ' *'/' * ', 67(1H ), ' *'/     ' *', 68(1H ), ' *'/' *', "
      "15X, '***** K O R V E X *****', 30X,    ' *'/' *', 21X, '= = = = = =', 36X, ' *'///'    KORVEX - ',       "
      "'EXP. VERSION:', A10, '  -   TYPE <MANUAL> FOR HELP'/)"};
  write(*run.tapes.msg, kBanner, {std::string_view(run.state.version)});
}

void write_closing_block(Run& run) {
  static const Format kNext{
      "(//'  .....GIVE INPUT ITEMS FOR THE NEXT CELL....',         '  (NUMBER: ', I2, ')'//)"};
  static const Format kFlags{
      "(//'  ....FLAGS:  - SUB - SUPER - IDET - NOSCREEN - PRINT', ' - MORE -  CRIT -  METR -  '/16X, I2, 5X, I2, "
      "6X, I2, 6X, I2,    8X, I2, 6X, I2, 5X, F4.1, 4X, F4.3)"};
  static const Format kOutput{"('  OUTPUT CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2)"};
  AnalysisState& st = run.state;
  OutUnit& msg = *run.tapes.msg;
  const Settings& s = st.settings;

  st.settings.IDET = 1;
  write(msg, kNext, {st.nbcell + 1});
  write(msg, kFlags, {s.SUB, s.SUPER, s.IDET, s.NOSCREEN, s.PRINT, s.MORE, s.CRIT, s.METR});
  write_input_cell(msg, st.chars.letter(1), st.InputCell);

  // The letter of the cell that WorkCell holds: the conventional cell of the
  // last successful pass, the reduced (or primitive) cell when the analysis
  // ran without a successful pass, the input cell when it was skipped.
  char letter = st.chars.InputLetter;
  if (st.last_conv_letter != '\0') {
    letter = st.last_conv_letter;
  } else if (st.analysed) {
    letter = st.chars.ReducedLetter;
  }
  write_cell(msg, kOutput, letter, st.WorkCell);
}

}  // namespace

void korvex(Run& run) {
  static const Format kLimits{
      "(' INPUT CELLPARAMETERS OUTSIDE THE LIMITS:'/'  ... 0 -- ', '150 ANGSTR. AND 0 -- 180 DEGREES ...')"};
  static const Format kCritical{
      "(/8X, '  THE CRITICAL VALUES USED ARE:'/6X, 39(1H=)/8X,     'BETWEEN THE AXES  =>  ', F6.3, ' DEGREE'/8X, "
      "'PSEUDO/METRICAL',  '   =>  ', F6.3, ' DEGREE'/6X, 39(1H=)/)"};
  static const Format kNotGiven{"(/' ERROR..... NOT YET GIVEN THE CELL CONSTANTS')"};
  static const Format kControl{"('1'/'  CELL CONTROL NO.: ', I2/1X, 24(1H=)//'  FROM: ',    75(A1)/)"};

  AnalysisState& st = run.state;

  // Start: settings, letters, counters.
  st.newpage = '\f';
  st.version = " 20/10/89.";
  st.settings = Settings{};
  st.chars.ReducedLetter = 'P';
  st.nr = 1;
  st.trs = 1;
  st.nbcell = 0;
  st.cell_given = false;
  st.analysed = false;
  st.last_conv_letter = '\0';
  st.InputCell[6] = 1000.0f;
  // A solution that is not analysed hands back zeros, never the previous
  // solution's reduced cell.
  run.result = ResultCell{};
  if (!st.backup_filled) {
    for (int n = 1; n <= 8; ++n) st.MatrixBackup[static_cast<std::size_t>(n - 1)] = st.table(n);
    st.backup_filled = true;
  }
  write_banner(run);
  if (run.sol.nsol == 1) korvx02(run, *run.tapes.lst, st.version);

  // The solution's cell.
  const char bl = run.sol.bl[0];
  st.nr = centring_number(bl);
  for (int i = 0; i < 6; ++i) st.InputCell[static_cast<std::size_t>(i)] = run.sol.cell[static_cast<std::size_t>(i)];
  write_solution_block(run);
  st.chars.letter(1) = bl;

  Cell& c = st.InputCell;
  if (c[1] == 0.0f) c[1] = c[0];
  if (c[2] == 0.0f) c[2] = c[1];
  if (c[3] == 0.0f) c[3] = 90.0f;
  if (c[4] == 0.0f) c[4] = 90.0f;
  if (c[5] == 0.0f) c[5] = 90.0f;
  if (outside_limits(c)) {
    write(*run.tapes.msg, kLimits, {});
  } else {
    c[6] = volume(c);
    st.cell_given = true;
  }

  // The analysis pass.
  write(*run.tapes.lst, kCritical, {st.settings.CRIT, st.settings.METR});
  if (!st.cell_given) write(*run.tapes.msg, kNotGiven, {});
  st.nbcell = st.nbcell + 1;
  st.WorkCell = st.InputCell;
  st.chars.InputLetter = st.chars.letter(st.nr);
  {
    Items it;
    it << st.nbcell;
    it.each_char(std::string_view(run.RunTitle).substr(0, 75));
    write67(run, kControl, it);
  }
  // A cell outside the limits is not analysed: a zero or tiny edge cannot be
  // reduced and the analysis of such a cell means nothing.
  if (st.cell_given) {
    st.analysed = true;
    korvx01(run, st.trs, st.nr);
  }

  write_closing_block(run);
}

}  // namespace kx
