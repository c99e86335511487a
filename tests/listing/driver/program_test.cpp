// The two programs as the suite starts them: in the dataset's directory, with
// the real clock, process id and solution analysis.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/listing/driver/scratch_dir.h"

namespace kx {
namespace {

using testing::ScratchDir;

// Two records, each ended by a line feed, so the summary holds solutions 1 and 2 and each program
// reports "2 solutions processed".
const std::string kTwoSolutions =
    "20   187.4    160.165  1.00 F ZRSCAN       14Nov26 09:12:44A1        5.4307   5.4307   5.4307  90.000"
    "  90.000  90.000  339.0690  339.0690  339.0690    0.0000    0.0000    0.0000 Silicon standard\n"
    "19    98.1     69.935  0.44 P ZRSWEEP      14Nov26 09:15:10A3        4.1200   4.1200   4.1200  90.000"
    "  90.000  90.000  589.1000  589.1000  589.1000    0.0000    0.0000    0.0000 Perovskite phase\n";

// The shell runs the program in the dataset's directory, with its output streams sent to files
// named stdout and stderr there, so dir.stock() lists them beside the run's files. The arguments
// go in unquoted, so an empty `args` starts it with none. The result is the exit status, or -1
// when the program ended by a signal.
int start(const ScratchDir& dir, const char* program, const std::string& args) {
  const std::string command = "cd '" + dir.path() + "' && '" + program + "' " + args + " >stdout 2>stderr";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search goes on from one past each match, so overlapping matches count too: "aaa" holds
  // "aa" twice.
  for (std::size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
  return n;
}

// Without arguments korvex14 still exits 0 and records the failure only in zrrun. It writes
// nothing to either stream.
TEST(DriverProgram, Korvex14WritesRunFilesWithItsProcessId) {
  ScratchDir dir;
  ASSERT_EQ(start(dir, KX_KORVEX14, ""), 0);
  const auto files = dir.stock();
  EXPECT_TRUE(std::regex_match(files.at("zrsubpid"), std::regex("KX  [ 0-9]{7}[0-9]\n")));
  EXPECT_TRUE(std::regex_match(files.at("zrrun"), std::regex("KX  run time  [ 0-9]{4}\\.[0-9]{2}   "
                                                             "\\?\\? wrong number of arguments\n")));
  EXPECT_EQ(files.at("stdout"), "");
  EXPECT_EQ(files.at("stderr"), "");
}

TEST(DriverProgram, OneFrontPageForSeveralSolutions) {
  struct Case {
    const char* program;
    const char* heading;
    // korvex14 gives 8: DS1.SUM, DS1.KXO, DS1.KXT, DS1.KXM, stdout, stderr, zrsubpid and zrrun;
    // korvex13 writes neither run file, hence 6.
    std::size_t files;  // the summary, its three outputs, stdout, stderr and the run files
  };
  const Case cases[] = {
      {KX_KORVEX14, "Korvex analyses for solution    2 in Zandrite summary file for dataset DS1", 8},
      {KX_KORVEX13, "Korvex analysis for solution    2 in Zandrite summary file for dataset DS1", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir dir;
    dir.put("DS1.SUM", kTwoSolutions);
    ASSERT_EQ(start(dir, c.program, "DS1"), 0);
    const auto files = dir.stock();
    EXPECT_EQ(files.size(), c.files);
    const std::string& listing = files.at("DS1.KXO");
    // rfind from position 0 matches only at the start, so the listing must begin with this text.
    EXPECT_EQ(listing.rfind("1\n\n\n\n    Silicon standard", 0), 0u);
    EXPECT_EQ(occurrences(listing, "REFERENCES:"), 1u);
    // Each solution block opens with a form feed, so two solutions give two, while REFERENCES
    // appears once.
    EXPECT_EQ(occurrences(listing, "\f\n"), 2u);
    EXPECT_NE(listing.find(c.heading), std::string::npos);
    const std::string& messages = files.at("DS1.KXT");
    EXPECT_TRUE(messages.ends_with("\n    2 solutions processed\n\n"));
    EXPECT_EQ(occurrences(files.at("DS1.KXM"), "\n"), 4u + 2u);
    // Only korvex14 writes zrrun, so only its run is checked for a normal end.
    if (files.count("zrrun")) {
      EXPECT_TRUE(files.at("zrrun").ends_with("    Normal End\n"));
    }
    EXPECT_EQ(files.at("stderr"), "");
  }
}

}  // namespace
}  // namespace kx
