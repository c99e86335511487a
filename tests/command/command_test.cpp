// The korvex command in-process: arguments in, standard output, standard
// error and exit status out.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <pty.h>
#include <regex>
#include <unistd.h>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "command/command.h"
#include "command/progress.h"
#include "tests/command/in_process.h"
#include "korvex/lines.h"
#include "tests/listing/driver/scratch_dir.h"
#include "tests/support/golden.h"

namespace korvex::command {
namespace {

namespace testing = kx::testing;

using testing::korvex;
using testing::Outcome;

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
      {{"list"}, "korvex: 'list' is not a subcommand (cell, sum, cells, group or test)"},
      {{"-x"}, "korvex: '-x' is not an option of korvex (--help, --version); a subcommand comes first"},
      {{"--json", "cell", "5", "5", "5", "90", "90", "90"}, "korvex: '--json' is not an option of korvex"},
      {{"cell", "5", "5", "5", "90", "90"}, "korvex cell: 6 cell values expected (A B C ALPHA BETA GAMMA), 5 given"},
      {with(kCell, {"90"}), "korvex cell: 6 cell values expected (A B C ALPHA BETA GAMMA), 7 given"},
      {{"cell"}, "6 cell values expected (A B C ALPHA BETA GAMMA), 0 given"},
      {{"cell", "5", "5", "five", "90", "90", "90"}, "korvex cell: C: 'five' is not a number"},
      {{"cell", "5", "5", "5", "90", "90x", "90"}, "korvex cell: BETA: '90x' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", "nan"}, "korvex cell: GAMMA: 'nan' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", ""}, "korvex cell: GAMMA: '' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", "9,5"}, "korvex cell: commas part some values and blanks alone others"},
      {{"cell", "5,5,5,,90,90,90"}, "korvex cell: an empty value before a comma"},
      {{"cell", "5,5,5,90,90,90,"}, "korvex cell: an empty value after a comma"},
      {{"cell", "5,5,5,90,90,ninety"}, "korvex cell: GAMMA: 'ninety' is not a number"},
      {{"cell", "5,5,5,90,90,90,P,Si"}, "korvex cell: the text 'Si' after the cell and its letter is no value"},
      {with(kCell, {"F", "--centring", "I"}), "korvex cell: the centring 'F' after the cell differs from --centring 'I'"},
      {with(kCell, {"X"}), "korvex cell: --centring: 'X' is not one of P A B C I F R"},
      {{"cell", "5", "5", "5", "90", "90", "+-90"}, "korvex cell: GAMMA: '+-90' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", "0x5A"}, "korvex cell: GAMMA: '0x5A' is not a number"},
      // The listing programs' limits go with their numerics.
      {{"cell", "0.009", "5", "5", "90", "90", "90", "--precision", "single"},
       "korvex cell: A: '0.009' is outside the limits (edges from 0.01 to 150 Angstrom in single precision)"},
      {{"cell", "5", "150.1", "5", "90", "90", "90", "--precision", "single"},
       "korvex cell: B: '150.1' is outside the limits (edges"},
      {{"cell", "5", "5", "5", "-90", "90", "90"}, "korvex cell: ALPHA: '-90' is outside the limits (angles above 0, below 180 degrees)"},
      {{"cell", "5", "5", "5", "90", "180", "90"}, "korvex cell: BETA: '180' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "180.01", "90", "90", "--precision", "single"},
       "korvex cell: ALPHA: '180.01' is outside the limits (angles up to 180 degrees in single precision)"},
      {with(kCell, {"--precision", "quad"}), "korvex cell: --precision: 'quad' is not double or single"},
      {with(kCell, {"--precision="}), "korvex cell: --precision: '' is not double or single"},
      {{"sum", "A.SUM", "--precision", "Single"}, "korvex sum: --precision: 'Single' is not double or single"},
      {{"cell", "5", "5", "-5", "90", "90", "90"}, "korvex cell: C: '-5' is outside the limits (edges"},
      {{"cell", "0", "0", "0", "90", "90", "90"}, "korvex cell: A: '0' is outside the limits (edges above 0, finite)"},
      {{"cell", "5", "5", "5", "180.01", "90", "90"}, "korvex cell: ALPHA: '180.01' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "90", "inf", "90"}, "korvex cell: BETA: 'inf' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "90", "90", "1e40"}, "korvex cell: GAMMA: '1e40' is outside the limits (angles"},
      {with(kCell, {"--centring", "X"}), "korvex cell: --centring: 'X' is not one of P A B C I F R"},
      {with(kCell, {"--centring", "c"}), "korvex cell: --centring: 'c' is not one of P A B C I F R"},
      {with(kCell, {"--centring", "CC"}), "korvex cell: --centring: 'CC' is not one of P A B C I F R"},
      {with(kCell, {"--centring"}), "--centring"},
      {with(kCell, {"--crit", "0"}), "korvex cell: --crit: '0' is out of range (above 0, at most 10 degrees)"},
      {with(kCell, {"--crit", "10.01"}), "korvex cell: --crit: '10.01' is out of range"},
      {with(kCell, {"--crit", "two"}), "korvex cell: --crit: 'two' is not a number"},
      {with(kCell, {"--crit"}), "--crit"},
      {with(kCell, {"--metr", "-0.001"}), "korvex cell: --metr: '-0.001' is out of range (at least 0, at most --crit)"},
      {with(kCell, {"--crit", "1", "--metr", "1.5"}), "korvex cell: --metr: '1.5' is out of range"},
      {with(kCell, {"--crit", "0.005"}), "korvex cell: --metr: the default 0.01 is above --crit '0.005'"},
      {with(kCell, {"--members"}), "korvex cell: unknown option: '--members'"},
      {with(kCell, {"--verbose"}), "--verbose"},
      {{"sum"}, "FILE is required"},
      {{"sum", "A.SUM", "B.SUM"}, "B.SUM"},
      {{"sum", "A.SUM", "--json", "--csv"}, "--json excludes --csv"},
      {{"sum", "A.SUM", "--csv", "--json"}, "korvex sum: --csv excludes --json\n"},
      {{"sum", "A.SUM", "--centring", "C"}, "--centring"},
      {{"sum", "A.SUM", "--crit", "11"}, "korvex sum: --crit: '11' is out of range"},
      {{"sum", "A.SUM", "--metr", "x"}, "korvex sum: --metr: 'x' is not a number"},
      // An option given empty is no number, never its default; an empty
      // value after "=" does not take the next word.
      {with(kCell, {"--crit", ""}), "korvex cell: --crit: '' is not a number"},
      {with(kCell, {"--metr", ""}), "korvex cell: --metr: '' is not a number"},
      {with(kCell, {"--crit=", "--json"}), "korvex cell: --crit: '' is not a number"},
      {with(kCell, {"--metr="}), "korvex cell: --metr: '' is not a number"},
      {with(kCell, {"--centring="}), "korvex cell: --centring: '' is not one of P A B C I F R"},
      {{"sum", "A.SUM", "--crit", ""}, "korvex sum: --crit: '' is not a number"},
      {{"sum", "A.SUM", "--metr=", "--csv"}, "korvex sum: --metr: '' is not a number"},
      // A value written as non-zero that is too small to hold never takes
      // the default of a zero.
      {{"cell", "5", "1e-400", "5", "90", "90", "90"}, "korvex cell: B: '1e-400' is outside the limits (edges"},
      {{"cell", "5", "5", "5", "90", "90", "-1e-400"}, "korvex cell: GAMMA: '-1e-400' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "1e-46", "90", "90", "--precision", "single"},
       "korvex cell: ALPHA: '1e-46' is outside the limits (angles"},
      {{"cell", "5", "5", std::string("0.") + std::string(60, '0') + "1", "90", "90", "90", "--precision", "single"},
       "korvex cell: C: '0.000000000"},
      {{"cell", "5", "5", std::string("0.") + std::string(330, '0') + "1", "90", "90", "90"},
       "korvex cell: C: '0.000000000"},
      {{"cell", "-200", "1e-400", "5", "90", "90", "90"}, "korvex cell: A: '-200' is outside the limits (edges"},
      {with(kCell, {"--crit", "1e-400"}), "korvex cell: --crit: '1e-400' is out of range"},
      // Negative numbers, infinities and the words after "--" are values.
      {{"cell", "--", "-5", "5", "5", "90", "90", "90"}, "korvex cell: A: '-5' is outside the limits (edges"},
      {{"cell", "5", "-.5", "5", "90", "90", "90"}, "korvex cell: B: '-.5' is outside the limits (edges"},
      {{"cell", "5", "5", "5", "90", "90", "-inf"}, "korvex cell: GAMMA: '-inf' is outside the limits (angles"},
      {{"cell", "--", "5", "5", "5", "90", "90", "-inf"}, "korvex cell: GAMMA: '-inf' is outside the limits (angles"},
      {{"cell", "5", "5", "5", "-Infinity", "90", "90"}, "korvex cell: ALPHA: '-Infinity' is outside the limits"},
      {{"cell", "5", "5", "5", "90", "90", "-nan"}, "korvex cell: GAMMA: '-nan' is not a number"},
      {{"cell", "5", "5", "5", "90", "90", "-.5x"}, "korvex cell: GAMMA: '-.5x' is not a number"},
      {{"cell", "5", "5", "5", "--", "90", "90", "90", "--json"}, "korvex cell: 6 cell values expected (A B C ALPHA BETA GAMMA), 7 given"},
      {with(kCell, {"--crit", "-inf"}), "korvex cell: --crit: '-inf' is out of range"},
      // Words nothing takes, in the order given.
      {{"sum", "A.SUM", "B.SUM", "C.SUM"}, "korvex sum: arguments not expected: 'B.SUM' 'C.SUM'\n"},
      {with(kCell, {"--bogus", "--other", "-x"}),
       "korvex cell: unknown options: '--bogus' '--other' '-x'\nRun 'korvex cell --help' for its options.\n"},
      {with(kCell, {"-e5"}), "korvex cell: unknown option: '-e5'\n"},
      {{"sum", "A.SUM", "B.SUM", "--frob=3"},
       "korvex sum: unknown option: '--frob=3'\nkorvex sum: argument not expected: 'B.SUM'\nRun 'korvex sum --help'"},
      {{"group", "A.SUM", "--threads", "2"}, "korvex group: unknown option: '--threads'\n"},
      // The derived lattices and the grouping.
      {with(kCell, {"--supercells", "9"}), "korvex cell: --supercells: '9' is out of range (0 to 8)"},
      {with(kCell, {"--subcells", "-1"}), "korvex cell: --subcells: '-1' is out of range (0 to 8)"},
      {with(kCell, {"--subcells", "2.5"}), "korvex cell: --subcells: '2.5' is not a whole number"},
      {with(kCell, {"--supercells="}), "korvex cell: --supercells: '' is not a whole number"},
      {{"cells", "-", "--supercells", "x"}, "korvex cells: --supercells: 'x' is not a whole number"},
      {{"group"}, "FILE is required"},
      {{"group", "A.SUM", "--index", "0"}, "korvex group: --index: '0' is out of range (1 to 8)"},
      {{"group", "A.SUM", "--index", "99999999999"}, "korvex group: --index: '99999999999' is out of range (1 to 8)"},
      {{"group", "A.SUM", "--length-tol", "0.2"}, "korvex group: --length-tol: '0.2' is out of range (above 0, at most 0.1)"},
      {{"group", "A.SUM", "--angle-tol", "0"}, "korvex group: --angle-tol: '0' is out of range (above 0, at most 10 degrees)"},
      {{"group", "A.SUM", "--csv", "--members"}, "korvex group: --members writes JSON Lines; it excludes --csv"},
      {{"group", "A.SUM", "--csv", "--json"}, "korvex group: --json excludes --csv"},
      {with(kCell, {"--json", "--csv"}), "korvex cell: --json excludes --csv"},
      {{"group", "A.SUM", "--supercells", "2"}, "--supercells"},
      // Standard uncertainties and the significance level.
      {{"cell", "5(3x)", "5", "5", "90", "90", "90"}, "korvex cell: A: '5(3x)' is not a number (an s.u. is written"},
      {{"cell", "5", "5", "5", "90", "90", "90(1"}, "korvex cell: GAMMA: '90(1' is not a number"},
      {{"cell", "5", "5", "-5(3)", "90", "90", "90"}, "korvex cell: C: '-5(3)' is outside the limits (edges"},
      {with(kCell, {"--su", "0.1"}), "korvex cell: --su: '0.1' is not EDGE,ANGLE (e.g. 0.0002,0.02)"},
      {with(kCell, {"--su", "0.2,0.02"}), "korvex cell: --su: '0.2,0.02' is out of range"},
      {with(kCell, {"--su", "-0.1,0.02"}), "korvex cell: --su: '-0.1,0.02' is out of range"},
      {with(kCell, {"--su", "x,0.02"}), "korvex cell: --su: 'x' is not a number"},
      {with(kCell, {"--su="}), "korvex cell: --su: '' is not EDGE,ANGLE"},
      {{"sum", "A.SUM", "--su", "0.01,0.01,0.01"}, "korvex sum: --su: '0.01,0.01,0.01' is not EDGE,ANGLE"},
      {with(kCell, {"--alpha", "0"}), "korvex cell: --alpha: '0' is out of range (above 0, below 1)"},
      {with(kCell, {"--alpha", "1"}), "korvex cell: --alpha: '1' is out of range (above 0, below 1)"},
      {{"cells", "-", "--alpha", "p"}, "korvex cells: --alpha: 'p' is not a number"},
      {{"group", "A.SUM", "--su", "0.1,0.1"}, "--su"},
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
      {{"--version"}, "korvex 2."},
      {{"-V"}, "korvex 2."},
      {{"cell", "--help"}, "--precision P"},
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

// A record of a summary file with the given centring letter and cell.
std::string record(const char* letter, const char* cell, const char* title) {
  return std::string("20   187.4    160.165  1.00 ") + letter + " ZRSCAN       14Nov26 09:12:44A1     " + cell +
         "  100.0000  100.0000  100.0000    0.0000    0.0000    0.0000 " + title + "\n";
}

// A record that cannot be read, a stop, a cell outside the limits and a
// degenerate one each get their own entry; the run goes on to the end.
TEST(CommandSum, EveryRecordGetsItsEntry) {
  testing::ScratchDir dir;
  std::string unreadable = record("P", "   5.0000   5.0000   5.0000  90.000  90.000  90.000", "bad I20");
  unreadable.replace(0, 2, "x2");
  dir.put("EDGES.SUM",
          record("I", "   4.0000   4.0000   6.0000  90.000  90.000  90.000", "body-centred tetragonal") + unreadable +
              record("P", "   5.0000   5.0000   5.0000 150.000 150.000 150.000", "impossible angles") +
              record("P", "   0.0000   5.0000   5.0000  90.000  90.000  90.000", "zero edge") +
              record("P", "   5.0000   5.0000  10.0000 179.990 179.990   0.010", "flat cell") +
              record("R", "   6.0000   6.0000  14.0000  90.000  90.000 120.000", "rhombohedral  "));
  const std::string file = dir / "EDGES.SUM";
  const std::string diagnostic = "korvex sum: " + file +
                                 ", line 2: the record cannot be read: a field does not hold what the summary "
                                 "format asks for\n";

  const Outcome json = korvex({"sum", file, "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, diagnostic);
  const std::vector<std::string> starts = {
      R"({"solution":1,"title":"body-centred tetragonal","status":"analysed",)",
      R"({"solution":2,"line":2,"status":"unreadable","message":"a field does not hold what the summary format asks for"})",
      R"({"solution":3,"title":"impossible angles","status":"stopped","message":"CELL VOLUME IMAGINARY!",)",
      R"({"solution":4,"title":"zero edge","status":"outside-limits","message":"the cell is outside the limits)",
      R"({"solution":5,"title":"flat cell","status":"stopped","message":"CELL VOLUME ZERO!",)",
      R"({"solution":6,"title":"rhombohedral","status":"analysed",)",
  };
  testing::expect_lines_start(json.out, starts);
  EXPECT_NE(json.out.find(R"("lattice":"tI","metrical":true,"fom":)"), std::string::npos);
  EXPECT_NE(json.out.find(R"("lattice":"hR","metrical":true,"fom":)"), std::string::npos);

  const Outcome csv = korvex({"sum", file, "--csv"});
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.err, diagnostic);
  EXPECT_NE(csv.out.find("\n1,analysed,I,4,4,6,90,90,90,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\n2,unreadable,,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\n3,stopped,P,5,5,5,150,150,150,,,,,,,,,,,,,,,,,,,,,,CELL VOLUME IMAGINARY!,impossible angles\n"),
            std::string::npos)
      << csv.out;
  // The reason of the record that cannot be read, in its column.
  EXPECT_NE(csv.out.find("\n2,unreadable,,,,,,,,,,,,,,,,,,,,,,,,,,,,,a field does not hold what the summary format "
                         "asks for,\n"),
            std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("\n6,analysed,R,6,6,14,90,90,120,"), std::string::npos) << csv.out;

  const Outcome text = korvex({"sum", file});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, diagnostic);
  EXPECT_NE(text.out.find("     2  unreadable record (line 2): "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("stopped: CELL VOLUME IMAGINARY!\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("hR metrical   hR\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("candidates"), std::string::npos) << text.out;
  // Asked for, the count of candidate lattices of each (hR, three
  // monoclinic, the reduced cell), in every format; without, none (null in
  // the JSON).
  const Outcome counted = korvex({"sum", file, "--candidates"});
  EXPECT_NE(counted.out.find("hR metrical            5  hR\n"), std::string::npos) << counted.out;
  EXPECT_NE(korvex({"sum", file, "--candidates", "--csv"}).out.find("\n6,analysed,R,6,6,14,"), std::string::npos);
  EXPECT_NE(korvex({"sum", file, "--candidates", "--csv"}).out.find(",5,hR,tolerance,,true,\"a,b,c\",436.4768035073571,,rhombohedral\n"),
            std::string::npos);
  EXPECT_NE(json.out.find(R"("candidates":null,"derived":null})"), std::string::npos);
  EXPECT_NE(korvex({"sum", file, "--json", "--candidates"}).out.find(R"("candidates":[{"lattice":"hR",)"),
            std::string::npos);
}

// One record must not end a run.  A cell of 1e60 Angstrom once threw out
// of the writing of its monoclinic settings: the run ended with exit status
// 3, the records after it and the block before it lost.  Now every record
// has its entry in every format, the candidates included, and a cell whose
// volume is no double (1e154) is outside the limits.  A flat cell that
// single precision analyses to a centred monoclinic cell without a volume
// ended the run the same way; it has no C and I settings (null).
TEST(CommandSum, OneRecordDoesNotEndTheRun) {
  testing::ScratchDir dir;
  dir.put("MIX.SUM", record("P", "   5.0000   5.0000   5.0000  90.000  90.000  90.000", "cubic") +
                         record("P", "   1.0E60   1.0E60   1.0E60  90.000  90.000  90.000", "huge cubic") +
                         record("P", "  1.0E154  1.0E154  1.0E154  90.000  90.000  90.000", "too huge") +
                         record("I", "   4.0000   4.0000   6.0000  90.000  90.000  90.000", "tI") +
                         record("A", "  17.7700  19.1700   8.8000  90.000  90.000 179.963", "flat"));
  const std::string file = dir / "MIX.SUM";
  for (const char* precision : {"double", "single"}) {
    for (const std::vector<std::string>& format : {std::vector<std::string>{"--json"}, {"--csv"}, {}}) {
      const Outcome o = korvex(with({"sum", file, "--candidates", "--precision", precision}, format));
      SCOPED_TRACE(o.out);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), format.empty() ? 7 : 5 + (format[0] == "--csv"));
    }
  }
  const Outcome single = korvex({"sum", file, "--candidates", "--precision", "single", "--json"});
  EXPECT_NE(single.out.find(R"({"solution":5,"title":"flat","status":"analysed",)"), std::string::npos) << single.out;
  const Outcome json = korvex({"sum", file, "--candidates", "--json"});
  const std::vector<std::string> starts = {
      R"({"solution":1,"title":"cubic","status":"analysed",)",
      R"({"solution":2,"title":"huge cubic","status":"analysed",)",
      R"({"solution":3,"title":"too huge","status":"outside-limits","message":"the cell is outside the limits: its volume)",
      R"({"solution":4,"title":"tI","status":"analysed",)",
      R"({"solution":5,"title":"flat","status":"analysed",)",
  };
  testing::expect_lines_start(json.out, starts);
  EXPECT_NE(json.out.find(R"("lattice":"cP","metrical":true,"fom":)"), std::string::npos);
  // The cell of 1e60 Angstrom as one command, with its 22 candidates.
  const Outcome huge = korvex({"cell", "1e60", "1e60", "1e60", "90", "90", "90"});
  EXPECT_EQ(huge.status, 0);
  EXPECT_NE(huge.out.find("\nCandidates: 22 "), std::string::npos) << huge.out;
}

// Without an unreadable record the exit status is 0, stops or not.  Every
// end of line (a line feed, a carriage return and line feed, a carriage
// return alone), a last record without one and a line that runs on for a
// megabyte after its record read as the same records.
TEST(CommandSum, EndsOfLine) {
  testing::ScratchDir dir;
  const std::string a = record("P", "   5.0000   5.0000   5.0000 150.000 150.000 150.000", "impossible angles");
  const std::string b = record("C", "   5.4140   8.5500   6.3200  90.000  90.000  90.000", "layered");
  const std::string bare_a = a.substr(0, a.size() - 1);
  const std::string bare_b = b.substr(0, b.size() - 1);
  dir.put("UNIX.SUM", a + b);
  const Outcome unix_file = korvex({"sum", dir / "UNIX.SUM", "--json"});
  EXPECT_EQ(unix_file.status, 0);
  EXPECT_EQ(unix_file.err, "");
  EXPECT_NE(unix_file.out.find(R"("solution":2,"title":"layered","status":"analysed")"), std::string::npos);
  std::string long_a = bare_a;
  long_a.resize(258, ' ');
  long_a.resize(258 + (1u << 20), 'x');
  struct Case {
    const char* file;
    std::string text;
  };
  const Case cases[] = {
      {"DOS.SUM", bare_a + "\r\n" + bare_b},
      {"CR.SUM", bare_a + "\r" + bare_b + "\r"},
      {"MIXED.SUM", bare_a + "\r" + bare_b + "\r\n"},
      {"LONG.SUM", long_a + "\n" + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.put(c.file, c.text);
    const Outcome o = korvex({"sum", dir / c.file, "--json"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, unix_file.out);
  }
}

TEST(CommandCell, ResultsForEachFormatAndTolerance) {
  const Outcome text = korvex(kCell);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("Result: oC (orthorhombic), metrical, FOM 0.000\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n     9  cP        0.500  pseudo "), std::string::npos) << text.out;
  // The candidates after the chain: cubic first, the reduced cell last.
  EXPECT_NE(text.out.find("\nCandidates: 22 "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  cP          0.500  1,2,3,4,5,6,7,8,9   5.0000   5.0000   5.0000   90.000   90.000   90.500"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n  aP          0.000  -  "), std::string::npos) << text.out;

  const Outcome json = korvex(with(kCell, {"--json"}));
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.rfind(R"({"status":"analysed","message":null,"warnings":[],"input":{"centring":"P","cell":[5,5,5,90,90,90.5],)", 0), 0u);
  EXPECT_EQ(json.out.back(), '\n');
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);

  // A tolerance below the misfit of the cubic axes: orthorhombic at once.
  const Outcome strict = korvex(with(kCell, {"--crit", "0.3", "--json"}));
  EXPECT_EQ(strict.status, 0);
  EXPECT_NE(strict.out.find(R"("passes":[{"axes":3,"system":"orthorhombic","lattice":"oC","metrical":true,)"),
            std::string::npos)
      << strict.out;
  // A metrical limit above the misfit: cubic, metrically.
  const Outcome loose = korvex(with(kCell, {"--metr=0.6", "--json"}));
  EXPECT_NE(loose.out.find(R"("lattice":"cP","metrical":true,"fom":0.50000000000000)"), std::string::npos) << loose.out;
  // The same in single precision: korvex14's figure of merit, written as
  // the single-precision number it is.
  const Outcome single = korvex(with(kCell, {"--metr=0.6", "--json", "--precision", "single"}));
  EXPECT_NE(single.out.find(R"("lattice":"cP","metrical":true,"fom":0.49962404,)"), std::string::npos) << single.out;

  // The centring letter, and negative angles, which single precision takes
  // as the listing programs do.
  const Outcome centred = korvex({"cell", "5.4307", "5.4307", "5.4307", "90", "90", "90", "--centring", "F"});
  EXPECT_NE(centred.out.find("Result: cF (cubic), metrical"), std::string::npos) << centred.out;
  const Outcome negative = korvex({"cell", "5", "6", "7", "-90", "90", "90", "--json", "--precision", "single"});
  EXPECT_EQ(negative.status, 0) << negative.err;
  EXPECT_NE(negative.out.find(R"("cell":[5,6,7,-90,90,90])"), std::string::npos) << negative.out;
  // Written with a leading point, an exponent or after "--", as values.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"cell", "--precision=single", "--json", "5", "6", "7", "-.9e2", "-90", "90"},
        std::vector<std::string>{"cell", "--precision=single", "--json", "--", "5", "6", "7", "-.9e2", "-90", "90"},
        std::vector<std::string>{"cell", "--crit=2.5", "--precision", "single", "--json", "--", "5", "6", "7", "-90",
                                 "-90", "90"}}) {
    const Outcome o = korvex(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(R"("cell":[5,6,7,-90,-90,90])"), std::string::npos) << o.out;
  }
}

// A cell the analysis cannot take to the end: its result is written as for
// any cell, the reason goes to the standard error, and the status is 1.
TEST(CommandCell, CellsThatCannotBeAnalysed) {
  struct Case {
    std::vector<std::string> cell;
    const char* json_start;
    const char* reason;
  };
  const Case cases[] = {
      {{"cell", "5", "5", "5", "150", "150", "150"}, R"({"status":"stopped","message":"CELL VOLUME IMAGINARY!",)",
       "korvex cell: stopped: CELL VOLUME IMAGINARY!\n"},
      {{"cell", "5", "7", "9", "40", "50", "90"}, R"({"status":"stopped","message":"CELL VOLUME ZERO!",)",
       "korvex cell: stopped: CELL VOLUME ZERO!\n"},
      {{"cell", "5", "5", "10", "179.99", "179.99", "0.01", "--precision", "single"},
       R"({"status":"reduction-failed","message":)",
       "korvex cell: reduction-failed: the cell is degenerate and could not be reduced\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Outcome text = korvex(c.cell);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, c.reason);
    EXPECT_NE(text.out.find("\n  input cell"), std::string::npos) << text.out;
    const Outcome json = korvex(with(c.cell, {"--json"}));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, c.reason);
    EXPECT_EQ(json.out.rfind(c.json_start, 0), 0u) << json.out;
  }
}

// A centring letter of a summary that is no UTF-8 (written in Latin-1) comes
// out as its Latin-1 character in every format, as in the JSON output.
TEST(CommandSum, LetterThatIsNoUtf8) {
  testing::ScratchDir dir;
  dir.put("LATIN1.SUM", record("\xe9", "   5.0000   5.0000   5.0000  90.000  90.000  90.000", "caf\xe9"));
  const std::string file = dir / "LATIN1.SUM";
  EXPECT_NE(korvex({"sum", file, "--csv"}).out.find("\n1,analysed,\xc3\xa9,5,5,5,90,90,90,"), std::string::npos);
  EXPECT_NE(korvex({"sum", file}).out.find("\n     1  \xc3\xa9    5.0000"), std::string::npos);
  EXPECT_EQ(korvex({"sum", file, "--json"}).out.rfind(R"({"solution":1,"title":"caf\u00e9","status":"analysed",)", 0),
            0u);
}

// A plain list of cells: comments, blank lines, blanks, tabs and commas,
// standard uncertainties; each cell gives what `korvex cell` gives for it,
// each line that is no cell its own entry with the reason, and the run goes
// on to the end (exit status 1).
TEST(CommandCells, PlainListsOfCells) {
  const std::string list =
      "# silicon, niobium and a pseudo-cubic cell\n"
      "5.4307(3) 5.4307 5.4307 90 90 90 F\n"
      "\n"
      "3.3065,3.3065, 3.3065 ,90,90,90,I   # body-centred\n"
      "\t5\t5\t5\t90\t90\t90.5\n"
      "5 5 5 90 90\n"
      "5,,5,5,90,90,90\n"
      "4 4 4 90 90 90 X\n"
      "5 1e-400 5 90 90 90\n"
      "5 5 5 90 90 ninety\n" +
      std::string(5000, ' ') + "5 5 5 90 90 90\n"
      "6 6 6 90 90 90";
  struct Entry {
    int line;
    std::vector<std::string> cell;  // the same cell for `korvex cell`; empty: no cell
    const char* reason;
    const char* json_start = nullptr;  // of a cell `korvex cell` refuses
    const char* id = "";               // the identifier of the line, from its comment
  };
  const Entry entries[] = {
      {2, {"5.4307(3)", "5.4307", "5.4307", "90", "90", "90", "--centring", "F"}, ""},
      {4, {"3.3065", "3.3065", "3.3065", "90", "90", "90", "--centring", "I"}, "", nullptr, "body-centred"},
      {5, {"5", "5", "5", "90", "90", "90.5"}, ""},
      {6, {}, "6 values (a b c alpha beta gamma) and a centring letter or none expected, 5 given"},
      {7, {}, "an empty value before a comma"},
      {8, {}, "the centring 'X' is not one of P A B C I F R"},
      {9, {}, "", R"({"line":9,"status":"outside-limits","message":"the cell is outside the limits)"},
      {10, {}, "gamma: 'ninety' is not a number"},
      {11, {}, "the line is longer than 4096 characters"},
      {12, {"6", "6", "6", "90", "90", "90"}, ""},
  };
  testing::ScratchDir dir;
  dir.put("CELLS.TXT", list);
  for (const bool from_input : {false, true}) {
    const Outcome json = from_input ? korvex({"cells", "-", "--json"}, list) : korvex({"cells", dir / "CELLS.TXT", "--json"});
    EXPECT_EQ(json.status, 1);
    std::istringstream lines(json.out);
    std::string line;
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.line);
      ASSERT_TRUE(std::getline(lines, line));
      const std::string start = "{\"line\":" + std::to_string(e.line) + "," +
                                (*e.id != '\0' ? "\"id\":\"" + std::string(e.id) + "\"," : std::string());
      if (e.json_start != nullptr) {
        EXPECT_EQ(line.rfind(e.json_start, 0), 0u) << line;
        EXPECT_EQ(json.err.find(", line " + std::to_string(e.line) + ":"), std::string::npos) << json.err;
      } else if (e.cell.empty()) {
        EXPECT_EQ(line, start + R"("status":"unreadable","message":")" + e.reason + "\"}");
        EXPECT_NE(json.err.find(", line " + std::to_string(e.line) + ": the cell cannot be read: " + e.reason),
                  std::string::npos)
            << json.err;
      } else {
        std::vector<std::string> args = {"cell"};
        args.insert(args.end(), e.cell.begin(), e.cell.end());
        args.push_back("--json");
        const std::string alone = korvex(args).out;
        // The cell alone, without its candidates (a list asks for them).
        EXPECT_EQ(line.substr(start.size()),
                  alone.substr(1, alone.find(",\"candidates\":[") - 1) + ",\"candidates\":null,\"derived\":null}");
      }
    }
    EXPECT_FALSE(std::getline(lines, line));
  }
  // Every cell readable: status 0; the text and the CSV number the lines.
  const std::string good = "5 5 5 90 90 90.5\n# end\n";
  EXPECT_EQ(korvex({"cells"}, good).status, 0);
  EXPECT_NE(korvex({"cells"}, good).out.find("\n     1  P    5.0000"), std::string::npos);
  EXPECT_EQ(korvex({"cells", "-", "--csv"}, good).out.rfind("line,status,centring,a,", 0), 0u);
  EXPECT_NE(korvex({"cells", "-", "--csv"}, good).out.find("\n1,analysed,P,5,5,5,90,90,90.5,"), std::string::npos);
}

// The derived lattices of a tetragonal P cell: of index 2, the two body-
// centred lattices are the more symmetric ones, and the counts of each kind
// add up to the 7 sublattices of index 2.  A C-centred monoclinic cell shows
// its setting of beta nearer 90 degrees, and the JSON both.
TEST(CommandCell, DerivedLatticesAndMonoclinicSettings) {
  const std::vector<std::string> tetragonal = {"cell", "4.1", "4.1", "5.8", "90", "90", "90", "--supercells", "2",
                                               "--subcells", "2"};
  const Outcome text = korvex(tetragonal);
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("\nDerived lattices: 10 (supercells of index 2, subcells of index 2); 2 more symmetric "
                          "than tP\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  tI        0.000  metrical  supercell      2      1   5.7983   5.7983  11.6000"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  and 8 more, none more symmetric than tP (all of them in --json)\n"), std::string::npos);
  const Outcome json = korvex(with(tetragonal, {"--json"}));
  for (const std::string kind : {"supercell", "subcell"}) {
    int count = 0;
    const std::string key = "{\"kind\":\"" + kind + "\",\"index\":2,\"count\":";
    for (std::size_t at = json.out.find(key); at != std::string::npos; at = json.out.find(key, at + 1))
      count += std::stoi(json.out.substr(at + key.size()));
    EXPECT_EQ(count, 7) << kind;
  }
  EXPECT_NE(json.out.find(R"({"kind":"supercell","index":2,"count":1,"basis":"a-b,a+b,2c",)"), std::string::npos)
      << json.out;
  // Not asked for: null.
  EXPECT_NE(korvex(with(kCell, {"--json"})).out.find(R"("derived":null})"), std::string::npos);

  const std::vector<std::string> monoclinic = {"cell", "10", "6", "8", "90", "110", "90", "--centring", "C"};
  EXPECT_NE(korvex(monoclinic).out.find("\n  C setting           10.0000   6.0000   8.0000   90.000  110.000   90.000"),
            std::string::npos)
      << korvex(monoclinic).out;
  const std::string settings = korvex(with(monoclinic, {"--json"})).out;
  EXPECT_NE(settings.find(R"("basis":"a,b,c","monoclinic":[{"centring":"C","cell":[10,6,8,90,110,90],)"
                          R"("from_input":[[1,0,0],[0,1,0],[0,0,1]],"basis":"a,b,c"},{"centring":"I","cell":[8,6,)"),
            std::string::npos)
      << settings;
}

// Solutions of one lattice in different settings are one group; a lattice
// of twice the volume is a supercell of index 2 of it, seen from both sides.
TEST(CommandGroup, SolutionsOfOneLatticeAndTheirRelations) {
  testing::ScratchDir dir;
  const std::string summary =
      record("P", "   4.1000   4.1000   5.8000  90.000  90.000  90.000", "tP") +
      record("P", "   4.1000   4.1000   7.1028  90.000  54.744  90.000", "tP in another setting") +
      record("P", "   4.1000   4.1000  11.6000  90.000  90.000  90.000", "c doubled") +
      record("P", "   5.0000   5.0000   5.0000  90.000  90.000  90.000", "bad I20") +
      record("P", "   3.0000   3.0000   3.0000  90.000  90.000  90.000", "cubic") +
      record("I", "   5.7983   5.7983  11.6000  90.000  90.000  90.000", "body-centred");
  // The fourth record's first field holds no number.
  std::size_t fourth = 0;
  for (int k = 0; k < 3; ++k) fourth = summary.find('\n', fourth) + 1;
  dir.put("G.SUM", summary.substr(0, fourth) + "x" + summary.substr(fourth + 1));
  const Outcome json = korvex({"group", dir / "G.SUM", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.err.find("korvex group: "), std::string::npos) << json.err;
  EXPECT_NE(json.err.find(", line 4: the record cannot be read"), std::string::npos) << json.err;
  const std::string expected[] = {
      R"({"group":1,"solutions":[1,2],"status":"analysed","lattice":"tP",)",
      R"("related":[{"group":2,"relation":"subcell","index":2},{"group":4,"relation":"subcell","index":2}]})",
      R"({"group":2,"solutions":[3],"status":"analysed","lattice":"tP",)",
      R"("related":[{"group":1,"relation":"supercell","index":2}]})",
      R"({"group":3,"solutions":[5],"status":"analysed","lattice":"cP",)",
      R"("related":[]})",
      R"({"group":4,"solutions":[6],"status":"analysed","lattice":"tI",)",
      R"("related":[{"group":1,"relation":"supercell","index":2}]})",
  };
  std::istringstream lines(json.out);
  std::string line;
  for (std::size_t k = 0; k < std::size(expected); k += 2) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind(expected[k], 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - std::string(expected[k + 1]).size()), expected[k + 1]) << line;
  }
  EXPECT_FALSE(std::getline(lines, line));

  const Outcome text = korvex({"group", "-"}, summary);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.rfind("6 solutions in 5 groups (one lattice: edges within 0.20 %, angles within 0.200 degrees; "
                           "relations up to index 4)\n",
                           0),
            0u)
      << text.out;
  EXPECT_NE(text.out.find("  97.498  1 2\n          a subcell of index 2 of group 2\n"), std::string::npos)
      << text.out;
  // No relations sought: none.
  EXPECT_EQ(korvex({"group", "-", "--index", "1"}, summary).out.find("of index"), std::string::npos);
}

// --members: one line per solution, each placed in its group's setting (the
// tP cell in another setting by a matrix of determinant 1, the centred
// monoclinic group with both its settings, the unreadable record left out).
TEST(CommandGroup, MembersInTheSettingOfTheirGroup) {
  const std::string summary =
      record("P", "   4.1000   4.1000   5.8000  90.000  90.000  90.000", "tP") +
      record("P", "   4.1000   4.1000   7.1028  90.000  54.744  90.000", "tP in another setting") +
      record("C", "  10.0000   6.0000   8.0000  90.000 110.000  90.000", "mC") +
      record("P", "   5.0000   5.0000   5.0000  90.000 190.000  90.000", "no reduced cell");
  const Outcome out = korvex({"group", "-", "--members"}, summary);
  EXPECT_EQ(out.status, 0) << out.err;
  const std::vector<std::string> expected = {
      R"({"solution":1,"group":1,"to_group":[[1,0,0],[0,1,0],[0,0,1]],"basis":"a,b,c","misfit":{"edge":0,"angle":0},"monoclinic":null})",
      R"({"solution":2,"group":1,"to_group":[[-1,0,0],[0,-1,0],[-1,0,1]],"basis":"-a,-b,-a+c","misfit":{"edge":2.1)",
      R"({"solution":3,"group":2,"to_group":[[1,0,0],[0,1,0],[0,0,1]],"basis":"a,b,c","misfit":{"edge":0,"angle":0},"monoclinic":[{"centring":"C",)",
      R"({"solution":4,"group":3,"to_group":null,"basis":null,"misfit":null,"monoclinic":null})",
  };
  testing::expect_lines_start(out.out, expected);
}

// `sum -` reads the summary from the standard input, as the file; a read
// failure in the middle ends the run with the entries before it (status 2).
TEST(CommandSum, StandardInputAndItsFailures) {
  const std::string summary = testing::read_file(testing::source_path("examples/SAMPLE.SUM"));
  const Outcome file = korvex({"sum", testing::source_path("examples/SAMPLE.SUM"), "--json"});
  ASSERT_EQ(file.status, 0);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
    const Outcome piped = korvex({"sum", "-", "--json"}, summary, piece);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, file.out);
  }
  // The failure in the third record: the first two are written.
  const std::size_t third = summary.find('\n', summary.find('\n') + 1) + 10;
  const Outcome failed = korvex({"sum", "-", "--json"}, summary, 64, third);
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(std::count(failed.out.begin(), failed.out.end(), '\n'), 2) << failed.out;
  EXPECT_EQ(failed.err, "korvex sum: cannot read the standard input: Input/output error\n");
  const Outcome cells = korvex({"cells"}, "5 5 5 90 90 90\n6 6 6 90", 64, 20);
  EXPECT_EQ(cells.status, 2);
  EXPECT_EQ(cells.err, "korvex cells: cannot read the standard input: Input/output error\n");
}

// A group whose first solution was not analysed says why; in single
// precision the reals are the single-precision numbers, written as every
// other output writes them.
TEST(CommandGroup, StatusAndSinglePrecision) {
  const std::string summary = record("P", "   5.0000   5.0000   5.0000 150.000 150.000 150.000", "impossible") +
                              record("C", "   5.4140   8.5500   6.3200  90.000  90.000  90.000", "layered");
  const Outcome json = korvex({"group", "-", "--json"}, summary);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.rfind(R"({"group":1,"solutions":[1],"status":"stopped","lattice":null,"fom":null,)"
                           R"("reduced":null,"related":[]})"
                           "\n",
                           0),
            0u)
      << json.out;
  const Outcome single = korvex({"group", "-", "--json", "--precision", "single"}, summary);
  const Outcome sum = korvex({"sum", "-", "--json", "--precision", "single"}, summary);
  const std::size_t at = sum.out.find(R"("reduced":{"cell":)", sum.out.find("layered"));
  ASSERT_NE(at, std::string::npos) << sum.out;
  const std::string reduced = sum.out.substr(at, sum.out.find(']', at) + 1 - at);
  EXPECT_NE(single.out.find(R"({"group":2,"solutions":[2],"status":"analysed",)"), std::string::npos) << single.out;
  EXPECT_NE(single.out.find(reduced), std::string::npos) << reduced << "\n" << single.out;
}

// Input is shown escaped as the JSON escapes it, at most 80 characters of it:
// no byte of a line or an argument reaches the terminal as a control
// character, in the messages or the text.
TEST(CommandCells, UnsafeInputIsShownEscaped) {
  const Outcome list = korvex({"cells"}, "5 5 5 90 90 \x1b[2J\x9b" "31m\n5 5 5 90 90 90 \x1b\n" + std::string(3000, 'x') +
                                             " 5 5 90 90 90\n");
  EXPECT_EQ(list.status, 1);
  for (const std::string* shown : {&list.out, &list.err}) {
    SCOPED_TRACE(*shown);
    EXPECT_NE(shown->find("gamma: '\\u001b[2J\\u009b31m' is not a number"), std::string::npos);
    EXPECT_NE(shown->find("the centring '\\u001b' is not one of P A B C I F R"), std::string::npos);
    EXPECT_NE(shown->find("a: '" + std::string(80, 'x') + "'... (3000 characters) is not a number"),
              std::string::npos);
    EXPECT_EQ(shown->find_first_of("\x1b\x9b"), std::string::npos);
  }
  const Outcome argument = korvex({"cell", "5", "5", "5", "90", "90", "\x1b]0;title\x07"});
  EXPECT_EQ(argument.err, "korvex cell: GAMMA: '\\u001b]0;title\\u0007' is not a number\n");
  const Outcome extras = korvex(with(kCell, {"--" + std::string(200, 'x') + "\x1b"}));
  EXPECT_EQ(extras.err, "korvex cell: unknown option: '--" + std::string(78, 'x') +
                            "'... (203 characters)\nRun 'korvex cell --help' for its options.\n");
  const Outcome flag = korvex(with(kCell, {"--json=\x1b[31m"}));
  EXPECT_EQ(flag.status, 1);
  EXPECT_NE(flag.err.find("--json = \\u001b[31m"), std::string::npos) << flag.err;
  const Outcome file = korvex({"sum", "NO\x1bSUCH.SUM"});
  EXPECT_EQ(file.err, "korvex sum: cannot read NO\\u001bSUCH.SUM: No such file or directory\n");
}

// Lists as people write them: a byte-order mark before the first line, a
// number too small to hold (outside the limits, as one too large), and
// decimal commas, which are refused as ambiguous rather than read as twice
// the values.
TEST(CommandCells, ListsAsPeopleWriteThem) {
  const std::string list =
      "\xef\xbb\xbf" "5.4307 5.4307 5.4307 90 90 90 F\n"
      "5 1e-400 5 90 90 90\n"
      "5 1e999 5 90 90 90\n"
      "12,5 14,2 25,6\n"
      "12,5 14,2 25,6 90 90 90\n"
      "5, 5, 5, 90, 90, 90 I\n"
      "5 5 5 90 90 90,I\n"
      "\xef\xbb\xbf" "5 5 5 90 90 90\n";
  const Outcome json = korvex({"cells", "-", "--json"}, list);
  EXPECT_EQ(json.status, 1);
  const std::string ambiguous =
      "commas part some values and blanks alone others, which is ambiguous (decimal commas?): separate all values "
      "by blanks, or all by commas";
  const std::vector<std::string> starts = {
      R"({"line":1,"status":"analysed","message":null,"warnings":[],"input":{"centring":"F","cell":[5.4307,5.4307,5.4307,90,90,90])",
      R"({"line":2,"status":"outside-limits","message":"the cell is outside the limits)",
      R"({"line":3,"status":"outside-limits","message":"the cell is outside the limits)",
      R"({"line":4,"status":"unreadable","message":")" + ambiguous + "\"}",
      R"({"line":5,"status":"unreadable","message":")" + ambiguous + "\"}",
      R"({"line":6,"status":"analysed","message":null,"warnings":[],"input":{"centring":"I","cell":[5,5,5,90,90,90])",
      R"({"line":7,"status":"analysed","message":null,"warnings":[],"input":{"centring":"I","cell":[5,5,5,90,90,90])",
      "{\"line\":8,\"status\":\"unreadable\",\"message\":\"a: '\xef\xbb\xbf" "5' is not a number\"}",
  };
  testing::expect_lines_start(json.out, starts);
  EXPECT_NE(json.err.find(", line 4: the cell cannot be read: " + ambiguous + "\n"), std::string::npos) << json.err;
}

// The columns of the text tables hold whatever edge the analysis takes.
TEST(CommandCell, HugeValuesKeepTheirColumns) {
  const Outcome small = korvex({"cell", "1", "2", "3", "90", "90", "90"});
  const Outcome huge = korvex({"cell", "1e30", "2e30", "3e30", "90", "90", "90"});
  EXPECT_EQ(huge.status, 0) << huge.err;
  const auto line_of = [](const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  for (const char* start : {"\n  input cell", "\n  reduced cell  ", "\n  conventional cell", "\n    1  ["}) {
    SCOPED_TRACE(start);
    const std::string shown = line_of(huge.out, start);
    EXPECT_EQ(shown.size(), line_of(small.out, start).size()) << shown;
  }
  EXPECT_NE(huge.out.find("\n  input cell      P 1.00e+30 2.00e+30 3.00e+30   90.000   90.000   90.000   6.000e+90\n"),
            std::string::npos)
      << huge.out;
  const Outcome listed = korvex({"cells"}, "1 2 3 90 90 90\n1e57 2e57 3e57 90 90 90\n");
  const std::size_t first = listed.out.find("\n     1  P");
  const std::size_t second = listed.out.find("\n     2  P");
  ASSERT_NE(second, std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("oP", second) - second, listed.out.find("oP", first) - first) << listed.out;
}

// The verdict: by the uncertainties when a value carries its s.u. or --su
// gives them, else by the tolerance; --alpha decides; every format says it.
TEST(CommandCell, VerdictByUncertaintiesOrByTheTolerance) {
  const std::vector<std::string> at_su = {"cell", "5.4307(3)", "5.4316(3)", "7.6802(5)",
                                          "90.001(9)", "89.999(9)", "90.001(9)"};
  const Outcome text = korvex(at_su);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.find("Verdict: tP (tetragonal), metrical by the uncertainties: chi2 4.54 for 4 conditions, "
                          "p 0.338 >= alpha 0.01\n"),
            text.out.find("Verdict: "))
      << text.out;
  EXPECT_LT(text.out.find("Verdict: "), text.out.find("Passes:"));
  EXPECT_NE(text.out.find("  constrained cell       5.4311(2)     5.4311(2)     7.6802(5)            90"),
            std::string::npos)
      << text.out;
  const Outcome json = korvex(with(at_su, {"--json"}));
  EXPECT_NE(json.out.find(R"("verdict":{"lattice":"tP","system":"tetragonal","by":"uncertainties",)"),
            std::string::npos);
  EXPECT_NE(json.out.find(R"("input":{"centring":"P","cell":[5.4307,5.4316,7.6802,90.001,89.999,90.001],)"),
            std::string::npos);
  // A higher alpha rejects tP; the chain is the same either way.
  const Outcome strict = korvex(with(at_su, {"--alpha", "0.5", "--json"}));
  EXPECT_NE(strict.out.find(R"("verdict":{"lattice":"oP",)"), std::string::npos) << strict.out;
  EXPECT_EQ(strict.out.substr(0, strict.out.find("\"verdict\"")), json.out.substr(0, json.out.find("\"verdict\"")));
  // Without s.u.s the tolerance decides; with --su the values written
  // without one take it.
  const Outcome plain = korvex({"cell", "5.4307", "5.4316", "7.6802", "90.001", "89.999", "90.001", "--json"});
  EXPECT_NE(plain.out.find(R"("verdict":{"lattice":"tP","system":"tetragonal","by":"tolerance",)"),
            std::string::npos);
  EXPECT_NE(plain.out.find(R"("su":null},"primitive")"), std::string::npos);
  const Outcome given = korvex({"cell", "5.4307", "5.4316", "7.6802", "90.001", "89.999", "90.001", "--su",
                                "0.00002,0.0009", "--json"});
  EXPECT_NE(given.out.find(R"("verdict":{"lattice":"oP","system":"orthorhombic","by":"uncertainties",)"),
            std::string::npos)
      << given.out;
  // A summary judged with --su: the verdict and its rule in the CSV.
  const Outcome csv = korvex({"sum", testing::source_path("examples/SAMPLE.SUM"), "--csv", "--su", "0.0002,0.02"});
  ASSERT_EQ(csv.status, 0);
  EXPECT_NE(csv.out.find(",uncertainties,"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.out.find(",tolerance,"), std::string::npos) << csv.out;
}

// Lists of a few thousand entries, with lines that cannot be read and cells
// that cannot be analysed among them: any number of threads gives the
// output and standard error of one, byte for byte, and the same status.
TEST(CommandThreads, ManyThreadsWriteWhatOneWrites) {
  std::string cells;
  unsigned seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int k = 0; k < 3000; ++k) {
    if (k % 97 == 5) {
      cells += "5 5 5 90 ninety 90\n";
    } else if (k % 131 == 7) {
      cells += "1e154 1e154 1e154 90 90 90\n";
    } else if (k % 149 == 11) {
      cells += "5 5 10 60 60 180\n";
    } else if (k % 50 == 0) {
      cells += "# a comment\n";
    } else {
      const double a = 3.0 + (next() % 1000) / 100.0;
      const double c = next() % 3 == 0 ? a : 3.0 + (next() % 2000) / 100.0;
      const double beta = next() % 2 == 0 ? 90.0 : 90.0 + (next() % 3000) / 100.0;
      static constexpr const char* kLetters[] = {"", " P", " C", " I", " F", " R"};
      cells += std::to_string(a) + " " + std::to_string(a) + " " + std::to_string(c) + " 90 " + std::to_string(beta) +
               " " + (next() % 4 == 0 ? "120" : "90") + kLetters[next() % 6] + "\n";
    }
  }
  std::string summary;
  const std::string sample = testing::read_file(testing::source_path("examples/SAMPLE.SUM"));
  for (int k = 0; k < 150; ++k) summary += sample + (k % 40 == 3 ? "x" + sample.substr(1, sample.find('\n')) : "");
  testing::ScratchDir dir;
  dir.put("MANY.SUM", summary);
  for (const std::vector<std::string>& format : {std::vector<std::string>{}, {"--json"}, {"--csv"}}) {
    for (const std::vector<std::string>& list : {std::vector<std::string>{"cells", "-"}, {"sum", dir / "MANY.SUM"}}) {
      SCOPED_TRACE(list.front() + (format.empty() ? "" : " " + format.front()));
      const std::vector<std::string> args = with(with(list, format), {"--candidates"});
      const Outcome one = korvex(with(args, {"--threads", "1"}), cells, 4096);
      EXPECT_EQ(one.status, 1);
      EXPECT_NE(one.err, "");
      for (const char* threads : {"4", "3"}) {
        const Outcome many = korvex(with(args, {"--threads", threads}), cells, 4096);
        EXPECT_EQ(many.status, one.status);
        EXPECT_TRUE(many.out == one.out) << "the output differs with --threads " << threads;
        EXPECT_EQ(many.err, one.err);
      }
    }
  }
  // A read failure part-way: what came before is written, with any
  // number of threads.
  const Outcome one = korvex({"cells", "-", "--csv", "--threads", "1"}, cells, 4096, cells.size() / 2);
  const Outcome many = korvex({"cells", "-", "--csv", "--threads", "4"}, cells, 4096, cells.size() / 2);
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(many.status, 2);
  EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 1000);
  EXPECT_TRUE(many.out == one.out);
  EXPECT_EQ(many.err, one.err);
  for (const char* bad : {"0", "257", "x", ""}) {
    const Outcome o = korvex({"cells", "-", "--threads", bad}, cells);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind(std::string("korvex cells: --threads: '") + bad + "' is ", 0), 0u) << o.err;
  }
}

// The progress of a long run on a terminal, timed by a clock that each
// look moves on by half a second: from two seconds on, one line
// rewritten in place (count, rate, and the time left where the size of the
// input is known), taken off before a message and at the end.  Nothing
// else changes; off a terminal, or with --quiet, nothing is shown.
TEST(CommandProgress, ShownOnATerminalOnly) {
  std::string cells;
  for (int k = 0; k < 300; ++k) cells += k == 150 ? "5 5 5 90 90 ninety\n" : "5 5 5 90 90 90.5\n";
  double now = 0.0;
  Surroundings terminal;
  terminal.error_is_terminal = true;
  terminal.seconds = [&now] { return now += 0.5; };
  const std::regex line(R"(korvex cells: (\d+) cells, \d+/s(, \d+:\d\d left)? *)");
  for (const bool size_known : {false, true}) {
    SCOPED_TRACE(size_known);
    terminal.input_size = size_known ? std::optional<std::size_t>(cells.size()) : std::nullopt;
    const Outcome plain = korvex({"cells", "-", "--threads", "1"}, cells, 4096);
    const Outcome shown = korvex({"cells", "-", "--threads", "1"}, cells, 4096, std::string::npos, terminal);
    EXPECT_EQ(shown.status, plain.status);
    EXPECT_EQ(shown.out, plain.out);
    // The lines of the progress, between carriage returns.
    std::vector<std::string> pieces;
    std::string rest = shown.err;
    std::size_t counted = 0, last = 0;
    for (std::size_t at = rest.find('\r'); at != std::string::npos; at = rest.find('\r', at + 1)) {
      const std::size_t end = std::min(rest.find('\r', at + 1), rest.find('\n', at + 1));
      const std::string piece = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      std::smatch m;
      // Taken off, or a message on the line taken off.
      if (piece.find_first_not_of(' ') == std::string::npos || piece.find(", line ") != std::string::npos) continue;
      ASSERT_TRUE(std::regex_match(piece, m, line)) << piece;
      EXPECT_EQ(m[2].matched, size_known) << piece;
      const std::size_t count = std::stoul(m[1]);
      EXPECT_GE(count, last);
      last = count;
      ++counted;
    }
    EXPECT_GT(counted, 2u) << shown.err;
    // Taken off at the end, and before the message of line 151, which
    // stands on a line of its own.
    EXPECT_EQ(shown.err.back(), '\r');
    const std::size_t message = shown.err.find("korvex cells: the standard input, line 151: the cell cannot be read");
    ASSERT_NE(message, std::string::npos);
    EXPECT_EQ(shown.err[message - 1], '\r');
    EXPECT_EQ(shown.err.substr(message, plain.err.size()), plain.err);
  }
  // With --quiet nothing but the message; a short run shows nothing.
  EXPECT_EQ(korvex({"cells", "-", "--quiet", "--threads", "1"}, cells, 4096, std::string::npos, terminal).err,
            korvex({"cells", "-"}, cells, 4096).err);
  double slow = 0.0;
  Surroundings quick = terminal;
  quick.seconds = [&slow] { return slow += 0.001; };
  EXPECT_EQ(korvex({"cells", "-"}, cells, 4096, std::string::npos, quick).err, korvex({"cells", "-"}, cells, 4096).err);
  // A summary counts its solutions; a grouping its solutions read, then
  // says that it groups them.
  const std::string sample = testing::read_file(testing::source_path("examples/SAMPLE.SUM"));
  std::string many;
  for (int k = 0; k < 20; ++k) many += sample;
  const Outcome sum = korvex({"sum", "-", "--csv", "--threads", "1"}, many, 4096, std::string::npos, terminal);
  EXPECT_EQ(sum.out, korvex({"sum", "-", "--csv"}, many, 4096).out);
  EXPECT_NE(sum.err.find(" solutions, "), std::string::npos) << sum.err;
  const Outcome group = korvex({"group", "-"}, many, 4096, std::string::npos, terminal);
  EXPECT_EQ(group.out, korvex({"group", "-"}, many, 4096).out);
  EXPECT_NE(group.err.find("\rkorvex group: 320 solutions read, "), std::string::npos) << group.err;
  EXPECT_NE(group.err.find("\rkorvex group: grouping 320 solutions"), std::string::npos) << group.err;
  EXPECT_EQ(korvex({"group", "-", "--quiet"}, many, 4096, std::string::npos, terminal).err, "");
}

// The standard error is taken for a terminal when it is one: a pseudo-
// terminal is, a pipe and a file are not.
TEST(CommandProgress, TerminalsAreTold) {
  int controller = -1, terminal = -1;
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminals";
  EXPECT_TRUE(is_terminal(terminal));
  close(controller);
  close(terminal);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(is_terminal(pipe_ends[0]));
  EXPECT_FALSE(is_terminal(pipe_ends[1]));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  const int file = open("/dev/null", O_WRONLY);
  EXPECT_FALSE(is_terminal(file));
  close(file);
}

// The time left as people read it.
TEST(CommandProgress, DurationText) {
  EXPECT_EQ(duration_text(0.4), "0:00");
  EXPECT_EQ(duration_text(65.0), "1:05");
  EXPECT_EQ(duration_text(7387.0), "2:03:07");
  EXPECT_EQ(duration_text(-1.0), "0:00");
}

// `korvex cell` takes a cell as a line of `korvex cells` has it: parted by
// commas, with s.u.s, with its centring letter last; and writes the row
// of that line as CSV.  `korvex group --csv`: a row per group, with the
// groups of the text.
TEST(CommandCell, WrittenAsInAListAndAsCsv) {
  const std::vector<std::string> plain = {"cell", "5.4307(3)", "5.4307", "5.4307", "90", "90", "90", "--centring", "F"};
  const std::vector<std::vector<std::string>> same = {
      {"cell", "5.4307(3),5.4307,5.4307,90,90,90", "--centring", "F"},
      {"cell", "5.4307(3),", "5.4307,", "5.4307,", "90,", "90,", "90,", "F"},
      {"cell", "5.4307(3) 5.4307 5.4307 90 90 90 F"},
      {"cell", "5.4307(3)", "5.4307", "5.4307", "90", "90", "90", "F", "--centring", "F"},
  };
  for (const std::string format : {"--json", "--csv", "--characters"}) {
    const Outcome expected = korvex(with(plain, {format}));
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::vector<std::string>& args : same) {
      SCOPED_TRACE(args[1]);
      const Outcome o = korvex(with(args, {format}));
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out, expected.out);
    }
  }
  // The CSV of a cell is that of the one line of a list, whose candidates
  // are asked for.
  const Outcome listed = korvex({"cells", "-", "--csv", "--candidates"}, "5.4307(3) 5.4307 5.4307 90 90 90 F\n");
  EXPECT_EQ(korvex(with(plain, {"--csv"})).out, listed.out);
  // A cell that cannot be analysed has its row, and exit status 1.
  const Outcome outside = korvex({"cell", "1e154", "1e154", "1e154", "90", "90", "90", "--csv"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.out.find("\n1,outside-limits,P,1e+154,"), std::string::npos) << outside.out;
  // The groups of the sample, one row each as in the text.
  const std::string sample = testing::source_path("examples/SAMPLE.SUM");
  const Outcome groups = korvex({"group", sample, "--csv"});
  ASSERT_EQ(groups.status, 0) << groups.err;
  std::vector<std::string> rows;
  std::istringstream lines(groups.out);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  EXPECT_EQ(rows.front(),
            "group,status,lattice,fom,reduced_a,reduced_b,reduced_c,reduced_alpha,reduced_beta,reduced_gamma,"
            "reduced_volume,solutions,related");
  const std::string text = korvex({"group", sample}).out;
  const std::size_t count = std::stoul(text);  // "16 solutions in N groups"
  EXPECT_EQ(count, 16u);
  const std::size_t in = text.find(" in ");
  EXPECT_EQ(rows.size() - 1, std::stoul(text.substr(in + 4)));
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].rfind(std::to_string(k) + ",analysed,", 0), 0u) << rows[k];
    EXPECT_EQ(std::count(rows[k].begin(), rows[k].end(), ','), 12) << rows[k];
  }
}

// Tables hold cells of any size: under every heading of a cell's columns
// (a to gamma in 9 columns, the volume in 12), each value of each row ends
// where its heading ends and leaves a blank at the start of its column,
// from tiny cells to huge ones and volumes of 1e8 and more.
TEST(CommandCell, EveryValueKeepsItsColumn) {
  struct Column {
    std::size_t end;
    std::size_t width;
  };
  // The columns of a heading line: where each name ends.
  const auto columns_of = [](const std::string& heading) {
    std::vector<Column> out;
    std::istringstream words(heading);
    for (std::string word; words >> word;) {
      const std::streamoff after = words.tellg();
      const std::size_t end = (after < 0 ? heading.size() : static_cast<std::size_t>(after)) - 1;
      if (word == "a" || word == "b" || word == "c" || word == "alpha" || word == "beta" || word == "gamma")
        out.push_back({end, 9});
      if (word == "volume") out.push_back({end, 12});
    }
    return out;
  };
  const std::vector<std::vector<std::string>> cells = {
      {"1234.5", "1234.5", "2000", "90", "90", "120"},
      {"480", "480", "480", "90", "90", "90"},
      {"9999.99999", "0.0123", "0.0456", "179.9", "1.5", "179"},
      {"1e30", "2e30", "3e30", "90", "90", "90"},
      {"2500.25", "2500.25", "2500.25", "109.4712206", "109.4712206", "109.4712206"},
      {"8.56", "12.96", "7.21", "90", "116.1", "90", "C"},
      {"1e100", "1e100", "1e100", "90", "90", "90"},
      {"1e-100", "2e-100", "3e-100", "60", "70", "80"},
  };
  std::string list;
  for (const std::vector<std::string>& cell : cells) {
    std::vector<std::string> args = {"cell"};
    args.insert(args.end(), cell.begin(), cell.end());
    for (const std::string& v : cell) list += v + " ";
    list += "\n";
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, {"--supercells", "2", "--subcells", "2"}}) {
      const Outcome o = korvex(with(args, more));
      SCOPED_TRACE(o.out);
      std::istringstream lines(o.out);
      std::vector<Column> columns;
      std::size_t rows = 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
          columns.clear();
        } else if (line.find(" alpha ") != std::string::npos && line.find(" gamma ") != std::string::npos) {
          columns = columns_of(line);
        } else if (!columns.empty() && line.find(" = (") == std::string::npos && !line.starts_with("  and ")) {
          ++rows;
          for (const Column& c : columns) {
            if (c.end >= line.size()) continue;  // a row without a volume
            EXPECT_NE(line[c.end], ' ') << line << "\n at " << c.end;
            EXPECT_TRUE(c.end + 1 == line.size() || line[c.end + 1] == ' ') << line << "\n at " << c.end;
            EXPECT_EQ(line[c.end + 1 - c.width], ' ') << line << "\n at " << c.end;
          }
        }
      }
      EXPECT_GT(rows, 0u);
    }
  }
  // A tiny cell is not shown as zeros.
  EXPECT_NE(korvex({"cell", "1e-100", "2e-100", "3e-100", "60", "70", "80"})
                .out.find("\n  input cell      P 1.0e-100 2.0e-100 3.0e-100   60.000   70.000   80.000  4.883e-300\n"),
            std::string::npos);
  // The lines of a list, under their two headings.
  const Outcome listed = korvex({"cells"}, list);
  std::istringstream lines(listed.out);
  std::string heading;
  ASSERT_TRUE(std::getline(lines, heading) && std::getline(lines, heading));
  const std::vector<Column> columns = columns_of(heading);
  ASSERT_EQ(columns.size(), 12u);
  for (std::string line; std::getline(lines, line);) {
    for (const Column& c : columns) {
      ASSERT_LT(c.end + 1, line.size()) << line;
      // A reduced cell not reached leaves its columns blank.
      if (line.substr(c.end + 1 - c.width, c.width).find_first_not_of(' ') == std::string::npos) continue;
      EXPECT_NE(line[c.end], ' ') << line;
      EXPECT_EQ(line[c.end + 1], ' ') << line;
      EXPECT_EQ(line[c.end + 1 - c.width], ' ') << line;
    }
  }
}

// The identifier of a list's line, after its letter or in its comment,
// goes with the line into every output: a JSON member, the last CSV column
// (with the reason of a line that cannot be read before it) and the end of
// the text line; the same with any number of threads.
TEST(CommandCells, IdentifiersGoWithTheirLines) {
  struct Case {
    const char* line;
    const char* id;      // as JSON has it; empty: none
    const char* csv;     // the last two fields of its CSV row: message, id
    const char* reason;  // of a line that cannot be read; empty for a cell
  };
  const Case cases[] = {
      {"5 5 5 90 90 90 P Si-1", "Si-1", ",Si-1", ""},
      {"5,5,5,90,90,90,F,sample, batch 2", "sample, batch 2", ",\"sample, batch 2\"", ""},
      {"5 5 5 90 90 90 I  two  words   # a comment", "two  words", ",two  words", ""},
      {"5 5 5 90 90 90 # from the comment", "from the comment", ",from the comment", ""},
      {"5 5 5 90 90 90", "", ",", ""},
      {"5 5 5 90 90 ninety P bad", "bad", "gamma: 'ninety' is not a number,bad", "gamma: 'ninety' is not a number"},
      {"5 5 5 90 90 90 X name", "name", "the centring 'X' is not one of P A B C I F R,name",
       "the centring 'X' is not one of P A B C I F R"},
      {"5 5 5 90 90 90 Si", "", "the centring 'Si' is not one of P A B C I F R,",
       "the centring 'Si' is not one of P A B C I F R"},
      {"5 5 5 90 90 90 P caf\xc3\xa9 \x1b[1m", "caf\xc3\xa9 \\u001b[1m", ",caf\xc3\xa9 \x1b[1m", ""},
  };
  std::string list;
  for (const Case& c : cases) list += std::string(c.line) + "\n";
  const Outcome json = korvex({"cells", "-", "--json"}, list);
  const Outcome csv = korvex({"cells", "-", "--csv"}, list);
  const Outcome text = korvex({"cells", "-"}, list);
  for (const Outcome* o : {&json, &csv, &text}) EXPECT_EQ(o->status, 1);
  std::istringstream json_lines(json.out), csv_lines(csv.out), text_lines(text.out);
  std::string json_line, csv_line, text_line;
  ASSERT_TRUE(std::getline(csv_lines, csv_line));
  EXPECT_TRUE(csv_line.ends_with(",message,id")) << csv_line;
  ASSERT_TRUE(std::getline(text_lines, text_line) && std::getline(text_lines, text_line));
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string start = "{\"line\":" + std::to_string(++number) + ",";
    ASSERT_TRUE(std::getline(json_lines, json_line) && std::getline(csv_lines, csv_line) &&
                std::getline(text_lines, text_line));
    const std::string id = *c.id != '\0' ? "\"id\":\"" + std::string(c.id) + "\"," : std::string();
    EXPECT_EQ(json_line.rfind(start + id + "\"status\":", 0), 0u) << json_line;
    EXPECT_TRUE(csv_line.ends_with(c.csv)) << csv_line;
    EXPECT_EQ(csv_line.find(*c.reason != '\0' ? ",unreadable," : ",analysed,"), std::to_string(number).size())
        << csv_line;
    const std::string shown = *c.id != '\0' ? "  [" + std::string(c.id) + "]" : std::string();
    EXPECT_TRUE(text_line.ends_with(std::string(c.reason) + shown)) << text_line;
  }
  EXPECT_FALSE(std::getline(json_lines, json_line));
  for (const std::vector<std::string>& format : {std::vector<std::string>{"--json"}, {"--csv"}, {}})
    EXPECT_EQ(korvex(with({"cells", "-", "--threads", "3"}, format), list).out,
              korvex(with({"cells", "-", "--threads", "1"}, format), list).out);
}

}  // namespace
}  // namespace korvex::command

namespace korvex::command {
namespace {

namespace testing = kx::testing;

// S.u.s whose covariance is beyond the doubles cannot be used: the line
// says why, the list goes on, and one cell is refused with the reason.
TEST(CommandCells, UncertaintiesThatCannotBeUsedEndNoRun) {
  const Outcome list = korvex({"cells", "--json"}, "5 5 5 90 90 90\n5.4307(3) 50 4e307(3) 50 90 95.43\n6 6 6 90 90 90\n");
  EXPECT_EQ(list.status, 1);
  testing::expect_lines_start(list.out, {R"({"line":1,"status":"analysed",)",
                                         R"({"line":2,"status":"unreadable","message":"the uncertainties cannot be used: )",
                                         R"({"line":3,"status":"analysed",)"});
  EXPECT_EQ(list.err,
            "korvex cells: the standard input, line 2: the uncertainties cannot be used: the covariance of c and c "
            "is not finite\n");
  const Outcome cell = korvex({"cell", "5.4307(3)", "50", "4e307(3)", "50", "90", "95.43"});
  EXPECT_EQ(cell.status, 1);
  EXPECT_EQ(cell.out, "");
  EXPECT_EQ(cell.err, "korvex cell: the uncertainties cannot be used: the covariance of c and c is not finite\n");
}

}  // namespace
}  // namespace korvex::command
