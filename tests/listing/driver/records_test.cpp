/*
 * Tests write_solution_block on an in-memory Run whose listing and message tapes are MemoryUnits,
 * so the output can be compared as text. The fixture fills one SolutionRecord. Each test sets the
 * revision, dataset name or solution number, then writes the block. The two revisions differ only
 * in the heading record; the rest must equal kBody, and nothing goes to the message tape.
 */
#include "driver/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/run.h"

namespace kx {
namespace {

using namespace korvex::listing;

template <std::size_t N>
void set(std::array<char, N>& field, const char* text) {
  // The whole field is reset to blank_field first, so columns past the text keep that value. The
  // text is copied without its terminating null.
  field = blank_field<N>();
  std::memcpy(field.data(), text, std::strlen(text));
}

class DriverSolutionBlock : public ::testing::Test {
 protected:
  // These values fix kBody: solvol 160.0f prints as 160.000, a gamma of 120.5 as 120.500, and
  // qpow's -0.0f keeps its sign as -0.000.
  DriverSolutionBlock() {
    run.tapes.lst = &lst;
    run.tapes.msg = &msg;
    SolutionRecord& s = run.sol;
    s.nsol = 1;
    s.i20 = 20;
    set(s.merit, "   187.4");
    s.solvol = 160.0f;
    s.vv1 = 1.0f;
    set(s.bl, "F");
    set(s.iprog, "ZRSCAN");
    set(s.rdate, "14Nov26");
    set(s.rtime, "09:12:44");
    set(s.pedig, "A1");
    s.cell = {5.4307f, 5.4307f, 5.4307f, 90.0f, 90.0f, 120.5f};
    s.qpow = {339.069f, 339.069f, 12.5f, 0.0f, -0.0f, 0.0f};
    set(s.title, "Silicon standard, face-centred cubic");
  }
  korvex::listing::Run run;
  MemoryUnit lst, msg;
};

// Everything after the heading record is the same in both programs.
const std::string kBody = "       Silicon standard, face-centred cubic" + std::string(44, ' ') +
                          "\n"
                          "\n"
                          "I20   Merit     Volume   V/V1  BL  IndexProg     Run Date/Time   Pedigree\n"
                          " 20   187.4    160.000   1.00   F  ZRSCAN       14Nov26 09:12:44A1     \n"
                          "\n"
                          "Direct cell:      a         b         c        alpha      beta     gamma\n"
                          "                5.4307    5.4307    5.4307    90.000    90.000   120.500\n"
                          "\n"
                          "Powder cell:     Q(A)      Q(B)      Q(C)      Q(D)      Q(E)      Q(F)\n"
                          "               339.069   339.069    12.500     0.000    -0.000     0.000\n"
                          "\n";

// The revision is left as the fixture built it. Of the 40-character name, only "DATASET-", its
// first eight characters, reaches the heading.
TEST_F(DriverSolutionBlock, Revision14ShowsEightCharactersOfTheDatasetName) {
  run.DatasetName = "DATASET-WITH-A-LONG-NAME" + std::string(16, ' ');
  write_solution_block(run);
  EXPECT_EQ(
      lst.text(),
      "\n\n\f\nKorvex analyses for solution    1 in Zandrite summary file for dataset DATASET-\n\n" + kBody);
  EXPECT_EQ(msg.text(), "");
}

// The number 12 is right-aligned in five columns, "   12", and the name keeps its padding.
TEST_F(DriverSolutionBlock, Revision13SaysAnalysis) {
  run.revision = Revision::R13;
  run.DatasetName = "DS1     ";
  run.sol.nsol = 12;
  write_solution_block(run);
  EXPECT_EQ(
      lst.text(),
      "\n\n\f\nKorvex analysis for solution   12 in Zandrite summary file for dataset DS1     \n\n" + kBody);
}

}  // namespace
}  // namespace kx
