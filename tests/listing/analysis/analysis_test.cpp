// The analysis of one solution as a whole: what it establishes (the typed
// result) and what the listing programs write from it.
#include "korvex/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/records.h"
#include "driver/run.h"
#include "report/listing.h"
#include "tests/support/golden.h"
#include "tests/support/test_run.h"

namespace kx {
namespace {

using namespace korvex::listing;

using korvex::Cell;
using korvex::Analysis;
using korvex::CrystalSystem;
using testing::kListing;
using korvex::Status;
using korvex::StopPoint;
using testing::Listed;
using testing::lines;

template <std::size_t N>
void put(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(N, text.size()), field.begin());
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A solution as the driver hands it over: the second of its run, so that
// the front page of the listing is not part of the output.
void prepare(Run& run, const Cell& cell, char letter) {
  SolutionRecord& s = run.sol;
  s.nsol = 2;
  s.i20 = 20;
  put(s.merit, "  187.4");
  s.solvol = 160.165f;
  s.vv1 = 1.0f;
  s.bl[0] = letter;
  put(s.iprog, "ZRSCAN");
  put(s.rdate, "14Nov26");
  put(s.rtime, "09:12:44");
  put(s.pedig, "A1");
  for (std::size_t i = 0; i < 6; ++i) s.cell[i] = static_cast<float>(cell[i]);
  put(s.title, "Test solution");
  run.RunTitle = std::string(std::string_view(s.title.data(), 75));
  run.DatasetName = "SAMPLE" + std::string(34, ' ');
}

// The solution as the listing programs write it: the banner on the message
// file, the solution block on the listing, then the analysis.
void list_solution(Listed& out, const Cell& cell, char letter) {
  Run run;
  run.tapes.msg = &out.msg;
  run.tapes.lst = &out.lst;
  prepare(run, cell, letter);
  write_analysis_banner(out.msg);
  write_solution_block(run);
  testing::analyse_and_list(out, cell, letter, kListing, run.RunTitle);
}

// The same through the driver's own step for one solution.
struct DriverSolution {
  MemoryUnit msg;
  MemoryUnit lst;
  Run run;
  DriverSolution(const Cell& cell, char letter) {
    run.tapes.msg = &msg;
    run.tapes.lst = &lst;
    prepare(run, cell, letter);
  }
};

TEST(Analysis, MonoclinicSolutionOnBothUnits) {
  Listed l;
  list_solution(l, {5, 6, 7, 90, 100, 90}, 'P');
  testing::expect_golden("tests/listing/analysis/golden/monoclinic.kxo", l.lst.text());
  testing::expect_golden("tests/listing/analysis/golden/monoclinic.kxt", l.msg.text());

  const Analysis& a = l.analysis;
  EXPECT_EQ(a.status, Status::analysed);
  ASSERT_EQ(a.axes.size(), 1u);
  EXPECT_EQ(a.axes[0].direct, (korvex::Row{0, 1, 0}));
  ASSERT_EQ(a.passes.size(), 1u);
  ASSERT_EQ(a.result(), &a.passes[0]);
  EXPECT_EQ(a.passes[0].lattice(), "mP");
  EXPECT_TRUE(a.passes[0].metrical);
  EXPECT_LT(a.passes[0].fom, 0.0005);
}

TEST(Analysis, ClosingBlockShowsSettingsAndCells) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 90, 90, 90}, 'C');
  const Analysis& a = l.analysis;
  // The C-centred orthorhombic cell is found again, with its letter.
  ASSERT_NE(a.result(), nullptr);
  EXPECT_EQ(a.result()->lattice(), "oC");
  const ClosingCell output = closing_cell(a);
  EXPECT_EQ(output.letter, 'C');
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(output.cell[i], static_cast<float>(a.result()->cell[i])) << i;
    EXPECT_NEAR(output.cell[i], a.input[i], 1e-4) << i;
  }
  EXPECT_EQ(output.volume, static_cast<float>(a.result()->volume));

  const auto msg = lines(l.msg.text());
  ASSERT_GE(msg.size(), 15u);
  const std::vector<std::string> tail(msg.end() - 15, msg.end());
  const std::vector<std::string> want = {
      "",
      "",
      "  .....GIVE INPUT ITEMS FOR THE NEXT CELL....  (NUMBER:  2)",
      "",
      "",
      "",
      "",
      "  ....FLAGS:  - SUB - SUPER - IDET - NOSCREEN - PRINT - MORE -  CRIT -  METR -  ",
      "                 0      0       1       0         0       0      2.5    .010",
      "",
      "",
      "              LATT    A       B       C       ALF     BET     GAM      VOL",
      " " + std::string(75, '-'),
      "   INPUT CELL    C    5.000   6.000   7.000   90.00   90.00   90.00   210.00",
      "  OUTPUT CELL    C    5.000   6.000   7.000   90.00   90.00   90.00   210.00",
  };
  EXPECT_EQ(tail, want);
  // The closing block is on the message file only.
  EXPECT_FALSE(contains(l.lst.text(), "GIVE INPUT ITEMS"));
}

TEST(Analysis, CentringLetters) {
  // The lattice points of the cell: the primitive cell has that fraction of
  // its volume.
  struct Case {
    char letter;
    int points;
  };
  const Case cases[] = {{'P', 1}, {'X', 1}, {'i', 1}, {' ', 1}, {'I', 2},
                        {'R', 3}, {'F', 4}, {'A', 2}, {'B', 2}, {'C', 2}};
  for (const Case& c : cases) {
    Listed l;
    testing::analyse_and_list(l, {10, 10, 10, 90, 90, 90}, c.letter);
    EXPECT_NEAR(l.analysis.primitive_volume * c.points, l.analysis.input_volume, 0.1) << c.letter;
    EXPECT_EQ(l.analysis.letter, c.letter);
    // The cell lists show the letter as it was given.
    const auto msg = lines(l.msg.text());
    EXPECT_EQ(msg[msg.size() - 2].substr(0, 18), std::string("   INPUT CELL    ") + c.letter);
  }
  // One result analyses one cell after another: nothing of the centred cell
  // is left for the primitive one.
  Analysis a = korvex::analyse({10, 10, 10, 90, 90, 90}, 'I');
  EXPECT_NEAR(a.primitive[2], 8.660, 5e-4);
  korvex::analyse({10, 10, 10, 90, 90, 90}, 'P', {}, a);
  EXPECT_EQ(a.letter, 'P');
  EXPECT_NEAR(a.primitive[2], 10.0, 1e-12);
  EXPECT_EQ(a.result()->lattice(), "cP");
}

TEST(Analysis, ZeroValuesTakeDefaults) {
  const Cell given = {5, 0, 0, 0, 0, 0};
  DriverSolution s(given, 'P');
  analyse_solution(s.run);
  const Analysis& a = s.run.analysis;
  EXPECT_EQ(a.input, (Cell{5, 5, 5, 90, 90, 90}));
  // b takes a's value, c takes b's.
  EXPECT_EQ(korvex::analyse({5, 6, 0, 0, 0, 0}).input, (Cell{5, 6, 6, 90, 90, 90}));
  EXPECT_EQ(korvex::analyse({5, 0, 7, 80, 0, 100}).input, (Cell{5, 5, 7, 80, 90, 100}));
  EXPECT_EQ(a.input_volume, 125.0);
  EXPECT_EQ(a.result()->lattice(), "cP");
  const auto msg = lines(s.msg.text());
  EXPECT_EQ(msg[msg.size() - 2], "   INPUT CELL    P    5.000   5.000   5.000   90.00   90.00   90.00   125.00");
  // The solution block shows the record as read.
  EXPECT_TRUE(contains(s.lst.text(), "                5.0000    0.0000    0.0000     0.000     0.000     0.000"));
}

TEST(Analysis, CellsOutsideTheLimitsAreNotAnalysed) {
  const Cell cells[] = {
      {0, 0, 0, 0, 0, 0},
      {150.01f, 10, 10, 90, 90, 90},
      {10, 10, 10, 180.01f, 90, 90},
      {10, 10, 0.0099f, 90, 90, 90},
      {10, 10, __builtin_inf(), 90, 90, 90},
      // Finite in double, infinite in single precision.
      {10, 10, 1e39, 90, 90, 90},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(::testing::PrintToString(cell));
    Listed l;
    // A result that held a complete analysis before.
    korvex::analyse({5, 6, 7, 90, 100, 90}, 'P', kListing, l.analysis);
    testing::analyse_and_list(l, cell, 'F');
    const Analysis& a = l.analysis;
    EXPECT_EQ(a.status, Status::outside_limits);
    EXPECT_EQ(a.stop, StopPoint::none);
    EXPECT_EQ(a.input_volume, 0.0);
    EXPECT_EQ(closing_cell(a).letter, 'F');
    EXPECT_EQ(closing_cell(a).volume, 1000.0f);
    EXPECT_EQ(a.reduced, Cell{});
    EXPECT_EQ(a.reduced_volume, 0.0);
    EXPECT_EQ(a.primitive, Cell{});
    EXPECT_TRUE(a.axes.empty());
    EXPECT_TRUE(a.passes.empty());
    EXPECT_EQ(a.result(), nullptr);

    const std::string& msg = l.msg.text();
    EXPECT_TRUE(contains(msg, " INPUT CELLPARAMETERS OUTSIDE THE LIMITS:\n  ... 0 -- 150 ANGSTR. AND 0 -- 180 DEGREES ...\n"));
    EXPECT_TRUE(contains(msg, "\n ERROR..... NOT YET GIVEN THE CELL CONSTANTS\n"));
    EXPECT_TRUE(contains(msg, "  CELL CONTROL NO.:  1"));
    EXPECT_FALSE(contains(msg, "PRIM. CELL"));
    EXPECT_FALSE(contains(l.lst.text(), "PRIM. CELL"));
    const auto m = lines(msg);
    EXPECT_EQ(m[m.size() - 2].substr(0, 18), "   INPUT CELL    F");
    EXPECT_EQ(m[m.size() - 2].substr(67), "  1000.00");
    EXPECT_EQ(m[m.size() - 1].substr(0, 18), "  OUTPUT CELL    F");
    EXPECT_EQ(m[m.size() - 1].substr(67), "  1000.00");
  }
}

TEST(Analysis, CellsAtTheLimitsAreAnalysed) {
  const Cell cells[] = {{150, 150, 150, 90, 90, 90}, {5, 6, 7, -90, 90, 90}, {5, 6, 7, -80, -100, -110}};
  for (const Cell& cell : cells) {
    SCOPED_TRACE(::testing::PrintToString(cell));
    Listed l;
    testing::analyse_and_list(l, cell, 'P');
    EXPECT_EQ(l.analysis.status, Status::analysed);
    EXPECT_GT(l.analysis.reduced_volume, 0.0);
    EXPECT_NE(l.analysis.result(), nullptr);
    EXPECT_FALSE(contains(l.msg.text(), "OUTSIDE THE LIMITS"));
    EXPECT_TRUE(contains(l.msg.text(), "POSSIBLE 2-FOLD AXES"));
  }
}

TEST(Analysis, TinyEdgeEndsWithTheReductionFailure) {
  Listed l;
  testing::analyse_and_list(l, {0.01f, 0.01f, 0.01f, 90, 90, 90}, 'I');
  const Analysis& a = l.analysis;
  EXPECT_EQ(a.status, Status::reduction_failed);
  EXPECT_EQ(a.reduced, Cell{});
  EXPECT_EQ(a.reduced_volume, 0.0);
  EXPECT_TRUE(a.axes.empty());
  EXPECT_TRUE(a.passes.empty());
  // The closing block shows the primitive cell as P.
  const ClosingCell output = closing_cell(a);
  EXPECT_EQ(output.letter, 'P');
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(output.cell[i], static_cast<float>(a.primitive[i]));
  EXPECT_EQ(output.volume, static_cast<float>(a.primitive_volume));

  const std::string record = "\n ** CELL REDUCTION FAILED: DEGENERATE CELL - NO ANALYSIS **\n\n";
  EXPECT_TRUE(contains(l.msg.text(), record));
  EXPECT_TRUE(contains(l.lst.text(), record));
  EXPECT_FALSE(contains(l.msg.text(), "POSSIBLE 2-FOLD AXES"));
  EXPECT_FALSE(contains(l.lst.text(), "REDUC CELL"));
  EXPECT_EQ(lines(l.msg.text()).back().substr(0, 18), "  OUTPUT CELL    P");
}

// An impossible cell stops the analysis: the result says where, and the
// listing shows what came before, without the closing block.
TEST(Analysis, StopsKeepWhatCameBefore) {
  struct Case {
    const char* what;
    Cell cell;
    char letter;
    StopPoint stop;
    std::size_t passes;
    const char* last_shown;  // the end of both units ("" : nothing written)
    const char* not_shown;
  };
  const Case cases[] = {
      {"straight angle with two right angles", {10, 10, 10, 180, 90, 90}, 'P', StopPoint::input_cell, 0, "", "CELL"},
      {"flat centred cell", {12, 6, 9, 84.1f, 36.7f, 47.4f}, 'I', StopPoint::primitive_cell, 0,
       "   INPUT CELL    I   12.000   6.000   9.000   84.10   36.70   47.40     0.24\n", "PRIM. CELL"},
      // The first pass is complete; the second one's conventional cell has
      // no volume.
      {"flat primitive cell", {19, 2, 5, 77, 6.1f, 83.1f}, 'P', StopPoint::pass_cell, 2, ") (Z)   FOM: 0.000\n\n",
       "CONV. CELL   A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listed l;
    testing::analyse_and_list(l, c.cell, c.letter);
    const Analysis& a = l.analysis;
    EXPECT_EQ(a.status, Status::stopped);
    EXPECT_EQ(a.stop, c.stop);
    EXPECT_EQ(a.stop_text, "CELL VOLUME IMAGINARY!");
    EXPECT_EQ(a.passes.size(), c.passes);
    for (const std::string* text : {&l.msg.text(), &l.lst.text()}) {
      EXPECT_TRUE(text->ends_with(c.last_shown)) << *text;
      if (std::string_view(c.last_shown).empty()) {
        EXPECT_EQ(*text, "");
      }
      EXPECT_FALSE(contains(*text, c.not_shown));
      EXPECT_FALSE(contains(*text, "GIVE INPUT ITEMS"));
    }
  }
  // A stop at the volume of the reduced cell, which no cell tried here
  // reaches, ends the listing with the primitive cell.
  {
    Analysis a;
    korvex::Trace trace;
    korvex::analyse({5, 6, 7, 90, 90, 90}, 'P', kListing, a, &trace);
    a.status = Status::stopped;
    a.stop = StopPoint::reduced_cell;
    a.stop_text = "CELL VOLUME IMAGINARY!";
    const testing::Rendered r = testing::render(a, trace);
    for (const std::string* text : {&r.msg, &r.lst}) {
      EXPECT_TRUE(text->ends_with("   PRIM. CELL    P    5.000   6.000   7.000   90.00   90.00   90.00   210.00\n"))
          << *text;
      EXPECT_FALSE(contains(*text, "REDUC CELL"));
      EXPECT_FALSE(contains(*text, "GIVE INPUT ITEMS"));
    }
  }
  // The pass that stopped keeps its transformation; the one before it is
  // complete.
  const Analysis a = korvex::analyse({19, 2, 5, 77, 6.1f, 83.1f}, 'P', kListing);
  ASSERT_EQ(a.passes.size(), 2u);
  EXPECT_TRUE(a.passes[0].succeeded);
  EXPECT_FALSE(a.passes[0].metrical);
  EXPECT_FALSE(a.passes[1].succeeded);
  EXPECT_EQ(a.passes[1].system, CrystalSystem::triclinic);
  EXPECT_TRUE(a.passes[1].metrical);
  EXPECT_EQ(a.passes[1].from_input, a.reduced_from_input);
}

TEST(Analysis, EachSolutionHandsBackItsOwnReducedCell) {
  DriverSolution s({6, 5, 7, 90, 90, 90}, 'P');
  s.run.result.redvol = 77.0f;
  analyse_solution(s.run);
  EXPECT_EQ(s.run.analysis.reduced, (Cell{5, 6, 7, 90, 90, 90}));
  EXPECT_EQ(s.run.result.redcel, (std::array<float, 6>{5, 6, 7, 90, 90, 90}));
  EXPECT_EQ(s.run.result.redvol, static_cast<float>(s.run.analysis.reduced_volume));
  EXPECT_EQ(s.run.result.redvol, 210.0f);
  // Outside the limits: zeros, not what the solution before left.
  s.run.sol.cell = {0, 0, 0, 0, 0, 0};
  analyse_solution(s.run);
  EXPECT_EQ(s.run.result.redcel, (std::array<float, 6>{}));
  EXPECT_EQ(s.run.result.redvol, 0.0f);
}

TEST(Analysis, MessageBannerOncePerSolutionAndControlBlockOnBothUnits) {
  DriverSolution s({5, 6, 7, 90, 90, 90}, 'P');
  analyse_solution(s.run);
  analyse_solution(s.run);
  const std::string& msg = s.msg.text();
  std::size_t banners = 0;
  for (std::size_t p = msg.find("EXP. VERSION:"); p != std::string::npos; p = msg.find("EXP. VERSION:", p + 1)) ++banners;
  EXPECT_EQ(banners, 2u);
  EXPECT_TRUE(contains(msg, "    KORVEX - EXP. VERSION: 20/10/89.  -   TYPE <MANUAL> FOR HELP\n"));
  const std::string control = "1\n  CELL CONTROL NO.:  1\n ========================\n\n  FROM: Test solution";
  EXPECT_TRUE(contains(msg, control));
  EXPECT_TRUE(contains(s.lst.text(), control));
}

TEST(Analysis, SettingsOutOfRangeAreRefused) {
  const double nan = __builtin_nan("");
  const std::pair<double, double> refused[] = {
      {0.0, 0.0}, {-1.0, 0.0}, {10.01, 0.01}, {30.0, 0.01}, {nan, 0.01}, {2.5, -0.01}, {2.5, 2.6}, {2.5, nan},
  };
  for (const auto precision : {korvex::Precision::double_precision, korvex::Precision::single_precision}) {
    for (const auto& [crit, metr] : refused) {
      EXPECT_THROW(korvex::analyse({5, 6, 7, 90, 90, 90}, 'P', {crit, metr, precision}), std::invalid_argument)
          << crit << " " << metr;
    }
    // The bounds themselves are taken.
    for (const auto& [crit, metr] : {std::pair{10.0, 10.0}, std::pair{0.001, 0.0}}) {
      EXPECT_EQ(korvex::analyse({5, 6, 7, 90, 90, 90}, 'P', {crit, metr, precision}).status, Status::analysed)
          << crit << " " << metr;
    }
  }
}

// Extreme cells end in a defined way: the analysis completes, or the limits,
// the reduction failure or a stop ends it.
TEST(AnalysisExtreme, EveryCellEndsInADefinedWay) {
  struct Case {
    const char* what;
    Cell cell;
    char letter;
    Status end;
    const char* lattice;  // of the result when analysed ("": no pass succeeded)
  };
  const double inf = __builtin_inf();
  const Case cases[] = {
      {"zero volume, cosines round to 1", {10, 10, 10, 0.001f, 0.001f, 0.001f}, 'P', Status::reduction_failed, ""},
      {"edges of 0.01", {0.01f, 0.01f, 0.01f, 90, 90, 90}, 'P', Status::reduction_failed, ""},
      {"edges of 150", {150, 150, 150, 90, 90, 90}, 'F', Status::analysed, "cF"},
      {"needle", {0.5f, 0.5f, 140, 90, 90, 90}, 'P', Status::analysed, "tP"},
      {"oblique needle", {0.5f, 0.6f, 140, 89, 91, 92}, 'C', Status::analysed, "aP"},
      // Nine nearly parallel pairs along the short edge: no pass makes a
      // lattice of them, down to the last (metrical) one.
      {"long oblique cell", {0.5f, 149, 150, 60, 120, 95}, 'P', Status::analysed, ""},
      {"three straight angles", {10, 11, 12, 180, 180, 180}, 'P', Status::stopped, ""},
      {"negative angles", {10, 11, 12, -80, -100, -110}, 'I', Status::analysed, "aP"},
      {"beyond single precision", {10, inf, 12, 90, 90, 90}, 'P', Status::outside_limits, ""},
      {"not a number", {10, 11, __builtin_nan(""), 90, 90, 90}, 'P', Status::outside_limits, ""},
      {"negative edge", {-5, 6, 7, 90, 90, 90}, 'P', Status::outside_limits, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listed l;
    testing::analyse_and_list(l, c.cell, c.letter);
    const Analysis& a = l.analysis;
    EXPECT_EQ(korvex::status_name(a.status), korvex::status_name(c.end));
    if (a.status == Status::stopped) {
      EXPECT_EQ(a.stop, StopPoint::input_cell);
      EXPECT_EQ(a.stop_text, "CELL VOLUME IMAGINARY!");
    }
    const korvex::Pass* result = a.result();
    EXPECT_EQ(result ? result->lattice() : "", c.lattice);
    if (a.status == Status::analysed) {
      EXPECT_TRUE(a.passes.back().metrical);
      EXPECT_EQ(closing_cell(a).letter, result ? static_cast<char>(result->centring) : 'P');
      EXPECT_TRUE(contains(l.msg.text(), "POSSIBLE 2-FOLD AXES"));
      EXPECT_TRUE(contains(l.msg.text(), "  OUTPUT CELL    "));
    }
  }
}

}  // namespace
}  // namespace kx
