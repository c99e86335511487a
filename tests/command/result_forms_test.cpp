// What `korvex cell` and `korvex cells` show of a result in double
// precision: the Bravais lattice named whichever setting is shown, with
// the setting's centring; and single precision as the listing programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "tests/command/in_process.h"

namespace kx {
namespace {

using testing::korvex;

// A C-centred monoclinic cell whose I setting has beta nearer 90 degrees.
const std::vector<std::string> kMonoclinic = {"cell", "8.56", "12.96", "7.21", "90", "116.1", "90", "--centring", "C"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(ResultForms, CentredMonoclinicIsMcInTheSettingAsked) {
  struct Case {
    std::vector<std::string> options;
    const char* json;  // the headline, from "lattice" to "basis" but the reals
    const char* text;  // the result line of the text report
  };
  const Case cases[] = {
      {{}, R"("lattice":"mC","metrical":true,"fom":0,"centring":"I","cell":[7.21,12.96,)",
       "Result: mC (monoclinic, I setting), metrical"},
      {{"--monoclinic", "best"}, R"("lattice":"mC","metrical":true,"fom":0,"centring":"I","cell":[7.21,12.96,)",
       "Result: mC (monoclinic, I setting), metrical"},
      {{"--monoclinic=C"}, R"("lattice":"mC","metrical":true,"fom":0,"centring":"C","cell":[8.56,12.96,7.21,)",
       "Result: mC (monoclinic), metrical"},
      {{"--monoclinic", "I"}, R"("lattice":"mC","metrical":true,"fom":0,"centring":"I","cell":[7.21,12.96,)",
       "Result: mC (monoclinic, I setting), metrical"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("default") : c.options.back());
    const testing::Outcome json = korvex(with(with(kMonoclinic, c.options), {"--json"}));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    // Every pass and the verdict name the lattice mC too.
    EXPECT_EQ(json.out.find(R"("lattice":"mI")"), std::string::npos) << json.out;
    const testing::Outcome text = korvex(with(kMonoclinic, c.options));
    EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
  }
  // The C setting is the cell given: its axes as they are.
  EXPECT_NE(korvex(with(kMonoclinic, {"--monoclinic=C", "--json"})).out.find(R"(,"basis":"a,b,c","monoclinic":[)"),
            std::string::npos);
}

TEST(ResultForms, SinglePrecisionShowsTheSettingsSymbol) {
  const testing::Outcome single = korvex(with(kMonoclinic, {"--monoclinic=C", "--precision", "single", "--json"}));
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_NE(single.out.find(R"("lattice":"mI","metrical":true,"fom":0,"cell":)"), std::string::npos) << single.out;
}

TEST(ResultForms, MonoclinicChoiceIsBestCOrI) {
  const testing::Outcome bad = korvex(with(kMonoclinic, {"--monoclinic", "c"}));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--monoclinic: 'c' is not best, C or I"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

using testing::korvex;

// R with a cell on rhombohedral axes: a warning on the standard error, in
// the text report and in the JSON; every other cell has an empty list.
TEST(ResultForms, RhombohedralAxesWithRAreWarnedOf) {
  const std::vector<std::string> cell = {"cell", "5", "5", "5", "80", "80", "80", "--centring", "R"};
  const testing::Outcome text = korvex(cell);
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.err.find("korvex cell: warning: the cell looks like rhombohedral axes"), std::string::npos)
      << text.err;
  EXPECT_EQ(text.out.rfind("Warning: the cell looks like rhombohedral axes", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("give P for hR"), std::string::npos);
  const testing::Outcome json = korvex({"cell", "5", "5", "5", "80", "80", "80", "R", "--json"});
  EXPECT_NE(json.out.find(R"("message":null,"warnings":["the cell looks like rhombohedral axes)"), std::string::npos)
      << json.out;
  const testing::Outcome plain = korvex({"cell", "5", "5", "5", "80", "80", "80", "--json"});
  EXPECT_NE(plain.out.find(R"("message":null,"warnings":[],"input")"), std::string::npos) << plain.out;
  EXPECT_TRUE(plain.err.empty()) << plain.err;
  EXPECT_NE(plain.out.find(R"("lattice":"hR")"), std::string::npos);
  const testing::Outcome single = korvex({"cell", "5", "5", "5", "80", "80", "80", "R", "--json", "--precision=single"});
  EXPECT_EQ(single.out.find("warnings"), std::string::npos) << single.out;
  // In a list, the line is named on the standard error, in every format.
  for (const char* format : {"--json", "--csv", "--quiet"}) {
    const testing::Outcome list = korvex({"cells", "-", format}, "5 5 5 80 80 80 R\n5 5 5 80 80 80 P\n5 5 5 80 80 80 R\n");
    EXPECT_EQ(list.status, 0) << format;
    const std::string warning(::korvex::warning_text(::korvex::Warning::rhombohedral_axes));
    EXPECT_EQ(list.err, "korvex cells: the standard input, line 1: warning: " + warning +
                            "\nkorvex cells: the standard input, line 3: warning: " + warning + "\n")
        << format;
  }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

using testing::korvex;

// A lower-case letter is refused as the option, as the last value of the
// cell and in a list, with the one message of the library.
TEST(ResultForms, LowerCaseCentringIsRefusedEverywhere) {
  const testing::Outcome option = korvex({"cell", "5", "5", "5", "90", "90", "90", "--centring", "f"});
  EXPECT_NE(option.status, 0);
  EXPECT_NE(option.err.find("'f' is not one of P A B C I F R"), std::string::npos) << option.err;
  const testing::Outcome last = korvex({"cell", "5", "5", "5", "90", "90", "90", "f"});
  EXPECT_NE(last.status, 0);
  EXPECT_NE(last.err.find("'f' is not one of P A B C I F R"), std::string::npos) << last.err;
  const testing::Outcome list = korvex({"cells", "-", "--json"}, "5 5 5 90 90 90 f\n5 5 5 90 90 90 F\n");
  EXPECT_EQ(list.out.rfind(R"({"line":1,"status":"unreadable","message":"the centring 'f' is not one of P A B C I F R"})", 0),
            0u)
      << list.out;
  EXPECT_NE(list.out.find(R"({"line":2,"status":"analysed")"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// A cell in its standard setting keeps its axes in double precision.
TEST(ResultForms, StandardSettingKeepsItsAxes) {
  for (const std::vector<std::string>& cell :
       {std::vector<std::string>{"cell", "4.1", "4.1", "5.8", "90", "90", "90"},
        std::vector<std::string>{"cell", "5.4307", "5.4307", "5.4307", "90", "90", "90", "F"}}) {
    const testing::Outcome text = testing::korvex(cell);
    EXPECT_NE(text.out.find("   a,b,c\n"), std::string::npos) << text.out;
  }
}

}  // namespace
}  // namespace kx
