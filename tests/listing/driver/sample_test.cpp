// The sample dataset shipped with the programs and its expected running summary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/listing/driver/scratch_dir.h"
#include "tests/support/golden.h"

namespace kx {
namespace {

TEST(SampleDataset, RunningSummaryIsTheExpectedOne) {
  testing::ScratchDir dir;
  dir.put("SAMPLE.SUM", testing::read_file(testing::source_path("examples/SAMPLE.SUM")));
  const std::string command = "cd '" + dir.path() + "' && '" KX_KORVEX14 "' SAMPLE >stdout 2>stderr";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto files = dir.stock();
  EXPECT_EQ(files.at("stderr"), "");
  EXPECT_EQ(files.at("zrrun").substr(files.at("zrrun").size() - 15), "    Normal End\n");
  testing::expect_golden("examples/SAMPLE.KXM", files.at("SAMPLE.KXM"));
  // Every Bravais lattice the program reports ends one of the chains.
  const std::string& listing = files.at("SAMPLE.KXO");
  for (const char* symbol : {"C    F", "C    I", "C    P", "T    P", "T    I", "H    P", "H    R", "O    P", "O    C",
                             "O    I", "O    F", "M    P", "M    I", "M    C", "A    P"}) {
    EXPECT_NE(listing.find(std::string("  CONV. CELL   ") + symbol), std::string::npos) << symbol;
  }
}

// A number beyond single precision reads as an infinity: that solution is
// outside the limits and the run goes on with the next one.
TEST(SampleDataset, NumberBeyondSinglePrecisionIsOutsideTheLimits) {
  testing::ScratchDir dir;
  const std::string good =
      "20   187.4    160.165  1.00 F ZRSCAN       14Nov26 09:12:44A1        5.4307   5.4307   5.4307  90.000"
      "  90.000  90.000";
  std::string huge = good;
  huge.replace(75, 9, "  1.0E+99");
  dir.put("BIG.SUM", huge + "\n" + good + "\n");
  const std::string command = "cd '" + dir.path() + "' && '" KX_KORVEX14 "' BIG >stdout 2>stderr";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto files = dir.stock();
  EXPECT_EQ(files.at("zrrun").substr(files.at("zrrun").size() - 15), "    Normal End\n");
  const std::string& msg = files.at("BIG.KXT");
  EXPECT_NE(msg.find(" INPUT CELLPARAMETERS OUTSIDE THE LIMITS:"), std::string::npos);
  EXPECT_NE(msg.find("    2 solutions processed"), std::string::npos);
  EXPECT_NE(files.at("BIG.KXO").find("  Infinity    5.4307"), std::string::npos);
}

}  // namespace
}  // namespace kx
