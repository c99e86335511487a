// The library stands on its own: the installed archive carries nothing of the
// listing programs.  (That none of its sources includes one of theirs, and
// that its clients see its public headers only, the build decides: its own
// headers are a private include folder of its target.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <vector>
#include <string>

#include "tests/support/golden.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Every `#include "..."` of the C++ files below `folder`, with its file.
std::vector<std::pair<std::string, std::string>> quoted_includes(const std::string& folder) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::pair<std::string, std::string>> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(testing::source_path(folder))) {
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(e.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, kInclude)) out.emplace_back(e.path().string(), m[1].str());
  }
  return out;
}

// The folders of the library stand on those below them only: geometry,
// then search, classify, relate and verdict (side by side), analysis; the
// public headers and io/ beside them all.  (One target, so the build cannot
// tell these floors apart.)
TEST(Wall, EachFolderOfTheLibraryIncludesOnlyTheFoldersBelowIt) {
  const std::map<std::string, int> floors = {{"geometry", 0}, {"search", 1}, {"classify", 2},
                                             {"relate", 3},   {"verdict", 3}, {"analysis", 4}};
  for (const auto& [folder, floor] : floors) {
    const auto includes = quoted_includes("library/" + folder);
    ASSERT_FALSE(includes.empty()) << folder;
    for (const auto& [file, header] : includes) {
      const std::string top = header.substr(0, header.find('/'));
      const auto below = floors.find(top);
      if (below == floors.end()) continue;
      EXPECT_TRUE(top == folder || below->second < floor) << file << " includes " << header;
    }
  }
}

// The archive as installed, byte for byte: no template, message or file
// name of the listing programs, no code of their file units or renderer.
TEST(Wall, TheInstalledLibraryCarriesNothingOfTheListingPrograms) {
  const std::string archive = testing::read_file(KX_LIBRARY_ARCHIVE);
  ASSERT_GT(archive.size(), 10000u);
  // The library's own texts are there (a check that the archive is read).
  EXPECT_NE(archive.find("CELL VOLUME IMAGINARY!"), std::string::npos);
  for (const char* text : {"Normal End", "zrsubpid", "zrrun", "NOT EVEN PSEUDO", "LAGERST", "Rhomb.(obv.)",
                           "CELL CONTROL", "TRANSFORMATION MATRIX", "KXO", "KXM", "KXT", "OutUnit", "InUnit",
                           "write_solution", "FileError", "SolutionRecord"}) {
    EXPECT_EQ(archive.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kx
