// Whole runs through the in-process driver with a fixed clock and process
// id: every file a run leaves behind, byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/driver/scratch_dir.h"
#include "tests/support/golden.h"

namespace kx {
namespace {

// A record of the summary file with the given centring letter and cell.
std::string record(const char* letter, const char* cell, const char* title) {
  return std::string("20   187.4    160.165  1.00 ") + letter + " ZRSCAN       14Nov26 09:12:44A1     " + cell +
         "  100.0000  100.0000  100.0000    0.0000    0.0000    0.0000 " + title + "\n";
}

struct WholeRun {
  const char* name;
  Revision revision;
  std::string summary;  // empty: the sample dataset
};

std::vector<WholeRun> whole_runs() {
  return {
      {"sample14", Revision::R14, ""},
      {"sample13", Revision::R13, ""},
      // Outside the limits, a degenerate cell and a plain one, one after the other.
      {"edges14", Revision::R14,
       record("P", "   0.0000   5.0000   5.0000  90.000  90.000  90.000", "zero edge") +
           record("C", "   5.0000   6.0000   7.0000 190.000  90.000  90.000", "angle above the limit") +
           record("P", "   5.0000   5.0000  10.0000 179.990 179.990   0.010", "flat cell") +
           record("I", "   4.0000   4.0000   6.0000  90.000  90.000  90.000", "body-centred tetragonal")},
      // An impossible cell stops the run after what came before it.
      {"stop14", Revision::R14,
       record("R", "   6.0000   6.0000  14.0000  90.000  90.000 120.000", "rhombohedral") +
           record("P", "   5.0000   5.0000   5.0000 150.000 150.000 150.000", "impossible angles") +
           record("P", "   5.0000   5.0000   5.0000  90.000  90.000  90.000", "never reached")},
  };
}

class WholeRunTest : public ::testing::TestWithParam<WholeRun> {};

TEST_P(WholeRunTest, EveryFileIsTheExpectedOne) {
  const WholeRun& c = GetParam();
  testing::ScratchDir dir;
  const std::string summary =
      c.summary.empty() ? testing::read_file(testing::source_path("examples/SAMPLE.SUM")) : c.summary;
  dir.put("SAMPLE.SUM", summary);
  FixedPlatform platform;
  platform.time = {2026, 12, 17, 9, 30, 15, 250};
  platform.process = 31337;
  std::ostringstream err;
  RunOptions opt;
  opt.revision = c.revision;
  opt.args = {"SAMPLE"};
  opt.dir = dir.path();
  opt.platform = &platform;
  opt.err = &err;
  EXPECT_EQ(run_program(opt), 0);
  const std::string prefix = std::string("tests/driver/golden/") + c.name + ".";
  testing::expect_golden(prefix + "stderr", err.str());
  for (const auto& [file, contents] : dir.stock()) {
    if (file == "SAMPLE.SUM") {
      EXPECT_EQ(contents, summary);
      continue;
    }
    testing::expect_golden(prefix + file, contents);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WholeRunTest, ::testing::ValuesIn(whole_runs()),
                         [](const ::testing::TestParamInfo<WholeRun>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace kx
