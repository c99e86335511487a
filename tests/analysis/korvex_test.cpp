/*
 * Tests of `korvex`, the per-solution analysis, driven through a `Solution` fixture that fills a
 * solution record inside a `TestRun` and then reads back the two output units: `lst` is the
 * listing and `msg` is the message text. Each test builds a cell and a centring letter, calls
 * `analyse` one or more times on the same run, and checks lines, flags, state fields and the
 * reduced-cell result. Repeated `analyse` calls share the run's state, and several tests rely on
 * that.
 */
#include "analysis/korvex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/test_run.h"

namespace kx {
namespace {

using testing::TestRun;

// Blanks the whole fixed-width field first, then copies at most N characters of text, so longer
// text is cut off. For example, "A1" into a four-character field gives "A1  ". There is no
// terminator, so readers take explicit lengths, as on the lines that read 75 title characters and
// 8 table characters.
template <std::size_t N>
void put(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(N, text.size()), field.begin());
}

// A solution as the driver hands it over: the second of its run, so that the
// front page of the listing is not part of the output.
struct Solution {
  TestRun t;
  // A reference into `t`, so every change a test makes through `run` reaches the same `TestRun`
  // whose units collect the output.
  Run& run = t.run;

  Solution(const std::array<float, 6>& cell, char letter, int nsol = 2) {
    SolutionRecord& s = run.sol;
    s.nsol = nsol;
    s.i20 = 20;
    put(s.merit, "  187.4");
    s.solvol = 160.165f;
    s.vv1 = 1.0f;
    s.bl[0] = letter;
    put(s.iprog, "ZRSCAN");
    put(s.rdate, "14Nov26");
    put(s.rtime, "09:12:44");
    put(s.pedig, "A1");
    s.cell = cell;
    put(s.title, "Test solution");
    // Takes 75 characters of the blank-filled title field, so the trailing blanks after "Test
    // solution" become part of `RunTitle`.
    run.RunTitle = std::string(std::string_view(s.title.data(), 75));
    // Six letters padded with 34 blanks, 40 characters in all.
    run.DatasetName = "SAMPLE" + std::string(34, ' ');
  }
  void analyse() { korvex(run); }
  std::vector<std::string> msg_lines() { return TestRun::lines(t.msg.text()); }
  // With `from_end` 0 this is the last line and with 1 the one before it. The closing block ends
  // with the INPUT CELL line and then the OUTPUT CELL line. The text needs at least `from_end` + 1
  // lines.
  std::string last_msg_line(std::size_t from_end = 0) {
    auto l = msg_lines();
    return l[l.size() - 1 - from_end];
  }
  bool msg_has(std::string_view s) { return t.msg.text().find(s) != std::string::npos; }
};

TEST(Korvex, WholeSolutionOnBothUnits) {
  Solution s({5, 6, 7, 90, 100, 90}, 'P');
  s.analyse();
  testing::expect_golden("tests/analysis/golden/monoclinic.kxo", s.t.lst.text());
  testing::expect_golden("tests/analysis/golden/monoclinic.kxt", s.t.msg.text());
}

TEST(Korvex, ClosingBlockShowsSettingsAndCells) {
  Solution s({5, 6, 7, 90, 90, 90}, 'C');
  s.analyse();
  const auto lines = s.msg_lines();
  // Guards the iterator arithmetic below. The tail is the 13 lines that start 15 from the end and
  // stop before the two cell lines.
  ASSERT_GE(lines.size(), 15u);
  const std::vector<std::string> tail(lines.end() - 15, lines.end() - 2);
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
  };
  EXPECT_EQ(tail, want);
  EXPECT_EQ(s.last_msg_line(1), "   INPUT CELL    C    5.000   6.000   7.000   90.00   90.00   90.00   210.00");
  // The C-centred orthorhombic cell is found again: the conventional letter.
  EXPECT_EQ(s.last_msg_line(0), "  OUTPUT CELL    C    5.000   6.000   7.000   90.00   90.00   90.00   210.00");
  EXPECT_TRUE(s.msg_has("  .....GIVE INPUT ITEMS FOR THE NEXT CELL....  (NUMBER:  2)"));
  EXPECT_TRUE(s.msg_has("                 0      0       1       0         0       0      2.5    .010\n"));
  // Matches the 1 printed under IDET in the flag row.
  EXPECT_EQ(s.run.state.settings.IDET, 1);
}

TEST(Korvex, CentringLetters) {
  struct Case {
    char letter;
    int nr;
  };
  // An unknown letter ('X'), a lower-case 'i' and a blank all fall back to number 1, like 'P'.
  // `InputLetter` still keeps the letter exactly as given.
  for (const Case c : {Case{'P', 1}, Case{'X', 1}, Case{'i', 1}, Case{' ', 1}, Case{'I', 2}, Case{'R', 3},
                       Case{'F', 4}, Case{'A', 5}, Case{'B', 6}, Case{'C', 7}}) {
    Solution s({10, 10, 10, 90, 90, 90}, c.letter);
    s.analyse();
    EXPECT_EQ(s.run.state.nr, c.nr) << c.letter;
    EXPECT_EQ(s.run.state.chars.InputLetter, c.letter) << c.letter;
    EXPECT_EQ(s.last_msg_line(1).substr(0, 18), std::string("   INPUT CELL    ") + c.letter);
  }
  // After a centred solution the letter table is restored by the next one.
  Solution s({10, 10, 10, 90, 90, 90}, 'I');
  s.analyse();
  EXPECT_EQ(std::string(s.run.state.chars.LetterTable.data(), 8), "IIRFABCX");
  s.run.sol.bl[0] = 'P';
  s.analyse();
  EXPECT_EQ(std::string(s.run.state.chars.LetterTable.data(), 8), "PIRFABCX");
}

TEST(Korvex, ZeroValuesTakeDefaults) {
  // Zero b and c take the value of a, and zero angles become 90, so the volume is 5^3 = 125.00.
  Solution s({5, 0, 0, 0, 0, 0}, 'P');
  s.analyse();
  EXPECT_EQ(s.last_msg_line(1), "   INPUT CELL    P    5.000   5.000   5.000   90.00   90.00   90.00   125.00");
  // The solution block shows the record as read.
  EXPECT_NE(s.t.lst.text().find("                5.0000    0.0000    0.0000     0.000     0.000     0.000"),
            std::string::npos);
}

TEST(Korvex, CellsOutsideTheLimitsAreNotAnalysed) {
  // The five cells break the limits in turn: all zero, a just above 150, alpha just above 180, c
  // just below 0.01, and an infinite c.
  for (const auto& cell : {std::array<float, 6>{0, 0, 0, 0, 0, 0}, std::array<float, 6>{150.01f, 10, 10, 90, 90, 90},
                           std::array<float, 6>{10, 10, 10, 180.01f, 90, 90},
                           std::array<float, 6>{10, 10, 0.0099f, 90, 90, 90},
                           std::array<float, 6>{10, 10, __builtin_inff(), 90, 90, 90}}) {
    Solution s(cell, 'F');
    // The stale value shows that a rejected cell clears the reduced result instead of leaving the
    // previous one.
    s.run.result.redvol = 77.0f;  // left from an earlier solution
    s.analyse();
    EXPECT_TRUE(s.msg_has(" INPUT CELLPARAMETERS OUTSIDE THE LIMITS:\n  ... 0 -- 150 ANGSTR. AND 0 -- 180 DEGREES ...\n"));
    EXPECT_TRUE(s.msg_has("\n ERROR..... NOT YET GIVEN THE CELL CONSTANTS\n"));
    EXPECT_TRUE(s.msg_has("  CELL CONTROL NO.:  1"));
    EXPECT_FALSE(s.msg_has("PRIM. CELL"));
    EXPECT_EQ(s.last_msg_line(1).substr(0, 18), "   INPUT CELL    F");
    // Column 67 onward is the volume. It is the same 1000.00 for all five cells, not a volume
    // worked out from the given values.
    EXPECT_EQ(s.last_msg_line(1).substr(67), "  1000.00");
    EXPECT_EQ(s.last_msg_line(0).substr(0, 18), "  OUTPUT CELL    F");
    EXPECT_EQ(s.last_msg_line(0).substr(67), "  1000.00");
    EXPECT_EQ(s.run.result.redvol, 0.0f);
    EXPECT_EQ(s.run.result.redcel[0], 0.0f);
  }
}

TEST(Korvex, CellsAtTheLimitsAreAnalysed) {
  // The limits are inclusive: edges of exactly 150 pass. Negative angles are accepted and
  // analysed.
  for (const auto& cell : {std::array<float, 6>{150, 150, 150, 90, 90, 90}, std::array<float, 6>{5, 6, 7, -90, 90, 90},
                           std::array<float, 6>{5, 6, 7, -80, -100, -110}}) {
    Solution s(cell, 'P');
    s.analyse();
    EXPECT_FALSE(s.msg_has("OUTSIDE THE LIMITS")) << cell[0];
    EXPECT_TRUE(s.msg_has("POSSIBLE 2-FOLD AXES")) << cell[0];
    EXPECT_GT(s.run.result.redvol, 0.0f);
  }
}

TEST(Korvex, TinyEdgeEndsWithTheReductionFailure) {
  // Edges of 0.01 sit on the lower limit, so the limits check passes and the failure comes from
  // the reduction instead. The record goes to both units.
  Solution s({0.01f, 0.01f, 0.01f, 90, 90, 90}, 'I');
  s.analyse();
  const std::string record = "\n ** CELL REDUCTION FAILED: DEGENERATE CELL - NO ANALYSIS **\n\n";
  EXPECT_TRUE(s.msg_has(record));
  EXPECT_NE(s.t.lst.text().find(record), std::string::npos);
  EXPECT_FALSE(s.msg_has("POSSIBLE 2-FOLD AXES"));
  // The primitive cell stays in WorkCell and is shown as P.
  EXPECT_EQ(s.last_msg_line(0).substr(0, 18), "  OUTPUT CELL    P");
  EXPECT_EQ(s.run.result.redvol, 0.0f);
}

TEST(Korvex, StraightAngleWithTwoRightAnglesStopsInTheVolumeCheck) {
  // With cos(alpha) = -1 and the other cosines 0, the volume factor 1 - cos²α - cos²β - cos²γ +
  // 2cosαcosβcosγ is 1 - 1 = 0. The test expects the volume stop here, not a reduction failure.
  Solution s({10, 10, 10, 180, 90, 90}, 'P');
  try {
    s.analyse();
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.text, "CELL VOLUME IMAGINARY!");
  }
}

TEST(Korvex, EachSolutionHandsBackItsOwnReducedCell) {
  Solution s({6, 5, 7, 90, 90, 90}, 'P');
  s.analyse();
  // The edges come back in ascending order: the cell (6, 5, 7) gives a = 5 and c = 7.
  EXPECT_EQ(s.run.result.redcel[0], 5.0f);
  EXPECT_EQ(s.run.result.redcel[2], 7.0f);
  // An all-zero cell on the same run must reset both the reduced cell and the reduced volume.
  s.run.sol.cell = {0, 0, 0, 0, 0, 0};
  s.analyse();
  EXPECT_EQ(s.run.result.redcel[0], 0.0f);
  EXPECT_EQ(s.run.result.redvol, 0.0f);
}

TEST(Korvex, MessageBannerOncePerSolutionAndControlBlockOnBothUnits) {
  Solution s({5, 6, 7, 90, 90, 90}, 'P');
  s.analyse();
  s.analyse();
  const std::string& msg = s.t.msg.text();
  std::size_t banners = 0;
  // Each search restarts one character past the previous hit, so every occurrence is counted once.
  // Two analyses give two banners.
  for (std::size_t p = msg.find("EXP. VERSION:"); p != std::string::npos; p = msg.find("EXP. VERSION:", p + 1)) ++banners;
  EXPECT_EQ(banners, 2u);
  EXPECT_TRUE(s.msg_has("    KORVEX - EXP. VERSION: 20/10/89.  -   TYPE <MANUAL> FOR HELP\n"));
  const std::string control = "1\n  CELL CONTROL NO.:  1\n ========================\n\n  FROM: Test solution";
  EXPECT_TRUE(s.msg_has(control));
  EXPECT_NE(s.t.lst.text().find(control), std::string::npos);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// Extreme cells end in a defined way: the analysis completes, or the limits
// message, the reduction-failure record or a stop ends it.
TEST(KorvexExtreme, EveryCellEndsInADefinedWay) {
  // The values are compared as integers below, so the enumerator order is part of the check. A run
  // that throws nothing and prints neither message counts as Completed.
  enum class End { Completed, Limits, ReductionFailed, Stop };
  struct Case {
    const char* what;
    std::array<float, 6> cell;
    char letter;
    End end;
  };
  const float inf = __builtin_inff();
  // Angles of 0.001 degrees give cosines that round to 1, so the volume is zero. Three straight
  // angles give a volume factor of 1 - 3 - 2 = -4, which ends in the stop.
  const Case cases[] = {
      {"zero volume, cosines round to 1", {10, 10, 10, 0.001f, 0.001f, 0.001f}, 'P', End::ReductionFailed},
      {"edges of 0.01", {0.01f, 0.01f, 0.01f, 90, 90, 90}, 'P', End::ReductionFailed},
      {"edges of 150", {150, 150, 150, 90, 90, 90}, 'F', End::Completed},
      {"needle", {0.5f, 0.5f, 140, 90, 90, 90}, 'P', End::Completed},
      {"oblique needle", {0.5f, 0.6f, 140, 89, 91, 92}, 'C', End::Completed},
      {"long oblique cell", {0.5f, 149, 150, 60, 120, 95}, 'P', End::Completed},
      {"three straight angles", {10, 11, 12, 180, 180, 180}, 'P', End::Stop},
      {"negative angles", {10, 11, 12, -80, -100, -110}, 'I', End::Completed},
      {"beyond single precision", {10, inf, 12, 90, 90, 90}, 'P', End::Limits},
      {"not a number", {10, 11, __builtin_nanf(""), 90, 90, 90}, 'P', End::Limits},
      {"negative edge", {-5, 6, 7, 90, 90, 90}, 'P', End::Limits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solution s(c.cell, c.letter);
    End end = End::Completed;
    try {
      s.analyse();
      if (s.msg_has("OUTSIDE THE LIMITS")) end = End::Limits;
      // If both messages appeared, the reduction failure would win because it is tested second.
      if (s.msg_has("CELL REDUCTION FAILED")) end = End::ReductionFailed;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.text, "CELL VOLUME IMAGINARY!");
      end = End::Stop;
    }
    // Cast to int so that gtest can print both values on a mismatch.
    EXPECT_EQ(static_cast<int>(end), static_cast<int>(c.end));
    if (end == End::Completed) {
      EXPECT_TRUE(s.msg_has("POSSIBLE 2-FOLD AXES"));
      EXPECT_TRUE(s.msg_has("  OUTPUT CELL    "));
    }
  }
}

}  // namespace
}  // namespace kx
