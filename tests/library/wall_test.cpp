// The library stands on its own: the installed archive carries nothing of the
// listing programs, none of its sources includes one of theirs, and the
// Python module reaches it through the public headers only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

TEST(Wall, TheLibraryIncludesNothingOfItsClients) {
  for (const char* folder : {"library", "include/korvex"}) {
    const auto includes = quoted_includes(folder);
    ASSERT_FALSE(includes.empty()) << folder;
    for (const auto& [file, header] : includes) {
      const bool own = header.starts_with("korvex/") || header.starts_with("geometry/") ||
                       header.starts_with("search/") || header.starts_with("classify/") ||
                       header.starts_with("relate/") || header.starts_with("io/") ||
                       header.starts_with("verdict/") || header.starts_with("analysis/");
      EXPECT_TRUE(own) << file << " includes " << header;
      EXPECT_FALSE(fs::exists(testing::source_path("listing/" + header))) << file << " includes " << header;
      EXPECT_FALSE(fs::exists(testing::source_path("command/" + header))) << file << " includes " << header;
    }
  }
}

// Its own headers are files of python/ itself.
TEST(Wall, ThePythonModuleIncludesPublicHeadersOnly) {
  for (const auto& [file, header] : quoted_includes("python"))
    EXPECT_TRUE(header.starts_with("korvex/") ||
                (header.find('/') == std::string::npos && fs::exists(testing::source_path("python/" + header))))
        << file << " includes " << header;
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
