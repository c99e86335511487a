// `korvex test` and the lattice character in the output of `korvex cell`:
// the command in-process.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "command/command.h"
#include "tests/command/in_process.h"

namespace korvex::command {
namespace {

namespace testing = kx::testing;

using testing::count;
using testing::korvex;
using testing::lines_of;
using testing::Outcome;

// All 44 lattices agree in double precision, alone and with their
// supercells or subcells; the closing line counts them.
TEST(KorvexTest, EveryLatticeAgreesInDoublePrecision) {
  struct Case {
    std::vector<std::string> args;
    const char* closing;
  };
  const Case cases[] = {
      {{"test"}, "44 of 44 test lattices agree"},
      {{"test", "0"}, "44 of 44 test lattices agree"},
      {{"test", "-1"}, "44 of 44 test lattices agree; "},
      {{"test", "-2"}, "44 of 44 test lattices agree; "},
      {{"test", "-1", "--index", "3", "--crit", "1"}, "44 of 44 test lattices agree; "},
      // Every index: among the subcells of index 7 are cells with an edge of
      // 1.1 Angstrom beside edges of 10 and 11.
      {{"test", "-1", "--index", "8"}, "44 of 44 test lattices agree; "},
      {{"test", "-2", "--index", "8"}, "44 of 44 test lattices agree; "},
  };
  for (const Case& c : cases) {
    const Outcome o = korvex(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(count(o.out, "   ok\n"), 44u);
    EXPECT_EQ(count(o.out, "DOES NOT AGREE"), 0u);
    const std::vector<std::string> lines = lines_of(o.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.closing, 0), 0u) << lines.back();
    if (c.args.size() > 1 && c.args[1][0] == '-') {
      EXPECT_NE(lines.back().find("derived lattices agree with their characters"), std::string::npos);
      EXPECT_EQ(lines.back().find(" 0 of 0 derived"), std::string::npos);
    }
  }
}

// One lattice: the report of `korvex cell` and a closing verdict.
TEST(KorvexTest, OneLatticeShowsTheAnalysisAndTheVerdict) {
  const Outcome o = korvex({"test", "13"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Result: oC (orthorhombic), metrical"), std::string::npos);
  EXPECT_NE(o.out.find("Lattice character: 13 (oC)"), std::string::npos);
  EXPECT_EQ(lines_of(o.out).back(),
            "Test lattice 13: expected oC, character 13; the analysis gives oC, character 13: agrees");
}

// JSON Lines: one object per lattice, then the summary.
TEST(KorvexTest, JsonHasOneObjectPerLatticeAndASummary) {
  const Outcome o = korvex({"test", "--json"});
  EXPECT_EQ(o.status, 0);
  const std::vector<std::string> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 45u);
  EXPECT_EQ(lines[0].rfind("{\"test\":1,\"expected\":{\"lattice\":\"cF\",\"character\":1},\"lattice\":\"cF\","
                           "\"character\":1,\"passed\":true,",
                           0),
            0u)
      << lines[0].substr(0, 200);
  EXPECT_NE(lines[0].find(",\"analysis\":{\"status\":\"analysed\""), std::string::npos);
  EXPECT_EQ(lines.back(),
            "{\"summary\":{\"tests\":44,\"passed\":44,\"failed\":[],\"derived_checked\":0,\"derived_agreeing\":0,"
            "\"precision\":\"double\",\"crit\":2.5,\"metr\":0.01}}");
}

// In single precision the test shows what korvex14 gives; where a lattice
// does not agree, the output says that this arithmetic is not expected to
// pass every case.
TEST(KorvexTest, SinglePrecisionSaysWhereItDoesNotPass) {
  const Outcome o = korvex({"test", "-1", "--precision", "single"});
  const std::string closing = lines_of(o.out).back();
  if (o.status == 0) {
    EXPECT_EQ(closing.rfind("44 of 44", 0), 0u);
  } else {
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(closing.find("single precision is the arithmetic of korvex14, which is not expected to pass every case"),
              std::string::npos)
        << closing;
  }
}

TEST(KorvexTest, BadArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"test", "45"}, "korvex test: N: '45' is out of range (-2 to 44)\n"},
      {{"test", "-3"}, "korvex test: N: '-3' is out of range (-2 to 44)\n"},
      {{"test", "x"}, "korvex test: N: 'x' is not a whole number\n"},
      {{"test", "0", "--index", "3"}, "korvex test: --index: only with -1 (supercells) or -2 (subcells)\n"},
      {{"test", "-1", "--index", "9"}, "korvex test: --index: '9' is out of range (2 to 8)\n"},
      {{"test", "--crit", "0"}, "korvex test: --crit: '0' is out of range (above 0, at most 10 degrees)\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = korvex(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.message);
  }
}

// `korvex cell` shows the character after the result; where its lattice is
// not the result's both are shown; --characters adds the table of all 44,
// a star at each that holds.
TEST(KorvexCellCharacter, ShownWithTheResultAndInTheTable) {
  const Outcome o = korvex({"cell", "5", "5", "5", "90", "90", "90.5", "--characters"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Result: oC (orthorhombic), metrical"), std::string::npos);
  EXPECT_NE(o.out.find("\nLattice character: 3 (cP), distance 0.0087, conventional cell -a,-b,c\n"
                       "  also within the tolerance: 4 11 21 13 23 32 14 25 34 33 35 44\n"),
            std::string::npos)
      << o.out;
  // A cell near hR whose reduced cell names mC: both are shown.
  const Outcome near_hr = korvex({"cell", "143.114", "143.602", "191.656", "90.013", "111.851", "119.885"});
  EXPECT_NE(near_hr.out.find("Lattice character: 17 (mC)"), std::string::npos);
  EXPECT_NE(near_hr.out.find("  its lattice mC differs from hR, the most symmetric lattice of the two-fold axes "
                             "within the tolerance\n"),
            std::string::npos)
      << near_hr.out;
  const std::size_t table = o.out.find("Lattice characters of the reduced cell");
  ASSERT_NE(table, std::string::npos);
  const std::vector<std::string> rows = lines_of(o.out.substr(table));
  ASSERT_EQ(rows.size(), 46u);
  EXPECT_EQ(rows[4].substr(0, 6), "    3*");
  EXPECT_EQ(rows[2].substr(0, 6), "    1 ");
  EXPECT_EQ(count(o.out.substr(table), "*"), 1u + 13u);  // the heading and the 13 that hold
  // JSON: the character with its distance and the others.
  const Outcome json = korvex({"cell", "5", "5", "5", "90", "90", "90.5", "--json"});
  EXPECT_NE(json.out.find("\"character\":{\"number\":3,\"lattice\":\"cP\",\"basis\":\"-a,-b,c\",\"distance\":0.00872"),
            std::string::npos);
}

}  // namespace
}  // namespace korvex::command
