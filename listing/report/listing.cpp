/*
 * Writes the analysis of one solution to two units, the message file `msg` and the listing `lst`,
 * in the order the analysis ran. `write_solution_analysis` drives the output: the limits notice,
 * the critical values, the title, then the input, primitive and reduced cells, the sorted rows,
 * the count of axes, one block per pass through `write_pass`, and finally the closing block. Each
 * helper fills an `Items` list in the field order of a static `Format`, then hands it to `write`
 * for one unit or `write_both` for both. When the analysis stopped, output ends at the stop point
 * and the closing block is left out. Each real value is narrowed to float by `single` before it is
 * written.
 */
#include "report/listing.h"

#include <cmath>
#include <string>

#include "report/format.h"

namespace korvex::listing {

namespace {

using korvex::Analysis;
using korvex::Cell;
using korvex::Pass;
using korvex::StopPoint;
using korvex::Trace;

// A value of the single-precision analysis as the number it computed: every
// real of its result is a single-precision number held in a double.
float single(double v) { return static_cast<float>(v); }

// A letter and a cell with its volume, the items of every cell line.
void cell_items(Items& it, char letter, const Cell& cell, float volume) {
  // Items go in the format's field order: the lattice letter, each value of the cell in turn, then
  // the volume.
  it << letter;
  for (double v : cell) it << single(v);
  it << volume;
}

void write_cell(OutUnit& unit, const Format& fmt, char letter, const Cell& cell, float volume) {
  Items it;
  cell_items(it, letter, cell, volume);
  // Only `unit` receives the line; `write_cell_both` below sends the same items to two units.
  write(unit, fmt, it);
}

void write_cell_both(OutUnit& first, OutUnit& second, const Format& fmt, char letter, const Cell& cell,
                     float volume) {
  Items it;
  cell_items(it, letter, cell, volume);
  write_both(first, second, fmt, it.span());
}

// This overload lets callers pass braced lists such as `{1, shown}`. The qualified call names the
// span overload of the enclosing namespace explicitly.
void write_both(OutUnit& first, OutUnit& second, const Format& fmt, std::initializer_list<Item> items) {
  korvex::listing::write_both(first, second, fmt, std::span<const Item>(items.begin(), items.size()));
}

// The heading of a cell list and its INPUT CELL line.
void write_input_cell(OutUnit& unit, char letter, const Cell& cell, float volume) {
  // A column heading followed by a rule of 75 hyphens. It takes no items, so an empty list is
  // passed.
  static const Format kHeading{
      "(//14X, 'LATT', 4X, 'A', 7X, 'B', 7X, 'C', 7X, 'ALF', 5X,   'BET', 5X, 'GAM', 6X, 'VOL'/1X, 75(1H-))"};
  static const Format kInput{"('   INPUT CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2)"};
  write(unit, kHeading, {});
  write_cell(unit, kInput, letter, cell, volume);
}

// The format has 20 fields after the cell's 8 items, and they must be fed in the order they appear
// on the page. Row A' holds three matrix values. Row B' holds three matrix values followed by the
// first Niggli triple, and row C' holds three matrix values followed by the second triple. Hence
// the order t[0], t[1], g[0..2], t[2], g[3..5].
void write_reduced_block(OutUnit& msg, OutUnit& lst, const Analysis& a, const Trace& trace) {
  static const Format kReduced{
      "('   REDUC CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2),             F9.2////'   TRANFORMATION MATRIX:  INPUT "
      "TO REDUCED CELL', 9X,    'NIGGLI MATRIX'/1X, 75(1H=)/'  (A'')   (', 3(F5.2), ') (A)',      20X, "
      "'(A.A,B.B,C.C/B.C,A.C,A.B)'/'  (B'') = (', 3(F5.2),          ') (B).', 17X, 3(F9.3)/'  (C'')   (', "
      "3(F5.2), ') (C)', 18X,      3(F9.3)//)"};
  // Row i of `reduced_from_input` gives axis i of the reduced cell in terms of the input axes A,
  // B, C.
  const korvex::Matrix& t = a.reduced_from_input;
  const auto& g = trace.niggli;
  Items it;
  // The reduced cell is always listed as primitive, letter 'P'.
  cell_items(it, 'P', a.reduced, single(a.reduced_volume));
  it << single(t[0][0]) << single(t[0][1]) << single(t[0][2]) << single(t[1][0]) << single(t[1][1])
     << single(t[1][2]);
  it << single(g[0]) << single(g[1]) << single(g[2]);
  it << single(t[2][0]) << single(t[2][1]) << single(t[2][2]);
  it << single(g[3]) << single(g[4]) << single(g[5]);
  write_both(msg, lst, kReduced, it.span());
}

// The heading on the message file, the rows three to a line on the listing.
void write_sorted_rows(OutUnit& msg, OutUnit& lst, const Trace& trace) {
  // The heading goes to the message file only, while the rows below go to the listing only.
  static const Format kHeading{"(/'   SORTED AXIAL LENGTH OF THE REDUCED CELL'/3X, 39(1H-)/ )"};
  static const Format kRows{"(3(2X, I2, 2X, 3(I3), 2X, F7.3, 3X))"};
  static const Format kLast{"(56X, I2, 2X, 3(I3), 2X, F7.3)"};
  write(msg, kHeading, {});
  // `place` is 1-based, so `rows_by_length` must hold at least 37 entries.
  const auto place_items = [&trace](Items& it, int place) {
    const korvex::RowLength& r = trace.rows_by_length[static_cast<std::size_t>(place - 1)];
    it << place << r.row[0] << r.row[1] << r.row[2] << single(r.length);
  };
  for (int i = 1; i <= 12; ++i) {
    Items it;
    place_items(it, i);
    place_items(it, i + 12);
    place_items(it, i + 24);
    write(lst, kRows, it);
  }
  // Each group of `kRows` is 27 columns wide, and the I2 of the third group starts at column 56.
  // The 56X of `kLast` therefore puts place 37 under the third column.
  Items last;
  place_items(last, 37);
  write(lst, kLast, last);
}

// The axis table of a pass, on the message file and then the listing.
void write_axis_report(OutUnit& msg, OutUnit& lst, const Pass& pass, const std::vector<korvex::AxisAngles>& angles) {
  static const Format kHeading{
      "(///31X, 'POSSIBLE 2-FOLD AXES'/31X, 20(1H-)/29X, 'ROWS',   16X, 'PRODUCTS'/' NR', 5X, 'D', 7X, 'N', "
      "5X, "
      "'DIRECT', 6X,        'RECIPROCAL', 4X, 'DOT  DELTA', 9X, 'ANGLE BETWEEN TWO ',         'DIRECT AXES "
      "'/1X, "
      "125(1H-))"};
  static const Format kLine{
      "(1X, I2, 2X, F7.3, 3X, I2, 1X, 3I4, 2X, 3I4, 4X, I2, 4X,    F5.3, 3X, 9(1X, F6.1))"};
  // Only `msg` is written below, while a Mirror of `msg` and `lst` is open. It is closed by
  // `done()` after the last line.
  Mirror both(msg, lst);
  write(msg, kHeading, {});
  const std::size_t n = pass.axes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const korvex::Axis& axis = pass.axes[i];
    Items it;
    // Axes are numbered from 1. `angles` needs one entry per axis, and each entry needs at least
    // `n` angles.
    it << static_cast<int>(i + 1) << single(axis.length) << angles[i].perpendicular;
    for (int v : axis.direct) it << v;
    for (int v : axis.reciprocal) it << v;
    it << axis.dot << single(axis.delta);
    // Each line carries the angles between axis i and every axis j, so the angle count grows with
    // the number of axes.
    for (std::size_t j = 0; j < n; ++j) it << single(angles[i].angles[j]);
    write(msg, kLine, it);
  }
  both.done();
}

// The name of a crystal system on the listing.
std::string_view listed_system(korvex::CrystalSystem system) {
  using korvex::CrystalSystem;
  // Rhombohedral has its own listed name but shares the letter 'H' with hexagonal in
  // `family_letter`. A value outside the switch yields an empty name, which `system_field` turns
  // into 12 blanks.
  switch (system) {
    case CrystalSystem::triclinic: return "Triclinic";
    case CrystalSystem::monoclinic: return "Monoclinic";
    case CrystalSystem::orthorhombic: return "Orthorhombic";
    case CrystalSystem::rhombohedral: return "Rhomb.(obv.)";
    case CrystalSystem::tetragonal: return "Tetragonal";
    case CrystalSystem::hexagonal: return "Hexagonal";
    case CrystalSystem::cubic: return "Cubic";
  }
  return "";
}

// The listing's LAT0: the letter of the crystal family.
char family_letter(korvex::CrystalSystem system) {
  using korvex::CrystalSystem;
  switch (system) {
    case CrystalSystem::triclinic: return 'A';
    case CrystalSystem::monoclinic: return 'M';
    case CrystalSystem::orthorhombic: return 'O';
    case CrystalSystem::tetragonal: return 'T';
    case CrystalSystem::rhombohedral:
    case CrystalSystem::hexagonal: return 'H';
    case CrystalSystem::cubic: return 'C';
  }
  return ' ';
}

// The 12-character system name of the listing.
std::string system_field(const Pass& pass) {
  // The name is padded or cut to exactly 12 characters so it fills an A12 field.
  std::string s(listed_system(pass.system));
  s.resize(12, ' ');
  return s;
}

// A pass whose axes do not form the lattice tried.
void write_failed_pass(OutUnit& msg, OutUnit& lst, const Pass& pass, const std::vector<korvex::AxisAngles>& angles) {
  static const Format kNoneDropped{"(/11X, '=>  =>  =>  NOT EVEN PSEUDO ', A12/)"};
  static const Format kOneDropped{
      "(/'  AFTER DELETING THE LAGERST DELTA:', 2X, '=>  =>',      '  NOT EVEN PSEUDO ', A12/)"};
  static const Format kTwoDropped{
      "(/'  AFTER DELETING THE TWO LAGERST DELTAS:', 2X, '=>  =',  '>  NOT EVEN PSEUDO ', A12/)"};
  // The axis table is written only when the pass used at least one axis.
  if (pass.axes_used > 0) write_axis_report(msg, lst, pass, angles);
  const std::string system = system_field(pass);
  // The line is chosen by how many axes were dropped. For example, 5 axes found and 5 used gives
  // `kNoneDropped`, 4 used gives `kOneDropped`, and 3 or fewer gives `kTwoDropped`.
  const Format& line = pass.axes_used == pass.axes_found       ? kNoneDropped
                       : pass.axes_used == pass.axes_found - 1 ? kOneDropped
                                                               : kTwoDropped;
  write_both(msg, lst, line, {std::string_view(system)});
}

// The transformation to the conventional cell, with the system and the FOM.
void write_transformation(OutUnit& msg, OutUnit& lst, const Pass& pass) {
  static const Format kHead{
      "(//' === TRANSFORMATION MATRIX: INPUT (A,B,C) TO CON',      'VENTIONAL CELL(A'', B'', C'') === '/1X, "
      "77(1H=))"};
  static const Format kRowA{"('  (A'')   (', 3(F5.2), ') (A)   (X'')   (', 3(F5.2),      ') (X)   ', 10(A))"};
  static const Format kRowB{"('  (B'') = (', 3(F5.2), ') (B).  (Y'') = (', 3(F5.2),      ') (Y).  ', 21(A))"};
  static const Format kRowC{"('  (C'')   (', 3(F5.2), ') (C)   (Z'')   (', 3(F5.2),      ') (Z)   FOM: ', F5.3/)"};
  // `from_input` is printed row by row for the axes. `to_input` is printed column by column, since
  // its columns give the rows of the X, Y, Z coordinate transformation.
  const korvex::Matrix& t = pass.from_input;
  const korvex::Matrix& inv = pass.to_input;
  const std::string system = system_field(pass);
  // Both texts are 10 characters long, so the qualifier fills a fixed width at the end of row A.
  const std::string_view kind = pass.metrical ? "METRICALLY" : "PSEUDO    ";
  write_both(msg, lst, kHead, {});
  write_both(msg, lst, kRowA,
             {single(t[0][0]), single(t[0][1]), single(t[0][2]), single(inv[0][0]), single(inv[1][0]),
              single(inv[2][0]), kind});
  write_both(msg, lst, kRowB,
             {single(t[1][0]), single(t[1][1]), single(t[1][2]), single(inv[0][1]), single(inv[1][1]),
              single(inv[2][1]), std::string_view(system)});
  write_both(msg, lst, kRowC,
             {single(t[2][0]), single(t[2][1]), single(t[2][2]), single(inv[0][2]), single(inv[1][2]),
              single(inv[2][2]), single(pass.fom)});
}

// The cell table of a successful pass: input, reduced and conventional cell.
void write_cell_table(OutUnit& msg, OutUnit& lst, const Analysis& a, float input_volume, const Pass& pass) {
  // The input and reduced cells share one two-line format, so both sets of 8 items go in a single
  // list.
  static const Format kTableHead{
      "(/13X, 'LAT0', 1X, 'LATT', 3X, 'A', 7X, 'B', 7X, 'C', 7X,   'ALFA', 4X, 'BET', 5X, 'GAM', 7X, 'VOL'/1X, "
      "79(1H-))"};
  static const Format kInputReduced{
      "('  INPUT CELL   ', 5X, 1A1, 3(1X, F7.3), 3(2X, F6.2), 1X,  F9.2/1X, ' REDUC CELL   ', 5X, 1A1, 3(1X, "
      "F7.3), 3(2X, F6.2),     1X, F9.2)"};
  static const Format kConv{"('  CONV. CELL   ', 1A, 4X, 1A, 3(1X, F7.3), 3(2X, F6.2),   1X, F9.2/1X, 79(1H-))"};
  static const Format kClose{"(1X, 79(1H=)/)"};
  write_both(msg, lst, kTableHead, {});
  Items cells;
  cell_items(cells, a.letter, a.input, input_volume);
  cell_items(cells, 'P', a.reduced, single(a.reduced_volume));
  write_both(msg, lst, kInputReduced, cells.span());
  Items conv;
  // The conventional line starts with the family letter, then the centring, which is cast to char
  // because its enum values are written as the letter itself.
  conv << family_letter(pass.system);
  cell_items(conv, static_cast<char>(pass.centring), pass.cell, single(pass.volume));
  write_both(msg, lst, kConv, conv.span());
  // The closing double rule is written only for a metrical pass.
  if (pass.metrical) write_both(msg, lst, kClose, {});
}

// One classification pass; `stop` is where the analysis stopped in it, or
// none.
void write_pass(OutUnit& msg, OutUnit& lst, const Analysis& a, float input_volume, const Pass& pass,
                const std::vector<korvex::AxisAngles>& angles, StopPoint stop) {
  static const Format kWrong{"(//' THERE IS SOMETHING WRONG IN TYPE ANALYSIS')"};
  // A stop while the axes were being found writes nothing for this pass. A stop at centring writes
  // only an error line on the listing.
  if (stop == StopPoint::pass_axes) return;
  if (stop == StopPoint::pass_centring) {
    write(lst, kWrong, {});
    return;
  }
  // A failed pass is reported as failed only when it is not the stop point. A failed pass that is
  // the stop point takes the path below.
  if (!pass.succeeded && stop == StopPoint::none) {
    write_failed_pass(msg, lst, pass, angles);
    return;
  }
  if (pass.axes_used > 0) write_axis_report(msg, lst, pass, angles);
  write_transformation(msg, lst, pass);
  // A stop at the conventional cell keeps the transformation but leaves out the cell table.
  if (stop == StopPoint::pass_cell) return;
  write_cell_table(msg, lst, a, input_volume, pass);
}

bool stopped_at(const Analysis& a, StopPoint point) {
  // Both conditions are required: the analysis must have stopped, and it must have stopped at
  // `point`.
  return a.status == korvex::Status::stopped && a.stop == point;
}

// The volume of the input cell as the listing shows it: 1000 for a cell
// outside the limits, which is not analysed.
float listed_input_volume(const Analysis& a) {
  // A cell outside the limits is not analysed, so its volume is listed as 1000 rather than
  // computed.
  return a.status == korvex::Status::outside_limits ? 1000.0f : single(a.input_volume);
}

// The closing block goes to the message file only. It repeats the input cell with its heading and
// ends with the OUTPUT CELL chosen by `closing_cell`.
void write_closing_block(OutUnit& msg, const Analysis& a) {
  static const Format kNext{
      "(//'  .....GIVE INPUT ITEMS FOR THE NEXT CELL....',         '  (NUMBER: ', I2, ')'//)"};
  static const Format kFlags{
      "(//'  ....FLAGS:  - SUB - SUPER - IDET - NOSCREEN - PRINT', ' - MORE -  CRIT -  METR -  '/16X, I2, 5X, I2, "
      "6X, I2, 6X, I2,    8X, I2, 6X, I2, 5X, F4.1, 4X, F4.3)"};
  static const Format kOutput{"('  OUTPUT CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2)"};
  // The number of the next cell, and the flags of the interactive program
  // this analysis comes from, all at their fixed values.
  write(msg, kNext, {2});
  write(msg, kFlags, {0, 0, 1, 0, 0, 0, single(a.settings.crit), single(a.settings.metr)});
  write_input_cell(msg, a.letter, a.input, listed_input_volume(a));
  const ClosingCell output = closing_cell(a);
  Items it;
  it << output.letter;
  for (float v : output.cell) it << v;
  it << output.volume;
  write(msg, kOutput, it);
}

}  // namespace

// The cases are checked in priority order. A cell outside the limits wins even when a result
// exists. Next comes the last successful pass, then the primitive cell when the reduction failed,
// and otherwise the reduced cell with letter 'P'.
ClosingCell closing_cell(const Analysis& a) {
  const auto of = [](char letter, const Cell& cell, float volume) {
    ClosingCell c{letter, {}, volume};
    // Only the first six values of the cell are copied, each narrowed to float.
    for (std::size_t i = 0; i < 6; ++i) c.cell[i] = single(cell[i]);
    return c;
  };
  if (a.status == korvex::Status::outside_limits) return of(a.letter, a.input, 1000.0f);
  if (const Pass* last = a.result()) return of(static_cast<char>(last->centring), last->cell, single(last->volume));
  if (a.status == korvex::Status::reduction_failed) return of('P', a.primitive, single(a.primitive_volume));
  return of('P', a.reduced, single(a.reduced_volume));
}

void write_analysis_banner(OutUnit& msg) {
  static const Format kBanner{
      "(//' * ', 67(1H=), ' *'/' *', 69(1H ), '*'/' *   ',         '        M E T R I C A L   S Y M M E T R Y   "
      "P R O G R A M',      '         *'/' *           = = = = = = = =   = = = = = = =',      ' =   = = = = = = = "
      "        *'/' *', 69(1H ), '*'/' * ', 67(1H*), ' *'/' * ***** NOTICE *****  EXPERIMENTAL VERSION, MAY "
      "CONTAIN',  ' ERRORS ****** *'/' * ', 67(1H*), ' *'/' * ', 67(1H ), ' *'/     ' *', 68(1H ), ' *'/' *', "
      "15X, '***** K O R V E X *****', 30X,    ' *'/' *', 21X, '= = = = = =', 36X, ' *'///'    KORVEX - ',       "
      "'EXP. VERSION:', A10, '  -   TYPE <MANUAL> FOR HELP'/)"};
  // The version text is the single item, filling the A10 field near the end of the banner.
  write(msg, kBanner, {kAnalysisVersion});
}

void write_solution_analysis(OutUnit& msg, OutUnit& lst, const Analysis& a, const Trace& trace,
                             std::string_view title) {
  static const Format kLimits{
      "(' INPUT CELLPARAMETERS OUTSIDE THE LIMITS:'/'  ... 0 -- ', '150 ANGSTR. AND 0 -- 180 DEGREES ...')"};
  static const Format kCritical{
      "(/8X, '  THE CRITICAL VALUES USED ARE:'/6X, 39(1H=)/8X,     'BETWEEN THE AXES  =>  ', F6.3, ' DEGREE'/8X, "
      "'PSEUDO/METRICAL',  '   =>  ', F6.3, ' DEGREE'/6X, 39(1H=)/)"};
  static const Format kNotGiven{"(/' ERROR..... NOT YET GIVEN THE CELL CONSTANTS')"};
  static const Format kControl{"('1'/'  CELL CONTROL NO.: ', I2/1X, 24(1H=)//'  FROM: ',    A75/)"};
  static const Format kPrimitive{"('   PRIM. CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2)"};
  static const Format kFailed{"(/' ** CELL REDUCTION FAILED: DEGENERATE CELL - NO ANALYSIS **'/)"};
  static const Format kFound{
      "(///2X, 75(1H=)/8X, '=>  =>  =>', 8X, 'FOUND ---', I2,      ' --- POSSIBLE 2-FOLD AXES'/19X, ' MAX. "
      "DELTA:    ', F5.3/1X,     75(1H=)/)"};

  // A cell outside the limits still gets the notices, the critical values and the control line,
  // and then goes straight to the closing block.
  const bool outside = a.status == korvex::Status::outside_limits;
  if (outside) write(msg, kLimits, {});
  // A stop at the input cell writes nothing beyond the limits notice.
  if (stopped_at(a, StopPoint::input_cell)) return;

  write(lst, kCritical, {single(a.settings.crit), single(a.settings.metr)});
  if (outside) write(msg, kNotGiven, {});
  {
    // The title in 75 positions, filled up with blanks: one field of that
    // width rather than a character per field.
    std::string shown(title.substr(0, 75));
    // The title is cut to 75 characters and padded with blanks, so one string fills the A75 field.
    shown.resize(75, ' ');
    write_both(msg, lst, kControl, {1, std::string_view(shown)});
  }

  if (!outside) {
    {
      // `write_input_cell` writes only `msg`, while a Mirror of both units is open around it.
      Mirror both(msg, lst);
      write_input_cell(msg, a.letter, a.input, listed_input_volume(a));
      both.done();
    }
    if (stopped_at(a, StopPoint::primitive_cell)) return;
    write_cell_both(msg, lst, kPrimitive, 'P', a.primitive, single(a.primitive_volume));
    if (a.status == korvex::Status::reduction_failed) {
      // A failed reduction writes no reduced block and no passes, but still falls through to the
      // closing block.
      write_both(msg, lst, kFailed, {});
    } else {
      if (stopped_at(a, StopPoint::reduced_cell)) return;
      write_reduced_block(msg, lst, a, trace);
      write_sorted_rows(msg, lst, trace);
      // The count of axes found and the largest delta go to the message file only.
      write(msg, kFound, {static_cast<int>(a.axes.size()), single(trace.max_delta_found)});
      const bool stopped = a.status == korvex::Status::stopped;
      const float input_volume = listed_input_volume(a);
      for (std::size_t p = 0; p < a.passes.size(); ++p) {
        const bool last = p + 1 == a.passes.size();
        // Only the last pass receives the stop point, so earlier passes are written in full.
        // `trace.passes` must have one entry per pass.
        write_pass(msg, lst, a, input_volume, a.passes[p], trace.passes[p], stopped && last ? a.stop : StopPoint::none);
      }
      // A stopped analysis ends here, without the closing block.
      if (stopped) return;
    }
  }
  write_closing_block(msg, a);
}

}  // namespace korvex::listing
