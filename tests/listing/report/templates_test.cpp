/*
 * Checks the template parser against the program's own templates, which must all parse, and
 * against malformed templates, which must throw std::logic_error. It also renders the assembled
 * help block and checks its line layout.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/format.h"
#include "tests/listing/report/program_templates.h"

namespace kx {
namespace {

using namespace korvex::listing;

using test::program_templates;

// A floor on the count catches a source scan that silently matches nearly nothing.
TEST(FormatParse, EveryProgramTemplateParses) {
  // The program has some fifty templates; a scan that finds few has lost them.
  ASSERT_GT(program_templates().size(), 40u);
  for (const std::string& t : program_templates()) EXPECT_NO_THROW(Format{t}) << t;
}

TEST(FormatParse, MalformedTemplatesThrow) {
  // Includes unbalanced or empty parentheses, stray commas, missing or zero widths and repeats
  // ("(A0)", "(0X)", "(0(A))"), an F whose decimals fill its width ("(F3.3)"), unknown
  // descriptors, unclosed quotes and trailing text.
  const char* const bad[] = {
      "",       "A5",      "(",       "(A5",   "(A5))",  "()",   "(A5, ())", "(,A5)",     "(A5,)", "(A5,,I2)",
      "(I)",    "(I2.3)",  "(F8)",    "(F8.)", "(F3.3)", "(A0)", "(0X)",     "(0(A))",    "(Q5)",  "(E12.4)",
      "('abc)", "('abc''", "(5Habc)", "(H)",   "(3'x')", "(2$)", "(I5) x",   "(I999999)",
  };
  for (const char* t : bad) EXPECT_THROW(Format{t}, std::logic_error) << t;
}

TEST(FormatParse, HelpBlockRendersTwelveLinesWithItsEmptyLines) {
  // The assembled help template: twelve lines, the sixth and tenth empty.
  std::string_view text;
  // The help block is found by a phrase of its text; if several match, the last one is kept.
  for (std::string_view t : program_templates())
    if (t.find("KORVEX ANALYSES A TRANSLATION") != std::string_view::npos) text = t;
  ASSERT_FALSE(text.empty());
  const Format help(text);
  // Rendered with no items, since the block holds only literal text.
  std::string out = render(help, {});
  std::vector<std::string> lines;
  // Splits at each newline; text after the last newline would not be counted as a line.
  for (std::size_t b = 0, e; (e = out.find('\n', b)) != std::string::npos; b = e + 1)
    lines.push_back(out.substr(b, e - b));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "   ...THE PROGRAM KORVEX ANALYSES A TRANSLATION LATTICE AS SUPPLIED BY");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[11], " THE VALUE OF THE EXPERIMENTAL ERROR (USE <METR> - OPTION TO CHANGE THIS VALUE).");
}

}  // namespace
}  // namespace kx
