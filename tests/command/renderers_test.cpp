// The korvex command's renderers (JSON, CSV, text for people) on hand-built
// analyses.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "korvex/json.h"
#include "korvex/csv.h"
#include "command/human.h"
#include "tests/command/analysis_fixture.h"
#include "tests/support/golden.h"

namespace korvex::command {
namespace {

namespace testing = kx::testing;

using korvex::Candidate;
using korvex::Analysis;
using korvex::Status;
using korvex::StopPoint;
using testing::pseudo_cubic_analysis;

// The expected object fixes every member and its order. The second pass shows how a failed pass is
// written: lattice null and a failed message, with no system, fom or cell. The text also holds -0
// inside to_input, so negative zero keeps its sign.
TEST(Json, WholeObjectOfAnAnalysedSolution) {
  const Analysis a = pseudo_cubic_analysis();
  // The quotes in the title must come out as \" inside the JSON string.
  const korvex::SolutionSource source{.solution = 16, .title = "Pseudo-cubic \"solution\""};
  EXPECT_EQ(korvex::to_json(a, &source),
            R"({"solution":16,"title":"Pseudo-cubic \"solution\"","status":"analysed","message":null,)"
            R"("input":{"centring":"X","cell":[5,5,5,90,90,90.5],"volume":124.995,"su":null},)"
            R"("primitive":{"cell":[5,5,5,90,90,90.5],"volume":124.995},)"
            R"("reduced":{"cell":[5,5,5,90,90,90.5],"volume":124.995,"from_input":[[1,0,0],[0,1,0],[0,0,1]]},)"
            R"("axes":[{"direct":[0,0,1],"reciprocal":[0,0,1],"length":5,"dot":1,"delta":0},)"
            R"({"direct":[1,1,0],"reciprocal":[1,1,0],"length":7.04,"dot":2,"delta":0},)"
            R"({"direct":[1,-1,0],"reciprocal":[1,-1,0],"length":7.102,"dot":2,"delta":0},)"
            R"({"direct":[0,1,0],"reciprocal":[0,1,0],"length":5,"dot":1,"delta":0.5}],)"
            R"("passes":[{"axes":4,"system":"cubic","lattice":"cP","metrical":false,"fom":0.5,)"
            R"("cell":[5,5,5,89.5,90,90],"volume":124.995,"from_input":[[0,0,1],[0,1,0],[-1,0,0]],)"
            R"("to_input":[[0,-0,-1],[0,1,0],[1,0,0]],"basis":"c,b,-a"},)"
            R"({"axes":3,"lattice":null,"failed":"the axes do not form a hexagonal lattice"},)"
            R"({"axes":3,"system":"orthorhombic","lattice":"oC","metrical":true,"fom":0,)"
            R"("cell":[7.04,7.102,5,90,90,90],"volume":249.99,"from_input":[[1,1,0],[-1,1,0],[0,0,1]],)"
            R"("to_input":[[0.5,-0.5,0],[0.5,0.5,0],[0,0,1]],"basis":"a+b,-a+b,c"}],)"
            R"("lattice":"oC","metrical":true,"fom":0,"cell":[7.04,7.102,5,90,90,90],"volume":249.99,)"
            R"("from_input":[[1,1,0],[-1,1,0],[0,0,1]],"basis":"a+b,-a+b,c","monoclinic":null,"character":null,)"
            R"("verdict":null,"candidates":null,"derived":null})");
}

// Without a SolutionSource the object opens straight at "status": no solution and no title member.
TEST(Json, WithoutSourceNoSolutionNorTitle) {
  const std::string json = korvex::to_json(pseudo_cubic_analysis());
  // rfind(prefix, 0) == 0 is a starts-with test: it can only match at position 0.
  EXPECT_EQ(json.rfind(R"({"status":"analysed","message":null,"input":)", 0), 0u) << json;
}

// What an analysis that did not get to the end shows: the message, null for
// what was not computed, and the passes up to a stop inside the chain.
TEST(Json, SolutionsThatWereNotAnalysed) {
  // expected_start is the text right after the opening brace. passes says whether the first pass
  // (the one with 4 axes) must still be written.
  struct Case {
    Status status;
    StopPoint stop;
    const char* expected_start;  // from "status" on
    bool passes;
  };
  // A stop at input_cell leaves the input volume and everything after it null. A stop at pass_cell
  // keeps the primitive and reduced cells and the passes before the stop. outside_limits and
  // failed null everything after the input.
  const Case cases[] = {
      {Status::outside_limits, StopPoint::none,
       R"("status":"outside-limits","message":"the cell is outside the limits of single precision: edges from )"
       R"(0.01 to 150 Angstrom, angles up to 180 degrees","input":{"centring":"X","cell":[5,5,5,90,90,90.5],"volume":null,"su":null},)"
       R"("primitive":null,"reduced":null,"axes":[],"passes":[],)"
       R"("lattice":null,"metrical":null,"fom":null,"cell":null,"volume":null,"from_input":null,)"
       R"("basis":null,"monoclinic":null,"character":null,"verdict":null,"candidates":null,"derived":null})",
       false},
      {Status::reduction_failed, StopPoint::none,
       R"("status":"reduction-failed","message":"the cell is degenerate and could not be reduced",)"
       R"("input":{"centring":"X","cell":[5,5,5,90,90,90.5],"volume":124.995,"su":null},)"
       R"("primitive":{"cell":[5,5,5,90,90,90.5],"volume":124.995},"reduced":null,"axes":[],"passes":[],)",
       false},
      {Status::stopped, StopPoint::input_cell,
       R"("status":"stopped","message":"CELL VOLUME IMAGINARY!",)"
       R"("input":{"centring":"X","cell":[5,5,5,90,90,90.5],"volume":null,"su":null},"primitive":null,)",
       false},
      {Status::stopped, StopPoint::pass_cell,
       R"("status":"stopped","message":"CELL VOLUME IMAGINARY!",)"
       R"("input":{"centring":"X","cell":[5,5,5,90,90,90.5],"volume":124.995,"su":null},)"
       R"("primitive":{"cell":[5,5,5,90,90,90.5],"volume":124.995},"reduced":{"cell":)",
       true},
      {Status::failed, StopPoint::none,
       R"("status":"failed","message":"the analysis failed: no memory","input":{"centring":"X",)"
       R"("cell":[5,5,5,90,90,90.5],"volume":null,"su":null},"primitive":null,"reduced":null,"axes":[],"passes":[],)"
       R"("lattice":null,"metrical":null,"fom":null,"cell":null,"volume":null,"from_input":null,)"
       R"("basis":null,"monoclinic":null,"character":null,"verdict":null,"candidates":null,"derived":null})",
       false},
  };
  // Each case rebuilds the fixture and changes only the status, the stop and the text the message
  // is made from.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(korvex::status_name(c.status)));
    Analysis a = pseudo_cubic_analysis();
    a.status = c.status;
    a.stop = c.stop;
    // stop_text is set only for a stop and failure only for a failure. The expected messages show
    // each one placed after a fixed lead, as in "the analysis failed: no memory".
    if (c.status == Status::stopped) a.stop_text = "CELL VOLUME IMAGINARY!";
    if (c.status == Status::failed) a.failure = "no memory";
    // describe_result runs after status, stop and texts are set, so the message it derives matches
    // this case and not the fixture's analysed state.
    korvex::describe_result(a);
    const std::string json = korvex::to_json(a);
    EXPECT_EQ(json.rfind(std::string("{") + c.expected_start, 0), 0u) << json;
    // Looks for the opening of the first pass to tell whether any passes were kept.
    EXPECT_EQ(json.find(R"("passes":[{"axes":4)") != std::string::npos, c.passes) << json;
  }
}

// Reals are written as the shortest text that reads back to the same float. So 1.0f/3.0f needs
// nine digits (0.33333334), small values use exponent form (1e-05), negative zero keeps its sign,
// and NaN and infinity, which JSON cannot hold, become null.
TEST(Json, RealsInFullAndReadingBackToTheSameValue) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {7.102f, "7.102"},
      {1e-05f, "1e-05"},
      {-0.0f, "-0"},
      {1.0f / 3.0f, "0.33333334"},
      {123456.79f, "123456.79"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    Analysis a = pseudo_cubic_analysis();
    a.input_volume = c.value;
    const std::string json = korvex::to_json(a);
    EXPECT_NE(json.find(std::string(R"("cell":[5,5,5,90,90,90.5],"volume":)") + c.text + ",\"su\":null}"),
              std::string::npos)
        << c.text << " in " << json;
  }
  // Every text reads back to the very same single-precision value.
  std::uint32_t bits = 0x3DCCCCCDu;
  // Two thousand bit patterns come from a 32-bit linear congruential sequence. They spread over
  // signs, exponents and mantissas far more widely than hand-picked values would.
  for (int k = 0; k < 2000; ++k) {
    // Unsigned arithmetic wraps modulo 2^32, so the step needs no explicit mask.
    bits = bits * 1664525u + 1013904223u;
    float v;
    // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    // NaN and infinity are skipped: they are written as null, which cannot be read back as a
    // number.
    if (!std::isfinite(v)) continue;
    Analysis a = pseudo_cubic_analysis();
    // The value goes into the reduced volume, so the search below can find it right after the
    // "reduced" key.
    a.reduced_volume = v;
    const std::string json = korvex::to_json(a);
    const std::string key = R"("volume":)";
    // The reduced object is {"cell":[...],"volume":...}, so the first "volume" key after "reduced"
    // is this value. at points just past its colon.
    const std::size_t at = json.find(key, json.find(R"("reduced":)")) + key.size();
    float back = 0.0f;
    // from_chars stops at the comma that follows, so only the number is parsed.
    const auto r = std::from_chars(json.data() + at, json.data() + json.size(), back);
    ASSERT_EQ(r.ec, std::errc());
    // Comparing bits rather than floats with == demands an exact round trip and would also catch 0
    // read back for -0.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << json.substr(at, 20);
  }
}

// Record text as a JSON string and as utf8_text, the text of the Python
// attributes and of the CSV and text output: the same characters.
TEST(Json, TitlesAreValidJsonStringsAndUtf8Text) {
  // Each title is paired with its expected JSON string literal and with its utf8_text form.
  struct Case {
    std::string title;
    const char* json;
    std::string utf8;
  };
  const Case cases[] = {
      {"plain, with \"quotes\" and \\", R"("plain, with \"quotes\" and \\")", "plain, with \"quotes\" and \\"},
      {std::string("tab\tnul") + '\0' + "bell\x07", R"("tab\tnul\u0000bell\u0007")",
       std::string("tab\tnul") + '\0' + "bell\x07"},
      {"caf\xc3\xa9 \xe2\x84\xab", "\"caf\xc3\xa9 \xe2\x84\xab\"", "caf\xc3\xa9 \xe2\x84\xab"},  // UTF-8 stays
      {"caf\xe9 \xc5ngstr\xf6m", R"("caf\u00e9 \u00c5ngstr\u00f6m")",
       "caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m"},                                                 // Latin-1 bytes
      {"cut \xe2\x84", R"("cut \u00e2\u0084")", "cut \xc3\xa2\xc2\x84"},                        // a sequence cut short
      {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x7f", R"("\u00c0\u00af \u00ed\u00a0\u0080 \u00f4\u0090\u0080\u0080 \u007f")",
       "\xc3\x80\xc2\xaf \xc3\xad\xc2\xa0\xc2\x80 \xc3\xb4\xc2\x90\xc2\x80\xc2\x80 \x7f"},  // overlong, surrogate, beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const korvex::SolutionSource source{.solution = 1, .title = c.title};
    const std::string json = korvex::to_json(pseudo_cubic_analysis(), &source);
    // Cutting at ",\"status\"" leaves just the solution and title members, which are compared
    // whole.
    EXPECT_EQ(json.substr(0, json.find(",\"status\"")), std::string(R"({"solution":1,"title":)") + c.json);
    EXPECT_EQ(korvex::utf8_text(c.title), c.utf8);
  }
}

// Every member is present: the candidates and the derived lattices are null
// when none were listed.
TEST(Json, CandidatesNullWhenNoneWereListed) {
  Analysis a = pseudo_cubic_analysis();
  // With no candidates listed the object still ends with both members, as null. 34 is the length
  // of that expected tail, from the comma through the closing brace.
  const std::string none = korvex::to_json(a);
  EXPECT_EQ(none.substr(none.size() - 34), R"(,"candidates":null,"derived":null})") << none;
  // A hand-built tetragonal candidate. The lattice symbol tP in the expected text is derived from
  // its system.
  korvex::Candidate c;
  c.system = korvex::CrystalSystem::tetragonal;
  c.max_delta = 0.5f;
  c.axes = {1, 4};
  c.cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.5f};
  c.volume = 124.995f;
  // The fixture's reduced_from_input is the identity, so the candidate's basis comes out as a,b,c.
  c.from_input = a.reduced_from_input;
  c.to_input = a.reduced_from_input;
  c.ideal_cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  a.candidates = {c};
  // describe_result is called again after the candidates are set, before the object is written.
  korvex::describe_result(a);
  const std::string json = korvex::to_json(a);
  // Candidate members that were not computed (monoclinic, constrained_cell, constrained_su, chi2,
  // dof, p) are still written, as null.
  EXPECT_NE(json.find(R"("from_input":[[1,1,0],[-1,1,0],[0,0,1]],"basis":"a+b,-a+b,c","monoclinic":null,"character":null,)"
                      R"("verdict":null,"candidates":[{"lattice":"tP","max_delta":0.5,)"
                      R"("axes":[1,4],"cell":[5,5,5,90,90,90.5],"volume":124.995,)"
                      R"("from_input":[[1,0,0],[0,1,0],[0,0,1]],"to_input":[[1,0,0],[0,1,0],[0,0,1]],)"
                      R"("basis":"a,b,c","ideal_cell":[5,5,5,90,90,90],"monoclinic":null,)"
                      R"("constrained_cell":null,"constrained_su":null,"chi2":null,"dof":null,"p":null}],)"
                      R"("derived":null})"),
            std::string::npos)
      << json;
}

TEST(Json, UnreadableRecord) {
  // An unreadable record carries the solution and line numbers, the status unreadable, and the
  // message escaped like any JSON string.
  EXPECT_EQ(korvex::unreadable_json(3, 4, "bad \"field\""),
            R"({"solution":3,"line":4,"status":"unreadable","message":"bad \"field\""})");
}

TEST(Csv, HeaderAndRows) {
  // The header comes first and the rows are appended to the same string. From left to right the
  // rows are: analysed, outside limits, unreadable with no text, unreadable with a quoted message
  // and a Latin-1 title, and analysed with a title that holds a comma.
  std::string out = korvex::csv_header();
  Analysis outside = pseudo_cubic_analysis();
  outside.status = Status::outside_limits;
  // describe_result gives the outside-limits row its message. The expected row takes that text
  // from status_message rather than repeating it.
  korvex::describe_result(outside);
  korvex::append_csv_row(out, 16, pseudo_cubic_analysis());
  korvex::append_csv_row(out, 17, outside);
  korvex::append_csv_unreadable(out, 18);
  korvex::append_csv_unreadable(out, 19, "a field, \"quoted\"", "Si \xe9");
  korvex::append_csv_row(out, 20, pseudo_cubic_analysis(), "title, with a comma");
  // The columns of old keep their places; the new ones follow.
  EXPECT_EQ(out,
            "solution,status,centring,a,b,c,alpha,beta,gamma,"
            "reduced_a,reduced_b,reduced_c,reduced_alpha,reduced_beta,reduced_gamma,lattice,fom,"
            "conventional_a,conventional_b,conventional_c,conventional_alpha,conventional_beta,conventional_gamma,"
            "candidates,verdict,verdict_by,p,metrical,basis,volume,message,title\n"
            "16,analysed,X,5,5,5,90,90,90.5,5,5,5,90,90,90.5,oC,0,7.04,7.102,5,90,90,90,,,,,true,\"a+b,-a+b,c\",249.99,,\n"
            "17,outside-limits,X,5,5,5,90,90,90.5,,,,,,,,,,,,,,,,,,,,,,\"" +
                korvex::status_message(outside) +
                "\",\n"
                "18,unreadable,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n"
                "19,unreadable,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\"a field, \"\"quoted\"\"\",Si \xc3\xa9\n"
                "20,analysed,X,5,5,5,90,90,90.5,5,5,5,90,90,90.5,oC,0,7.04,7.102,5,90,90,90,,,,,true,\"a+b,-a+b,c\","
                "249.99,,\"title, with a comma\"\n");
  // The two arguments rename the first column and the last one: line in place of solution, and id
  // in place of title.
  EXPECT_EQ(korvex::csv_header("line", "id").substr(0, 5), "line,");
  EXPECT_TRUE(korvex::csv_header("line", "id").ends_with(",message,id\n"));
  // Every row has the header's number of fields, counted outside quotes.
  std::size_t start = 0;
  // Each row must have 32 fields, that is 31 commas outside quotes. Toggling on every quote is
  // enough here, because a doubled quote inside a field toggles twice and leaves the state
  // unchanged.
  while (start < out.size()) {
    // Every row ends in '\n', so end is never npos inside this loop.
    const std::size_t end = out.find('\n', start);
    std::size_t commas = 0;
    bool quoted = false;
    for (const char c : out.substr(start, end - start)) {
      if (c == '"') quoted = !quoted;
      commas += !quoted && c == ',' ? 1 : 0;
    }
    EXPECT_EQ(commas, 31u) << out.substr(start, end - start);
    start = end + 1;
  }
}

// A letter is quoted where CSV asks for it; a letter that is no UTF-8 (a
// summary written in Latin-1) is its Latin-1 character in UTF-8, as in the
// JSON output, so that the file is valid UTF-8.
TEST(Csv, LettersThatNeedQuotingOrAreNoUtf8) {
  struct Case {
    char letter;
    const char* field;
  };
  // A comma gets quoted, a quote is doubled inside quotes, and the Latin-1 byte \xe9 becomes C3
  // A9.
  const Case cases[] = {{',', "\",\""}, {'"', "\"\"\"\""}, {'\xe9', "\xc3\xa9"}};
  for (const Case& c : cases) {
    Analysis a = pseudo_cubic_analysis();
    // letter is written in the centring column, right after the solution number and the status.
    a.letter = c.letter;
    std::string out;
    korvex::append_csv_row(out, 1, a);
    EXPECT_EQ(out.rfind(std::string("1,analysed,") + c.field + ",5,", 0), 0u) << out;
  }
}

// The same in the text for people.
TEST(HumanText, LetterThatIsNoUtf8) {
  Analysis a = pseudo_cubic_analysis();
  a.letter = '\xe9';
  std::string line;
  // The sum line puts the number right-aligned in six columns and then two spaces before the
  // letter, so 7 becomes "     7  ".
  append_sum_line(line, 7, a);
  EXPECT_EQ(line.rfind("     7  \xc3\xa9    5.0000", 0), 0u) << line;
  const std::string report = cell_report(a);
  // The cell report writes the same converted letter on its input cell line.
  EXPECT_NE(report.find("\n  input cell      \xc3\xa9   5.0000"), std::string::npos) << report;
}

TEST(HumanText, CellReport) {
  // The whole report is compared with the golden file, byte for byte.
  testing::expect_golden("tests/command/golden/cell_report.txt", cell_report(pseudo_cubic_analysis()));
}

TEST(HumanText, CellReportOfAStop) {
  Analysis a = pseudo_cubic_analysis();
  a.status = Status::stopped;
  // A stop at primitive_cell: the report shows the stop text and leaves out the primitive cell and
  // the passes that were never reached.
  a.stop = StopPoint::primitive_cell;
  a.stop_text = "CELL VOLUME IMAGINARY!";
  korvex::describe_result(a);
  const std::string text = cell_report(a);
  EXPECT_NE(text.find("stopped: CELL VOLUME IMAGINARY!\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("primitive cell"), std::string::npos) << text;
  EXPECT_EQ(text.find("Passes"), std::string::npos) << text;
}

// The solution lines of `korvex sum`: the columns stay in place whatever the
// solution's number, status or chain.
TEST(HumanText, SumLinesAreAligned) {
  Analysis analysed = pseudo_cubic_analysis();
  Analysis outside = pseudo_cubic_analysis();
  outside.status = Status::outside_limits;
  // An edge of 200 is beyond the 150 Angstrom limit that the outside-limits message states.
  outside.input = {200.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  korvex::describe_result(outside);
  std::string out = sum_heading();
  append_sum_line(out, 7, analysed);
  append_sum_line(out, 12345, outside);
  append_sum_unreadable(out, 12346, 12346, "bad field");
  Analysis long_chain = pseudo_cubic_analysis();
  // Three copies of the last (oC) pass give four oC entries in the chain, enough to run past the
  // chain column.
  long_chain.passes.insert(long_chain.passes.end(), 3, long_chain.passes.back());
  append_sum_line(out, 8, long_chain);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      v.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return v;
  }();
  // Two heading lines, then the analysed, outside-limits, unreadable and long-chain lines.
  ASSERT_EQ(lines.size(), 6u);
  // chain_text leaves out the pass that failed (not hexagonal), so the fixture's three passes give
  // two entries.
  EXPECT_EQ(chain_text(analysed), "cP 0.500 > oC 0.000");
  const std::string& line = lines[2];
  EXPECT_EQ(line.substr(0, 10), "     7  X ");
  const std::size_t chain = line.find("cP 0.500 > oC 0.000");
  ASSERT_NE(chain, std::string::npos);
  // The 19-character chain is padded with 13 spaces to 32 columns before the result.
  EXPECT_EQ(line.substr(chain), "cP 0.500 > oC 0.000             oC metrical");
  // Headings over their columns.
  EXPECT_EQ(lines[0].find("chain"), chain);
  EXPECT_EQ(lines[0].find("result"), line.find("oC metrical"));
  // find hits the input cell's gamma and rfind the reduced cell's. Adding 5 and 7, the lengths of
  // "gamma" and " 90.500", compares where the heading ends with where the value ends, so each
  // value is right-aligned under its heading.
  EXPECT_EQ(lines[1].find("gamma") + 5, line.find(" 90.500") + 7);
  EXPECT_EQ(lines[1].rfind("gamma") + 5, line.rfind(" 90.500") + 7);
  // The "reduced cell" heading on the first line sits between the input's gamma and the reduced
  // cell's a heading on the second.
  EXPECT_GT(lines[0].find("reduced cell"), lines[1].find("gamma"));
  EXPECT_LT(lines[0].find("reduced cell"), lines[1].find(" a ", lines[1].find("gamma")));
  // The message of an unanalysed solution where the chain would be.
  EXPECT_EQ(lines[3].substr(0, 10), " 12345  X ");
  // An unanalysed solution's message starts where the chain would start.
  EXPECT_EQ(lines[3].find("outside-limits: the cell is outside the limits"), chain);
  EXPECT_EQ(lines[4], " 12346  unreadable record (line 12346): bad field");
  // A chain longer than the column pushes the result right, still two spaces after the chain.
  EXPECT_EQ(lines[5].substr(chain), "cP 0.500 > oC 0.000 > oC 0.000 > oC 0.000 > oC 0.000  oC metrical");
}

// The candidates of `korvex cell` (two lines each: the conventional and the
// ideal cell, under the cell headings) and their number on a `korvex sum`
// line, under its heading.
TEST(HumanText, CandidatesTableAndCount) {
  Analysis a = pseudo_cubic_analysis();
  Candidate cubic;
  cubic.system = korvex::CrystalSystem::cubic;
  // 0.4996 shows as 0.500 with three decimals. Nine axes check that a long axis list stays inside
  // its column.
  cubic.max_delta = 0.4996f;
  cubic.axes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  cubic.cell = {5.0f, 5.0f, 5.0f, 89.5f, 90.0f, 90.0f};
  cubic.volume = 124.995f;
  cubic.ideal_cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  cubic.ideal_volume = 125.0f;
  // This from_input gives the basis c,b,-a that ends the cubic row.
  cubic.from_input = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
  Candidate triclinic;
  triclinic.system = korvex::CrystalSystem::triclinic;
  // The triclinic candidate has no axes and max_delta left at its default. Its row shows - for the
  // axes and 0.000.
  triclinic.cell = triclinic.ideal_cell = a.input;
  triclinic.volume = triclinic.ideal_volume = 124.995f;
  a.candidates = {cubic, triclinic};
  korvex::describe_result(a);

  const std::string text = cell_report(a);
  // The table is found by its header line. The trailing space keeps "Candidates: 2" from matching
  // a longer count.
  const std::size_t table = text.find("\nCandidates: 2 ");
  ASSERT_NE(table, std::string::npos) << text;
  // After the result.
  EXPECT_GT(table, text.find("Result: "));
  std::vector<std::string> lines;
  // Collects every line after the header line: the column heading, then two lines for each
  // candidate.
  for (std::size_t start = text.find('\n', table + 1) + 1; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << text;
  EXPECT_EQ(lines[1], "  cP          0.500  1,2,3,4,5,6,7,8,9   5.0000   5.0000   5.0000   89.500   90.000   90.000"
                      "     124.995   c,b,-a");
  EXPECT_EQ(lines[2], "                     ideal               5.0000   5.0000   5.0000   90.000   90.000   90.000"
                      "     125.000");
  EXPECT_EQ(lines[3].substr(0, 40), "  aP          0.000  -                  ");
  // Every cell value ends under its heading.
  EXPECT_EQ(lines[0].find("gamma") + 5, lines[1].rfind("90.000") + 6);
  // The ideal line ends with its volume, so its length must equal the end of the "volume" heading.
  EXPECT_EQ(lines[0].find("volume") + 6, lines[2].size());
  EXPECT_EQ(lines[0].find("max delta") + 9, lines[1].find("0.500") + 5);

  std::string sum = sum_heading();
  append_sum_line(sum, 16, a);
  const std::size_t second = sum.find('\n') + 1;
  const std::string heading = sum.substr(0, second - 1);
  // The sum heading is two lines. The solution line comes after the second newline.
  const std::string line = sum.substr(sum.find('\n', second) + 1);
  EXPECT_EQ(line.substr(line.find("oC metrical")), "oC metrical            2\n");
  // The count ends under the end of "candidates". size() - 1 leaves out the newline.
  EXPECT_EQ(heading.find("candidates") + 10, line.size() - 1);
  // Without candidates the line ends with the result.
  std::string without;
  append_sum_line(without, 16, pseudo_cubic_analysis());
  EXPECT_EQ(without.substr(without.find("oC metrical")), "oC metrical\n");
}

}  // namespace
}  // namespace korvex::command
