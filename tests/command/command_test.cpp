// The korvex command in-process: arguments in, standard output, standard
// error and exit status out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/command.h"
#include "tests/driver/scratch_dir.h"
#include "tests/support/golden.h"

namespace kx {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome korvex(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome o;
  o.status = run_command(args, out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

const std::vector<std::string> kCell = {"cell", "5", "5", "5", "90", "90", "90.5"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every bad argument: exit status 1, nothing on the standard output, and a
// message on the standard error that names the argument.
TEST(CommandArguments, BadArgumentsAreNamedAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "A subcommand is required"},
      {{"list"}, "korvex: 'list' is not a subcommand (cell or sum)"},
      {{"cell", "5", "5", "5", "90", "90"}, "korvex cell: 6 cell values expected (A B C ALPHA BETA GAMMA), 5 given"},
      {with(kCell, {"90"}), "korvex cell: 6 cell values expected (A B C ALPHA BETA GAMMA), 7 given"},
      {{"cell"}, "6 cell values expected (A B C ALPHA BETA GAMMA), 0 given"},
      {{"cell", "5", "5", "five", "90", "90", "90"}, "korvex cell: C: 'five' is not a number"},
      {{"cell", "5", "5", "5", "90", "90x", "90"}, "korvex cell: BETA: '90x' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", "nan"}, "korvex cell: GAMMA: 'nan' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", ""}, "korvex cell: GAMMA: '' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", "9,5"}, "korvex cell: GAMMA: '9,5' is not a number"},
      {{"cell", "0.009", "5", "5", "90", "90", "90"}, "korvex cell: A: '0.009' is outside the limits (edges"},
      {{"cell", "5", "150.1", "5", "90", "90", "90"}, "korvex cell: B: '150.1' is outside the limits (edges"},
      {{"cell", "5", "5", "-5", "90", "90", "90"}, "korvex cell: C: '-5' is outside the limits (edges"},
      {{"cell", "0", "0", "0", "90", "90", "90"}, "korvex cell: A: '0' is outside the limits (edges"},
      {{"cell", "5", "5", "5", "180.01", "90", "90"}, "korvex cell: ALPHA: '180.01' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "90", "inf", "90"}, "korvex cell: BETA: 'inf' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "90", "90", "1e40"}, "korvex cell: GAMMA: '1e40' is outside the limits (angles"},
      {with(kCell, {"--centring", "X"}), "korvex cell: --centring: 'X' is not one of P A B C I F R"},
      {with(kCell, {"--centring", "c"}), "korvex cell: --centring: 'c' is not one of P A B C I F R"},
      {with(kCell, {"--centring", "CC"}), "korvex cell: --centring: 'CC' is not one of P A B C I F R"},
      {with(kCell, {"--centring"}), "--centring"},
      {with(kCell, {"--crit", "0"}), "korvex cell: --crit: '0' is out of range (above 0, at most 5 degrees)"},
      {with(kCell, {"--crit", "5.01"}), "korvex cell: --crit: '5.01' is out of range"},
      {with(kCell, {"--crit", "two"}), "korvex cell: --crit: 'two' is not a number"},
      {with(kCell, {"--crit"}), "--crit"},
      {with(kCell, {"--metr", "-0.001"}), "korvex cell: --metr: '-0.001' is out of range (at least 0, at most --crit)"},
      {with(kCell, {"--crit", "1", "--metr", "1.5"}), "korvex cell: --metr: '1.5' is out of range"},
      {with(kCell, {"--crit", "0.005"}), "korvex cell: --metr: the default 0.01 is above --crit '0.005'"},
      {with(kCell, {"--csv"}), "--csv"},
      {with(kCell, {"--verbose"}), "--verbose"},
      {{"sum"}, "FILE is required"},
      {{"sum", "A.SUM", "B.SUM"}, "B.SUM"},
      {{"sum", "A.SUM", "--json", "--csv"}, "--json excludes --csv"},
      {{"sum", "A.SUM", "--centring", "C"}, "--centring"},
      {{"sum", "A.SUM", "--crit", "9"}, "korvex sum: --crit: '9' is out of range"},
      {{"sum", "A.SUM", "--metr", "x"}, "korvex sum: --metr: 'x' is not a number"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE("korvex" + shown);
    const Outcome o = korvex(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.err.rfind("korvex", 0), 0u) << o.err;
  }
}

TEST(CommandArguments, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    const char* shows;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: korvex [OPTIONS] SUBCOMMAND"},
      {{"-h"}, "sum"},
      {{"cell", "--help"}, "--centring L"},
      {{"sum", "--help"}, "--csv"},
      {{"--version"}, "korvex 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome o = korvex(c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find(c.shows), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
  }
}

TEST(CommandSum, FileThatCannotBeReadAtAll) {
  testing::ScratchDir dir;
  dir.put("sub", testing::kDirEntry);
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {dir / "MISSING.SUM", "korvex sum: cannot read " + (dir / "MISSING.SUM") + ": No such file or directory\n"},
      {dir / "sub", "korvex sum: cannot read " + (dir / "sub") + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    for (const char* format : {"--json", "--csv", "--crit=2"}) {
      const Outcome o = korvex({"sum", c.file, format});
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err, c.message);
    }
  }
}

}  // namespace
}  // namespace kx
