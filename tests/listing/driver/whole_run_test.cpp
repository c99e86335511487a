// Whole runs through the in-process driver with a fixed clock and process
// id: every file a run leaves behind, byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/listing/driver/scratch_dir.h"
#include "tests/support/golden.h"

namespace kx {
namespace {

using namespace korvex::listing;

// A record of the summary file with the given centring letter and cell.
std::string record(const char* letter, const char* cell, const char* title) {
  return std::string("20   187.4    160.165  1.00 ") + letter + " ZRSCAN       14Nov26 09:12:44A1     " + cell +
         "  100.0000  100.0000  100.0000    0.0000    0.0000    0.0000 " + title + "\n";
}

struct WholeRun {
  const char* name;
  Revision revision;
  std::string summary;  // empty: the sample dataset
  // Files that are the same as a golden file kept elsewhere: the file, and
  // that golden file's path from the source root.
  std::map<std::string, std::string> same_as = {};
};

// The sample's machine-readable file is the example beside it, in both
// revisions; its table of results does not depend on the revision.
const std::map<std::string, std::string> kSampleKept = {{"SAMPLE.KXM", "examples/SAMPLE.KXM"}};
const std::map<std::string, std::string> kSample13Kept = {
    {"SAMPLE.KXM", "examples/SAMPLE.KXM"}, {"SAMPLE.KXT", "tests/listing/driver/golden/sample14.SAMPLE.KXT"}};

std::vector<WholeRun> whole_runs() {
  return {
      {"sample14", Revision::R14, "", kSampleKept},
      {"sample13", Revision::R13, "", kSample13Kept},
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

// What a run of the dataset SAMPLE on `summary` leaves behind: its status,
// its error stream and every file of its directory.
struct RunResult {
  int status = -1;
  std::string err;
  std::map<std::string, std::string> files;
};

RunResult run_sample(Revision revision, const std::string& summary) {
  testing::ScratchDir dir;
  dir.put("SAMPLE.SUM", summary);
  FixedPlatform platform;
  platform.time = {2026, 12, 17, 9, 30, 15, 250};
  platform.process = 31337;
  std::ostringstream err;
  RunOptions opt;
  opt.revision = revision;
  opt.args = {"SAMPLE"};
  opt.dir = dir.path();
  opt.platform = &platform;
  opt.err = &err;
  RunResult result;
  result.status = run_program(opt);
  result.err = err.str();
  result.files = dir.stock();
  return result;
}

class WholeRunTest : public ::testing::TestWithParam<WholeRun> {};

TEST_P(WholeRunTest, EveryFileIsTheExpectedOne) {
  const WholeRun& c = GetParam();
  const std::string summary =
      c.summary.empty() ? testing::read_file(testing::source_path("examples/SAMPLE.SUM")) : c.summary;
  const RunResult run = run_sample(c.revision, summary);
  EXPECT_EQ(run.status, 0);
  const std::string prefix = std::string("tests/listing/driver/golden/") + c.name + ".";
  testing::expect_golden(prefix + "stderr", run.err);
  for (const auto& [file, contents] : run.files) {
    if (file == "SAMPLE.SUM") {
      EXPECT_EQ(contents, summary);
      continue;
    }
    const auto kept = c.same_as.find(file);
    testing::expect_golden(kept == c.same_as.end() ? prefix + file : kept->second, contents);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WholeRunTest, ::testing::ValuesIn(whole_runs()),
                         [](const ::testing::TestParamInfo<WholeRun>& run) { return std::string(run.param.name); });

// Records ended by a carriage return alone, or by every kind of end of line
// mixed, make the same run as records ended by line feeds: every solution is
// analysed and every file is the same.
TEST(WholeRunLineEnds, EveryEndOfLineGivesTheSameRun) {
  const std::string sample = testing::read_file(testing::source_path("examples/SAMPLE.SUM"));
  std::vector<std::string> records;
  for (std::size_t from = 0; records.size() < 5; from = sample.find('\n', from) + 1)
    records.push_back(sample.substr(from, sample.find('\n', from) - from));
  const auto joined = [&](const std::vector<const char*>& ends) {
    std::string text;
    for (std::size_t k = 0; k < records.size(); ++k) text += records[k] + ends[k];
    return text;
  };
  struct Case {
    const char* label;
    std::vector<const char*> ends;
  };
  const Case cases[] = {
      {"carriage returns", {"\r", "\r", "\r", "\r", "\r"}},
      {"carriage returns, none at the end", {"\r", "\r", "\r", "\r", ""}},
      {"carriage returns and line feeds", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}},
      {"mixed", {"\r", "\r\n", "\n", "\r", "\r\n"}},
  };
  for (const Revision revision : {Revision::R14, Revision::R13}) {
    const RunResult expected = run_sample(revision, joined({"\n", "\n", "\n", "\n", "\n"}));
    ASSERT_EQ(expected.status, 0);
    ASSERT_NE(expected.files.at("SAMPLE.KXT").find("\n    5 solutions processed\n"), std::string::npos);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (revision == Revision::R14 ? ", korvex14" : ", korvex13"));
      const RunResult run = run_sample(revision, joined(c.ends));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, expected.err);
      ASSERT_EQ(run.files.size(), expected.files.size());
      for (const auto& [file, contents] : expected.files) {
        if (file != "SAMPLE.SUM") {
          EXPECT_EQ(run.files.at(file), contents) << file;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kx
