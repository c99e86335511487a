// Every exit status the programs can end with is documented for the user, in
// the README and in both manual pages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "command/command.h"
#include "tests/support/golden.h"

namespace kx {
namespace {

using testing::read_file;
using testing::source_path;

// The text of `doc` from `heading` up to the next heading that starts with
// `next` (or the end).
std::string section(const std::string& doc, const std::string& heading, const std::string& next) {
  const std::size_t start = doc.find(heading);
  if (start == std::string::npos) return "";
  const std::size_t end = doc.find(next, start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ExitStatusDocs, ReadmeAndManualPagesListEveryStatus) {
  const std::string readme = section(read_file(source_path("README.md")), "\n## Exit status\n", "\n## ");
  const std::string listing_programs = section(readme, "\n## Exit status\n", "| Meaning of a `korvex` status |");
  for (const char* row : {"\n| 0 |", "\n| 2 |", "\n| 3 |"})
    EXPECT_NE(listing_programs.find(row), std::string::npos) << row;

  for (const char* page : {"man/korvex14.1", "man/korvex13.1"}) {
    const std::string statuses = section(read_file(source_path(page)), "\n.SH EXIT STATUS\n", "\n.SH ");
    for (const char* item : {"\n.TP\n.B 0\n", "\n.TP\n.B 2\n", "\n.TP\n.B 3\n"}) {
      EXPECT_NE(statuses.find(item), std::string::npos) << page << ": " << item;
    }
  }
}

// The korvex command ends with 0 to 3: its manual page, the README and its
// --help list each.
TEST(ExitStatusDocs, KorvexCommandStatusesAreListedEverywhere) {
  const std::string readme =
      section(read_file(source_path("README.md")), "| Meaning of a `korvex` status |", "\n## ");
  const std::string page = section(read_file(source_path("man/korvex.1")), "\n.SH EXIT STATUS\n", "\n.SH ");
  std::ostringstream out, err;
  ASSERT_EQ(korvex::command::run_command({"--help"}, out, err), 0);
  const std::string help = section(out.str(), "Exit status: ", "See ");
  for (const char* status : {"0", "1", "2", "3"}) {
    EXPECT_NE(readme.find(std::string("\n| ") + status + " |"), std::string::npos) << "README: " << status;
    EXPECT_NE(page.find(std::string("\n.TP\n") + status + "\n"), std::string::npos) << "korvex.1: " << status;
    const std::string listed = (std::string(status) == "0" ? "Exit status: " : "; ") + std::string(status) + " ";
    EXPECT_NE(help.find(listed), std::string::npos) << "--help: " << status;
  }
  // A cell that cannot be analysed is among the failures of status 1.
  EXPECT_NE(page.find("a cell that cannot be analysed"), std::string::npos);
  EXPECT_NE(help.find("a cell that cannot be analysed"), std::string::npos);
  EXPECT_NE(readme.find("a cell it cannot analyse"), std::string::npos);
}

}  // namespace
}  // namespace kx
