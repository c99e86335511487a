/*
 * Tests the listing text helpers: the date and time stamps taken from a LocalTime, and the front
 * page written into a MemoryUnit for two revisions. Each front-page test writes a page with one
 * fixed moment, a 75-character title and the version " 20/10/89.". It then compares the whole page
 * with a golden file, checks the framed banner and stamp columns line by line, and checks that a
 * blank title keeps its trailing spaces.
 */
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/test_run.h"

namespace kx {
namespace {

using namespace korvex::listing;

LocalTime moment(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  return LocalTime{year, month, day, hour, minute, second, millisecond};
}

// The date keeps only the last two digits of the year, so 2105 gives "09Oct05". The time drops the
// milliseconds rather than rounding them, so 23:59:59.500 still reads "23:59:59".
TEST(TextsStamps, DateAndTime) {
  struct Case {
    LocalTime t;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {moment(2026, 3, 5, 7, 4, 9, 999), "05Mar26", "07:04:09"},
      {moment(2000, 1, 1, 0, 0, 0, 0), "01Jan00", "00:00:00"},
      {moment(1999, 12, 31, 23, 59, 59, 500), "31Dec99", "23:59:59"},
      {moment(2105, 10, 9, 12, 30, 5, 0), "09Oct05", "12:30:05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(datenow(c.t), c.date);
    EXPECT_EQ(timenow(c.t), c.time);
  }
}

std::vector<std::string> lines_of(const std::string& text) { return testing::lines(text); }

struct PageCase {
  const char* label;
  Revision revision;
  // Marks where the banner ends: the closing "1" sits at index banner_lines-3 and the first help
  // line at banner_lines+4. The value is 56 for R14 and 55 for R13.
  int banner_lines;
  const char* golden;
};

// Makes gtest print a parameter by its label instead of its raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.label; }

class TextsFrontPage : public ::testing::TestWithParam<PageCase> {
 protected:
  // The moment is fixed at 500 ms past 07:04:09, so the stamp line must show "05Mar26" and
  // "07:04:09".
  std::string page(const std::string& title) {
    MemoryUnit unit;
    write_front_page(unit, GetParam().revision, moment(2026, 3, 5, 7, 4, 9, 500), title, " 20/10/89.");
    return unit.text();
  }
};

const std::string kTitle =
    std::string("Silicon standard, face-centred cubic; Cu K-alpha1, 295 K, step 0.02 deg, scan 5 to 120 deg")
        .substr(0, 75);

TEST_P(TextsFrontPage, MatchesGoldenFile) {
  testing::expect_golden(std::string("tests/listing/texts/golden/") + GetParam().golden, page(kTitle));
}

TEST_P(TextsFrontPage, FramedBannerColumns) {
  const int n = GetParam().banner_lines;
  const std::vector<std::string> lines = lines_of(page(kTitle));
  ASSERT_GT(lines.size(), static_cast<std::size_t>(n + 5));
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[4], "    " + kTitle);
  // The frame runs from line 6 to the line of asterisks after the version.
  const int frame_end = n - 20;
  for (int k = 5; k < frame_end; ++k) {
    SCOPED_TRACE("line " + std::to_string(k + 1));
    ASSERT_EQ(lines[k].size(), 71u);
    EXPECT_EQ(lines[k][70], '*');
  }
  // The stamp line is index 15: the date starts at column 25 and the time at column 38.
  EXPECT_EQ(lines[15].substr(25, 7), "05Mar26");
  EXPECT_EQ(lines[15].substr(38, 8), "07:04:09");
  EXPECT_EQ(lines[frame_end - 3], " *        LATTICE SYMMETRY DETERMINATION (VERSION 20/10/89. - QX)     *");
  EXPECT_EQ(lines[n - 3], "1");
  EXPECT_EQ(lines[n - 1], "");
  // Four empty lines, then the first help block.
  EXPECT_EQ(lines[n + 4].substr(0, 32), "   ...THE PROGRAM KORVEX ANALYSE");
}

TEST_P(TextsFrontPage, BlankDescriptionLeavesABlankTitleLine) {
  // Four leading spaces plus 75 blanks give a line of 79 spaces, so trailing blanks are written
  // out, not trimmed.
  const std::vector<std::string> lines = lines_of(page(std::string(75, ' ')));
  EXPECT_EQ(lines[4], std::string(79, ' '));
}

const PageCase kPages[] = {
    {"Revision14", Revision::R14, 56, "front_page_14.txt"},
    {"Revision13", Revision::R13, 55, "front_page_13.txt"},
};

// Names each instance after its label, so the tests appear as
// Texts/TextsFrontPage.<test>/Revision14 and /Revision13.
std::string page_label(const ::testing::TestParamInfo<PageCase>& param) { return param.param.label; }

INSTANTIATE_TEST_SUITE_P(Texts, TextsFrontPage, ::testing::ValuesIn(kPages), page_label);

}  // namespace
}  // namespace kx
