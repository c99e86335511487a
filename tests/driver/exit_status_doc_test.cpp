// Every exit status the programs can end with is documented for the user, in
// the README and in both manual pages.
#include <gtest/gtest.h>

#include <string>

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
  for (const char* row : {"\n| 0 |", "\n| 2 |", "\n| 3 |"})
    EXPECT_NE(readme.find(row), std::string::npos) << row;

  for (const char* page : {"man/korvex14.1", "man/korvex13.1"}) {
    const std::string statuses = section(read_file(source_path(page)), "\n.SH EXIT STATUS\n", "\n.SH ");
    for (const char* item : {"\n.TP\n.B 0\n", "\n.TP\n.B 2\n", "\n.TP\n.B 3\n"}) {
      EXPECT_NE(statuses.find(item), std::string::npos) << page << ": " << item;
    }
  }
}

}  // namespace
}  // namespace kx
